/*
 * Turns shapes into horizontal pixel spans, or single pixels, handed to a sink and clipped to a
 * ClipRect whose left and top are inclusive and whose right and bottom are exclusive. Rectangles,
 * ellipses given by integer bounds, whole-number polygons and thin lines use exact integer
 * arithmetic. Discs, rings, capsules, arcs and other polygons sample each row in floating point
 * and pass the covered interval to EmitInterval. Each filler first rejects a shape that lies
 * wholly outside the clip, then walks only the rows the clip allows.
 */
#include "platform/scan_convert.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <vector>

namespace platform {

namespace {

// Sampling rows a hair below the pixel centre puts centres that lie exactly on a top boundary
// inside and those on a bottom boundary outside (the half-open rule for curved figures).
constexpr double kRowNudge = 1.0 / (1 << 20);

using Int128 = __int128;

// Emits pixels whose centres lie in [lo, hi) on row y.
inline void EmitInterval(int y, double lo, double hi, const ClipRect& clip, SpanSink& sink) {
  // The negated test also rejects NaN bounds.
  if (!(hi > lo)) return;
  // Pixel x has its centre at x + 0.5, so the first centre at or after a bound is ceil(bound -
  // 0.5). For lo 2.3 and hi 5.5 this gives pixels 2 to 4; pixel 5 is left out because its centre
  // lies exactly on hi.
  double a = std::ceil(lo - 0.5);
  double b = std::ceil(hi - 0.5);
  a = std::max(a, static_cast<double>(clip.left));
  b = std::min(b, static_cast<double>(clip.right));
  if (a < b) sink.Span(y, static_cast<int>(a), static_cast<int>(b));
}

// Rows whose sample lies within [yTop, yBottom], limited to the clip.
inline void RowRange(double yTop, double yBottom, const ClipRect& clip, int& first, int& last) {
  // One row of margin on either side of the shape's extent, within the clip; last is exclusive and
  // never below first, so an empty range gives no rows.
  const double f = std::max(std::floor(yTop - 1.0), static_cast<double>(clip.top));
  const double l = std::min(std::ceil(yBottom + 1.0), static_cast<double>(clip.bottom));
  first = static_cast<int>(f);
  last = static_cast<int>(std::max(l, f));
}

inline bool OutsideClip(double left, double top, double right, double bottom, const ClipRect& clip) {
  // The one-pixel margin keeps a shape that touches the clip's edge from being dropped by
  // rounding.
  return right < clip.left - 1.0 || left > clip.right + 1.0 || bottom < clip.top - 1.0 || top > clip.bottom + 1.0;
}

inline bool Finite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

inline double NormaliseAngle(double a) {
  constexpr double kTwoPi = 2 * std::numbers::pi;
  // fmod keeps the sign of its argument, so a negative remainder is lifted into [0, 2π): -π/2
  // becomes 3π/2.
  a = std::fmod(a, kTwoPi);
  if (a < 0) a += kTwoPi;
  return a;
}

}  // namespace

void ScanRectangle(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, const ClipRect& clip,
                   SpanSink& sink) {
  // Corners may come in either order; once sorted, the rectangle covers x1 <= x < x2 and y1 <= y <
  // y2.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const std::int64_t left = std::max<std::int64_t>(x1, clip.left);
  const std::int64_t right = std::min<std::int64_t>(x2, clip.right);
  const std::int64_t top = std::max<std::int64_t>(y1, clip.top);
  const std::int64_t bottom = std::min<std::int64_t>(y2, clip.bottom);
  // A rectangle of zero width or height, or one wholly outside the clip, emits nothing.
  if (left >= right || top >= bottom) return;
  for (std::int64_t y = top; y < bottom; ++y) sink.Span(static_cast<int>(y), static_cast<int>(left), static_cast<int>(right));
}

bool EllipseRow(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::int64_t y, std::int64_t& xa,
                std::int64_t& xb) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // a and b are the box's full width and height, which are the semi-axes in doubled coordinates.
  const std::int64_t a = x2 - x1;
  const std::int64_t b = y2 - y1;
  // Degenerate boxes and rows outside [y1, y2) have no pixels.
  if (a <= 0 || b <= 0 || y < y1 || y >= y2) return false;
  // Below 2^30 every product fits Int128 exactly; larger boxes are handled in long double ratios.
  constexpr std::int64_t kExactLimit = std::int64_t{1} << 30;
  // In doubled coordinates about the centre, u = 2x + 1 - x1 - x2 and v = 2y + 1 - y1 - y2;
  // pixel (x, y) is inside when u^2 b^2 + v^2 a^2 <= a^2 b^2. The parities of u and v rule out
  // equality, so the test needs no tie rule.
  const std::int64_t parity = ((1 + x1 + x2) % 2 + 2) % 2;
  const std::int64_t v = 2 * y + 1 - y1 - y2;
  std::int64_t u;
  if (a < kExactLimit && b < kExactLimit) {
    const Int128 bb = static_cast<Int128>(b) * b;
    // A negative rest means the row's v lies beyond the semi-axis b, so the row misses the
    // ellipse.
    const Int128 rest = bb - static_cast<Int128>(v) * v;
    if (rest < 0) return false;
    const Int128 rhs = static_cast<Int128>(a) * a * rest;
    // The double estimate of the largest u with u²b² <= a²·rest is only a starting point; the
    // exact loops below correct it.
    u = static_cast<std::int64_t>(
        std::floor(static_cast<double>(a) * std::sqrt(static_cast<double>(rest)) / static_cast<double>(b)));
    // u moves down to the parity that real pixel columns have.
    if (((u - parity) % 2 + 2) % 2 != 0) --u;
    // u steps by 2 to keep its parity: up while the next value still fits, then down until it
    // fits; u goes negative when no column fits.
    auto fits = [&](std::int64_t c) { return static_cast<Int128>(c) * c * bb <= rhs; };
    while (fits(u + 2)) u += 2;
    while (u >= 0 && !fits(u)) u -= 2;
  } else {
    // For huge boxes the test is done in the ratio v / b, so no square of a or b is ever formed.
    const long double ratio = static_cast<long double>(v) / static_cast<long double>(b);
    const long double rest = 1.0L - ratio * ratio;
    if (rest < 0) return false;
    u = static_cast<std::int64_t>(std::floor(static_cast<long double>(a) * std::sqrt(rest)));
    if (((u - parity) % 2 + 2) % 2 != 0) --u;
  }
  if (u < 0) return false;
  // Inverting u = 2x + 1 - x1 - x2 gives x = (u + x1 + x2 - 1) / 2, which divides exactly because
  // of the parity. For x1 0, x2 4 and a row with u 3: xa = 0 and xb = 4, pixels 0 to 3.
  xa = (-u + x1 + x2 - 1) / 2;
  xb = (u + x1 + x2 - 1) / 2 + 1;
  return true;
}

void ScanEllipse(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, const ClipRect& clip,
                 SpanSink& sink) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // A box wholly outside the clip is dropped before any row is computed.
  if (x2 <= clip.left || x1 >= clip.right || y2 <= clip.top || y1 >= clip.bottom) return;
  const std::int64_t top = std::max<std::int64_t>(y1, clip.top);
  const std::int64_t bottom = std::min<std::int64_t>(y2, clip.bottom);
  for (std::int64_t y = top; y < bottom; ++y) {
    std::int64_t xa, xb;
    if (!EllipseRow(x1, y1, x2, y2, y, xa, xb)) continue;
    const std::int64_t l = std::max<std::int64_t>(xa, clip.left);
    const std::int64_t r = std::min<std::int64_t>(xb, clip.right);
    if (l < r) sink.Span(static_cast<int>(y), static_cast<int>(l), static_cast<int>(r));
  }
}

void ScanEllipseRing(double cx, double cy, double rxo, double ryo, double rxi, double ryi, const ClipRect& clip,
                     SpanSink& sink) {
  // A non-positive outer radius or any non-finite input draws nothing.
  if (!(rxo > 0) || !(ryo > 0) || !Finite({cx, cy, rxo, ryo, rxi, ryi})) return;
  if (OutsideClip(cx - rxo, cy - ryo, cx + rxo, cy + ryo, clip)) return;
  // Unless both inner radii are positive, the shape is a full ellipse with no hole.
  const bool hole = rxi > 0 && ryi > 0;
  int first, last;
  RowRange(cy - ryo, cy + ryo, clip, first, last);
  for (int y = first; y < last; ++y) {
    // The row is sampled at its pixel centre, nudged down by kRowNudge, and measured from the
    // ellipse's centre.
    const double dy = y + 0.5 + kRowNudge - cy;
    if (std::fabs(dy) > ryo) continue;
    const double qo = dy / ryo;
    // ho is the outer half-chord, and max guards against a tiny negative from rounding: rxo 10,
    // ryo 10 and dy 6 give 8.
    const double ho = rxo * std::sqrt(std::max(0.0, 1.0 - qo * qo));
    // Rows that pass through the hole emit two pieces, one on each side of it; rows above and
    // below the hole emit the whole outer chord.
    if (hole && std::fabs(dy) < ryi) {
      const double qi = dy / ryi;
      const double hi = rxi * std::sqrt(std::max(0.0, 1.0 - qi * qi));
      EmitInterval(y, cx - ho, cx - hi, clip, sink);
      EmitInterval(y, cx + hi, cx + ho, clip, sink);
    } else {
      EmitInterval(y, cx - ho, cx + ho, clip, sink);
    }
  }
}

void ScanDisc(double cx, double cy, double radius, const ClipRect& clip, SpanSink& sink) {
  // A disc is a ring with no hole.
  ScanEllipseRing(cx, cy, radius, radius, 0, 0, clip, sink);
}

// Fills the points within radius of segment ab. Each row takes the chords of the two end discs
// together with the band along the segment; because the capsule is convex, these join into one
// interval.
void ScanCapsule(PointD a, PointD b, double radius, const ClipRect& clip, SpanSink& sink) {
  if (!(radius > 0) || !Finite({a.x, a.y, b.x, b.y, radius})) return;
  const double left = std::min(a.x, b.x) - radius, right = std::max(a.x, b.x) + radius;
  const double top = std::min(a.y, b.y) - radius, bottom = std::max(a.y, b.y) + radius;
  if (OutsideClip(left, top, right, bottom, clip)) return;
  const double dx = b.x - a.x, dy = b.y - a.y;
  // A len2 of 0 means a and b coincide, and the capsule is a single disc.
  const double len2 = dx * dx + dy * dy;
  const double len = std::sqrt(len2);
  const double r2 = radius * radius;
  int first, last;
  RowRange(top, bottom, clip, first, last);
  for (int y = first; y < last; ++y) {
    const double yc = y + 0.5 + kRowNudge;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    auto disc = [&](const PointD& c) {
      const double d = yc - c.y;
      if (d * d <= r2) {
        const double h = std::sqrt(r2 - d * d);
        lo = std::min(lo, c.x - h);
        hi = std::max(hi, c.x + h);
      }
    };
    disc(a);
    disc(b);
    if (len2 > 0) {
      // The band between the end discs: 0 <= (p - a).d <= |d|^2 and |(p - a) x d| <= r |d|.
      const double ry = yc - a.y;
      double bl = -std::numeric_limits<double>::infinity(), bh = -bl;
      bool empty = false;
      if (dx != 0) {
        // The first condition, 0 <= (p - a)·d <= len2 with p = (x, yc), puts x - a.x between
        // -ry·dy/dx and (len2 - ry·dy)/dx.
        double p = (0 - ry * dy) / dx, q = (len2 - ry * dy) / dx;
        if (p > q) std::swap(p, q);
        bl = std::max(bl, a.x + p);
        bh = std::min(bh, a.x + q);
      } else {
        // For a vertical segment that condition does not depend on x, so the row is either wholly
        // in the band or wholly out of it.
        const double t = ry * dy;
        if (t < 0 || t > len2) empty = true;
      }
      if (dy != 0) {
        // The second condition, |(x - a.x)·dy - ry·dx| <= radius·len, solved for x.
        double p = (ry * dx - radius * len) / dy, q = (ry * dx + radius * len) / dy;
        if (p > q) std::swap(p, q);
        bl = std::max(bl, a.x + p);
        bh = std::min(bh, a.x + q);
      } else {
        // For a horizontal segment the row must lie within radius of the segment's line.
        if (std::fabs(ry * dx) > radius * len) empty = true;
      }
      // Example: for a (0,0), b (10,0), radius 2 and row centre 1, the band gives 0 to 10 and the
      // discs reach ±√3 beyond the ends, so the row covers -1.73 to 11.73.
      if (!empty && bl <= bh) {
        lo = std::min(lo, bl);
        hi = std::max(hi, bh);
      }
    }
    // A row touched by neither disc nor band leaves lo at infinity and emits nothing.
    if (lo <= hi) EmitInterval(y, lo, hi, clip, sink);
  }
}

namespace {

// Even-odd fill of a polygon with integer vertices in exact arithmetic: the crossing of an edge
// with a row's centre line is a rational number, and the first pixel whose centre lies at or
// right of it is found by integer division, so equal inputs always give equal pixels.
void ScanIntegerPolygon(const PointD* points, std::size_t count, const ClipRect& clip, SpanSink& sink) {
  // Edges are stored top-down, so each one crosses the centre lines of rows y0 <= y < y1.
  struct Edge {
    std::int64_t x0, y0, x1, y1;  // y0 < y1
  };
  std::vector<Edge> edges;
  edges.reserve(count);
  std::int64_t minY = INT64_MAX, maxY = INT64_MIN;
  for (std::size_t i = 0; i < count; ++i) {
    const PointD& p = points[i];
    const PointD& q = points[(i + 1) % count];
    const auto px = static_cast<std::int64_t>(p.x), py = static_cast<std::int64_t>(p.y);
    const auto qx = static_cast<std::int64_t>(q.x), qy = static_cast<std::int64_t>(q.y);
    minY = std::min(minY, py);
    maxY = std::max(maxY, py);
    // Horizontal edges never cross a row's centre line and are dropped, though their vertices
    // still count toward the row range.
    if (py == qy) continue;
    edges.push_back(py < qy ? Edge{px, py, qx, qy} : Edge{qx, qy, px, py});
  }
  if (edges.empty()) return;
  // Sorting by top row lets each row admit new edges from the front through next.
  std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.y0 < r.y0; });
  const std::int64_t first = std::max<std::int64_t>(minY, clip.top);
  // last is exclusive, because the row starting at maxY lies below the polygon.
  const std::int64_t last = std::min<std::int64_t>(maxY, clip.bottom);
  // Each active edge steps its crossing down the rows exactly: the first pixel centre at or right
  // of the crossing is q = ceil(num / den) with num = q * den - r, 0 <= r < den, and each row adds
  // the same whole and remainder to num, so only the edge's first row divides.
  // With every coordinate within 4e15 (as the caller ensures) den, whole, rest and r are below
  // 2^55 and q within the row's reach, so the stepping fits 64 bits; only the first row's
  // division needs 128.
  struct Crossing {
    // q is the current start pixel, r the remainder with num = q·den - r, and whole and rest the
    // per-row change of q and r.
    std::int64_t y1, q, r, den, whole, rest;
  };
  std::vector<Crossing> active;
  std::vector<std::int64_t> starts;
  std::size_t next = 0;
  for (std::int64_t y = first; y < last; ++y) {
    // The row's centre line y + 1/2 crosses edges with y0 <= y < y1.
    while (next < edges.size() && edges[next].y0 <= y) {
      const Edge& e = edges[next++];
      // Edges that end above the first clipped row are skipped without being activated.
      if (e.y1 <= y) continue;
      // Crossing x = N / D; the first pixel centre at or right of it is ceil((2N - D) / 2D).
      const Int128 d = 2 * static_cast<Int128>(e.y1 - e.y0);
      const Int128 n = static_cast<Int128>(e.x0) * d + static_cast<Int128>(2 * y + 1 - 2 * e.y0) * (e.x1 - e.x0);
      // Example: edge (0,0)-(3,2) on row 0 gives d 4 and n 3 (crossing 0.75), so num 2 and den 8;
      // q = ceil(2/8) = 1, and pixel 1's centre at 1.5 is the first at or right of 0.75.
      const Int128 num = 2 * n - d, den = 2 * d;
      Int128 q = num / den;
      // C++ division truncates toward zero, so only a positive inexact quotient needs rounding up
      // to become the ceiling.
      if (num % den != 0 && num > 0) ++q;
      const Int128 step = 4 * static_cast<Int128>(e.x1 - e.x0);
      Int128 whole = step / den;
      // step / den is floored, so rest = step - whole·den lies in [0, den).
      if (step % den != 0 && step < 0) --whole;
      q = std::clamp<Int128>(q, INT64_MIN / 2, INT64_MAX / 2);
      active.push_back({e.y1, static_cast<std::int64_t>(q), static_cast<std::int64_t>(q * den - num),
                        static_cast<std::int64_t>(den), static_cast<std::int64_t>(whole),
                        static_cast<std::int64_t>(step - whole * den)});
    }
    starts.clear();
    std::size_t keep = 0;
    for (std::size_t i = 0; i < active.size(); ++i) {
      Crossing c = active[i];
      // Edges that end at this row are dropped, compacting the active list in place.
      if (c.y1 <= y) continue;
      starts.push_back(c.q);
      // On to the next row.
      c.q += c.whole;
      c.r -= c.rest;
      if (c.r < 0) {
        ++c.q;
        c.r += c.den;
      }
      active[keep++] = c;
    }
    active.resize(keep);
    // Fewer than two crossings give no span; once no edge is active and none is left, the
    // remaining rows are skipped.
    if (starts.size() < 2) {
      if (active.empty() && next == edges.size()) break;
      continue;
    }
    std::sort(starts.begin(), starts.end());
    // Even-odd rule: the sorted crossings pair up as entry and exit, and each pair gives the span
    // [start, end).
    for (std::size_t i = 0; i + 1 < starts.size(); i += 2) {
      const std::int64_t a = std::max<std::int64_t>(starts[i], clip.left);
      const std::int64_t b = std::min<std::int64_t>(starts[i + 1], clip.right);
      if (a < b) sink.Span(static_cast<int>(y), static_cast<int>(a), static_cast<int>(b));
    }
  }
}

}  // namespace

void ScanPolygon(const PointD* points, std::size_t count, const ClipRect& clip, SpanSink& sink) {
  // Fewer than three vertices enclose nothing.
  if (count < 3) return;
  double minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
  bool integral = true;
  for (std::size_t i = 0; i < count; ++i) {
    const PointD& p = points[i];
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
    // Any non-finite vertex means nothing is drawn.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    // Whole-number vertices within ±4e15 take the exact path; a single fraction or larger value
    // sends the whole polygon down the floating-point path.
    if (p.x != std::floor(p.x) || p.y != std::floor(p.y) || std::fabs(p.x) > 4e15 || std::fabs(p.y) > 4e15) {
      integral = false;
    }
  }
  if (OutsideClip(minX, minY, maxX, maxY, clip)) return;
  if (integral) {
    ScanIntegerPolygon(points, count, clip, sink);
    return;
  }
  // Each edge keeps its top point and its slope dx/dy, so a crossing is xTop + (yc - yTop)·slope.
  struct Edge {
    double yTop, yBottom, xTop, slope;
  };
  std::vector<Edge> edges;
  edges.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const PointD& p = points[i];
    const PointD& q = points[(i + 1) % count];
    if (p.y == q.y) continue;
    if (p.y < q.y) {
      edges.push_back({p.y, q.y, p.x, (q.x - p.x) / (q.y - p.y)});
    } else {
      edges.push_back({q.y, p.y, q.x, (p.x - q.x) / (p.y - q.y)});
    }
  }
  if (edges.empty()) return;
  std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.yTop < r.yTop; });
  int first, last;
  RowRange(minY, maxY, clip, first, last);
  std::vector<const Edge*> active;
  std::vector<double> xs;
  std::size_t next = 0;
  for (int y = first; y < last; ++y) {
    // Rows are sampled exactly at the centre here, with no nudge, and an edge counts where yTop <=
    // yc < yBottom.
    const double yc = y + 0.5;
    while (next < edges.size() && edges[next].yTop <= yc) {
      if (edges[next].yBottom > yc) active.push_back(&edges[next]);
      ++next;
    }
    xs.clear();
    std::size_t keep = 0;
    for (const Edge* e : active) {
      if (e->yBottom <= yc) continue;
      active[keep++] = e;
      xs.push_back(e->xTop + (yc - e->yTop) * e->slope);
    }
    active.resize(keep);
    if (xs.size() < 2) {
      if (active.empty() && next == edges.size()) break;
      continue;
    }
    std::sort(xs.begin(), xs.end());
    // EmitInterval turns each sorted pair of crossings into the pixels whose centres fall between
    // them.
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) EmitInterval(y, xs[i], xs[i + 1], clip, sink);
  }
}

void ScanArcStroke(double cx, double cy, double r, double from, double to, bool full, double halfWidth,
                   const ClipRect& clip, SpanSink& sink) {
  // A negative radius, a non-positive half width or any non-finite input draws nothing.
  if (!(halfWidth > 0) || !(r >= 0) || !Finite({cx, cy, r, from, to, halfWidth})) return;
  const double ro = r + halfWidth;
  if (OutsideClip(cx - ro, cy - ro, cx + ro, cy + ro, clip)) return;
  const double ri = r - halfWidth;
  // A full circle needs no sector test and is an annulus from r - halfWidth to r + halfWidth; an
  // inner radius at or below zero leaves no hole.
  if (full) {
    ScanEllipseRing(cx, cy, ro, ro, ri, ri, clip, sink);
    return;
  }
  from = NormaliseAngle(from);
  to = NormaliseAngle(to);
  // The sector holds the angles reached from `to` going upward to `from`: with to 0 and from π/2,
  // it is the quarter between them. Equal angles give a full turn.
  double sweep = NormaliseAngle(from - to);
  if (sweep == 0) sweep = 2 * std::numbers::pi;
  auto inSector = [&](double x, double y) {
    const double phi = std::atan2(y - cy, x - cx);
    return NormaliseAngle(phi - to) <= sweep;
  };
  const double rays[2] = {from, to};
  int first, last;
  RowRange(cy - ro, cy + ro, clip, first, last);
  for (int y = first; y < last; ++y) {
    const double yc = y + 0.5 + kRowNudge;
    const double dy = yc - cy;
    if (std::fabs(dy) > ro) continue;
    const double ho = std::sqrt(std::max(0.0, ro * ro - dy * dy));
    double pieces[2][2];
    int pieceCount = 0;
    // Rows that cross the inner circle give two pieces of the ring; the others give one.
    if (ri > 0 && std::fabs(dy) < ri) {
      const double hi = std::sqrt(std::max(0.0, ri * ri - dy * dy));
      pieces[0][0] = cx - ho; pieces[0][1] = cx - hi;
      pieces[1][0] = cx + hi; pieces[1][1] = cx + ho;
      pieceCount = 2;
    } else {
      pieces[0][0] = cx - ho; pieces[0][1] = cx + ho;
      pieceCount = 1;
    }
    // Along one row the angle about the centre changes monotonically on either side of the
    // centre's column, so the sector boundary cuts a piece only where a bounding ray crosses it.
    double cuts[3];
    int cutCount = 0;
    // The centre's column always cuts, because the angle jumps there from one side to the other.
    cuts[cutCount++] = cx;
    for (double ray : rays) {
      const double s = std::sin(ray);
      if (s == 0) continue;
      // A ray at angle θ meets the row where t·sin θ = dy; only t > 0 lies on the ray, giving x =
      // cx + t·cos θ.
      const double t = dy / s;
      if (t > 0) cuts[cutCount++] = cx + t * std::cos(ray);
    }
    std::sort(cuts, cuts + cutCount);
    for (int p = 0; p < pieceCount; ++p) {
      double start = pieces[p][0];
      const double end = pieces[p][1];
      // Each sub-piece between cuts lies wholly inside or wholly outside the sector, so its
      // midpoint decides.
      for (int c = 0; c <= cutCount && start < end; ++c) {
        const double stop = c < cutCount ? std::min(cuts[c], end) : end;
        if (stop > start) {
          if (inSector(0.5 * (start + stop), yc)) EmitInterval(y, start, stop, clip, sink);
          start = stop;
        }
      }
    }
  }
  // Round ends.
  ScanDisc(cx + r * std::cos(from), cy + r * std::sin(from), halfWidth, clip, sink);
  // The caps are discs of radius halfWidth centred on the arc at both bounding angles; their spans
  // may overlap spans already emitted.
  ScanDisc(cx + r * std::cos(to), cy + r * std::sin(to), halfWidth, clip, sink);
}

// Draws a one-pixel line by stepping one pixel at a time along its major axis and rounding the
// minor coordinate, and it visits only steps that can fall inside the clip.
void ThinLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, bool includeEnd,
              const ClipRect& clip, PixelSink& sink) {
  const std::int64_t dx = x1 - x0, dy = y1 - y0;
  // Ties go to x, so a 45-degree line steps in x.
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const std::int64_t n = xMajor ? std::llabs(dx) : std::llabs(dy);
  const std::int64_t m = xMajor ? std::llabs(dy) : std::llabs(dx);
  const int majorSign = (xMajor ? dx : dy) < 0 ? -1 : 1;
  const int minorSign = (xMajor ? dy : dx) < 0 ? -1 : 1;
  const std::int64_t major0 = xMajor ? x0 : y0;
  const std::int64_t minor0 = xMajor ? y0 : x0;
  const std::int64_t majorLo = xMajor ? clip.left : clip.top, majorHi = xMajor ? clip.right : clip.bottom;
  const std::int64_t minorLo = xMajor ? clip.top : clip.left, minorHi = xMajor ? clip.bottom : clip.right;
  // A zero-length line is a single pixel, drawn only when the end is included.
  if (n == 0) {
    if (includeEnd && x0 >= clip.left && x0 < clip.right && y0 >= clip.top && y0 < clip.bottom) {
      sink.Pixel(static_cast<int>(x0), static_cast<int>(y0));
    }
    return;
  }
  // Steps run from k = 0 to n; the last step, the end point, is left out unless includeEnd.
  std::int64_t kFirst = 0, kLast = includeEnd ? n : n - 1;
  // Steps whose major coordinate is inside the clip.
  if (majorSign > 0) {
    // With major0 5 stepping up and a clip of [0, 8), k runs from 0 to 2.
    kFirst = std::max(kFirst, majorLo - major0);
    kLast = std::min(kLast, majorHi - 1 - major0);
  } else {
    kFirst = std::max(kFirst, major0 - (majorHi - 1));
    kLast = std::min(kLast, major0 - majorLo);
  }
  if (kFirst > kLast) return;
  // Steps whose minor coordinate can be inside, widened by a step for rounding.
  if (m > 0) {
    const double perStep = static_cast<double>(m) / static_cast<double>(n);
    double lo, hi;
    if (minorSign > 0) {
      // The clip's minor range is converted to steps through m/n and widened by a pixel on each
      // side, so that rounding cannot drop a pixel; the per-pixel test below decides.
      lo = (static_cast<double>(minorLo - minor0) - 1.0) / perStep;
      hi = (static_cast<double>(minorHi - minor0) + 1.0) / perStep;
    } else {
      lo = (static_cast<double>(minor0 - (minorHi - 1)) - 1.0) / perStep;
      hi = (static_cast<double>(minor0 - minorLo) + 1.0) / perStep;
    }
    // The clamps keep the conversion back to int64 defined for huge quotients.
    kFirst = std::max<std::int64_t>(kFirst, static_cast<std::int64_t>(std::clamp(std::floor(lo), -1.0, 9.0e18)));
    kLast = std::min<std::int64_t>(kLast, static_cast<std::int64_t>(std::clamp(std::ceil(hi), -9.0e18, 9.0e18)));
  } else if (minor0 < minorLo || minor0 >= minorHi) {
    return;
  }
  for (std::int64_t k = kFirst; k <= kLast; ++k) {
    const std::int64_t major = major0 + majorSign * k;
    // The minor offset is k·m/n rounded with halves up, computed exactly as floor((2km + n) / 2n):
    // for n 4 and m 1 the offsets are 0, 0, 1, 1, 1.
    const std::int64_t minor = minor0 + minorSign * static_cast<std::int64_t>(
                                            (static_cast<Int128>(2) * k * m + n) / (static_cast<Int128>(2) * n));
    if (minor < minorLo || minor >= minorHi || major < majorLo || major >= majorHi) continue;
    if (xMajor) sink.Pixel(static_cast<int>(major), static_cast<int>(minor));
    else sink.Pixel(static_cast<int>(minor), static_cast<int>(major));
  }
}

}  // namespace platform
