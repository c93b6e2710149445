#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "engine/display_list.h"
#include "platform/canvas.h"

namespace engine {

inline constexpr double kPi = std::numbers::pi;
inline constexpr std::int32_t kSizeLimit = 1 << 29;  // sizes and radii in pixels are held below this

// A size in pixels, rounded halves to even and held within +-2^29, so that a centre plus or
// minus a size stays within 32 bits.
inline std::int32_t RoundSize(double v) {
  if (!(v > -kSizeLimit)) return -kSizeLimit;
  if (!(v < kSizeLimit)) return kSizeLimit;
  return static_cast<std::int32_t>(std::nearbyint(v));
}

inline double Radians(double degrees) { return degrees * kPi / 180.0; }

// A point moved by (dx, dy), held within 32 bits.
inline platform::Point Offset(platform::Point p, std::int64_t dx, std::int64_t dy) {
  return {static_cast<int>(std::clamp<std::int64_t>(p.x + dx, INT32_MIN, INT32_MAX)),
          static_cast<int>(std::clamp<std::int64_t>(p.y + dy, INT32_MIN, INT32_MAX))};
}

// The box from (l, t) to (r, b) about c.
inline platform::Rect Box(platform::Point c, std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) {
  const platform::Point a = Offset(c, l, t), e = Offset(c, r, b);
  return {a.x, a.y, e.x, e.y};
}

// The points moved by `by`.
std::vector<platform::Point> Shifted(const std::vector<platform::Point>& points, platform::Point by);

// The convex hull of the points (monotone chain), counter-clockwise, without repeated points.
std::vector<platform::Point> ConvexHull(std::vector<platform::Point> points);

// The shapes of an obround w x h about the origin: two discs and the rectangle between them,
// handed over as Ellipse and Rectangle operations whose a[0..3] hold the box.
template <typename Sink>
void ObroundShapes(int w, int h, Sink&& sink) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  auto shape = [&](DrawOp::Kind kind, std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) {
    DrawOp op;
    op.kind = kind;
    const platform::Rect box = Box({0, 0}, l, t, r, b);
    op.a[0] = box.left;
    op.a[1] = box.top;
    op.a[2] = box.right;
    op.a[3] = box.bottom;
    sink(op);
  };
  if (w < h) {
    const int top = -(h / 2), bottom = h / 2;
    shape(DrawOp::Ellipse, -(w / 2), top, -(w / 2) + std::int64_t{w}, top + std::int64_t{w});
    shape(DrawOp::Ellipse, -(w / 2), bottom - std::int64_t{w}, -(w / 2) + std::int64_t{w}, bottom);
    shape(DrawOp::Rectangle, -(w / 2), top + w / 2, w / 2, bottom - w / 2);
  } else {
    const int left = -(w / 2), right = w / 2;
    shape(DrawOp::Ellipse, left, -(h / 2), left + std::int64_t{h}, -(h / 2) + std::int64_t{h});
    shape(DrawOp::Ellipse, right - std::int64_t{h}, -(h / 2), right, -(h / 2) + std::int64_t{h});
    shape(DrawOp::Rectangle, left + h / 2, -(h / 2), right - h / 2, h / 2);
  }
}

// A figure under construction: shapes relative to the flash point, ink or erase.
class FigureBuilder {
 public:
  void Ellipse(platform::Rect box, bool ink, int penWidth = 1, bool brushInk = true, bool brushClear = false);
  void Rectangle(platform::Rect box, bool ink);
  void Polygon(const std::vector<platform::Point>& points, bool ink);
  void Line(platform::Point a, platform::Point b, bool ink, int penWidth);
  // An Ellipse or Rectangle operation whose a[0..3] hold the box.
  void Add(const DrawOp& op, bool ink);
  bool Empty() const { return figure_.shapes.empty(); }
  Figure Finish();

 private:
  void Take(std::int64_t x, std::int64_t y, int penWidth);
  Figure figure_;
  std::int64_t left_ = INT64_MAX, top_ = INT64_MAX, right_ = INT64_MIN, bottom_ = INT64_MIN;
};

}  // namespace engine
