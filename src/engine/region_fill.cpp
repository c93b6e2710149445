/*
 * Builds region outlines in pixels. Each block appends its end point, or up to 64 sampled arc
 * points for a circular move. RegionFill turns the gathered outline into one polygon of the
 * current ink and starts anew. A move inside a region fills the outline gathered so far before the
 * next one begins.
 */
#include "engine/interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/pixel_shapes.h"

namespace engine {

using platform::Colour;
using platform::Point;
using platform::Rect;

std::vector<Point> Interpreter::ArcPoints(const Rect& box, Point first, Point second) const {
  const double cx = (double(box.left) + box.right) / 2, cy = (double(box.top) + box.bottom) / 2;
  const double rx = (double(box.right) - box.left) / 2, ry = (double(box.bottom) - box.top) / 2;
  double t1 = std::atan2(first.y - cy, first.x - cx);
  const double t2 = std::atan2(second.y - cy, second.x - cx);
  double from = t2, to = t1;
  // Angles closer than 2π/1000 mean a full circle; otherwise the first angle is raised by 2π when
  // needed, so the sweep from the second angle to the first increases.
  if (std::fabs(t1 - t2) < 2 * kPi / 1000) {
    from = 0;
    to = 2 * kPi;
  } else if (t1 < t2) {
    t1 += 2 * kPi;
    to = t1;
  }
  std::vector<Point> points(64);
  const int lo_x = std::min(box.left, box.right), hi_x = std::max(box.left, box.right);
  const int lo_y = std::min(box.top, box.bottom), hi_y = std::max(box.top, box.bottom);
  for (int k = 0; k < 64; ++k) {
    // Sample 0 lies on the second point and sample 63 on the first; from 0 to π/2 the step is
    // π/126.
    const double theta = from + k * (to - from) / 63;
    points[static_cast<std::size_t>(k)] = {std::clamp(RoundPixel(cx + rx * std::cos(theta)), lo_x, hi_x),
                                           std::clamp(RoundPixel(cy + ry * std::sin(theta)), lo_y, hi_y)};
  }
  return points;
}

void Interpreter::RegionAdd(std::string_view text) {
  const Changes changes = UpdateCurrentPoint(text, true);
  const Point e = NewPixel();
  const Point s = PenStart();
  const bool noCentre = s_.arcI == 0 && s_.arcJ == 0;
  if (s_.arcMode == 0 || noCentre) {
    if (s_.dMode == 2 && !outline_.empty()) RegionFill();
    outline_.push_back(e);
  } else {
    const double i = s_.arcI * resolution_, j = s_.arcJ * resolution_;
    const double r = std::hypot(i, j);
    double cx, cy;
    ArcCentre(e, i, j, cx, cy);
    const Rect box{RoundPixel(cx - r), RoundPixel(cy - r), RoundPixel(cx + r), RoundPixel(cy + r)};
    // Counter-clockwise passes e first, so the samples run from s to e; clockwise samples run from
    // e to s and are appended reversed, so the outline always goes from s to e.
    const Point firstRadial = s_.counterClockwise ? e : s;
    const Point secondRadial = s_.counterClockwise ? s : e;
    const std::vector<Point> points = ArcPoints(box, firstRadial, secondRadial);
    auto append = [&] {
      if (s_.counterClockwise) outline_.insert(outline_.end(), points.begin(), points.end());
      else outline_.insert(outline_.end(), points.rbegin(), points.rend());
    };
    if (s_.multiQuadrant) {
      if (changes.changedX || changes.changedY) {
        const double dx = double(e.x) - s.x, dy = double(e.y) - s.y;
        if (dx * dx + dy * dy >= 5 || i == 0 || j == 0) append();
      } else {
        append();
      }
    } else if (!composer_) {
      append();
    } else if (box.right != box.left && box.bottom != box.top) {
      if (std::abs(std::int64_t{e.x} - s.x) >= 2 && std::abs(std::int64_t{e.y} - s.y) >= 2) {
        append();
      } else {
        outline_.push_back(s);
        outline_.push_back(e);
      }
    }
  }
  s_.pixX = e.x;
  s_.pixY = e.y;
}

void Interpreter::RegionFill() {
  if (!outline_.empty()) list_.Polygon(outline_, current_);
  outline_.clear();
}

}  // namespace engine
