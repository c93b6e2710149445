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

int Interpreter::StrokePenWidth() const {
  const int rounded = RoundSize(s_.penWidth);
  if (!composer_) return std::max(rounded, 1);
  return rounded <= 2 ? 2 : rounded + 1;
}

bool Interpreter::SweptStroke(Point s, Point e) {
  const int dcode = s_.currentDCode;
  if (dcode < kFirstDCode || dcode > kLastDCode) return false;
  const ApertureRecord& rec = layer_.apertures[static_cast<std::size_t>(dcode)];
  if (!rec.defined) return false;
  const double r = resolution_, sc = r * unitScale_;
  // The line width change widens a stroke by half of it on either side.
  const int grow = RoundSize(parameters_.lineWidthChange * r / 2000.0);
  std::vector<Point> outline;  // a convex outline about the origin
  int obroundW = -1, obroundH = -1;
  auto rectangle = [&](std::int64_t l, std::int64_t t, std::int64_t rr, std::int64_t b) {
    const Rect box = Box({0, 0}, l - grow, t - grow, rr + grow, b + grow);
    if (box.right <= box.left || box.bottom <= box.top) return;
    outline = {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
  };
  if (rec.kind == ApertureKind::Standard) {
    // Round apertures, the most strokes of a file, keep the round pen: nothing to parse.
    const char shape = rec.paramText.empty() ? ' ' : rec.paramText[0];
    if (shape != 'R' && shape != 'P' && shape != 'O') return false;
    const std::vector<double> p = StandardParameters(rec.paramText);
    auto param = [&](std::size_t k) { return k < p.size() ? p[k] : 0.0; };
    auto half = [&](std::size_t k) { return RoundSize(param(k) * sc * 0.5); };
    switch (shape) {
      case 'R': {
        // The outline the flash covers (a hole plays no part in a draw).
        const int rx = std::max(1, half(0)), ry = std::max(1, half(1));
        if (p.size() <= 2) {
          rectangle(-std::int64_t{rx} - (rx >= 21), -std::int64_t{ry} - (ry >= 21), std::int64_t{rx} + (rx >= 41),
                    std::int64_t{ry} + (ry >= 41));
        } else {
          rectangle(-rx, -ry, rx, ry);
        }
        break;
      }
      case 'P': outline = PolygonVertices(p, {0, 0}, grow); break;
      case 'O':
        obroundW = RoundSize(param(0) * sc);
        obroundH = RoundSize(param(1) * sc);
        break;
      default: return false;
    }
  } else if (rec.kind == ApertureKind::List) {
    const double d = rec.sizeX * r;
    switch (rec.shape) {
      case Shape::Square: {
        const int h = RoundSize(d * 0.5);
        rectangle(-h, -h, h, h);
        break;
      }
      case Shape::Rectangle: {
        const int hx = RoundSize(d * 0.5), hy = RoundSize(rec.sizeY * r * 0.5);
        rectangle(-hx, -hy, hx, hy);
        break;
      }
      case Shape::Oblong:
        obroundW = RoundSize(d);
        obroundH = RoundSize(rec.sizeY * r);
        break;
      default: return false;
    }
  } else {
    return false;
  }
  if (obroundW >= 0) {
    // An obround is a segment (between its discs' centres) widened by the discs' radius; swept
    // along the draw it is the obround at either end and, between them, the hull of the two
    // segments widened across the draw.
    const int w = obroundW + 2 * grow, h = obroundH + 2 * grow;
    if (w <= 0 || h <= 0) return true;
    Obround(s, w, h, current_);
    Obround(e, w, h, current_);
    const double dx = double(e.x) - s.x, dy = double(e.y) - s.y, length = std::hypot(dx, dy);
    if (length == 0) return true;
    const double radius = std::min(w, h) / 2.0;
    const double along = (std::max(w, h) - std::min(w, h)) / 2.0;
    const double cx = w < h ? 0 : along, cy = w < h ? along : 0;
    const double nx = -dy / length * radius, ny = dx / length * radius;
    std::vector<Point> corners;
    for (const Point& end : {s, e}) {
      for (double sign : {-1.0, 1.0}) {
        for (double side : {-1.0, 1.0}) {
          corners.push_back({RoundSize(end.x + sign * cx + side * nx), RoundSize(end.y + sign * cy + side * ny)});
        }
      }
    }
    const std::vector<Point> hull = ConvexHull(std::move(corners));
    if (hull.size() >= 3) list_.Polygon(hull, current_);
    return true;
  }
  if (outline.size() < 3) return true;
  std::vector<Point> corners = Shifted(outline, s);
  const std::vector<Point> atEnd = Shifted(outline, e);
  corners.insert(corners.end(), atEnd.begin(), atEnd.end());
  const std::vector<Point> hull = ConvexHull(std::move(corners));
  if (hull.size() >= 3) list_.Polygon(hull, current_);
  return true;
}

void Interpreter::StraightStroke(Point s, Point e) {
  if (SweptStroke(s, e)) return;
  const int width = StrokePenWidth();
  const double dx = double(e.x) - s.x, dy = double(e.y) - s.y;
  if (std::hypot(dx, dy) > 10000) {
    const Point mid = Offset(s, (std::int64_t{e.x} - s.x) / 2, (std::int64_t{e.y} - s.y) / 2);
    list_.Line(s, mid, current_, width);
    list_.Line(mid, e, current_, width);
  } else {
    list_.Line(s, e, current_, width);
  }
  if (width >= 4) {
    Flash(s_.currentDCode, s.x / resolution_, s.y / resolution_, current_);
    AddWidthChange();
    Flash(s_.currentDCode, e.x / resolution_, e.y / resolution_, current_);
    AddWidthChange();
  }
}

void Interpreter::ArcCentre(Point e, double i, double j, double& cx, double& cy) const {
  const double px = s_.pixX, py = s_.pixY;
  if (s_.multiQuadrant) {
    cx = px + i;
    cy = py + j;
    return;
  }
  // Single quadrant: the centre by where the end lies; a later true test wins.
  const bool ccw = s_.counterClockwise;
  cx = px;
  cy = py;
  if (e.x <= px && e.y >= py) { cx = ccw ? px - i : px + i; cy = ccw ? py - j : py + j; }
  if (e.x <= px && e.y <= py) { cx = ccw ? px + i : px - i; cy = ccw ? py - j : py + j; }
  if (e.x >= px && e.y <= py) { cx = ccw ? px + i : px - i; cy = ccw ? py + j : py - j; }
  if (e.x >= px && e.y >= py) { cx = ccw ? px - i : px + i; cy = ccw ? py + j : py - j; }
}

void Interpreter::ArcBlock(const Changes& changes, Point s, Point e) {
  const double i = s_.arcI * resolution_, j = s_.arcJ * resolution_;
  const double r = std::hypot(i, j);
  // The centre stays in real numbers until the box is rounded.
  double cx, cy;
  ArcCentre(e, i, j, cx, cy);
  const Rect box{RoundPixel(cx - r), RoundPixel(cy - r), RoundPixel(cx + r), RoundPixel(cy + r)};
  bool straight;
  if (s_.multiQuadrant) {
    const double chord = std::hypot(s_.lastX - s_.prevX, s_.lastY - s_.prevY);
    straight = (changes.changedX || changes.changedY) && chord > 0 && chord <= 0.003;
  } else {
    straight = std::abs(std::int64_t{e.x} - s.x) < 2 || std::abs(std::int64_t{e.y} - s.y) < 2;
  }
  // An arc without a centre offset has no circle to run on: a straight stroke.
  if (straight || r == 0) {
    StraightStroke(s, e);
    return;
  }
  const Point firstRadial = s_.counterClockwise ? e : s;
  const Point secondRadial = s_.counterClockwise ? s : e;
  // Arcs keep the widened pen in both variants; only the console's straight strokes drop it.
  const int rounded = RoundSize(s_.penWidth);
  list_.Arc(box, firstRadial, secondRadial, current_, rounded <= 2 ? 2 : rounded + 1);
}

}  // namespace engine
