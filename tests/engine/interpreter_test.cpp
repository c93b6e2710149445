// The command interpreter: modal D- and G-codes, aperture selection, polarity, arcs,
// step-and-repeat copies, the state kept from one Draw to the next, and the console's variant.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"

namespace engine {
namespace {

using engine_test::At;
using engine_test::Black;
using engine_test::ColumnBlack;
using engine_test::CountBlack;
using engine_test::Gerber;
using engine_test::kHead;

TEST(Interpreter, SelectionsDrawNothingAndFlashesUseTheSelectedAperture) {
  // D10 is a 20 x 20 square, D11 a disc of diameter 40.
  for (const std::string selection : {"D11*", "G54D11*"}) {
    Gerber gerber(kHead + "%ADD10R,0.020X0.020*%\n%ADD11C,0.040*%\nD10*\n" + At(100, 100) + "D03*\n" + selection + "\n" +
                  At(250, 250) + "D03*\n");
    const platform::Bitmap picture = gerber.Render(400, 400);
    EXPECT_TRUE(Black(picture, 90, 90)) << selection;     // the square's corner
    EXPECT_FALSE(Black(picture, 115, 100)) << selection;  // no disc where the selection was made
    EXPECT_TRUE(Black(picture, 265, 250)) << selection;   // the disc, wider than the square
    EXPECT_EQ(11, gerber.Walk().currentDCode) << selection;
  }
}

TEST(Interpreter, DFunctionsAreModal) {
  Gerber gerber(kHead + "%ADD10C,0.004*%\nD10*\n" + At(100, 100) + "D02*\n" + At(300, 100) + "D01*\n" + At(300, 300) +
                "*\n" + At(100, 300) + "D02*\n" + At(200, 350) + "*\n" + "D07*\n" + At(100, 350) + "*\n");
  const platform::Bitmap picture = gerber.Render(400, 400);
  EXPECT_TRUE(Black(picture, 200, 100));   // D01
  EXPECT_TRUE(Black(picture, 300, 200));   // drawn again without a D-code
  EXPECT_FALSE(Black(picture, 150, 325));  // D02 moves
  EXPECT_FALSE(Black(picture, 150, 350));  // D07 changes nothing: still moving
  EXPECT_EQ(2, gerber.Walk().dMode);
  EXPECT_EQ(10, gerber.Walk().currentDCode);
}

TEST(Interpreter, AnUndefinedApertureFlashesNothingAndStrokesTwoPixelsWide) {
  Gerber gerber(kHead + "D20*\n" + At(100, 100) + "D03*\n" + At(100, 200) + "D02*\n" + At(300, 200) + "D01*\n");
  const platform::Bitmap picture = gerber.Render(400, 400);
  EXPECT_FALSE(Black(picture, 100, 100));
  EXPECT_EQ(2, ColumnBlack(picture, 200));
  EXPECT_EQ(1, gerber.Walk().penWidth);
}

TEST(Interpreter, PolarityStatementsAndCommentsCarryingThem) {
  // A dark 100 x 100 square, a clear disc of diameter 40 in it, and a dark dot of 10 in that.
  Gerber gerber(kHead + "%ADD10R,0.100X0.100*%\n%ADD11C,0.040*%\n%ADD12C,0.010*%\nD10*\n" + At(150, 150) +
                "D03*\n%LPC*%\nD11*\n" + At(150, 150) + "D03*\n%LPD*%\nD12*\n" + At(150, 150) + "D03*\n");
  const platform::Bitmap picture = gerber.Render(300, 300);
  EXPECT_TRUE(Black(picture, 110, 110));
  EXPECT_FALSE(Black(picture, 162, 150));
  EXPECT_TRUE(Black(picture, 150, 150));
  EXPECT_EQ(1, gerber.Walk().darkPolarity);
  EXPECT_EQ(platform::kWhite, gerber.Walk().backColour);

  // A comment with a statement after "%" is honoured; one without is skipped whole.
  Gerber comment(kHead + "%ADD10R,0.100X0.100*%\n%ADD11C,0.040*%\nD10*\n" + At(150, 150) +
                 "D03*\nG04 flash X2500Y2500D03*\nG04 switch %LPC*\nD11*\n" + At(150, 150) + "D03*\n");
  const platform::Bitmap second = comment.Render(300, 300);
  EXPECT_TRUE(Black(second, 110, 110));
  EXPECT_FALSE(Black(second, 150, 150));
  EXPECT_FALSE(Black(second, 260, 260));  // the commented flash is not drawn
  EXPECT_EQ(0, comment.Walk().darkPolarity);
  EXPECT_EQ(platform::kBlack, comment.Walk().backColour);
}

TEST(Interpreter, ArcsInBothQuadrantModes) {
  struct Probe {
    int x, y;
    bool black;
  };
  struct Case {
    const char* name;
    std::string body;
    std::vector<Probe> probes;
  };
  // Pen 5 (an aperture of 0.004 inch); all coordinates shifted by 200 pixels when drawn.
  const std::vector<Case> cases = {
      // Counter-clockwise about (400, 400) from (300, 400) to (500, 400): the half above on the canvas.
      {"half circle", "G01" + At(100, 200) + "D02*\nG75*\nG03" + At(300, 200) + "I1000J0D01*\n",
       {{400, 300, true}, {400, 500, false}, {300, 400, true}}},
      // G75 after G03 keeps the circular interpolation.
      {"G75 keeps G03", "G03*\n" + At(100, 200) + "D02*\nG75*\n" + At(300, 200) + "I1000J0D01*\n",
       {{400, 300, true}, {400, 500, false}}},
      {"clockwise half", At(100, 200) + "D02*\nG75*\nG02" + At(300, 200) + "I1000J0D01*\n",
       {{400, 300, false}, {400, 500, true}}},
      // Without G75 the centre follows the single-quadrant rule: a quarter about (400, 400) from
      // (500, 400) to (400, 500), where S + (I, J) would have put it at (600, 400).
      {"single quadrant", "G01" + At(300, 200) + "D02*\nG03" + At(200, 300) + "I1000J0D01*\n",
       {{470, 470, true}, {500, 400, true}, {400, 500, true}, {329, 329, false}, {600, 300, false}}},
      // The half circle without G75: its ends differ by less than 2 pixels in Y, so it is straight.
      {"single quadrant, flat", "G01" + At(100, 200) + "D02*\nG03" + At(300, 200) + "I1000J0D01*\n",
       {{400, 400, true}, {400, 300, false}, {200, 300, false}}},
      // End equal to start: the full circle about (400, 400).
      {"full circle", At(300, 200) + "D02*\nG75*\nG02" + At(300, 200) + "I-1000J0D01*\n",
       {{400, 300, true}, {400, 500, true}, {300, 400, true}, {500, 400, true}, {400, 400, false}}},
      // Offsets are not modal: the next block without I and J is a straight stroke back.
      {"offsets not modal", At(100, 200) + "D02*\nG75*\nG03" + At(300, 200) + "I1000J0D01*\n" + At(100, 200) + "D01*\n",
       {{400, 300, true}, {400, 400, true}, {400, 500, false}}},
      // No offsets at all: a straight stroke.
      {"zero radius", At(100, 200) + "D02*\nG75*\nG03" + At(300, 200) + "D01*\n", {{400, 400, true}, {400, 300, false}}},
      // A chord of 0.002 inch is drawn straight, one of 0.004 inch as the (long) arc.
      {"short chord", "G75*\n" + At(100, 100) + "D02*\nG02X1020Y1000I10J500D01*\n", {{301, 300, true}, {301, 400, false}}},
      {"longer chord", "G75*\n" + At(100, 100) + "D02*\nG02X1040Y1000I20J500D01*\n", {{302, 400, true}}},
  };
  for (const Case& c : cases) {
    Gerber gerber(kHead + "%ADD10C,0.004*%\nD10*\n" + c.body);
    const platform::Bitmap picture = gerber.Render(700, 700, 1000, 0.2, 0.2);
    for (const Probe& p : c.probes) EXPECT_EQ(p.black, Black(picture, p.x, p.y)) << c.name << " at " << p.x << "," << p.y;
  }
}

TEST(Interpreter, CentreOffsetsBelongToTheirBlock) {
  struct Case {
    std::string last;
    double i, j;
  };
  const Case cases[] = {
      {"X3000Y1000I500J700D01*", 0.05, 0.07},
      {"X3000I300D01*", 0.03, 0},  // "I" alone clears J
      {"X3000D01*", 0, 0},         // neither: both 0
      {"X3000I0J0D01*", 0, 0},
  };
  for (const Case& c : cases) {
    Gerber gerber(kHead + "G75*\nG03*\n" + At(100, 100) + "D02*\nX2000Y1000I500J700D01*\n" + c.last + "\n");
    EXPECT_DOUBLE_EQ(c.i, gerber.Walk().arcI) << c.last;
    EXPECT_DOUBLE_EQ(c.j, gerber.Walk().arcJ) << c.last;
  }
}

TEST(Interpreter, StepAndRepeatCopiesAndTheOffsetThatStaysAfterThem) {
  Gerber gerber(kHead + "%ADD10R,0.010X0.010*%\nD10*\n" + At(25, 25) + "D03*\n%SRX3Y2I0.1J0.15*%\n" + At(50, 50) +
                "D03*\n%SRX1Y1I0J0*%\n" + At(50, 300) + "D03*\nM02*\n");
  const platform::Bitmap picture = gerber.Render(500, 500);
  EXPECT_TRUE(Black(picture, 25, 25));
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 2; ++j) EXPECT_TRUE(Black(picture, 50 + 100 * i, 50 + 150 * j)) << i << "," << j;
  }
  // The list carries no marker after the last copy, so its offset (0.2, 0.15) stays.
  EXPECT_TRUE(Black(picture, 250, 450));
  EXPECT_FALSE(Black(picture, 50, 300));
  EXPECT_EQ(8 * 100, CountBlack(picture));
  // Drawn again: the same drawing, replayed; the offset starts from 0 in every walk.
  EXPECT_EQ("", engine_test::Differences(gerber.Render(500, 500), picture));
  EXPECT_EQ(1u, gerber->Interpretations());
  EXPECT_EQ("", engine_test::Differences(gerber.Render(500, 500, 1000, 0.0001, 0), picture));
  EXPECT_EQ(2u, gerber->Interpretations());
}

TEST(Interpreter, EveryDrawingStartsAsAFreshWalkAndIsReplayedWhenAlike) {
  // D10 a disc of 20, D11 a square of 20; the file ends with D11 selected and flashing. No
  // aperture or mode of one drawing reaches the next.
  Gerber gerber(kHead + "%ADD10C,0.020*%\n%ADD11R,0.020X0.020*%\n" + At(100, 100) + "D03*\nD11*\n" + At(200, 100) +
                "D03*\n");
  const platform::Bitmap first = gerber.Render(300, 200);
  EXPECT_TRUE(Black(first, 100, 100));
  EXPECT_FALSE(Black(first, 91, 91));  // a disc has no corner
  EXPECT_TRUE(Black(first, 191, 91));
  EXPECT_EQ(1u, gerber->Interpretations());

  const platform::Bitmap second = gerber.Render(300, 200);
  EXPECT_EQ("", engine_test::Differences(second, first));
  EXPECT_EQ(1u, gerber->Interpretations());

  // Interpreted again at another offset, the walk still starts with no aperture selected.
  const platform::Bitmap moved = gerber.Render(300, 200, 1000, 0.01, 0);
  EXPECT_TRUE(Black(moved, 110, 100));
  EXPECT_FALSE(Black(moved, 101, 91));
  EXPECT_EQ(2u, gerber->Interpretations());
}

TEST(Interpreter, ADrawWithOtherArgumentsOrAperturesInterpretsAgain) {
  Gerber gerber(kHead + "%ADD10C,0.020*%\nD10*\n" + At(100, 100) + "D03*\n");
  gerber.Render(300, 300);
  gerber.Render(300, 300);
  EXPECT_EQ(1u, gerber->Interpretations());
  const platform::Bitmap twice = gerber.Render(300, 300, 2000);
  EXPECT_EQ(2u, gerber->Interpretations());
  EXPECT_TRUE(Black(twice, 215, 200));  // twice the size at twice the place
  gerber.Render(300, 300, 1000, 0.05, 0);
  EXPECT_EQ(3u, gerber->Interpretations());
  gerber.parameters.padHoleSize = 4;
  gerber.Render(300, 300, 1000, 0.05, 0);
  EXPECT_EQ(4u, gerber->Interpretations());
}

TEST(ConsoleVariant, BareDFunctionBlocksAreNoCoordinateBlocks) {
  const std::string file = kHead + "%ADD10C,0.010*%\nD10*\n" + At(100, 100) + "D02*\nD01" + At(300, 100) + "*\n" +
                           At(300, 300) + "D01*\n";
  Gerber composer(file);
  const platform::Bitmap c = composer.Render(400, 400);
  EXPECT_TRUE(Black(c, 200, 100));
  EXPECT_TRUE(Black(c, 300, 200));
  EXPECT_FALSE(Black(c, 200, 200));

  Gerber console(file, Variant::Console);
  const platform::Bitmap v = console.Render(400, 400);
  EXPECT_FALSE(Black(v, 200, 100));
  EXPECT_TRUE(Black(v, 200, 200));  // straight from (100, 100) to (300, 300)
}

TEST(ConsoleVariant, ArcsKeepTheWidening) {
  // Only straight strokes lose the widening in the console: a full circle of radius 100 drawn
  // with an aperture of 3 pixels is 4 pixels wide in both variants.
  for (const Variant variant : {Variant::Composer, Variant::Console}) {
    Gerber gerber(kHead + "%ADD10C,0.003*%\nD10*\n" + At(300, 200) + "D02*\nG75*\nG02" + At(300, 200) + "I-1000J0D01*\n",
                  variant);
    EXPECT_EQ(2 * 4, ColumnBlack(gerber.Render(400, 400), 200)) << (variant == Variant::Composer ? "composer" : "console");
  }
}

TEST(ConsoleVariant, StrokesAreNotWidenedAndWidthZeroStays) {
  struct Case {
    const char* diameter;
    int composer, console;
  };
  for (const Case& c : {Case{"0.001", 2, 1}, Case{"0.002", 2, 2}, Case{"0.003", 4, 3}, Case{"0.005", 6, 5}}) {
    for (const Variant variant : {Variant::Composer, Variant::Console}) {
      Gerber gerber(kHead + "%ADD10C," + c.diameter + "*%\nD10*\n" + At(100, 100) + "D02*\n" + At(300, 100) + "D01*\n",
                    variant);
      EXPECT_EQ(variant == Variant::Composer ? c.composer : c.console, ColumnBlack(gerber.Render(400, 200), 200))
          << c.diameter << (variant == Variant::Composer ? " composer" : " console");
    }
  }
  // A width change that brings the width to 0: the composer makes it 1, the console keeps 0.
  for (const Variant variant : {Variant::Composer, Variant::Console}) {
    Gerber gerber(kHead + "%ADD10C,0.002*%\nD10*\n", variant);
    gerber.parameters.lineWidthChange = -2;
    EXPECT_EQ(variant == Variant::Composer ? 1 : 0, gerber.Walk().penWidth);
  }
}

}  // namespace
}  // namespace engine
