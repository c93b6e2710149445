// Regions: outlines collected between G36 and G37 and filled as polygons.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"

namespace engine {
namespace {

using engine_test::At;
using engine_test::Black;
using engine_test::CountBlack;
using engine_test::Differences;
using engine_test::Expected;
using engine_test::Gerber;
using engine_test::kHead;

std::string Square(int l, int t, int r, int b) {
  return At(l, t) + "D02*\n" + At(r, t) + "D01*\n" + At(r, b) + "D01*\n" + At(l, b) + "D01*\n";
}

TEST(Region, FourCornersFillARectangle) {
  Gerber gerber(kHead + "G36*\n" + Square(100, 100, 300, 200) + "G37*\n");
  const platform::Bitmap expected = Expected(400, 300, [](platform::Canvas& c) { c.Rectangle(100, 100, 300, 200); });
  EXPECT_EQ("", Differences(gerber.Render(400, 300), expected));
}

TEST(Region, ContoursSeparatedByAMoveAreFilledOneAfterTheOther) {
  // Overlapping squares: filled as one polygon the overlap would stay empty.
  Gerber gerber(kHead + "G36*\n" + Square(100, 100, 300, 300) + Square(200, 200, 400, 400) + "G37*\n");
  const platform::Bitmap picture = gerber.Render(500, 500);
  EXPECT_TRUE(Black(picture, 150, 150));
  EXPECT_TRUE(Black(picture, 250, 250));
  EXPECT_TRUE(Black(picture, 350, 350));
  EXPECT_FALSE(Black(picture, 350, 150));
  EXPECT_EQ(200 * 200 * 2 - 100 * 100, CountBlack(picture));
}

TEST(Region, ArcsContributeTheirPointsFromStartToEnd) {
  struct Probe {
    int x, y;
    bool black;
  };
  struct Case {
    const char* name;
    std::string body;
    std::vector<Probe> probes;
  };
  const std::vector<Case> cases = {
      // A quarter disc about (200, 200): to (300, 200), counter-clockwise to (200, 300), back.
      {"quarter", At(200, 200) + "D02*\n" + At(300, 200) + "D01*\nG75*\nG03" + At(200, 300) + "I-1000J0D01*\nG01" +
                      At(200, 200) + "D01*\n",
       {{220, 220, true}, {260, 260, true}, {210, 290, true}, {290, 210, true}, {290, 290, false}, {150, 250, false},
        {250, 150, false}}},
      // A full circle: X and Y unchanged, I and J given.
      {"full circle", At(300, 200) + "D02*\nG75*\nG03" + At(300, 200) + "I-1000J0D01*\n",
       {{200, 200, true}, {280, 200, true}, {200, 280, true}, {120, 200, true}, {200, 120, true}, {310, 200, false},
        {280, 280, false}}},
      // An arc block without centre offsets adds its end point.
      {"zero radius", "G03*\n" + Square(100, 100, 300, 300), {{200, 200, true}, {110, 290, true}, {310, 200, false}}},
  };
  for (const Case& c : cases) {
    Gerber gerber(kHead + "G36*\n" + c.body + "G37*\n");
    const platform::Bitmap picture = gerber.Render(400, 400);
    for (const Probe& p : c.probes) EXPECT_EQ(p.black, Black(picture, p.x, p.y)) << c.name << " at " << p.x << "," << p.y;
  }
}

TEST(Region, ShortSingleQuadrantArcsFallBackToTheirEndsExceptInTheConsole) {
  // A single-quadrant arc from (100, 100) to (200, 101) about (150, 0), bulging down to row 112;
  // it differs by less than 2 pixels in Y, so the composer takes only its two ends.
  const std::string file = kHead + "G36*\n" + At(100, 100) + "D02*\nG74*\nG02X2000Y1010I500J1000D01*\nG01" + At(200, 300) +
                           "D01*\n" + At(100, 300) + "D01*\n" + At(100, 100) + "D01*\nG37*\n";
  for (const Variant variant : {Variant::Composer, Variant::Console}) {
    Gerber gerber(file, variant);
    const platform::Bitmap picture = gerber.Render(300, 400);
    const char* name = variant == Variant::Composer ? "composer" : "console";
    EXPECT_EQ(variant == Variant::Composer, Black(picture, 150, 105)) << name;
    EXPECT_TRUE(Black(picture, 150, 120)) << name;
    EXPECT_TRUE(Black(picture, 150, 250)) << name;
  }
}

TEST(Region, WhenAnOpenRegionIsFilled) {
  struct Case {
    const char* ending;
    bool filled;
  };
  const Case cases[] = {
      {"G37*\n", true},
      {"G37*\nM02*\n", true},
      {"G01*\n", true},   // a G code as the last block fills the open region
      {"M02*\n", false},  // anything else does not
      {"", false},
      {"D03*\nM02*\n", false},  // a bare flash abandons the region
  };
  for (const Case& c : cases) {
    Gerber gerber(kHead + "G36*\n" + Square(100, 100, 300, 300) + c.ending);
    EXPECT_EQ(c.filled, Black(gerber.Render(400, 400), 200, 200)) << c.ending;
  }
}

TEST(Region, ClearPolarityFillsWhite) {
  Gerber gerber(kHead + "%ADD10R,0.300X0.300*%\nD10*\n" + At(200, 200) + "D03*\n%LPC*%\nG36*\n" +
                Square(150, 150, 250, 250) + "G37*\n");
  const platform::Bitmap picture = gerber.Render(400, 400);
  EXPECT_TRUE(Black(picture, 100, 100));
  EXPECT_FALSE(Black(picture, 200, 200));
  EXPECT_FALSE(Black(picture, 150, 150));
  EXPECT_TRUE(Black(picture, 149, 200));
}

TEST(Region, AnOutlineTooThinToCoverAPixelIsDrawnByItsOutline) {
  Gerber gerber(kHead + "G36*\n" + At(100, 100) + "D02*\n" + At(300, 100) + "D01*\n" + At(100, 100) + "D01*\nG37*\n");
  const platform::Bitmap picture = gerber.Render(400, 200);
  EXPECT_TRUE(Black(picture, 200, 100));
  EXPECT_GE(CountBlack(picture), 200);
}

}  // namespace
}  // namespace engine
