/*
 * Turns each flash of an aperture into display-list calls at whole-image pixels. Flash chooses the
 * shapes by aperture kind and form. Plain apertures go through FlashPlain, which builds their
 * figure once per D code into plainFlashes_, and DrawPlainFlash then records either the separate
 * shapes or, once shared, a single figure flash. Apertures with a hole become an erasing figure
 * cached in standardFigures_ by FlashHoled, macros arrive as figures from MacroFigure, and targets
 * and obrounds are recorded as calls directly. Punch records the points in holes_ as
 * background-coloured discs.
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

// The build callback runs only on the first flash of a D code; later flashes reuse the cached
// PlainFlash.
template <typename Build>
void Interpreter::FlashPlain(int dcode, Point c, Colour colour, Build&& build) {
  auto found = plainFlashes_.find(dcode);
  if (found == plainFlashes_.end()) {
    FigureBuilder builder;
    build(builder);
    PlainFlash flash;
    const bool empty = builder.Empty();
    flash.shapes = builder.Finish();
    const Figure& f = flash.shapes;
    const std::int64_t w = std::int64_t{f.right} - f.left, h = std::int64_t{f.bottom} - f.top;
    const std::int64_t limit = DisplayList::kSharedFlashArea;
    // Each side is tested before the product, which keeps w * h within 2^38 rather than
    // overflowing for a box near 2^32 pixels a side. Example: 600 by 600 gives 360,000, within
    // 524,288, and is shareable; 800 by 800 gives 640,000 and is not.
    flash.shareable = !empty && w <= limit && h <= limit && w * h <= limit;
    found = plainFlashes_.emplace(dcode, std::move(flash)).first;
  }
  DrawPlainFlash(found->second, c, colour);
}

void Interpreter::DrawPlainFlash(PlainFlash& flash, Point c, Colour colour) {
  // An aperture flashed a few times is drawn as its shapes; from its eighth flash on it is one
  // shared figure (its runs made once), so a drawing of a few flashes, such as one board of a
  // panel of thousands, makes no figure at all. In a file with step-and-repeat blocks every
  // flash is the figure from the first on: the copies must be recorded alike to be kept once.
  if (!flash.shared && flash.shareable && (layer_.blocks.HasRepeats() || ++flash.flashes >= kFlashesToShare)) {
    // While the file has repeats the counter is never advanced, because the test short-circuits
    // before it. Once the figure is shared, its index stays fixed for every later flash of this
    // aperture.
    flash.shared = true;
    flash.figure = list_.AddFigure(flash.shapes);
  }
  if (flash.shared) {
    list_.FlashFigure(flash.figure, c, colour);
    return;
  }
  // Every shape is ink: drawn in the flash colour where it lies.
  for (const DrawOp& op : flash.shapes.shapes) {
    // Shape boxes are relative to the flash point, so Box moves them to c. Ellipses are filled by
    // giving both pen and brush the flash colour, with a one-pixel pen. Other kinds are skipped.
    switch (op.kind) {
      case DrawOp::Ellipse: list_.Ellipse(Box(c, op.a[0], op.a[1], op.a[2], op.a[3]), colour, 1, colour, false); break;
      case DrawOp::Rectangle: list_.Rectangle(Box(c, op.a[0], op.a[1], op.a[2], op.a[3]), colour); break;
      case DrawOp::Polygon: {
        // The polygon takes count points from index first of the figure's point list, shifted to
        // c.
        const auto first = flash.shapes.points.begin() + op.first;
        list_.Polygon(Shifted(std::vector<Point>(first, first + op.count), c), colour);
        break;
      }
      default: break;
    }
  }
}

// Records the ellipses and rectangles that ObroundShapes yields directly at c, with no figure and
// no caching, so every call works the shapes out again.
void Interpreter::Obround(Point c, int w, int h, Colour colour) {
  ObroundShapes(w, h, [&](const DrawOp& op) {
    if (op.kind == DrawOp::Ellipse) {
      list_.Ellipse(Box(c, op.a[0], op.a[1], op.a[2], op.a[3]), colour, 1, colour, false);
    } else {
      list_.Rectangle(Box(c, op.a[0], op.a[1], op.a[2], op.a[3]), colour);
    }
  });
}

std::vector<Point> Interpreter::PolygonVertices(const std::vector<double>& p, Point c, int grow) const {
  // The first vertex lies on the X axis turned by the rotation parameter.
  const double s = resolution_ * unitScale_;
  auto param = [&](std::size_t k) { return k < p.size() ? p[k] : 0.0; };
  const int radius = RoundSize(param(0) * s * 0.5) + grow;
  // Rounding and clamping before the cast keep a huge or negative count from overflowing the int.
  // A count of 0 means 32 vertices, and fewer than 3 vertices or a radius of zero or less yields
  // no points. Example: {0.1, 6, 0} with s = 1000 and grow 0 gives radius 50 and six vertices 60
  // degrees apart, the first at (c.x + 50, c.y).
  int k = static_cast<int>(std::clamp(std::nearbyint(param(1)), -1.0, 4096.0));
  if (k == 0) k = 32;
  if (k < 3 || radius <= 0) return {};
  std::vector<Point> points;
  for (int v = 0; v < k; ++v) {
    const double theta = v * 2 * kPi / k + Radians(param(2));
    points.push_back(Offset(c, RoundSize(radius * std::cos(theta)), RoundSize(radius * std::sin(theta))));
  }
  return points;
}

// Caches per D code a figure made of the outer shape as ink with a hole erased from it. If exactly
// one parameter follows index hole, the hole is round with that diameter; otherwise it is a
// p[hole] by p[hole + 1] rectangle, and a missing value counts as 0. Example: 'C' with {0.1, 0.03}
// has hole 1 and size 2, so the hole is a disc of radius half(1).
template <typename Outer>
void Interpreter::FlashHoled(int dcode, Point c, Colour colour, const std::vector<double>& p,
                                           std::size_t hole, Outer&& outer) {
  auto found = standardFigures_.find(dcode);
  if (found == standardFigures_.end()) {
    const double s = resolution_ * unitScale_;
    auto half = [&](std::size_t k) { return RoundSize((k < p.size() ? p[k] : 0.0) * s * 0.5); };
    FigureBuilder f;
    outer(f);
    if (p.size() == hole + 1) {
      const int r = half(hole);
      f.Ellipse({-r, -r, r, r}, false);
    } else {
      const int hx = half(hole), hy = half(hole + 1);
      f.Rectangle({-hx, -hy, hx, hy}, false);
    }
    // An empty figure is neither recorded nor cached, so it is built and dropped again on every
    // flash.
    if (f.Empty()) return;
    found = standardFigures_.emplace(dcode, list_.AddFigure(f.Finish())).first;
  }
  list_.FlashFigure(found->second, c, colour);
}

void Interpreter::Flash(int dcode, double x, double y, Colour colour) {
  const Point c{RoundPixel(x * resolution_), RoundPixel(y * resolution_)};
  // This range test must come before the lookup, so that the index into layer_.apertures stays
  // within the table.
  if (dcode < kFirstDCode || dcode > kLastDCode) return;
  const ApertureRecord& rec = layer_.apertures[static_cast<std::size_t>(dcode)];
  if (!rec.defined) return;
  bool defined;
  const double width = ApertureWidth(dcode, defined);
  if (defined) baseWidth_ = width;
  // An aperture flashed before is not worked out again (its shapes depend on nothing else).
  if (const auto plain = plainFlashes_.find(dcode); plain != plainFlashes_.end()) {
    // Only apertures that went through FlashPlain are found here. Holed standard apertures,
    // targets and macros have their parameters worked out again on every flash.
    DrawPlainFlash(plain->second, c, colour);
    return;
  }
  const double r = resolution_, s = r * unitScale_;
  switch (rec.kind) {
    case ApertureKind::Standard: {
      const std::vector<double> p = StandardParameters(rec.paramText);
      const std::size_t n = p.size();
      auto param = [&](std::size_t k) { return k < n ? p[k] : 0.0; };
      auto half = [&](std::size_t k) { return RoundSize(param(k) * s * 0.5); };
      // An empty parameter text matches no form and records nothing.
      const char letter = rec.paramText.empty() ? ' ' : rec.paramText[0];
      switch (letter) {
        case 'C': {
          const int rad = half(0);
          if (n == 1) {
            FlashPlain(dcode, c, colour, [&](FigureBuilder& f) { f.Ellipse({-rad, -rad, rad, rad}, true); });
            break;
          }
          FlashHoled(dcode, c, colour, p, 1, [&](FigureBuilder& f) { f.Ellipse({-rad, -rad, rad, rad}, true); });
          break;
        }
        case 'R': {
          // Both half-sizes are at least one pixel, so a zero-size rectangle still draws.
          const int rx = std::max(1, half(0)), ry = std::max(1, half(1));
          if (n <= 2) {
            // A half-size of 21 pixels or more widens the box by one pixel on the negative side,
            // and 41 or more on the positive side as well. For example, rx 30 spans -31 to 30, and
            // rx 50 spans -51 to 51.
            const int a = rx >= 21, b = ry >= 21, cc = rx >= 41, d = ry >= 41;
            FlashPlain(dcode, c, colour, [&](FigureBuilder& f) {
              f.Rectangle(Box({0, 0}, -std::int64_t{rx} - a, -std::int64_t{ry} - b, std::int64_t{rx} + cc, std::int64_t{ry} + d), true);
            });
            break;
          }
          FlashHoled(dcode, c, colour, p, 2, [&](FigureBuilder& f) { f.Rectangle({-rx, -ry, rx, ry}, true); });
          break;
        }
        case 'O': {
          const int w = RoundSize(param(0) * s), h = RoundSize(param(1) * s);
          if (n <= 2) {
            FlashPlain(dcode, c, colour,
                       [&](FigureBuilder& f) { ObroundShapes(w, h, [&](const DrawOp& op) { f.Add(op, true); }); });
            break;
          }
          FlashHoled(dcode, c, colour, p, 2,
                     [&](FigureBuilder& f) { ObroundShapes(w, h, [&](const DrawOp& op) { f.Add(op, true); }); });
          break;
        }
        case 'P': {
          // The parameters are diameter, vertex count and rotation, so a fourth parameter begins
          // the hole.
          const std::vector<Point> points = PolygonVertices(p, {0, 0});
          if (n <= 3) {
            FlashPlain(dcode, c, colour, [&](FigureBuilder& f) { f.Polygon(points, true); });
            break;
          }
          FlashHoled(dcode, c, colour, p, 3, [&](FigureBuilder& f) { f.Polygon(points, true); });
          break;
        }
        default: break;
      }
      break;
    }
    case ApertureKind::List: {
      const double d = rec.sizeX * r;
      switch (rec.shape) {
        case Shape::Round: {
          // Both radii halve diameters that are already rounded.
          const int ro = RoundSize(RoundSize(d) * 0.5);
          const int ri = RoundSize(RoundSize(rec.sizeY * r) * 0.5);
          FlashPlain(dcode, c, colour, [&](FigureBuilder& f) {
            // A ring needs an inner radius that is nonzero and differs from the outer one. Each
            // quadrilateral spans pi/32, so 66 of them cover 2.0625 pi and the last two overlap
            // the first two. Angles run from the +Y axis, with x taken from the sine.
            if (ri != 0 && ri != ro) {
              // A ring of 66 quadrilaterals, so that the hole leaves the picture below untouched.
              for (int q = 0; q < 66; ++q) {
                const double a0 = q * kPi / 32, a1 = (q + 1) * kPi / 32;
                auto corner = [&](double rho, double theta) {
                  return Point{RoundSize(rho * std::sin(theta)), RoundSize(rho * std::cos(theta))};
                };
                f.Polygon({corner(ro, a0), corner(ro, a1), corner(ri, a1), corner(ri, a0)}, true);
              }
            } else {
              f.Ellipse({-ro, -ro, ro, ro}, true);
            }
          });
          break;
        }
        case Shape::Square: {
          const int h = RoundSize(d * 0.5);
          FlashPlain(dcode, c, colour, [&](FigureBuilder& f) { f.Rectangle({-h, -h, h, h}, true); });
          break;
        }
        case Shape::Rectangle: {
          const int hx = RoundSize(d * 0.5), hy = RoundSize(rec.sizeY * r * 0.5);
          FlashPlain(dcode, c, colour, [&](FigureBuilder& f) { f.Rectangle({-hx, -hy, hx, hy}, true); });
          break;
        }
        case Shape::Octagon: {
          // Corners lie at u and v along each side of a dd square whose top-left corner is at -(dd
          // / 2). For dd 100, t is about 19.5, so u and v round from 30.5 and 69.5. The ninth
          // point repeats the first. With an odd dd, truncation in dd / 2 leaves one extra pixel
          // on the positive side.
          const int dd = RoundSize(d);
          const double t = dd * std::sin(kPi / 16);
          const int u = RoundSize(dd / 2.0 - t), v = RoundSize(dd / 2.0 + t);
          const Point o{-(dd / 2), -(dd / 2)};
          FlashPlain(dcode, c, colour, [&](FigureBuilder& f) {
            f.Polygon({Offset(o, u, 0), Offset(o, v, 0), Offset(o, dd, u), Offset(o, dd, v), Offset(o, v, dd),
                       Offset(o, u, dd), Offset(o, 0, v), Offset(o, 0, u), Offset(o, u, 0)},
                      true);
          });
          break;
        }
        case Shape::Oblong: {
          const int w = RoundSize(d), h = RoundSize(rec.sizeY * r);
          FlashPlain(dcode, c, colour,
                     [&](FigureBuilder& f) { ObroundShapes(w, h, [&](const DrawOp& op) { f.Add(op, true); }); });
          break;
        }
        case Shape::Thermal: {
          // Four gaps centred on 0, 90, 180 and 270 degrees are each filled with 50
          // quadrilaterals. They run between an outer arc spanning outer radians and an inner arc
          // spanning inner radians, where inner is about 0.644. The ro test avoids dividing by
          // zero.
          const double ro = d / 2, ri = ro - rec.sizeY * r / 2;
          const double outer = kPi / 2 - 2 * std::atan(ro != 0 ? ri / (2 * ro) : 0);
          const double inner = kPi / 2 - 2 * std::atan(0.5);
          FlashPlain(dcode, c, colour, [&](FigureBuilder& f) {
            for (int segment = 0; segment < 4; ++segment) {
              const double phi = segment * kPi / 2;
              for (int q = 0; q < 50; ++q) {
                auto corner = [&](double rho, double theta) {
                  return Point{RoundSize(rho * std::cos(theta)), RoundSize(rho * std::sin(theta))};
                };
                const double o0 = phi - outer / 2 + q * outer / 50, o1 = phi - outer / 2 + (q + 1) * outer / 50;
                const double i0 = phi - inner / 2 + q * inner / 50, i1 = phi - inner / 2 + (q + 1) * inner / 50;
                f.Polygon({corner(ro, o0), corner(ro, o1), corner(ri, i1), corner(ri, i0)}, true);
              }
            }
          });
          break;
        }
        case Shape::Target: {
          const double rr = d / 2;
          // Not cached, so each flash records five calls. The first is a circle of radius 0.42 rr,
          // outlined in the flash colour with a 0.168 rr pen and filled with the background
          // colour. The others are four lines, each rr long, from the centre.
          const int circle = RoundSize(0.42 * rr), pen = RoundSize(0.168 * rr), arm = RoundSize(rr);
          list_.Ellipse(Box(c, -circle, -circle, circle, circle), colour, pen, s_.backColour, false);
          list_.Line(c, Offset(c, arm, 0), colour, pen);
          list_.Line(c, Offset(c, -arm, 0), colour, pen);
          list_.Line(c, Offset(c, 0, arm), colour, pen);
          list_.Line(c, Offset(c, 0, -arm), colour, pen);
          break;
        }
        default: break;
      }
      break;
    }
    case ApertureKind::Macro: {
      bool drawn = false;
      // The figure is flashed only when MacroFigure reports through drawn that it produced one.
      const std::uint32_t figure = MacroFigure(dcode, drawn);
      if (drawn) list_.FlashFigure(figure, c, colour);
      break;
    }
  }
}

bool Interpreter::TakesHole() const {
  const std::vector<std::int16_t>& none = parameters_.noHoleDCodes;
  // Holes are off while padHoleSize is 0; otherwise every D code takes a hole unless it is listed
  // in noHoleDCodes.
  return parameters_.padHoleSize != 0 && std::find(none.begin(), none.end(), s_.currentDCode) == none.end();
}

void Interpreter::Punch() {
  if (parameters_.padHoleSize == 0 || holes_.empty()) return;
  // The discs must be recorded after the pads they cover, because replay draws in recording order.
  // Example: a padHoleSize of 1000 gives a radius of resolution / 2 pixels.
  const int r = RoundSize(parameters_.padHoleSize * resolution_ / 2000.0);
  for (const Point& p : holes_) list_.Ellipse(Box(p, -r, -r, r, r), s_.backColour, 1, s_.backColour, false);
}

}  // namespace engine
