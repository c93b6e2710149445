// Pixel checks of the canvas figures against the coverage rule stated in scan_convert.h,
// computed here by brute force: a pixel belongs to a figure when its centre lies inside.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>

#include "platform/canvas.h"

namespace platform {
namespace {

// Equals 2^-20 and is added to the y of each reference pixel centre, so a centre exactly on a
// boundary is inside on the upper side and outside on the lower. For a pen of width 3 along y =
// 20, rows 18 and 21 both have centres 1.5 away; the nudge keeps row 18 and drops row 21, leaving
// exactly three rows.
constexpr double kNudge = 1.0 / (1 << 20);  // the row nudge of the tie rule

// Pixels set black in `bitmap` versus the reference predicate; returns the mismatch count.
int Mismatches(const Bitmap& bitmap, const std::function<bool(int, int)>& inside, int originX = 0, int originY = 0) {
  // Treats GetPixel value 0 as black and checks every pixel against the predicate, shifted by the
  // origin; a disagreement in either direction adds one, so 0 means an exact match.
  int bad = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const bool black = bitmap.GetPixel(x, y) == 0;
      if (black != inside(x + originX, y + originY)) ++bad;
    }
  }
  return bad;
}

// Pen and brush are both black so outlines and fills land in one colour; the tests read untouched
// pixels of a fresh bitmap as 1.
Canvas BlackOnWhite(Bitmap& bitmap) {
  Canvas canvas(bitmap);
  canvas.pen.colour = kBlack;
  canvas.brush.colour = kBlack;
  return canvas;
}

// t is P's projection on line AB, clamped to [0, 1] so points past an end measure to that end,
// which makes everything within w/2 a capsule with round ends. For P (5, 3), A (0, 0), B (10, 0):
// t = 0.5 and the distance is 3. For P (12, 0): t = 1.2 clamps to 1, giving 2. A zero-length
// segment takes t = 0 and measures to A.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Expects the half-open box from the smaller to the larger corner, so (2, 3, 9, 7) blacks columns
// 2 to 8 and rows 3 to 6 in either corner order; the cases also clip at negative and far edges,
// and (3, 3, 3, 8) has zero width and must draw nothing.
TEST(Canvas, RectangleCoversHalfOpenBoxInEitherCornerOrder) {
  struct Case { int x1, y1, x2, y2; };
  for (const Case c : {Case{2, 3, 9, 7}, Case{9, 7, 2, 3}, Case{-5, -5, 4, 2}, Case{10, 10, 40, 40}, Case{3, 3, 3, 8}}) {
    Bitmap bitmap(20, 20, PixelFormat::Mono1);
    Canvas canvas = BlackOnWhite(bitmap);
    canvas.Rectangle(c.x1, c.y1, c.x2, c.y2);
    const int l = std::min(c.x1, c.x2), r = std::max(c.x1, c.x2), t = std::min(c.y1, c.y2), b = std::max(c.y1, c.y2);
    EXPECT_EQ(0, Mismatches(bitmap, [&](int x, int y) { return x >= l && x < r && y >= t && y < b; }))
        << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
  }
}

TEST(Canvas, EllipseIsTheExactInscribedEllipseAndSymmetric) {
  struct Case { int x1, y1, x2, y2; };
  for (const Case c : {Case{5, 5, 15, 15}, Case{4, 4, 15, 15}, Case{2, 6, 30, 13}, Case{7, 1, 8, 29}, Case{10, 10, 11, 11}}) {
    Bitmap bitmap(32, 32, PixelFormat::Mono1);
    Canvas canvas = BlackOnWhite(bitmap);
    canvas.Ellipse(c.x1, c.y1, c.x2, c.y2);
    const long a = c.x2 - c.x1, b = c.y2 - c.y1;
    EXPECT_EQ(0, Mismatches(bitmap, [&](int x, int y) {
      // u and v are twice the centre's offset from the box centre, which keeps everything in
      // integers: the test is (u/a)^2 + (v/b)^2 <= 1 with semi-axes a/2 and b/2, and centres on
      // the boundary count as inside. For box (10, 10, 11, 11), pixel (10, 10) gives u = v = 0 and
      // is the one pixel drawn.
      const long u = 2L * x + 1 - c.x1 - c.x2, v = 2L * y + 1 - c.y1 - c.y2;
      return u * u * b * b + v * v * a * a <= a * a * b * b;
    }));
    // Mirror symmetry about the box centre, and the widest row spans the whole box.
    for (int y = c.y1; y < c.y2; ++y) {
      for (int x = c.x1; x < c.x2; ++x) {
        // Column x mirrors to x1 + x2 - 1 - x, so x1 pairs with x2 - 1 and the check stays inside
        // the box; rows pair the same way.
        EXPECT_EQ(bitmap.GetPixel(x, y), bitmap.GetPixel(c.x1 + c.x2 - 1 - x, y));
        EXPECT_EQ(bitmap.GetPixel(x, y), bitmap.GetPixel(x, c.y1 + c.y2 - 1 - y));
      }
    }
    // The upper middle row when the height is even; for (2, 6, 30, 13) it is row 9, whose centre
    // 9.5 is the box centre, and its end pixels have |u| = a - 1 < a, so both box edges are black.
    const int mid = (c.y1 + c.y2 - 1) / 2;
    EXPECT_EQ(0u, bitmap.GetPixel(c.x1, mid));
    EXPECT_EQ(0u, bitmap.GetPixel(c.x2 - 1, mid));
  }
}

// Box 15..25 holds columns 15 to 24. Column 15 gives u = -9, v = 1 and 8100 + 100 <= 10000, so it
// is inside; column 25 gives u = 11 and falls outside.
TEST(Canvas, DiscOfRadiusFiveIsTenPixelsAcross) {
  Bitmap bitmap(40, 40, PixelFormat::Mono1);
  Canvas canvas = BlackOnWhite(bitmap);
  canvas.Ellipse(20 - 5, 20 - 5, 20 + 5, 20 + 5);
  int across = 0;
  for (int x = 0; x < 40; ++x) across += bitmap.GetPixel(x, 20) == 0;
  EXPECT_EQ(10, across);
  EXPECT_EQ(0u, bitmap.GetPixel(15, 20));
  EXPECT_EQ(1u, bitmap.GetPixel(25, 20));
}

TEST(Canvas, ThickLinesCoverExactlyTheirWidthWithRoundEnds) {
  for (int width = 2; width <= 9; ++width) {
    Bitmap bitmap(60, 60, PixelFormat::Mono1);
    Canvas canvas = BlackOnWhite(bitmap);
    canvas.pen.width = width;
    canvas.MoveTo(15, 20);
    canvas.LineTo(45, 20);  // horizontal
    canvas.MoveTo(30, 30);
    canvas.LineTo(30, 50);  // vertical
    int rows = 0, columns = 0;
    for (int y = 0; y < 30; ++y) rows += bitmap.GetPixel(20, y) == 0;
    for (int x = 0; x < 60; ++x) columns += bitmap.GetPixel(x, 40) == 0;
    EXPECT_EQ(width, rows) << "width " << width;
    EXPECT_EQ(width, columns) << "width " << width;
    // The round end reaches beyond the end point as far as the disc of half the width.
    int beyond = 0, expected = 0;
    for (int x = 45; x < 60; ++x) {
      beyond += bitmap.GetPixel(x, 19) == 0;
      // Distance from the nudged centre of row 19 to the end point (45, 20). With width 4 the
      // squared radius is 4: column 45 gives about 0.25 + 0.25, column 46 about 2.25 + 0.25, both
      // inside; column 47 gives 6.25 and is out.
      const double dx = x + 0.5 - 45, dy = 0.5 - kNudge;
      expected += dx * dx + dy * dy <= width * width / 4.0;
    }
    EXPECT_EQ(expected, beyond) << "width " << width;
    EXPECT_GT(beyond, 0);
  }
}

TEST(Canvas, ThickLinesInAnyDirectionMatchTheCapsule) {
  // The fixed seed repeats the 60 trials on every run; endpoints fall in 0..63 and widths in
  // 2..15.
  std::mt19937 random(7);
  for (int trial = 0; trial < 60; ++trial) {
    const int ax = random() % 64, ay = random() % 64, bx = random() % 64, by = random() % 64;
    const int width = 2 + random() % 14;
    Bitmap bitmap(64, 64, PixelFormat::Mono1);
    Canvas canvas = BlackOnWhite(bitmap);
    canvas.pen.width = width;
    canvas.MoveTo(ax, ay);
    canvas.LineTo(bx, by);
    EXPECT_EQ(0, Mismatches(bitmap, [&](int x, int y) {
      // The offsets of 1e-9 in x and kNudge in y move each centre off exact ties; when both random
      // endpoints coincide, the capsule is a disc.
      return SegmentDistance(x + 0.5 + 1e-9, y + 0.5 + kNudge, ax, ay, bx, by) <= width / 2.0;
    })) << ax << "," << ay << " " << bx << "," << by << " w" << width;
    EXPECT_EQ(canvas.PenPos(), (Point{bx, by}));
  }
}

TEST(Canvas, ThinLinesLeaveOutTheEndPixelAndStayConnected) {
  Bitmap bitmap(30, 30, PixelFormat::Mono1);
  Canvas canvas = BlackOnWhite(bitmap);
  canvas.MoveTo(2, 2);
  canvas.LineTo(7, 2);
  // The start pixel is drawn and the end pixel (7, 2) is left out.
  for (int x = 2; x < 7; ++x) EXPECT_EQ(0u, bitmap.GetPixel(x, 2));
  EXPECT_EQ(1u, bitmap.GetPixel(7, 2));
  // A steep line lights one pixel per row, each touching the previous one.
  canvas.MoveTo(10, 5);
  canvas.LineTo(16, 25);
  int previous = -1;
  for (int y = 5; y < 25; ++y) {
    int count = 0, at = -1;
    for (int x = 0; x < 30; ++x) {
      if (x >= 10 && bitmap.GetPixel(x, y) == 0) {
        ++count;
        at = x;
      }
    }
    EXPECT_EQ(1, count) << "row " << y;
    if (previous >= 0) {
      EXPECT_LE(std::abs(at - previous), 1);
    }
    previous = at;
  }
}

// Even-odd point-in-polygon with exact integers, the crossing compared at the pixel centre.
bool InsideEvenOdd(const std::vector<Point>& poly, int x, int y) {
  bool inside = false;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Point p = poly[i], q = poly[(i + 1) % poly.size()];
    // Doubling puts the row's centre line at 2y + 1, which is odd, while integer vertices give
    // even values; no vertex lies on the line, so no edge counts twice at a shared vertex.
    if ((2L * p.y < 2L * y + 1) == (2L * q.y < 2L * y + 1)) continue;
    // Crossing x compared with x + 1/2 in integers: sign-safe by ordering the edge downward.
    const Point lo = p.y < q.y ? p : q, hi = p.y < q.y ? q : p;
    const long d = 2L * (hi.y - lo.y);
    // With d = 2(hi.y - lo.y) > 0, n is the crossing's x times d, and 2n <= (2x + 1)d means
    // crossing <= x + 1/2 scaled by the positive 2d, which is why the edge is ordered first.
    // Triangle (0,0), (2,1), (0,2), row 0: edge (0,0)-(2,1) gives d = 2, n = 2, so 4 <= 6 toggles
    // pixel 1 but 4 > 2 spares pixel 0; the left edge toggles both, leaving pixel 0 inside and
    // pixel 1 outside.
    const long n = lo.x * d + (2L * y + 1 - 2L * lo.y) * (hi.x - lo.x);
    if (2 * n <= (2L * x + 1) * d) inside = !inside;  // crossing at or left of the centre
  }
  return inside;
}

// The pentagram crosses itself and the ring joins its outer and inner squares in one path; under
// even-odd, a ray from either middle meets an even number of edges, so both middles stay white.
TEST(Canvas, PolygonsFillByTheEvenOddRule) {
  const std::vector<std::vector<Point>> shapes = {
      {{5, 5}, {40, 8}, {30, 40}},                                      // triangle
      {{30, 2}, {37, 58}, {2, 20}, {58, 20}, {23, 58}},                 // pentagram: hollow centre
      {{4, 4}, {56, 4}, {56, 56}, {4, 56}, {4, 4}, {20, 20}, {40, 20}, {40, 40}, {20, 40}, {20, 20}},  // ring
      {{0, 0}, {2, 1}, {0, 2}},                                          // edges through pixel centres
  };
  for (const auto& shape : shapes) {
    Bitmap bitmap(60, 60, PixelFormat::Mono1);
    Canvas canvas = BlackOnWhite(bitmap);
    canvas.Polygon(shape);
    EXPECT_EQ(0, Mismatches(bitmap, [&](int x, int y) { return InsideEvenOdd(shape, x, y); }));
  }
  // The pentagram's centre stays white; the ring's hole too.
  Bitmap star(60, 60, PixelFormat::Mono1);
  Canvas canvas = BlackOnWhite(star);
  canvas.Polygon(shapes[1]);
  EXPECT_EQ(1u, star.GetPixel(30, 27));
  EXPECT_EQ(0u, star.GetPixel(30, 10));
}

TEST(Canvas, ArcRunsCounterClockwiseOnScreenWithRoundEnds) {
  // Box centred on (50, 50), radius 30: from the ray east to the ray north is the upper right
  // quarter on the screen (Y down), not the other three.
  Bitmap bitmap(100, 100, PixelFormat::Mono1);
  Canvas canvas = BlackOnWhite(bitmap);
  canvas.pen.width = 6;
  canvas.Arc(20, 20, 80, 80, 90, 50, 50, 0);
  // Screen y points down, so atan2 gives the east ray 0 and the north ray -pi/2. Centres between
  // those angles measure to the circle of radius 30; the rest measure to the nearer end disc at
  // (80, 50) or (50, 20). A pen of width 6 reaches 3.
  const double from = 0, to = -std::numbers::pi / 2;
  EXPECT_EQ(0, Mismatches(bitmap, [&](int x, int y) {
    const double px = x + 0.5 + 1e-9, py = y + 0.5 + kNudge;
    const double phi = std::atan2(py - 50, px - 50);
    double d;
    if (phi <= from && phi >= to) {
      d = std::fabs(std::hypot(px - 50, py - 50) - 30);
    } else {
      d = std::min(std::hypot(px - 80, py - 50), std::hypot(px - 50, py - 20));
    }
    return d <= 3.0;
  }));
  // The centre of (71, 28) is about 30.4 from (50, 50), within 3 of the circle.
  EXPECT_EQ(0u, bitmap.GetPixel(71, 28));   // upper right
  EXPECT_EQ(1u, bitmap.GetPixel(28, 71));   // lower left stays white
  EXPECT_EQ(1u, bitmap.GetPixel(71, 71));
  EXPECT_EQ(1u, bitmap.GetPixel(28, 28));
}

TEST(Canvas, ArcWithEqualRaysIsAFullCircleAndThinArcsFollowTheCurve) {
  Bitmap bitmap(100, 100, PixelFormat::Mono1);
  Canvas canvas = BlackOnWhite(bitmap);
  canvas.pen.width = 4;
  // Both rays point at (90, 50), and the canvas must draw the whole circle: every sample, taken
  // every 0.1 radian and truncated to a pixel, must be black within the pen's reach of 2.
  canvas.Arc(20, 20, 80, 80, 90, 50, 90, 50);
  for (double a = 0; a < 2 * std::numbers::pi; a += 0.1) {
    EXPECT_EQ(0u, bitmap.GetPixel(static_cast<int>(50 + 30 * std::cos(a)), static_cast<int>(50 + 30 * std::sin(a))));
  }
  Bitmap thin(100, 100, PixelFormat::Mono1);
  Canvas c2 = BlackOnWhite(thin);
  // Box 10..90 gives radius 40 about (50, 50), running from the north ray at (50, 0) to the west
  // ray at (0, 50).
  c2.Arc(10, 10, 90, 90, 50, 0, 0, 50);  // north to west: upper left quarter
  int black = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      if (thin.GetPixel(x, y) == 0) {
        ++black;
        EXPECT_LE(x, 51);
        EXPECT_LE(y, 51);
        EXPECT_NEAR(std::hypot(x + 0.5 - 50, y + 0.5 - 50), 40, 1.5);
      }
    }
  }
  EXPECT_GT(black, 55);  // a quarter of a circle of radius 40 is about 63 pixels long
}

TEST(Canvas, WindowOriginShiftsEverythingIntoTheBand) {
  // The same picture drawn whole and drawn as two bands of a taller image.
  auto draw = [](Canvas& c) {
    c.pen.width = 5;
    c.MoveTo(3, 10);
    c.LineTo(50, 70);
    c.Ellipse(10, 40, 40, 60);
    c.Rectangle(45, 5, 55, 75);
    c.Polygon(std::vector<Point>{{5, 75}, {30, 55}, {58, 79}});
  };
  Bitmap whole(60, 80, PixelFormat::Mono1);
  Canvas wc = BlackOnWhite(whole);
  draw(wc);
  // Bands start at rows 0, 32 and 64, and the last holds only 16 picture rows, hence the stop at
  // row 80. Origin (0, top) must make band row y show picture row top + y, with figures clipped at
  // band edges exactly as in the whole drawing.
  for (int top : {0, 32, 64}) {
    Bitmap band(60, 32, PixelFormat::Mono1);
    Canvas bc = BlackOnWhite(band);
    bc.SetWindowOrigin(0, top);
    draw(bc);
    for (int y = 0; y < 32 && top + y < 80; ++y) {
      for (int x = 0; x < 60; ++x) ASSERT_EQ(whole.GetPixel(x, top + y), band.GetPixel(x, y)) << x << "," << top + y;
    }
  }
}

TEST(Canvas, FiguresFarOutsideTheBitmapDrawNothingAndDoNotFail) {
  Bitmap bitmap(16, 16, PixelFormat::Mono1);
  Canvas canvas = BlackOnWhite(bitmap);
  canvas.pen.width = 7;
  // Every figure below lies wholly outside the 16 by 16 bitmap, with coordinates reaching the ends
  // of the 32-bit range; each call must return normally and leave the bitmap all white.
  canvas.MoveTo(INT32_MIN / 2, INT32_MIN / 2);
  canvas.LineTo(INT32_MAX / 2, INT32_MIN / 3);
  canvas.Ellipse(INT32_MIN, INT32_MIN, INT32_MAX, -100);
  canvas.Rectangle(100, 100, INT32_MAX, INT32_MAX);
  canvas.Arc(-2000000000, -2000000000, 2000000000, -1000, 0, 0, 5, 5);
  canvas.pen.width = 1;
  canvas.MoveTo(-1000000000, 5);
  canvas.LineTo(-999999000, 6);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(1u, bitmap.GetPixel(x, y));
}

TEST(Canvas, EllipseOutlineWithClearBrushAndWidePen) {
  Bitmap bitmap(80, 80, PixelFormat::Mono1);
  Canvas canvas = BlackOnWhite(bitmap);
  canvas.brush.style = BrushStyle::Clear;
  canvas.pen.width = 6;
  // With a clear brush only the pen shows: width 6 centred on radius 20 covers centres 17 to 23
  // from (40, 40), both limits included.
  canvas.Ellipse(20, 20, 60, 60);  // circle of radius 20 about (40, 40), pen 17..23
  EXPECT_EQ(0, Mismatches(bitmap, [&](int x, int y) {
    const double d = std::hypot(x + 0.5 - 40, y + 0.5 + kNudge - 40);
    return d <= 23 && d >= 17;
  }));
  // A one-pixel outline is the outermost ring of the filled ellipse.
  Bitmap thin(80, 80, PixelFormat::Mono1);
  Canvas c2 = BlackOnWhite(thin);
  c2.brush.style = BrushStyle::Clear;
  c2.Ellipse(20, 20, 60, 60);
  EXPECT_EQ(0u, thin.GetPixel(20, 39));
  EXPECT_EQ(1u, thin.GetPixel(21, 39));
  EXPECT_EQ(1u, thin.GetPixel(40, 40));
}

// A reference for the bit copies: pixel by pixel.
TEST(Canvas, BlockCopiesAtOddBitOffsetsMatchPixelByPixelCopies) {
  std::mt19937 random(3);
  Bitmap src(77, 23, PixelFormat::Mono1);
  for (int y = 0; y < src.Height(); ++y)
    for (int x = 0; x < src.Width(); ++x) src.SetPixel(x, y, random() & 1);
  // -9 clips at the left and 101 at the right (101 + 77 > 160); 3, 13 and 101 start mid-byte, 0
  // and 64 on byte boundaries, and 77-pixel source rows end mid-byte.
  for (int dx : {-9, 0, 3, 13, 64, 101}) {
    for (const bool transparent : {false, true}) {
      Bitmap dst(160, 30, PixelFormat::Mono1);
      for (int y = 0; y < dst.Height(); ++y)
        for (int x = 0; x < dst.Width(); ++x) dst.SetPixel(x, y, (x * 7 + y) % 3 == 0);
      Bitmap expected = dst;
      Canvas canvas(dst);
      if (transparent) canvas.DrawTransparent(dx, 4, src, kWhite);
      else canvas.Draw(dx, 4, src);
      for (int y = 0; y < src.Height(); ++y) {
        for (int x = 0; x < src.Width(); ++x) {
          const int tx = dx + x, ty = 4 + y;
          if (tx < 0 || tx >= expected.Width() || ty >= expected.Height()) continue;
          const std::uint32_t s = src.GetPixel(x, y);
          // In the transparent case only value-0 source pixels are written, because white (1) is
          // the colour left out.
          if (!transparent || s == 0) expected.SetPixel(tx, ty, s);
        }
      }
      for (int y = 0; y < dst.Height(); ++y)
        for (int x = 0; x < dst.Width(); ++x)
          ASSERT_EQ(expected.GetPixel(x, y), dst.GetPixel(x, y)) << "dx " << dx << " t " << transparent << " at " << x << "," << y;
    }
  }
}

TEST(Canvas, AMasksRunsPaintWhatTheMaskPaints) {
  // A ring with a bar across its hole, 70 pixels wide (its rows cross whole bytes both ways).
  Bitmap mask(70, 61, PixelFormat::Mono1, kWhite);
  {
    Canvas m = BlackOnWhite(mask);
    m.Ellipse(0, 0, 70, 61);
    m.brush.colour = m.pen.colour = kWhite;
    m.Ellipse(15, 12, 55, 49);
    m.brush.colour = m.pen.colour = kBlack;
    m.Rectangle(3, 28, 67, 33);
  }
  const MaskRuns runs = MaskRuns::Of(mask);
  // Allows up to three runs per row over the 61 rows, 183 in all.
  EXPECT_LE(runs.RunCount(), 3u * 61u);
  // Placed across every edge of a band, in both colours, on one-bit and colour canvases.
  for (const PixelFormat format : {PixelFormat::Mono1, PixelFormat::Rgb32}) {
    for (const Colour colour : {kBlack, kWhite}) {
      // With window origin (-7, 40), logical (at.x - 7, at.y + 40) lands at `at` in bitmap pixels.
      // At (-69, 5) only one column of the 70 by 61 mask is visible, at (3, -60) only one row, and
      // (200, 5) lies wholly to the right of the 123-wide bitmap.
      for (const Point at : {Point{10, 10}, Point{-33, -20}, Point{90, 70}, Point{-69, 5}, Point{3, -60}, Point{200, 5}}) {
        // Each bitmap starts in the colour opposite the paint, so every painted pixel shows.
        Bitmap a(123, 97, format, colour == kBlack ? kWhite : kBlack), b(123, 97, format, colour == kBlack ? kWhite : kBlack);
        Canvas ca(a), cb(b);
        ca.SetWindowOrigin(-7, 40);
        cb.SetWindowOrigin(-7, 40);
        ca.PaintMask(at.x - 7, at.y + 40, mask, colour);
        cb.PaintRuns(at.x - 7, at.y + 40, runs, colour);
        int differ = 0;
        for (int y = 0; y < a.Height(); ++y) {
          for (int x = 0; x < a.Width(); ++x) differ += a.GetPixel(x, y) != b.GetPixel(x, y);
        }
        EXPECT_EQ(0, differ) << "at " << at.x << "," << at.y << " colour " << colour;
      }
    }
  }
}

TEST(Canvas, ShrinkingAOneBitPictureKeepsThinBlackLines) {
  Bitmap big(800, 800, PixelFormat::Mono1);
  Canvas bc(big);
  bc.pen.colour = kBlack;
  bc.MoveTo(0, 401);
  bc.LineTo(800, 401);  // a one-pixel line on a row that is not a multiple of 4
  Bitmap thumb(200, 200, PixelFormat::Mono1);
  Canvas tc(thumb);
  // 800 shrinks to 200, four source pixels per thumbnail pixel; row 401 maps to row 100, and the
  // whole of row 100 must be black while row 99 stays white.
  tc.CopyRect({0, 0, 200, 200}, big, {0, 0, 800, 800});
  for (int x = 0; x < 200; ++x) EXPECT_EQ(0u, thumb.GetPixel(x, 100));
  EXPECT_EQ(1u, thumb.GetPixel(50, 99));
}

TEST(Canvas, EightBitAndColourBitmapsTakeTheSameFigures) {
  for (PixelFormat format : {PixelFormat::Indexed8, PixelFormat::Rgb32}) {
    Bitmap mono(50, 50, PixelFormat::Mono1), other(50, 50, format);
    for (Bitmap* b : {&mono, &other}) {
      Canvas c = BlackOnWhite(*b);
      c.pen.width = 4;
      c.MoveTo(5, 5);
      c.LineTo(45, 30);
      c.Ellipse(10, 30, 30, 48);
    }
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 50; ++x)
        ASSERT_EQ(mono.ColourOf(mono.GetPixel(x, y)), other.ColourOf(other.GetPixel(x, y)));
  }
}

TEST(Canvas, ArialResolvesToAMetricCompatibleFace) {
  const std::string file = TextRenderer::FaceFile("Arial", false);
  EXPECT_NE(std::string::npos, file.find("LiberationSans")) << file;
}

struct InkBox {
  // Starts empty, left and top at INT32_MAX and right and bottom at -1, so a bitmap with no black
  // leaves right < left.
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
};
InkBox BlackBox(const Bitmap& b) {
  InkBox box;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.GetPixel(x, y) == 0) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

TEST(Canvas, TurnedTextIsTheUprightTextRotatedAboutItsCorner) {
  const std::string text = "E7 (0.04\"";
  Font font;
  font.height = 40;
  const TextMask mask = TextRenderer::Render(font, text);
  // Guards against an empty render, which would let every pixel check pass.
  ASSERT_GT(mask.width, 100);
  for (int orientation : {0, 900, 2700}) {
    Bitmap bitmap(400, 400, PixelFormat::Mono1);
    Canvas canvas(bitmap);
    canvas.textBackground = TextBackground::Transparent;
    canvas.font = font;
    canvas.font.orientation = orientation;
    canvas.TextOut(200, 200, text);
    for (int j = 0; j < mask.height; ++j) {
      for (int i = 0; i < mask.width; ++i) {
        // For 900, mask pixel (i, j) appears at (200 + j, 199 - i), climbing from row 199
        // rightward; for 2700 it appears at (199 - j, 200 + i), running down left of column 200.
        // Ink is black and the rest white, since the background is transparent.
        int x = 200 + i, y = 200 + j;
        if (orientation == 900) { x = 200 + j; y = 199 - i; }
        if (orientation == 2700) { x = 199 - j; y = 200 + i; }
        ASSERT_EQ(mask.Ink(i, j) ? 0u : 1u, bitmap.GetPixel(x, y)) << orientation << " at " << i << "," << j;
      }
    }
    const InkBox box = BlackBox(bitmap);
    if (orientation == 2700) {  // runs downward, glyph tops facing right, left of x
      EXPECT_LT(box.right, 200);
      EXPECT_GE(box.top, 200);
    } else if (orientation == 900) {  // runs upward, right of x
      EXPECT_GE(box.left, 200);
      EXPECT_LT(box.bottom, 200);
    } else {
      EXPECT_GE(box.left, 200);
      EXPECT_GE(box.top, 200);
    }
  }
}

TEST(Canvas, OpaqueTextFillsItsCellWithTheBrushColour) {
  // The bitmap starts black and the brush is white, so the cell shows white across columns 10 to
  // 10 + w - 1 and rows 20 to 55, 36 rows for font height 36.
  Bitmap bitmap(300, 100, PixelFormat::Mono1, kBlack);
  Canvas canvas(bitmap);
  canvas.brush.colour = kWhite;
  canvas.font.height = 36;
  canvas.TextOut(10, 20, "Width");
  const int w = canvas.TextWidth("Width");
  EXPECT_GT(w, 60);
  EXPECT_EQ(1u, bitmap.GetPixel(10, 20));            // cell corner white
  EXPECT_EQ(1u, bitmap.GetPixel(10 + w - 1, 55));     // far corner of the cell
  EXPECT_EQ(0u, bitmap.GetPixel(10 + w, 55));         // just outside stays black
  EXPECT_EQ(0u, bitmap.GetPixel(10, 56));
}

}  // namespace
}  // namespace platform
