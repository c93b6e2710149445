// Lengths: exact ticks for the grids files and operators use, conversions, parsing as typed.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "units/length.h"

namespace units {
namespace {

TEST(Length, EveryGridIsAWholeNumberOfTicks) {
  struct Case {
    Length length;
    std::int64_t ticks;
  };
  const Case cases[] = {
      {Length::FromInch(1), 254'000'000},  {Length::FromMm(1), 10'000'000},     {Length::FromMil(1), 254'000},
      {Length::FromInch(1e-6), 254},       {Length::FromMm(1e-6), 10},          {Length::FromMm(6.35), 63'500'000},
      {Length::FromInch(0.2), 50'800'000}, {Length::FromMm(-12.7), -127'000'000}, {Length::FromMil(0.25), 63'500},
      {Length::FromInch(-0.0001), -25'400},
  };
  for (const Case& c : cases) EXPECT_EQ(c.ticks, c.length.TicksCount()) << c.ticks;
}

// The doubles compare exactly: 0.1 mm is 1,000,000 ticks, and three of them make the 3,000,000 of
// 0.3 mm, although 0.1 + 0.1 + 0.1 in doubles differs from 0.3; 25.4 mm and one inch are both
// 254,000,000 ticks.
TEST(Length, ConversionsAndSumsAreExactOnTheGrid) {
  EXPECT_EQ(0.2, Length::FromInch(0.2).ToInches());
  EXPECT_EQ(6.35, Length::FromMm(6.35).ToMm());
  EXPECT_EQ(1.0, Length::FromMm(25.4).ToInches());
  EXPECT_EQ(25.4, Length::FromInch(1).ToMm());
  EXPECT_EQ(500.0, Length::FromInch(0.5).ToMils());
  // Three tenths of a millimetre are three times one tenth, which doubles do not promise.
  EXPECT_EQ(Length::FromMm(0.3), Length::FromMm(0.1) * 3);
  EXPECT_EQ(Length::FromMm(0.3), Length::FromMm(0.1) + Length::FromMm(0.1) + Length::FromMm(0.1));
  EXPECT_EQ(Length::FromInch(1), Length::FromMm(25.4));
  EXPECT_LT(Length::FromMm(25.3), Length::FromInch(1));
  EXPECT_EQ(Length::FromMil(-500), -Length::FromInch(0.5));
}

// NaN becomes zero ticks, and values beyond range saturate with their sign kept, so 1e300 inches
// and infinity give the same length.
TEST(Length, ValuesNoLengthCanHoldStayAtTheEdge) {
  EXPECT_EQ(0, Length::FromInch(std::numeric_limits<double>::quiet_NaN()).TicksCount());
  EXPECT_GT(Length::FromInch(1e300).TicksCount(), 0);
  EXPECT_LT(Length::FromMm(-1e300).TicksCount(), 0);
  EXPECT_EQ(Length::FromInch(1e300), Length::FromInch(std::numeric_limits<double>::infinity()));
}

// A bare number takes the unit passed in, so "1e-3" in inches is one mil; mm, in, inch and mil are
// the recognised suffixes. Leading or inner spaces, a unit alone, an empty string, cm, nan and inf
// all give nullopt.
TEST(Length, ParsedAsTyped) {
  struct Case {
    const char* text;
    LengthUnit bare;
    std::optional<Length> expected;
  };
  const Case cases[] = {
      {"10mm", LengthUnit::Inch, Length::FromMm(10)},     {"0.4in", LengthUnit::Mm, Length::FromInch(0.4)},
      {"0.4inch", LengthUnit::Mm, Length::FromInch(0.4)}, {"20mil", LengthUnit::Mm, Length::FromMil(20)},
      {"2.5", LengthUnit::Mm, Length::FromMm(2.5)},       {"-1.5", LengthUnit::Inch, Length::FromInch(-1.5)},
      {"1e-3", LengthUnit::Inch, Length::FromMil(1)},      {"", LengthUnit::Mm, std::nullopt},
      {"mm", LengthUnit::Mm, std::nullopt},               {" 2mm", LengthUnit::Mm, std::nullopt},
      {"2 mm", LengthUnit::Mm, std::nullopt},             {"2cm", LengthUnit::Mm, std::nullopt},
      {"nan", LengthUnit::Mm, std::nullopt},              {"inf", LengthUnit::Mm, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, ParseLength(c.text, c.bare)) << c.text;
}

}  // namespace
}  // namespace units
