/*
 * Builds the figure a macro aperture flashes, in pixels about the flash point, from its evaluated
 * primitive rows. MacroFigure runs the rows in order into one FigureBuilder, each row adding a
 * circle, polygon, ring or line in the exposure then in force. The finished figure is added to the
 * display list. The exposure is carried in s_.macroExposure from one flash to the next, so each
 * result is cached by D-code and the exposure going in, together with the exposure it leaves.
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

// Returns UINT32_MAX with drawn false when no primitive drew anything, and that result is cached
// too.
std::uint32_t Interpreter::MacroFigure(int dcode, bool& drawn) {
  const int exposureIn = s_.macroExposure;
  const auto key = std::make_pair(dcode, exposureIn);
  if (auto found = macroFigures_.find(key); found != macroFigures_.end()) {
    // A cached figure still leaves the exposure as building it did.
    s_.macroExposure = static_cast<std::uint8_t>(found->second.second);
    drawn = found->second.first != UINT32_MAX;
    return found->second.first;
  }
  const ApertureRecord& rec = layer_.apertures[static_cast<std::size_t>(dcode)];
  const double s = resolution_ * unitScale_;
  auto len = [&](double v) { return RoundSize(v * s); };
  auto half = [&](double v) { return RoundSize(v * s * 0.5); };
  auto at = [&](double x, double y) { return Point{RoundSize(x * s), RoundSize(y * s)}; };
  auto rotate = [](double& x, double& y, double degrees) {
    if (degrees == 0) return;
    const double a = Radians(degrees), cs = std::cos(a), sn = std::sin(a);
    const double nx = x * cs - y * sn, ny = x * sn + y * cs;
    x = nx;
    y = ny;
  };
  FigureBuilder f;
  int exposure = exposureIn;
  for (const PrimitiveRow& row : rec.primitives) {
    if (row.empty()) continue;
    // Values are numbered from 1 as the row holds them; a missing value reads as 0.
    auto m = [&](std::size_t k) { return k >= 1 && k <= row.size() ? static_cast<double>(row[k - 1]) : 0.0; };
    // The code is clamped before the int cast so that a huge value cannot overflow it.
    const int code = static_cast<int>(std::clamp(std::nearbyint(m(1)), -1.0, 100.0));
    const bool hasExposure = code == 1 || code == 2 || code == 20 || code == 4 || code == 5 || code == 21 || code == 22;
    if (hasExposure) {
      const double e = std::nearbyint(m(2));
      // Exposure 2 flips whatever the last exposure was, so the same rows can come out differently
      // depending on the exposure going in.
      if (e == 2) exposure = exposure ? 0 : 1;
      else if (e == 0) exposure = 0;
      else if (e == 1) exposure = 1;
    }
    // Moire and thermal have no exposure of their own: they are always drawn.
    const bool ink = hasExposure ? exposure != 0 : true;
    switch (code) {
      case 1: {
        double x = m(4), y = m(5);
        if (row.size() >= 6) rotate(x, y, m(6));
        const Point centre = at(x, y);
        const int rad = half(m(3));
        f.Ellipse(Box(centre, -rad, -rad, rad, rad), ink);
        break;
      }
      case 2:
      case 20: {
        double x1 = m(4), y1 = m(5), x2 = m(6), y2 = m(7);
        if (row.size() >= 8) {
          rotate(x1, y1, m(8));
          rotate(x2, y2, m(8));
        }
        Point a = at(x1, y1), b = at(x2, y2);
        // The endpoints are ordered by y so that the offset normal points the same way whichever
        // end the file gives first.
        if (a.y > b.y) std::swap(a, b);
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, length = std::hypot(dx, dy);
        if (length == 0) break;
        const double hw = half(m(3));
        const double nx = -dy / length * hw, ny = dx / length * hw;
        f.Polygon({Offset(a, RoundSize(nx), RoundSize(ny)), Offset(b, RoundSize(nx), RoundSize(ny)),
                   Offset(b, RoundSize(-nx), RoundSize(-ny)), Offset(a, RoundSize(-nx), RoundSize(-ny))},
                  ink);
        break;
      }
      case 4: {
        // Pairs counts the coordinate pairs after code, exposure and count, leaving out a trailing
        // rotation, and the vertex count is clamped to it so a short row cannot read past its end.
        // A row of 12 values holds 4 pairs and a rotation in its 12th value.
        const std::size_t pairs = row.size() >= 5 ? (row.size() - 3) / 2 : 0;
        const std::size_t n = static_cast<std::size_t>(std::clamp(std::nearbyint(m(3)), 0.0, double(pairs)));
        const double rotation = row.size() % 2 == 0 ? m(row.size()) : 0.0;
        std::vector<Point> points;
        for (std::size_t v = 0; v < n; ++v) {
          double x = m(4 + 2 * v), y = m(5 + 2 * v);
          rotate(x, y, rotation);
          points.push_back(at(x, y));
        }
        f.Polygon(points, ink);
        break;
      }
      case 5: {
        const int k = static_cast<int>(std::clamp(std::nearbyint(m(3)), 0.0, 4096.0));
        if (k < 3) break;
        const Point centre = at(m(4), m(5));
        // distance is the radius, half the scaled diameter.
        const double distance = len(m(6)) / 2.0;
        std::vector<Point> points;
        for (int v = 0; v < k; ++v) {
          const double theta = v * 2 * kPi / k + Radians(m(7));
          points.push_back(Offset(centre, RoundSize(distance * std::cos(theta)), RoundSize(distance * std::sin(theta))));
        }
        f.Polygon(points, ink);
        break;
      }
      case 6: {
        const Point centre = at(m(2), m(3));
        const int pen = len(m(5)), gap = len(m(6));
        // Radii run to the middle of each ring's stroke. An outer diameter of 100 pixels with pen
        // 10 starts at 45; with gap 10 the next rings are 25 and 5, and -15 ends the loop.
        const int first = half(m(4)) - pen / 2;
        const int rings = static_cast<int>(std::clamp(std::nearbyint(m(7)), 0.0, 100000.0));
        // At least one ring is tried even when the ring count is 0.
        for (int i = 0; i < std::max(rings, 1); ++i) {
          const std::int64_t radius = first - std::int64_t{i} * (std::int64_t{pen} + gap);
          if (radius <= 0 || (i > 0 && pen + gap <= 0)) break;
          f.Ellipse(Box(centre, -radius, -radius, radius, radius), ink, std::max(pen, 1), false);
        }
        const int armPen = len(m(8)), armLength = half(m(9));
        // Four arms of half the crosshair length from the centre make two full crossing lines.
        for (int q = 0; q < 4; ++q) {
          const double theta = Radians(m(10) + 90.0 * q);
          f.Line(centre, Offset(centre, RoundSize(armLength * std::cos(theta)), RoundSize(armLength * std::sin(theta))), ink,
                 std::max(armPen, 1));
        }
        break;
      }
      case 7: {
        const Point centre = at(m(2), m(3));
        const int ro = half(m(4)), ri = half(m(5));
        // The ring is one stroke at the mid radius, as wide as outer less inner: radii 50 and 30
        // give a stroke 20 wide at radius 40.
        const int radius = (ro - ri) / 2 + ri;
        f.Ellipse(Box(centre, -radius, -radius, radius, radius), ink, std::max(ro - ri, 1), false);
        const int gap = len(m(6));
        for (int q = 0; q < 4; ++q) {
          const double theta = Radians(m(7) + 90.0 * q);
          // The gaps are drawn in the opposite ink and cut the ring from the centre to the outer
          // edge at four angles.
          f.Line(centre, Offset(centre, RoundSize(ro * std::cos(theta)), RoundSize(ro * std::sin(theta))), !ink,
                 std::max(gap, 1));
        }
        break;
      }
      case 21: {
        const double w = m(3) * s, h = m(4) * s;
        const Point centre = at(m(5), m(6));
        // The corners lie at rho from the centre, at plus and minus alpha and at pi plus and minus
        // alpha, all turned by the rotation; a square gives an alpha of 45 degrees.
        const double rho = std::hypot(w / 2, h / 2), alpha = std::atan2(m(4), m(3)), rot = Radians(m(7));
        std::vector<Point> points;
        for (double angle : {alpha + rot, kPi - alpha + rot, kPi + alpha + rot, 2 * kPi - alpha + rot}) {
          points.push_back(Offset(centre, RoundSize(rho * std::cos(angle)), RoundSize(rho * std::sin(angle))));
        }
        f.Polygon(points, ink);
        break;
      }
      case 22: {
        const double w = m(3) * s, h = m(4) * s;
        const Point corner = at(m(5), m(6));
        const double rot = Radians(m(7)), alpha = std::atan2(m(4), m(3)), diagonal = std::hypot(w, h);
        auto offset = [&](double length, double angle) {
          return Offset(corner, RoundSize(length * std::cos(angle)), RoundSize(length * std::sin(angle)));
        };
        // The corners run from the given corner along the width, across the diagonal and up the
        // height, all turned by the rotation.
        f.Polygon({corner, offset(w, rot), offset(diagonal, alpha + rot), offset(h, rot + kPi / 2)}, ink);
        break;
      }
      default: break;
    }
  }
  // The exposure left by the last row carries over to the next flash.
  s_.macroExposure = static_cast<std::uint8_t>(exposure);
  std::uint32_t figure = UINT32_MAX;
  if (!f.Empty()) figure = list_.AddFigure(f.Finish());
  macroFigures_[key] = {figure, exposure};
  drawn = figure != UINT32_MAX;
  return figure;
}

}  // namespace engine
