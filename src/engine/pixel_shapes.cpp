/*
 * Collects the pixel shapes of one figure. FigureBuilder appends ellipse, rectangle, polygon and
 * line operations and widens a 64-bit bounding box around every point it touches. Finish stores
 * that box clamped to 32 bits and hands the figure over by move. Polygon vertices share one point
 * array, and each operation names its slice by first and count.
 */
#include "engine/pixel_shapes.h"

namespace engine {

using platform::Point;
using platform::Rect;

std::vector<Point> Shifted(const std::vector<Point>& points, Point by) {
  std::vector<Point> moved;
  moved.reserve(points.size());
  for (const Point& p : points) moved.push_back(Offset(p, by.x, by.y));
  return moved;
}

std::vector<Point> ConvexHull(std::vector<Point> points) {
  // Sorting by x then y and dropping duplicates lets the monotone chain run; with fewer than 3
  // distinct points, the sorted points are returned as they are.
  std::sort(points.begin(), points.end(), [](Point a, Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  points.erase(std::unique(points.begin(), points.end(), [](Point a, Point b) { return a.x == b.x && a.y == b.y; }),
               points.end());
  if (points.size() < 3) return points;
  auto cross = [](Point o, Point a, Point b) {
    return (std::int64_t{a.x} - o.x) * (std::int64_t{b.y} - o.y) - (std::int64_t{a.y} - o.y) * (std::int64_t{b.x} - o.x);
  };
  std::vector<Point> hull(2 * points.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  // The upper chain starts at the next-to-last point, because the last one already ends the lower
  // chain, and `lower` keeps the upper chain from popping into the lower one.
  for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  // Drops the final point, which repeats the first.
  hull.resize(k - 1);
  return hull;
}

namespace {

platform::Colour Ink(bool ink) { return ink ? platform::kBlack : platform::kWhite; }

std::int32_t Clamp(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

void FigureBuilder::Ellipse(Rect box, bool ink, int penWidth, bool brushInk, bool brushClear) {
  const platform::Colour pen = Ink(ink);
  Take(box.left, box.top, penWidth);
  Take(box.right, box.bottom, penWidth);
  // The brush is the pen colour or, with brushInk false, the opposite colour.
  figure_.shapes.push_back(EllipseOp(box, pen, penWidth, brushInk ? pen : Ink(!ink), brushClear));
}

void FigureBuilder::Rectangle(Rect box, bool ink) {
  Take(box.left, box.top, 1);
  Take(box.right, box.bottom, 1);
  figure_.shapes.push_back(RectangleOp(box, Ink(ink)));
}

void FigureBuilder::Polygon(const std::vector<Point>& points, bool ink) {
  if (points.size() < 3) return;
  DrawOp op;
  op.kind = DrawOp::Polygon;
  op.pen = op.brush = Ink(ink);
  op.first = static_cast<std::uint32_t>(figure_.points.size());
  op.count = static_cast<std::uint32_t>(points.size());
  figure_.points.insert(figure_.points.end(), points.begin(), points.end());
  for (const Point& p : points) Take(p.x, p.y, 1);
  figure_.shapes.push_back(op);
}

void FigureBuilder::Line(Point a, Point b, bool ink, int penWidth) {
  Take(a.x, a.y, penWidth);
  Take(b.x, b.y, penWidth);
  figure_.shapes.push_back(LineOp(a, b, Ink(ink), penWidth));
}

void FigureBuilder::Add(const DrawOp& op, bool ink) {
  const Rect box{op.a[0], op.a[1], op.a[2], op.a[3]};
  if (op.kind == DrawOp::Ellipse) Ellipse(box, ink);
  else Rectangle(box, ink);
}

Figure FigureBuilder::Finish() {
  // With nothing added, the box stays inverted and clamps to left INT32_MAX, right INT32_MIN.
  figure_.left = Clamp(left_);
  figure_.top = Clamp(top_);
  figure_.right = Clamp(right_);
  figure_.bottom = Clamp(bottom_);
  return std::move(figure_);
}

void FigureBuilder::Take(std::int64_t x, std::int64_t y, int penWidth) {
  // Pen width 5 at x = 10 reaches 4 pixels: left 6, right 15, one past the last pixel.
  const std::int64_t reach = penWidth / 2 + 2;
  left_ = std::min(left_, x - reach);
  top_ = std::min(top_, y - reach);
  right_ = std::max(right_, x + reach + 1);
  bottom_ = std::max(bottom_, y + reach + 1);
}

}  // namespace engine
