// The header scan: number format, units, coordinate mode and the extents of the drawing.

#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.h"

namespace engine {
namespace {

using engine_test::Gerber;
using engine_test::kHead;

TEST(HeaderScan, ExtentsOfCoordinatesStrokesFlashesAndArcs) {
  struct Case {
    const char* body;
    double minX, minY, maxX, maxY;
  };
  constexpr double z = 1e-7;  // a drawn or flashed 0 counts as this
  const Case cases[] = {
      {"", 0, 0, 0.35, 0.35},                                  // nothing: the default extents
      {"X0Y0D02*\n", 0, 0, 0.35, 0.35},                        // a move to 0 counts nothing
      {"X0Y0D01*\n", z, z, z, z},                              // drawing to 0 counts
      {"X0Y0D03*\n", z, z, z, z},                              // so does a flash at 0
      {"X0Y0D02*\nX1000Y2000D01*\n", z, z, 0.1, 0.2},          // and the start of a stroke moved to 0
      {"X1000Y2000D02*\nX3000Y4000D02*\n", 0.1, 0.2, 0.3, 0.4},
      {"X1000Y1000D02*\nX0Y0D02*\nX3000Y1000D02*\n", 0.1, 0.1, 0.3, 0.1},
      // Absent numbers and values of a million inches and more are ignored.
      {"X1000Y1000D03*\nXY2000D03*\nX99999999999Y3000D03*\n", 0.1, 0.1, 0.1, 0.3},
      // Explicit decimal points read as written.
      {"X0.5Y0.25D03*\n", 0.5, 0.25, 0.5, 0.25},
      // A comment without "%" is skipped whole.
      {"G04 X5000Y5000D03*\nX1000Y1000D03*\n", 0.1, 0.1, 0.1, 0.1},
      // Step-and-repeat copies shift the extents.
      {"%SRX2Y1I1.0J0*%\nX1000Y1000D03*\nM02*\n", 0.1, 0.1, 1.1, 0.1},
      // Incremental coordinates are summed.
      {"G91*\nX1000Y1000D02*\nX1000Y1000D01*\n", 0.1, 0.1, 0.2, 0.2},
      // A half circle bulges below its end points (counter-clockwise) or above them (clockwise).
      {"X1000Y2000D02*\nG75*\nG03X3000Y2000I1000J0D01*\n", 0.1, 0.1, 0.3, 0.2},
      {"X1000Y2000D02*\nG75*\nG02X3000Y2000I1000J0D01*\n", 0.1, 0.2, 0.3, 0.3},
      // G75 leaves the circular interpolation in force.
      {"G03*\nX1000Y2000D02*\nG75*\nX3000Y2000I1000J0D01*\n", 0.1, 0.1, 0.3, 0.2},
      // A full circle.
      {"X4000Y3000D02*\nG75*\nG03X4000Y3000I-1000J0D01*\n", 0.2, 0.2, 0.4, 0.4},
      // A single-quadrant quarter about (0.2, 0.2): no bulge beyond its ends.
      {"X3000Y2000D02*\nG74*\nG03X2000Y3000I1000J0D01*\n", 0.2, 0.2, 0.3, 0.3},
  };
  for (const Case& c : cases) {
    Gerber gerber(kHead + c.body);
    EXPECT_NEAR(c.minX, gerber->MinX(), 1e-12) << c.body;
    EXPECT_NEAR(c.minY, gerber->MinY(), 1e-12) << c.body;
    EXPECT_NEAR(c.maxX, gerber->MaxX(), 1e-12) << c.body;
    EXPECT_NEAR(c.maxY, gerber->MaxY(), 1e-12) << c.body;
    EXPECT_NEAR(c.maxX - c.minX, (gerber->MaxX() - gerber->MinX()), 1e-12) << c.body;
    EXPECT_NEAR(c.maxY - c.minY, (gerber->MaxY() - gerber->MinY()), 1e-12) << c.body;
  }
}

TEST(HeaderScan, AModalFlashAtZeroCounts) {
  // The second block flashes at 0 by the D03 in force, as the interpreter draws it.
  Gerber gerber(kHead + "%ADD10C,0.010*%\nX1000Y1000D03*\nX0Y0*\n");
  EXPECT_NEAR(1e-7, gerber->MinX(), 1e-12);
  EXPECT_NEAR(1e-7, gerber->MinY(), 1e-12);
}

TEST(HeaderScan, AnArcDrawnStraightAddsNoBulge) {
  // A chord of 0.002 inch: the interpreter draws a straight stroke from (0.1, 0.1) to (0.102, 0.1).
  Gerber gerber(kHead + "G75*\nX1000Y1000D02*\nG02X1020Y1000I10J500D01*\n");
  EXPECT_NEAR(0.1, gerber->MinX(), 1e-12);
  EXPECT_NEAR(0.102, gerber->MaxX(), 1e-12);
  EXPECT_NEAR(0.1, gerber->MinY(), 1e-12);
  EXPECT_NEAR(0.1, gerber->MaxY(), 1e-12);
}

TEST(HeaderScan, FormatStatementAndCoordinateModeOverrideTheCallersSettings) {
  struct Case {
    const char* file;
    int trailing, integer, decimal, absolute;
  };
  // The caller asks for trailing suppression in format 3.3; the file may say otherwise.
  const Case cases[] = {
      {"X1*\nY1*\n", 1, 3, 3, 1},
      {"%FSLAX24Y24*%\n", 0, 2, 4, 1},
      {"%FSTAX35Y35*%\n", 1, 3, 5, 1},
      {"%FSTLAX23Y23*%\n", 1, 2, 3, 1},  // "T" wins over "L"
      {"%FSLIX34Y34*%\n", 0, 3, 4, 0},   // "I": incremental
      {"G91*\n", 1, 3, 3, 0},
      {"%FSLAX24Y24*%\nG91*\nG90*\n", 0, 2, 4, 1},
  };
  for (const Case& c : cases) {
    Gerber gerber(c.file, Variant::Composer, GerberFormat{3, 3, 1, false});
    EXPECT_EQ(c.trailing, gerber.layer().format.trailingZeros) << c.file;
    EXPECT_EQ(c.integer, gerber.layer().format.integerDigits) << c.file;
    EXPECT_EQ(c.decimal, gerber.layer().format.decimalDigits) << c.file;
    EXPECT_EQ(c.absolute, gerber.layer().absolute) << c.file;
  }
  // Without a format statement the caller's format reads the coordinates: 3.3 leading.
  Gerber plain("X1000Y500D03*\n", Variant::Composer, GerberFormat{3, 3, 0, false});
  EXPECT_NEAR(1.0, plain->MaxX(), 1e-12);
  EXPECT_NEAR(0.5, plain->MaxY(), 1e-12);
}

TEST(HeaderScan, UnitStatementsSetMetricAndExtentsAreInInches) {
  struct Case {
    const char* statement;
    int callerMetric, metric;
  };
  const Case cases[] = {
      {"%MOMM*%\n", 0, 1}, {"G71*\n", 0, 1}, {"%MOIN*%\n", 1, 0}, {"G70*\n", 1, 0}, {"", 1, 1}, {"", 0, 0},
  };
  for (const Case& c : cases) {
    Gerber gerber(std::string("%FSLAX33Y33*%\n") + c.statement + "X10000Y10000D02*\nX35400Y10000D01*\n",
                  Variant::Composer, GerberFormat{2, 4, 0, c.callerMetric != 0});
    EXPECT_EQ(c.metric, gerber.layer().format.metric) << c.statement;
    EXPECT_EQ(c.metric ? kMillimetre : 1.0, gerber.layer().UnitScale()) << c.statement;
    // A board 25.4 mm wide is one inch wide.
    EXPECT_NEAR(c.metric ? 1.0 : 25.4, (gerber->MaxX() - gerber->MinX()), 1e-12) << c.statement;
    EXPECT_NEAR(c.metric ? 10 / 25.4 : 10.0, gerber->MinX(), 1e-12) << c.statement;
  }
}

TEST(HeaderScan, AStatementInsideACommentIsHonoured) {
  Gerber gerber("%FSLAX33Y33*%\nG04 switch to mm %MOMM*\nX25400Y12700D03*\n");
  EXPECT_EQ(1, gerber.layer().format.metric);
  EXPECT_NEAR(1.0, gerber->MaxX(), 1e-12);
  EXPECT_NEAR(0.5, gerber->MaxY(), 1e-12);
}

}  // namespace
}  // namespace engine
