// Coordinate numbers: formats, zero suppression, units, absent values, codes and rounding.

#include <gtest/gtest.h>

#include <string>

#include "engine/numbers.h"
#include "engine_fixture.h"

namespace engine {
namespace {

using engine_test::Gerber;
using engine_test::kHead;

TEST(ReadNumber, ConvertsByFormatZeroSuppressionAndUnit) {
  struct Case {
    const char* block;
    int integer, decimal, trailing;
    bool metric;
    double expected;
  };
  const Case cases[] = {
      {"X15", 2, 4, 0, false, 0.0015},         // leading zeros omitted
      {"X15", 2, 4, 1, false, 15},             // trailing: four digits missing
      {"X0015", 2, 4, 1, false, 0.15},         // trailing: two digits missing
      {"X1", 2, 4, 1, false, 10},              // trailing: five missing
      {"X1", 3, 5, 1, false, 0.00001},         // seven missing: more than six are not put back
      {"X1234567", 2, 4, 1, false, 123.4567},  // more digits than the format: nothing put back
      {"X-012345", 2, 4, 0, false, -1.2345},
      {"X-012345", 2, 4, 1, false, -1.2345},
      {"X+15", 2, 4, 0, false, 0.0015},
      {"X15", 2, 4, 2, false, 0.0015},         // "none" reads as leading suppression
      {"X25400", 3, 3, 0, true, 1.0},          // 25.4 mm
      {"X15", 2, 0, 0, false, 15},             // no decimals: divisor 1
      {"X15", 2, 7, 0, false, 15},             // beyond six decimals: divisor 1
      {"X1.5", 2, 4, 0, false, 1.5},           // an explicit point reads as written
      {"X1.5", 2, 4, 1, false, 1.5},
      {"X-.25Y1", 2, 4, 0, false, -0.25},
      {"X.5", 3, 3, 0, false, 0.5},
      {"X25.4", 3, 3, 0, true, 1.0},
      {"X100Y200D01*", 2, 4, 0, false, 0.01},
  };
  for (const Case& c : cases) {
    const NumberFormat format{static_cast<std::uint8_t>(c.integer), static_cast<std::uint8_t>(c.decimal),
                              static_cast<std::uint8_t>(c.trailing), c.metric ? kMillimetre : 1.0};
    EXPECT_NEAR(c.expected, ReadNumber(c.block, 0, format), 1e-12)
        << c.block << " format " << c.integer << "." << c.decimal << " trailing " << c.trailing;
  }
}

TEST(ReadNumber, MalformedOrMissingNumbersAreAbsent) {
  const NumberFormat format{2, 4, 0, 1.0};
  for (const char* block : {"X", "XY100*", "X-", "X+-5", "X--5", "X5-5", "XD01*", "X.", "X99999999999999999999*"}) {
    EXPECT_EQ(kAbsent, ReadNumber(block, 0, format)) << block;
  }
  // "X" directly followed by "Y": X is absent, Y is read.
  EXPECT_NEAR(0.01, ReadNumber("XY100*", 1, format), 1e-12);
}

TEST(FindCode, DigitsAfterTheFirstLetter) {
  struct Case {
    std::string block;
    std::int32_t d, g;
  };
  const Case cases[] = {
      {"D10*", 10, -1},
      {"G54D11*", 11, 54},
      {"G01X100Y100D03*", 3, 1},
      {"G04 comment*", -1, 4},
      {"X100Y100*", -1, -1},
      {"D*", -1, -1},
      {"GD07*", 7, -1},
      {"D2147483647*", 2147483647, -1},
      {"D2147483648*", -1, -1},                   // does not fit
      {std::string(254, ' ') + "D12*", 12, -1},   // letter at the 255th character
      {std::string(255, ' ') + "D12*", -1, -1},   // beyond it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.d, FindDCode(c.block)) << c.block.size() << ": " << c.block;
    EXPECT_EQ(c.g, FindGCode(c.block)) << c.block.size() << ": " << c.block;
  }
}

TEST(RoundPixel, HalvesGoToEvenAndHugeValuesAreHeld) {
  const std::pair<double, std::int32_t> cases[] = {{0.5, 0},   {1.5, 2},      {2.5, 2},   {3.5, 4},
                                                   {-0.5, 0},  {-1.5, -2},    {-2.5, -2}, {2.4999, 2},
                                                   {1e12, 1 << 30}, {-1e12, -(1 << 30)}};
  for (const auto& [value, expected] : cases) EXPECT_EQ(expected, RoundPixel(value)) << value;
}

TEST(Coordinates, PointsHalfAPixelFromABoundaryGoToTheEvenPixel) {
  // Format 2.1 at one pixel per inch: X25 is 2.5 pixels, Y35 is 3.5.
  Gerber gerber("%FSLAX21Y21*%\nX25Y35D02*\nX-25Y-15D02*\n");
  EXPECT_EQ(-2, gerber.Walk(1).pixX);
  EXPECT_EQ(-2, gerber.Walk(1).pixY);

  Gerber single("%FSLAX21Y21*%\nX25Y35D02*\n");
  EXPECT_EQ(2, single.Walk(1).pixX);
  EXPECT_EQ(4, single.Walk(1).pixY);
}

TEST(Coordinates, IncrementalCoordinatesAccumulate) {
  // G91 in the file and "I" in the format statement both select incremental coordinates.
  for (const std::string head : {"%FSLAX24Y24*%\nG91*\n", "%FSLIX24Y24*%\n"}) {
    Gerber gerber(head + "%ADD10R,0.002X0.002*%\nD10*\nX100Y500D03*\nX100D03*\nX100D03*\n");
    EXPECT_EQ(0, gerber.layer().absolute) << head;
    EXPECT_NEAR(0.01, gerber->MinX(), 1e-12) << head;
    EXPECT_NEAR(0.03, gerber->MaxX(), 1e-12) << head;
    const platform::Bitmap picture = gerber.Render(60, 60);
    // Each 2 x 2 flash covers the pixels X-1 and X: at 10, 20 and 30.
    for (int x : {10, 20, 30}) {
      EXPECT_TRUE(engine_test::Black(picture, x - 1, 49)) << head << x;
      EXPECT_TRUE(engine_test::Black(picture, x, 50)) << head << x;
    }
    EXPECT_EQ(12, engine_test::CountBlack(picture)) << head;
    // Interpreted again (at another offset): the sums start from 0 again.
    EXPECT_EQ("", engine_test::Differences(gerber.Render(60, 60, 1000, 0.0001, 0), picture)) << head;
    EXPECT_EQ(2u, gerber->Interpretations()) << head;
  }
}

TEST(Coordinates, DrawPlacesPointsByOffsetBoardOriginAndResolution) {
  Gerber gerber(kHead + "X1000Y1000D02*\n");
  gerber.parameters.originX = 0.05;
  gerber.parameters.originY = 0.02;
  EXPECT_EQ(250, gerber.Walk(1000, 0.2, 0.1).pixX);  // (0.1 + 0.2 - 0.05) x 1000
  EXPECT_EQ(180, gerber.Walk(1000, 0.2, 0.1).pixY);  // (0.1 + 0.1 - 0.02) x 1000
  EXPECT_EQ(500, gerber.Walk(2000, 0.2, 0.1).pixX);
  EXPECT_EQ(360, gerber.Walk(2000, 0.2, 0.1).pixY);
}

TEST(Coordinates, AnAbsentNumberKeepsItsAxis) {
  Gerber gerber(kHead + "X1000Y1000D02*\nXY2000D02*\nX-Y3000D02*\n");
  EXPECT_EQ(100, gerber.Walk().pixX);
  EXPECT_EQ(300, gerber.Walk().pixY);
  EXPECT_DOUBLE_EQ(0.1, gerber.Walk().curX);
}

TEST(Coordinates, AFileIsDrawnInTheUnitInForceAtTheEndOfTheScan) {
  // Inch coordinates before a switch to millimetres are drawn as millimetres.
  Gerber gerber("%FSLAX33Y33*%\n%MOIN*%\nX25400Y12700D02*\n%MOMM*%\n");
  EXPECT_EQ(1, gerber.layer().format.metric);
  EXPECT_EQ(kMillimetre, gerber.layer().UnitScale());
  EXPECT_EQ(1000, gerber.Walk().pixX);
  EXPECT_EQ(500, gerber.Walk().pixY);
}

}  // namespace
}  // namespace engine
