// Flashes of every aperture shape, stroke widths, the line width change, clear polarity and
// pad holes, checked by pixels at 1000 pixels per inch.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace engine {
namespace {

using engine_test::At;
using engine_test::Black;
using engine_test::ColumnBlack;
using engine_test::CountBlack;
using engine_test::Differences;
using engine_test::Expected;
using engine_test::Gerber;
using engine_test::kHead;
using platform::Canvas;
using platform::Point;

constexpr int X = 200, Y = 200;  // the flash point

struct ShapeCase {
  const char* name;
  std::string definition;  // "%ADD10...*%" text, or an aperture list line for D10
  bool list;
  std::function<void(Canvas&)> expected;
};

void Erase(Canvas& c) {
  c.pen.colour = platform::kWhite;
  c.brush.colour = platform::kWhite;
}

std::vector<Point> Shifted(std::vector<Point> points, int dx, int dy) {
  for (Point& p : points) p = {p.x + dx, p.y + dy};
  return points;
}

// The standard polygon: k vertices on radius r, the first on the X axis turned by `rotation`.
std::vector<Point> StandardPolygon(int k, int r, double rotation) {
  std::vector<Point> points;
  for (int i = 0; i < k; ++i) {
    const double t = i * 2 * std::numbers::pi / k + rotation * std::numbers::pi / 180;
    points.push_back({X + static_cast<int>(std::nearbyint(r * std::cos(t))), Y + static_cast<int>(std::nearbyint(r * std::sin(t)))});
  }
  return points;
}

TEST(Flash, EveryShapeDrawsItsExactFigure) {
  const std::vector<ShapeCase> cases = {
      {"C", "C,0.010", false, [](Canvas& c) { c.Ellipse(X - 5, Y - 5, X + 5, Y + 5); }},
      // Rectangles grow by a pixel on the left and top from a half size of 21, on the right
      // and bottom from 41.
      {"R 100x50", "R,0.100X0.050", false, [](Canvas& c) { c.Rectangle(X - 51, Y - 26, X + 51, Y + 25); }},
      {"R 10x10", "R,0.010X0.010", false, [](Canvas& c) { c.Rectangle(X - 5, Y - 5, X + 5, Y + 5); }},
      {"R 40x84", "R,0.040X0.084", false, [](Canvas& c) { c.Rectangle(X - 20, Y - 43, X + 20, Y + 43); }},
      {"R tiny", "R,0.0004X0.0004", false, [](Canvas& c) { c.Rectangle(X - 1, Y - 1, X + 1, Y + 1); }},
      {"O tall", "O,0.020X0.060", false,
       [](Canvas& c) {
         c.Ellipse(X - 10, Y - 30, X + 10, Y - 10);
         c.Ellipse(X - 10, Y + 10, X + 10, Y + 30);
         c.Rectangle(X - 10, Y - 20, X + 10, Y + 20);
       }},
      {"O wide", "O,0.060X0.020", false,
       [](Canvas& c) {
         c.Ellipse(X - 30, Y - 10, X - 10, Y + 10);
         c.Ellipse(X + 10, Y - 10, X + 30, Y + 10);
         c.Rectangle(X - 20, Y - 10, X + 20, Y + 10);
       }},
      {"P triangle", "P,0.040X3", false, [](Canvas& c) { c.Polygon(StandardPolygon(3, 20, 0)); }},
      {"P square turned", "P,0.040X4X45", false, [](Canvas& c) { c.Polygon(StandardPolygon(4, 20, 45)); }},
      {"P of 0 vertices has 32", "P,0.040X0", false, [](Canvas& c) { c.Polygon(StandardPolygon(32, 20, 0)); }},
      // Composed figures: holes in them stay empty.
      {"C with round hole", "C,0.050X0.020", false,
       [](Canvas& c) {
         c.Ellipse(X - 25, Y - 25, X + 25, Y + 25);
         Erase(c);
         c.Ellipse(X - 10, Y - 10, X + 10, Y + 10);
       }},
      {"C with square hole", "C,0.050X0.020X0.010", false,
       [](Canvas& c) {
         c.Ellipse(X - 25, Y - 25, X + 25, Y + 25);
         Erase(c);
         c.Rectangle(X - 10, Y - 5, X + 10, Y + 5);
       }},
      {"R with round hole", "R,0.050X0.030X0.010", false,
       [](Canvas& c) {
         c.Rectangle(X - 25, Y - 15, X + 25, Y + 15);
         Erase(c);
         c.Ellipse(X - 5, Y - 5, X + 5, Y + 5);
       }},
      {"R with square hole", "R,0.050X0.030X0.010X0.004", false,
       [](Canvas& c) {
         c.Rectangle(X - 25, Y - 15, X + 25, Y + 15);
         Erase(c);
         c.Rectangle(X - 5, Y - 2, X + 5, Y + 2);
       }},
      {"O with hole", "O,0.020X0.060X0.010", false,
       [](Canvas& c) {
         c.Ellipse(X - 10, Y - 30, X + 10, Y - 10);
         c.Ellipse(X - 10, Y + 10, X + 10, Y + 30);
         c.Rectangle(X - 10, Y - 20, X + 10, Y + 20);
         Erase(c);
         c.Ellipse(X - 5, Y - 5, X + 5, Y + 5);
       }},
      {"O with square hole", "O,0.020X0.060X0.010X0.004", false,
       [](Canvas& c) {
         c.Ellipse(X - 10, Y - 30, X + 10, Y - 10);
         c.Ellipse(X - 10, Y + 10, X + 10, Y + 30);
         c.Rectangle(X - 10, Y - 20, X + 10, Y + 20);
         Erase(c);
         c.Rectangle(X - 5, Y - 2, X + 5, Y + 2);
       }},
      {"P with hole", "P,0.040X4X0X0.010", false,
       [](Canvas& c) {
         c.Polygon(StandardPolygon(4, 20, 0));
         Erase(c);
         c.Ellipse(X - 5, Y - 5, X + 5, Y + 5);
       }},
      // Aperture lists (inches).
      {"list Round", "10 0 0.010 0", true, [](Canvas& c) { c.Ellipse(X - 5, Y - 5, X + 5, Y + 5); }},
      {"list Round, inner as outer", "10 0 0.010 0.010", true, [](Canvas& c) { c.Ellipse(X - 5, Y - 5, X + 5, Y + 5); }},
      {"list Square", "10 1 0.010 0", true, [](Canvas& c) { c.Rectangle(X - 5, Y - 5, X + 5, Y + 5); }},
      {"list Rectangle", "10 2 0.020 0.010", true, [](Canvas& c) { c.Rectangle(X - 10, Y - 5, X + 10, Y + 5); }},
      {"list Octagon", "10 16 0.020 0", true,
       [](Canvas& c) {
         c.Polygon(Shifted({{6, 0}, {14, 0}, {20, 6}, {20, 14}, {14, 20}, {6, 20}, {0, 14}, {0, 6}, {6, 0}}, X - 10, Y - 10));
       }},
      {"list Oblong", "10 3 0.060 0.020", true,
       [](Canvas& c) {
         c.Ellipse(X - 30, Y - 10, X - 10, Y + 10);
         c.Ellipse(X + 10, Y - 10, X + 30, Y + 10);
         c.Rectangle(X - 20, Y - 10, X + 20, Y + 10);
       }},
      {"list Custom", "10 14 0.050 0", true, [](Canvas&) {}},
  };
  for (const ShapeCase& c : cases) {
    const std::string flash = "D10*\n" + At(X, Y) + "D03*\n";
    Gerber gerber(c.list ? kHead + flash : kHead + "%ADD10" + c.definition + "*%\n" + flash);
    gerber.Prepare(c.list ? "2 3 11\n" + c.definition + "\n" : "");
    const platform::Bitmap expected = Expected(400, 400, [&](Canvas& canvas) { c.expected(canvas); });
    EXPECT_EQ("", Differences(gerber.Render(400, 400), expected)) << c.name;
  }
}

TEST(Flash, ListRingsThermalsAndTargets) {
  struct Probe {
    int dx, dy;
    bool black;
  };
  struct Case {
    const char* name;
    const char* line;
    std::vector<Probe> probes;
  };
  const std::vector<Case> cases = {
      // Round with an inner diameter: a ring from radius 5 to 10.
      {"ring", "10 0 0.020 0.010", {{0, 0, false}, {7, 0, true}, {0, -8, true}, {12, 0, false}, {2, 2, false}}},
      // Thermal: outer radius 25, inner 20, four segments on the axes, gaps on the diagonals.
      {"thermal", "10 5 0.050 0.030 0.010",
       {{22, 0, true}, {0, 22, true}, {-23, 0, true}, {0, -23, true}, {16, 16, false}, {-17, -17, false}, {0, 0, false},
        {30, 0, false}}},
      // Target: a circle of radius 10 (pen 4) with a cleared inside, and a cross of radius 25.
      {"target", "10 6 0.050 0",
       {{20, 0, true}, {-20, 0, true}, {0, 20, true}, {0, -21, true}, {0, 0, true}, {4, 4, false}, {7, 7, true},
        {20, 20, false}, {20, 3, false}}},
  };
  for (const Case& c : cases) {
    Gerber gerber(kHead + "D10*\n" + At(X, Y) + "D03*\n");
    gerber.Prepare(std::string(c.line) + "\n");
    const platform::Bitmap picture = gerber.Render(400, 400);
    for (const Probe& p : c.probes) {
      EXPECT_EQ(p.black, Black(picture, X + p.dx, Y + p.dy)) << c.name << " at " << p.dx << "," << p.dy;
    }
  }
}

TEST(Flash, HolesOfComposedFiguresLeaveThePictureBelowWhileDirectHolesPaint) {
  struct Case {
    const char* aperture;
    bool darkBelow;
    bool clear;
    bool centreBlack, ringBlack;
  };
  const Case cases[] = {
      {"C,0.050X0.020", false, false, false, true},
      {"C,0.050X0.020", true, false, true, true},       // the hole shows the dark square below
      {"C,0.050X0.020", true, true, true, false},       // a white ring; the centre keeps the dark
      {"R,0.050X0.050X0.020", true, false, true, true},
      {"DONUT,0.050X0.020", true, true, true, false},   // macros are composed too
      {"O,0.050X0.050X0.020", true, false, true, true},   // holes of every shape show what is below
      {"O,0.050X0.050X0.020", false, true, false, false}, // ... and never paint, in clear polarity too
      {"O,0.050X0.050X0.020X0.020", true, false, true, true},
      {"P,0.050X8X0X0.020", true, false, true, true},
      {"P,0.050X8X0X0.020", true, true, true, false},
      {"P,0.050X8X0X0.020X0.010", true, false, true, true},
  };
  for (const Case& c : cases) {
    std::string file = kHead + "%AMDONUT*1,1,$1,0,0*1,0,$2,0,0*%\n%ADD10R,0.100X0.100*%\n%ADD11" + c.aperture + "*%\n";
    if (c.darkBelow) file += "D10*\n" + At(X, Y) + "D03*\n";
    if (c.clear) file += "%LPC*%\n";
    file += "D11*\n" + At(X, Y) + "D03*\n";
    Gerber gerber(file);
    const platform::Bitmap picture = gerber.Render(400, 400);
    const std::string what = std::string(c.aperture) + (c.darkBelow ? " over dark" : " over white") + (c.clear ? " clear" : " dark");
    EXPECT_EQ(c.centreBlack, Black(picture, X, Y)) << what;
    EXPECT_EQ(c.ringBlack, Black(picture, X + 17, Y)) << what;
    EXPECT_EQ(c.darkBelow, Black(picture, X + 40, Y + 40)) << what;
  }
}

TEST(Flash, ComposedFiguresAreDrawnWhole) {
  // Figures of radius 100 and 150, far larger than the small stamps figures once were cut to.
  Gerber gerber(kHead + "%AMDONUT*1,1,$1,0,0*1,0,$2,0,0*%\n%ADD10C,0.200X0.050*%\n%ADD11DONUT,0.300X0.100*%\nD10*\n" +
                At(200, 200) + "D03*\nD11*\n" + At(600, 200) + "D03*\n");
  const platform::Bitmap picture = gerber.Render(800, 400);
  EXPECT_TRUE(Black(picture, 295, 200));
  EXPECT_TRUE(Black(picture, 200, 104));
  EXPECT_FALSE(Black(picture, 200, 200));
  EXPECT_TRUE(Black(picture, 745, 200));
  EXPECT_TRUE(Black(picture, 600, 55));
  EXPECT_FALSE(Black(picture, 600, 200));
}

TEST(StrokeWidth, EachApertureSetsItsWidth) {
  struct Case {
    const char* definition;  // "%ADD10...*%" text, or a list line when it starts with a digit
    double width;
  };
  const Case cases[] = {
      {"C,0.010", 10},
      {"C,0.011", 11},
      {"C,0.011X0.003", 12},       // with a hole: twice the rounded half, 5.5 -> 6
      {"R,0.021X0.010", 20},       // twice the larger rounded half, 10.5 -> 10
      {"O,0.010X0.030", 30},
      {"P,0.025X6", 24},           // 12.5 -> 12
      {"10 0 0.0104 0", 10.4},     // list sizes are not rounded
      {"10 1 0.0104 0", 10.4},
      {"10 3 0.0104 0.02", 10},    // except the oblong's
      {"10 6 0.050 0", 0.05},      // a target's size is taken as pixels
      {"10 14 0.050 0", 1},        // custom: none of its own
      {"MPOLY", 20},
      {"MTHERM", 30},
      {"MCIRCLE", 1},
  };
  for (const Case& c : cases) {
    const bool list = c.definition[0] >= '0' && c.definition[0] <= '9';
    std::string file = kHead + "%AMPOLY*5,1,6,0,0,0.020,0*%\n%AMTHERM*7,0,0,0.030,0.020,0.005,0*%\n%AMCIRCLE*1,1,0.050,0,0*%\n";
    if (!list) file += std::string("%ADD10") + (c.definition[0] == 'M' ? c.definition + 1 : c.definition) + "*%\n";
    Gerber gerber(file + "D10*\n");
    gerber.Prepare(list ? std::string(c.definition) + "\n" : "");
    EXPECT_DOUBLE_EQ(c.width, gerber.Walk().penWidth) << c.definition;
  }
  Gerber undefined(kHead + "D20*\n");
  EXPECT_EQ(1, undefined.Walk().penWidth);
}

TEST(Stroke, WidthChangeRoundingAndEndFlashes) {
  // A round aperture of 10 mils (stroke width 10) changed by the line width change; a stroke
  // from (100, 100) to (300, 100), and a flash at (400, 100) that keeps its nominal size.
  struct Case {
    double change;
    int thickness;
    bool endFlash;
  };
  for (const Case& c : {Case{-7.6, 2, false}, Case{-7.0, 4, true}, Case{0, 11, true}, Case{2, 13, true}}) {
    Gerber gerber(kHead + "D10*\n" + At(100, 100) + "D02*\n" + At(300, 100) + "D01*\n" + At(400, 100) + "D03*\n");
    gerber.parameters.lineWidthChange = c.change;
    gerber.Prepare("10 0 0.010 0\n");
    const platform::Bitmap picture = gerber.Render(500, 200);
    EXPECT_EQ(c.thickness, ColumnBlack(picture, 200)) << c.change;
    // The disc flashed at the stroke's ends reaches (95, 100); the 2-pixel pen does not.
    EXPECT_EQ(c.endFlash, Black(picture, 95, 100)) << c.change;
    int flash = 0;
    for (int y = 80; y < 120; ++y) {
      for (int x = 380; x < 420; ++x) flash += Black(picture, x, y) ? 1 : 0;
    }
    Gerber alone(kHead + "D10*\n" + At(400, 100) + "D03*\n");
    alone.Prepare("10 0 0.010 0\n");
    EXPECT_EQ(CountBlack(alone.Render(500, 200)), flash) << c.change;
  }
}

TEST(Stroke, SquareAperturesSweepWidenedByHalfTheChangeEachSide) {
  // A list square of 10 mils drawn along X: the change widens each side by half of it, rounded
  // halves to even (-3.8 and -3.5 both give -4).
  struct Case {
    double change;
    int thickness;
  };
  for (const Case& c : {Case{-7.6, 2}, Case{-7.0, 2}, Case{-10, 0}, Case{0, 10}, Case{2, 12}}) {
    Gerber gerber(kHead + "D10*\n" + At(100, 100) + "D02*\n" + At(300, 100) + "D01*\n");
    gerber.parameters.lineWidthChange = c.change;
    gerber.Prepare("10 1 0.010 0.010\n");
    const platform::Bitmap picture = gerber.Render(500, 200);
    EXPECT_EQ(c.thickness, ColumnBlack(picture, 200)) << c.change;
    const int h = c.thickness / 2;
    if (h > 0) {
      EXPECT_TRUE(Black(picture, 100 - h, 100 - h)) << c.change;  // square corners at both ends
      EXPECT_TRUE(Black(picture, 300 + h - 1, 100 + h - 1)) << c.change;
      EXPECT_FALSE(Black(picture, 100 - h - 1, 100)) << c.change;
      EXPECT_FALSE(Black(picture, 300 + h, 100)) << c.change;
    }
  }
}

TEST(Stroke, ConvexAperturesPaintTheirShapeSweptAlongTheDraw) {
  // From (200, 100) by (dx, dy); the cross-section is measured through the draw's middle.
  struct Case {
    const char* aperture;
    int dx, dy;
    bool alongX;                // measure a column (draw along X) or a row (draw along Y)
    int crossSection;           // black pixels across the middle
    int firstBlack, lastBlack;  // the draw's extent along itself (columns or rows)
  };
  const Case cases[] = {
      // 0.100 x 0.030 along X paints a 30-pixel track, along Y a 102-pixel one (the flash's
      // growth from half sizes of 21 and 41 included); the ends are the rectangle's.
      {"R,0.100X0.030", 200, 0, true, 30, 149, 450},
      {"R,0.100X0.030", -150, 0, true, 30, -1, 250},
      {"R,0.100X0.030", 0, 200, false, 102, 85, 314},
      {"O,0.060X0.020", 200, 0, true, 20, 170, 429},
      {"O,0.060X0.020", 0, 200, false, 60, 90, 309},
      {"O,0.020X0.060", 0, 200, false, 20, 70, 329},
      {"P,0.040X4X45", 200, 0, true, 28, 186, 413},
  };
  for (const Case& c : cases) {
    Gerber gerber(kHead + "%ADD10" + c.aperture + "*%\nD10*\n" + At(200, 100) + "D02*\n" + At(200 + c.dx, 100 + c.dy) +
                  "D01*\n");
    const platform::Bitmap picture = gerber.Render(600, 500);
    const std::string what = std::string(c.aperture) + " by " + std::to_string(c.dx) + "," + std::to_string(c.dy);
    int first = -1, last = -1, across = 0;
    if (c.alongX) {
      across = ColumnBlack(picture, 200 + c.dx / 2);
      for (int x = 0; x < picture.Width(); ++x) {
        if (!Black(picture, x, 100)) continue;
        if (first < 0) first = x;
        last = x;
      }
    } else {
      for (int x = 0; x < picture.Width(); ++x) across += Black(picture, x, 100 + c.dy / 2) ? 1 : 0;
      for (int y = 0; y < picture.Height(); ++y) {
        if (!Black(picture, 200, y)) continue;
        if (first < 0) first = y;
        last = y;
      }
    }
    EXPECT_EQ(c.crossSection, across) << what;
    if (c.firstBlack >= 0) {
      EXPECT_EQ(c.firstBlack, first) << what;
    }
    EXPECT_EQ(c.lastBlack, last) << what;
  }
}

TEST(Stroke, ADrawInAnyOfEightDirectionsIsSymmetricAndAZeroLengthDrawIsTheFlash) {
  for (const char* aperture : {"R,0.100X0.030", "O,0.060X0.020", "P,0.050X3X10", "R,0.020X0.020"}) {
    // Zero length: exactly the flash.
    Gerber drawn(kHead + "%ADD10" + aperture + "*%\nD10*\n" + At(X, Y) + "D02*\n" + At(X, Y) + "D01*\n");
    Gerber flashed(kHead + "%ADD10" + aperture + "*%\nD10*\n" + At(X, Y) + "D03*\n");
    EXPECT_EQ("", Differences(drawn.Render(400, 400), flashed.Render(400, 400))) << aperture;
    // A draw and the same draw reversed paint the same pixels, in each of eight directions,
    // and the flashes at both ends lie inside the draw.
    for (int k = 0; k < 8; ++k) {
      const int dx = static_cast<int>(std::lround(120 * std::cos(k * std::numbers::pi / 4)));
      const int dy = static_cast<int>(std::lround(120 * std::sin(k * std::numbers::pi / 4)));
      const std::string a = At(X - dx / 2, Y - dy / 2), b = At(X + dx / 2, Y + dy / 2);
      Gerber forward(kHead + "%ADD10" + aperture + "*%\nD10*\n" + a + "D02*\n" + b + "D01*\n");
      Gerber backward(kHead + "%ADD10" + aperture + "*%\nD10*\n" + b + "D02*\n" + a + "D01*\n");
      const platform::Bitmap picture = forward.Render(400, 400);
      EXPECT_EQ("", Differences(picture, backward.Render(400, 400))) << aperture << " direction " << k;
      for (const std::string& end : {a, b}) {
        Gerber flash(kHead + "%ADD10" + aperture + "*%\nD10*\n" + end + "D03*\n");
        platform::Bitmap both = picture;
        flash.DrawOn(both);
        EXPECT_EQ("", Differences(both, picture)) << aperture << " direction " << k;
      }
    }
  }
}

TEST(Stroke, AFirstDrawWithoutAMoveStartsAtTheOrigin) {
  // The board drawn 50 pixels right and 60 down: its origin is the pixel (50, 60).
  Gerber gerber(kHead + "%ADD10C,0.010*%\nD10*\n" + At(150, 0) + "D01*\n");
  const platform::Bitmap picture = gerber.Render(300, 200, 1000, 0.050, 0.060);
  EXPECT_TRUE(Black(picture, 100, 60));  // on the way from (50, 60) to (200, 60)
  EXPECT_TRUE(Black(picture, 52, 60));
  EXPECT_FALSE(Black(picture, 100, 30));  // nothing from the canvas corner
  EXPECT_FALSE(Black(picture, 5, 5));
}

TEST(Stroke, WidthChangeNeverAccumulatesOverFlashes) {
  // An undefined aperture is 1 wide; the change of 1 mil at 1000 pixels per inch makes 2.
  Gerber gerber(kHead + "D20*\n" + At(10, 10) + "D03*\n" + At(20, 10) + "D03*\n" + At(30, 10) + "D03*\nD03*\nD03*\n" +
                At(100, 100) + "D02*\n" + At(300, 100) + "D01*\n");
  gerber.parameters.lineWidthChange = 1;
  const platform::Bitmap picture = gerber.Render(400, 200);
  EXPECT_EQ(2, gerber.Walk().penWidth);
  EXPECT_EQ(2, ColumnBlack(picture, 200));
}

TEST(Stroke, LongLinesStayWhole) {
  // 12,000 pixels, drawn in two halves.
  Gerber gerber(kHead + "%ADD10C,0.002*%\nD10*\nX500Y100D02*\nX120500Y100D01*\n");
  const platform::Bitmap picture = gerber.Render(12100, 20);
  int missing = 0;
  for (int x = 50; x < 12050; ++x) missing += (Black(picture, x, 9) && Black(picture, x, 10)) ? 0 : 1;
  EXPECT_EQ(0, missing);
  // Rows 9 and 10 from column 49 to 12050 (the round ends reach one column beyond the ends).
  EXPECT_EQ(2 * 12002, CountBlack(picture));
}

TEST(PadHoles, EveryFlashedPadButTheListedOnesAndStrokeEnds) {
  Gerber gerber(kHead + "%ADD10R,0.050X0.050*%\n%ADD11R,0.050X0.050*%\n%ADD12C,0.004*%\n" + "D10*\n" + At(100, 100) +
                "D03*\nD11*\n" + At(200, 100) + "D03*\nD10*\n" + At(300, 100) + "D03*\nD03*\n" +
                // A stroke over the pads afterwards: the holes go through it.
                "D12*\n" + At(50, 100) + "D02*\n" + At(350, 100) + "D01*\n" +
                // A stroke with the padded aperture: its end flashes get no holes.
                "D10*\n" + At(100, 300) + "D02*\n" + At(300, 300) + "D01*\n");
  gerber.parameters.padHoleSize = 20;  // radius 10 at 1000 pixels per inch
  gerber.parameters.noHoleDCodes = {11, 99};
  const platform::Bitmap picture = gerber.Render(400, 400);
  for (int x : {100, 300}) {
    EXPECT_FALSE(Black(picture, x, 100)) << x;
    EXPECT_FALSE(Black(picture, x - 10, 100)) << x;
    EXPECT_FALSE(Black(picture, x + 9, 100)) << x;
    EXPECT_TRUE(Black(picture, x - 11, 100)) << x;
    EXPECT_TRUE(Black(picture, x + 10, 100)) << x;
    EXPECT_TRUE(Black(picture, x + 15, 115)) << x;
  }
  EXPECT_TRUE(Black(picture, 200, 100));  // D11 has no hole
  EXPECT_TRUE(Black(picture, 100, 300));
  EXPECT_TRUE(Black(picture, 300, 300));
}

TEST(PadHoles, HaveNoLimitOnTheirNumber) {
  // 150 x 140 = 21,000 pads of 8 x 8 pixels, 10 pixels apart, each with a hole of radius 2.
  Gerber gerber(kHead + "%ADD10R,0.008X0.008*%\nD10*\n%SRX150Y140I0.01J0.01*%\nX100Y100D03*\nM02*\n");
  gerber.parameters.padHoleSize = 4;
  const platform::Bitmap picture = gerber.Render(1520, 1420);
  int holes = 0, pads = 0;
  for (int i = 0; i < 150; ++i) {
    for (int j = 0; j < 140; ++j) {
      const int x = 10 + 10 * i, y = 10 + 10 * j;
      holes += (!Black(picture, x, y) && !Black(picture, x - 2, y) && !Black(picture, x + 1, y - 1)) ? 1 : 0;
      pads += (Black(picture, x + 3, y) && Black(picture, x - 4, y - 4)) ? 1 : 0;
    }
  }
  EXPECT_EQ(21000, holes);
  EXPECT_EQ(21000, pads);
}

}  // namespace
}  // namespace engine
