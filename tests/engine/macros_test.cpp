// Aperture macros: expressions, body lines, evaluation per D-code, and the figures they flash.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/macros.h"
#include "engine_fixture.h"

namespace engine {
namespace {

using engine_test::Black;
using engine_test::CountBlack;
using engine_test::Gerber;
using engine_test::kHead;

TEST(MacroExpression, EvaluatesWithPrecedenceSignsParenthesesAndVariables) {
  const std::vector<double> vars = {0, 0.05, 0.1, -0.05};  // $1, $2, $3
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {"0.25", 0.25},
      {"1+2+3", 6},
      {"10-2-3", 5},
      {"8/2/2", 2},
      {"2+3x4", 14},
      {"2+3X4", 14},
      {"(2+3)x4", 20},
      {"((1))", 1},
      {"-0.5", -0.5},
      {"--2", 2},
      {"0.5+0.1", 0.5 + 0.1},  // constants are evaluated too
      {"0.1+-0.05", 0.1 + -0.05},
      {"0.1--0.05", 0.1 - -0.05},
      {"0.1x-2", -0.2},
      {"0.1/-2", -0.05},
      {" 1 + 2 ", 3},
      {"$1x2", 0.1},
      {"$3+$2", -0.05 + 0.1},
      {"-$3", 0.05},
      {"$1+$2+$3", 0.05 + 0.1 - 0.05},
      {"$9", 0},     // never given
      {"$40x2", 0},  // beyond the variables held
      {"1/0", 0},    // no finite result
      {"0/0", 0},
      {"", 0},
      {"abc", 0},
      {"1+", 0},
      {"(1+2", 0},
      {"1.2.3", 0},
      {"$", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.expected, EvaluateExpression(c.text, vars)) << '"' << c.text << '"';
  // Full double precision: a third times three is what the machine makes of it.
  EXPECT_EQ((1.0 / 3) * 3, EvaluateExpression("$1x3", {0, 1.0 / 3}));
}

TEST(MacroLines, SplitAtCommas) {
  using Tokens = std::vector<std::string>;
  EXPECT_EQ((Tokens{"1", "1", "$1", "0", "0"}), SplitMacroLine("1,1,$1,0,0,"));
  EXPECT_EQ((Tokens{"21", "1", "0.5"}), SplitMacroLine("21,1,.5"));
  EXPECT_EQ((Tokens{".5", "1"}), SplitMacroLine(".5,1"));
  EXPECT_EQ((Tokens{"1", "", "2"}), SplitMacroLine("1,,2"));
  EXPECT_EQ((Tokens{"0 a comment"}), SplitMacroLine("0 a comment"));
}

TEST(MacroEvaluation, AssignmentsSetVariablesAndOtherTokensBecomeRowValues) {
  std::vector<double> vars = {0, 0.05, 0.1};
  const PrimitiveTable table = EvaluateMacro({"1,1,$1,0,0", "$3=$1x2", "1,0,$3,0,.5", "$4=$3+$2", "0 a comment",
                                              "21,1,$4,0.5+0.1,0,0,45", "$40=1"},
                                             vars);
  ASSERT_EQ(7u, table.size());
  EXPECT_EQ((PrimitiveRow{1, 1, 0.05f, 0, 0}), table[0]);
  EXPECT_TRUE(table[1].empty());
  EXPECT_EQ((PrimitiveRow{1, 0, 0.1f, 0, 0.5f}), table[2]);
  EXPECT_TRUE(table[3].empty());
  EXPECT_EQ((PrimitiveRow{0}), table[4]);
  EXPECT_EQ((PrimitiveRow{21, 1, 0.2f, 0.6f, 0, 0, 45}), table[5]);
  EXPECT_TRUE(table[6].empty());
  EXPECT_DOUBLE_EQ(0.1, vars[3]);
  EXPECT_DOUBLE_EQ(0.2, vars[4]);
  ASSERT_GE(vars.size(), 41u);
  EXPECT_EQ(1, vars[40]);
  // A negative variable substituted after an operator.
  std::vector<double> negative = {0, -0.05, 0.1};
  EXPECT_EQ((PrimitiveRow{1, 1, 0.05f, 0, 0}), EvaluateMacro({"$3=$1+$2", "1,1,$3,0,0"}, negative)[1]);
}

TEST(MacroEvaluation, DefinitionsAreFoundByTheirFullNameAndTheLastOneWins) {
  Gerber gerber(kHead +
                "%AMTHIS IS A MACRO NAME LONGER THAN THIRTY TWO CHARACTERS*1,1,0.040,0,0*%\n"
                "%AMTHIS*1,1,0.010,0,0*%\n"
                "%AMTWICE*1,1,0.010,0,0*%\n"
                "%AMTWICE*1,1,0.030,0,0*%\n"
                "%ADD10THISISAMACRONAMELONGERTHANTHIRTYTWOCHARACTERS*%\n"
                "%ADD11THIS*%\n"
                "%ADD12TWICE*%\n"
                "%ADD13THIS IS A MACRO NAME LONGER THAN THIRTY TWO CHARACTERS*%\n"
                "%ADD14OPEN,0.02*%\n"
                "%AMOPEN*1,1,$1,0,0*");  // the last definition runs to the end of the file
  gerber.Prepare();
  auto diameter = [&](int d) {
    for (const PrimitiveRow& row : gerber.layer().apertures[d].primitives) {
      if (!row.empty()) return row[2];
    }
    return -1.0f;
  };
  EXPECT_EQ(0.04f, diameter(10));
  EXPECT_EQ(0.01f, diameter(11));
  EXPECT_EQ(0.03f, diameter(12));
  EXPECT_EQ(0.04f, diameter(13));
  EXPECT_EQ(0.02f, diameter(14));
}

// One macro flashed at (200, 200) at 1000 pixels per inch; probes relative to the flash point.
struct Probe {
  int dx, dy;
  bool black;
};

struct MacroCase {
  const char* name;
  const char* body;  // primitives separated by "*"
  std::vector<Probe> probes;
};

TEST(MacroFlash, PrimitivesAreDrawnWhereAndAsTheyShould) {
  const std::vector<MacroCase> cases = {
      {"circle", "1,1,0.040,0.010,0", {{9, 0, true}, {29, 0, true}, {-9, 0, true}, {-11, 0, false}, {30, 0, false}}},
      // A sixth value turns the centre about the macro origin (angles grow downwards).
      {"turned circle", "1,1,0.020,0.050,0,90", {{0, 50, true}, {50, 0, false}}},
      // A vector line with square ends through its end points.
      {"line", "2,1,0.010,-0.030,0,0.030,0",
       {{-30, 0, true}, {29, 0, true}, {30, 0, false}, {-31, 0, false}, {0, -5, true}, {0, 4, true}, {0, 5, false}}},
      // Its rotation turns it about the macro origin.
      {"turned line", "20,1,0.010,0,0,0.060,0,90", {{0, 30, true}, {4, 55, true}, {30, 0, false}}},
      // An outline turned by its last value.
      {"turned outline", "4,1,4,0,0,0.040,0,0.040,0.020,0,0.020,0,0,90",
       {{-10, 20, true}, {-19, 39, true}, {10, 10, false}, {30, 10, false}}},
      // A polygon has its first vertex on the X axis.
      {"triangle", "5,1,3,0,0,0.040,0", {{15, 0, true}, {-15, 0, false}, {-8, 0, true}}},
      // Moire: rings and cross about the given centre (20, 0), not half of it.
      {"moire", "6,0.020,0,0.040,0.004,0.004,2,0.002,0.050,0",
       {{32, 12, true}, {29, 9, false}, {27, 7, true}, {42, 0, true}, {42, 3, false}, {20, 0, true}}},
      // Thermal about (20, 0): a ring from radius 10 to 20 cut along the axes.
      {"thermal", "7,0.020,0,0.040,0.020,0.004,0", {{30, 10, true}, {10, 10, true}, {35, 0, false}, {20, 0, false}}},
      // Thermals have no exposure: drawn even after an erasing primitive.
      {"thermal after clear", "1,0,0.002,0,0*7,0.020,0,0.040,0.020,0.004,0", {{30, 10, true}}},
      {"centre line", "21,1,0.040,0.020,0,0,0", {{-20, -10, true}, {19, 9, true}, {20, 0, false}, {0, 10, false}}},
      {"turned centre line", "21,1,0.040,0.020,0,0,90", {{0, 19, true}, {9, -20, true}, {15, 0, false}}},
      {"lower left line", "22,1,0.020,0.010,0.010,0.010,0", {{10, 10, true}, {29, 19, true}, {30, 10, false}, {9, 10, false}}},
      // Exposure 2 toggles: ink, erase, ink.
      {"exposures", "1,1,0.040,0,0*1,2,0.020,0,0*1,2,0.010,0,0", {{0, 0, true}, {7, 0, false}, {15, 0, true}}},
      // Unknown primitive codes and comments draw nothing.
      {"ignored", "0 comment*3,1,0.100,0,0*9,1,0.100,0,0*1,1,0.010,0,0", {{0, 0, true}, {30, 0, false}, {0, 30, false}}},
      // Arithmetic with precedence: 0.01 + 0.01 x 3 = 0.04.
      {"arithmetic", "1,1,0.01+0.01x3,0,0", {{19, 0, true}, {25, 0, false}}},
  };
  for (const MacroCase& c : cases) {
    std::string body = c.body;
    Gerber gerber(kHead + "%AMM*" + body + "*%\n%ADD10M*%\nD10*\nX2000Y2000D03*\n");
    const platform::Bitmap picture = gerber.Render(400, 400);
    for (const Probe& p : c.probes) {
      EXPECT_EQ(p.black, Black(picture, 200 + p.dx, 200 + p.dy)) << c.name << " at " << p.dx << "," << p.dy;
    }
  }
}

TEST(MacroFlash, VariablesFromTheDefinitionAndAssignments) {
  // $3 = $1 x 2: a disc of diameter 0.04 with a hole of $2 = 0.01.
  Gerber gerber(kHead + "%AMV*$3=$1x2*1,1,$3,0,0*1,0,$2,0,0*%\n%ADD10V,0.020X0.010*%\nD10*\nX2000Y2000D03*\n");
  const platform::Bitmap picture = gerber.Render(400, 400);
  EXPECT_TRUE(Black(picture, 219, 200));
  EXPECT_FALSE(Black(picture, 221, 200));
  EXPECT_FALSE(Black(picture, 200, 200));
  EXPECT_TRUE(Black(picture, 208, 200));
}

TEST(MacroFlash, TheExposureCarriesFromOneFlashToTheNext) {
  // A disc that toggles the exposure: drawn, erased, drawn.
  Gerber gerber(kHead + "%AMT*1,2,0.020,0,0*%\n%ADD10T*%\nD10*\n" + engine_test::At(100, 100) + "D03*\n" +
                engine_test::At(200, 100) + "D03*\n" + engine_test::At(300, 100) + "D03*\n");
  const platform::Bitmap picture = gerber.Render(400, 200);
  EXPECT_TRUE(Black(picture, 100, 100));
  EXPECT_FALSE(Black(picture, 200, 100));
  EXPECT_TRUE(Black(picture, 300, 100));
  EXPECT_EQ(1, gerber.Walk().macroExposure);
}

TEST(MacroFlash, ABodyKeepsItsFirst1512LinesAndTheLastDefinitionOfADCodeCounts) {
  // 1511 comment lines, a disc on line 1512 and one on line 1513: only the first is drawn.
  std::string body = "%AMLONG*";
  for (int i = 0; i < 1511; ++i) body += "0 comment*";
  body += "1,1,0.020,0,0*1,1,0.020,0.1,0*%\n";
  // D10 is defined twice; the second definition (a disc of 0.010) is the one flashed.
  Gerber gerber(kHead + body + "%ADD10LONG*%\n%ADD11LONG*%\n%ADD10C,0.010*%\nD10*\nX1000Y1000D03*\nD11*\nX2000Y1000D03*\n");
  const platform::Bitmap picture = gerber.Render(400, 200);
  EXPECT_TRUE(Black(picture, 104, 100));
  EXPECT_FALSE(Black(picture, 108, 100));
  EXPECT_TRUE(Black(picture, 208, 100));
  EXPECT_FALSE(Black(picture, 300, 100));
}

TEST(MacroFlash, AnUndefinedMacroFlashesNothing) {
  Gerber gerber(kHead + "%ADD10NOWHERE,0.5*%\nD10*\nX2000Y2000D03*\n");
  EXPECT_EQ(0, CountBlack(gerber.Render(400, 400)));
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// KiCad's pad macros, as it writes them from version 6 on: their argument lists run far
// beyond 64 characters and use up to $17.
const std::string kKiCadMacros =
    "%AMRoundRect*\n0 Rectangle with rounded corners*\n0 $1 Rounding radius*\n"
    "4,1,4,$2,$3,$4,$5,$6,$7,$8,$9,$2,$3,$10*\n"
    "1,1,$1+$1,$2,$3,$10*\n1,1,$1+$1,$4,$5,$10*\n1,1,$1+$1,$6,$7,$10*\n1,1,$1+$1,$8,$9,$10*\n"
    "20,1,$1+$1,$2,$3,$4,$5,$10*\n20,1,$1+$1,$4,$5,$6,$7,$10*\n20,1,$1+$1,$6,$7,$8,$9,$10*\n"
    "20,1,$1+$1,$8,$9,$2,$3,$10*%\n"
    "%AMOutline8P*\n0 Free polygon, 8 corners , with rotation*\n"
    "4,1,8,$1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15,$16,$1,$2,$17*%\n";

TEST(MacroFlash, KiCadRoundedRectanglesAndOutlinesTakeEveryArgument) {
  struct Case {
    const char* name;
    std::string definition;
    std::vector<Probe> probes;
  };
  const std::vector<Case> cases = {
      // Corners at (+-40, +-30) rounded with radius 10: 100 x 80 pixels in all.
      {"rounded rectangle",
       "RoundRect,0.010000X-0.040000X-0.030000X0.040000X-0.030000X0.040000X0.030000X-0.040000X0.030000X0.000000",
       {{0, 0, true}, {48, 0, true}, {-49, 0, true}, {51, 0, false}, {0, 38, true}, {0, -39, true}, {0, 41, false},
        {44, 34, true}, {48, 38, false}, {-48, -38, false}}},
      // Turned by 90 degrees: 80 x 100.
      {"turned rounded rectangle",
       "RoundRect,0.010000X-0.040000X-0.030000X0.040000X-0.030000X0.040000X0.030000X-0.040000X0.030000X90.000000",
       {{0, 48, true}, {0, 51, false}, {38, 0, true}, {41, 0, false}}},
      // An octagon through (+-20, +-48) and (+-48, +-20), then turned by $17 = 45 degrees.
      {"outline of 8 corners",
       "Outline8P,-0.020000X-0.048000X0.020000X-0.048000X0.048000X-0.020000X0.048000X0.020000X0.020000X0.048000X-0."
       "020000X0.048000X-0.048000X0.020000X-0.048000X-0.020000X0.000000",
       {{0, 0, true}, {46, 0, true}, {0, -46, true}, {40, 40, false}, {30, 30, true}, {50, 0, false}}},
  };
  for (const Case& c : cases) {
    Gerber gerber(kHead + kKiCadMacros + "%ADD10" + c.definition + "*%\nD10*\nX2000Y2000D03*\n");
    const platform::Bitmap picture = gerber.Render(400, 400);
    for (const Probe& p : c.probes) {
      EXPECT_EQ(p.black, Black(picture, 200 + p.dx, 200 + p.dy)) << c.name << " at " << p.dx << "," << p.dy;
    }
  }
}

TEST(MacroFlash, HugeArgumentListsAndOutlinesStayBounded) {
  // 100,000 arguments, and an outline of 20,000 vertices written out: drawn, not refused.
  std::string args = "0.05";
  for (int i = 0; i < 100000; ++i) args += "X0.001";
  std::string outline = "4,1,20000";
  for (int i = 0; i <= 20000; ++i) {
    const double a = i * 2 * 3.14159265358979 / 20000;
    outline += "," + std::to_string(0.04 * std::cos(a)) + "," + std::to_string(0.04 * std::sin(a));
  }
  outline += ",0";
  Gerber gerber(kHead + "%AMBIG*1,1,$1,0,0*%\n%AMRING*" + outline + "*%\n%ADD10BIG," + args + "*%\n%ADD11RING*%\n" +
                "D10*\nX2000Y2000D03*\nD11*\nX1000Y1000D03*\n");
  const platform::Bitmap picture = gerber.Render(400, 400);
  EXPECT_TRUE(Black(picture, 200, 200));
  EXPECT_TRUE(Black(picture, 100, 100));
  EXPECT_TRUE(Black(picture, 138, 100));
  EXPECT_FALSE(Black(picture, 142, 100));
}

}  // namespace
}  // namespace engine
