/*
 * Draws onto a Bitmap in logical coordinates, which each method shifts by origin_ into device
 * pixels using 64-bit arithmetic. Shapes become horizontal spans through scan functions that
 * receive the current Clip() and a SpanSink; PaintSink turns the pen, brush or font colour into
 * the bitmap's raw pixel once and writes the spans in whatever format the bitmap has. Block copies
 * clip with ClipBlock and take word-wide bit paths (CombineBits, FillBits) when both bitmaps are
 * one-bit, otherwise converting each pixel through its colour. MaskRuns precomputes the black runs
 * of a mask so that PaintRuns can paint it repeatedly as spans.
 */
#include "platform/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace platform {

namespace {

// Paints spans and pixels of one raw pixel value into a bitmap.
class PaintSink final : public SpanSink, public PixelSink {
 public:
  // The colour becomes a raw pixel once, here; for an Indexed8 bitmap this may add it to the
  // palette.
  PaintSink(Bitmap& bitmap, Colour colour) : bitmap_(bitmap), pixel_(bitmap.PixelOf(colour)) {}

  // Fills pixels x0 up to but not including x1 on row y; callers pass spans already inside the
  // bitmap.
  void Span(int y, int x0, int x1) override {
    std::uint8_t* row = bitmap_.Row(y);
    switch (bitmap_.Format()) {
      case PixelFormat::Mono1:
        // Figures are filled row after row with their edges moving little from one row to the
        // next; a row lies a page or more from the last one, so its bytes are asked for early.
        if (y + kPrefetchRows < bitmap_.Height()) {
          const std::uint8_t* ahead = bitmap_.Row(y + kPrefetchRows);
          // The second argument 1 asks for the bytes in order to write them; only the bytes of the
          // span's first and last pixels, eight rows below, are fetched.
          __builtin_prefetch(ahead + (x0 >> 3), 1);
          __builtin_prefetch(ahead + ((x1 - 1) >> 3), 1);
        }
        // Any nonzero raw pixel sets the bits, zero clears them.
        FillBits(row, x0, x1, pixel_ != 0);
        return;
      // One byte per pixel, so the palette index is simply repeated.
      case PixelFormat::Indexed8: std::memset(row + x0, static_cast<int>(pixel_), static_cast<std::size_t>(x1 - x0)); return;
      case PixelFormat::Rgb32:
        // Four bytes per pixel, copied from pixel_.
        for (int x = x0; x < x1; ++x) std::memcpy(row + 4 * static_cast<std::size_t>(x), &pixel_, 4);
        return;
    }
  }
  void Pixel(int x, int y) override { bitmap_.SetPixel(x, y, pixel_); }

 private:
  static constexpr int kPrefetchRows = 8;
  Bitmap& bitmap_;
  std::uint32_t pixel_;
};

// Eight row bytes as one word, byte-swapped after the load so that the first byte ends in the top
// eight bits and the leftmost pixel is bit 63.
inline std::uint64_t LoadBigEndian64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}
inline void StoreBigEndian64(std::uint8_t* p, std::uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// 64 bits of a row from bit `bit` on; bits beyond `rowBytes` read as 0.
inline std::uint64_t LoadBits(const std::uint8_t* row, std::size_t rowBytes, std::int64_t bit) {
  // Bit 13 gives byte 1 and shift 5: the word is bytes 1 to 8 moved left five places, with the top
  // five bits of byte 9 filling the bottom.
  const std::size_t byte = static_cast<std::size_t>(bit >> 3);
  const unsigned shift = static_cast<unsigned>(bit & 7);
  std::uint8_t buffer[9];
  const std::uint8_t* p;
  // Nine bytes are needed, the ninth giving the low bits when the start is off a byte boundary;
  // near the row end a zeroed copy stands in, so nothing past rowBytes is read.
  if (byte + 9 <= rowBytes) {
    p = row + byte;
  } else {
    std::memset(buffer, 0, sizeof buffer);
    if (byte < rowBytes) std::memcpy(buffer, row + byte, std::min<std::size_t>(9, rowBytes - byte));
    p = buffer;
  }
  const std::uint64_t high = LoadBigEndian64(p);
  if (shift == 0) return high;
  return (high << shift) | (p[8] >> (8 - shift));
}

// Word-wide form of the four operations; OrNot sets each destination bit where the source is 0.
inline std::uint64_t Apply(std::uint64_t d, std::uint64_t s, BitOp op) {
  switch (op) {
    case BitOp::Copy: return s;
    case BitOp::And: return d & s;
    case BitOp::Or: return d | s;
    case BitOp::OrNot: return d | ~s;
  }
  return s;
}

// Counts spans and draws nothing.
class CountingSink final : public SpanSink {
 public:
  void Span(int, int, int) override { ++spans; }
  std::uint64_t spans = 0;
};

// Whether a filled polygon covers at least one pixel centre anywhere, judged on the whole
// figure (not the part on the bitmap) so that every band of an image decides alike. Large
// figures are taken to cover one.
bool CoversAPixel(const std::vector<PointD>& points) {
  double l = points[0].x, r = l, t = points[0].y, b = t;
  for (const PointD& p : points) {
    l = std::min(l, p.x);
    r = std::max(r, p.x);
    t = std::min(t, p.y);
    b = std::max(b, p.y);
  }
  // A bounding box above 2^22 = 4,194,304 square pixels, or a side over a million, is taken to
  // cover a centre without scanning.
  if ((r - l) * (b - t) > double(1 << 22) || r - l > 1e6 || b - t > 1e6) return true;
  // The box grows by one pixel each way and is clamped to plus or minus 2e9, so its conversion to
  // int stays in range.
  const ClipRect whole{static_cast<int>(std::max(std::floor(l) - 1, -2e9)), static_cast<int>(std::max(std::floor(t) - 1, -2e9)),
                       static_cast<int>(std::min(std::ceil(r) + 1, 2e9)), static_cast<int>(std::min(std::ceil(b) + 1, 2e9))};
  CountingSink counting;
  // The counting sink only tallies spans, so nothing is painted by this test.
  ScanPolygon(points.data(), points.size(), whole, counting);
  return counting.spans > 0;
}

// Clips a copy of a w x h block placed at device (dx, dy) from source pixel (sx, sy).
bool ClipBlock(int& dx, int& dy, int& sx, int& sy, int& w, int& h, int destW, int destH, int srcW, int srcH) {
  // A negative source corner moves the destination corner the other way and shortens the block,
  // and a negative destination corner does the same to the source: dx = -3, w = 10 becomes sx +=
  // 3, w = 7, dx = 0.
  if (sx < 0) { dx -= sx; w += sx; sx = 0; }
  if (sy < 0) { dy -= sy; h += sy; sy = 0; }
  if (dx < 0) { sx -= dx; w += dx; dx = 0; }
  if (dy < 0) { sy -= dy; h += dy; dy = 0; }
  // The block is then cut to what both bitmaps hold; w or h may end at or below zero, which
  // returns false.
  w = std::min({w, destW - dx, srcW - sx});
  h = std::min({h, destH - dy, srcH - sy});
  return w > 0 && h > 0;
}

// Keeps 64-bit device coordinates within the int range that ClipBlock takes.
int ClampToInt(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// Sets or clears pixels x0 up to but not including x1 in a row whose leftmost pixel is the top bit
// of each byte; an empty range changes nothing.
void FillBits(std::uint8_t* row, int x0, int x1, bool one) {
  if (x0 >= x1) return;
  const int b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
  // x0 = 3, x1 = 13: m0 = 0x1F covers pixels 3 to 7 of byte 0, m1 = 0xF8 covers pixels 8 to 12 of
  // byte 1, and no whole bytes lie between.
  const std::uint8_t m0 = static_cast<std::uint8_t>(0xFFu >> (x0 & 7));
  const std::uint8_t m1 = static_cast<std::uint8_t>(0xFFu << (7 - ((x1 - 1) & 7)));
  // Both ends in one byte: only the overlap of the two masks changes.
  if (b0 == b1) {
    const std::uint8_t m = m0 & m1;
    row[b0] = one ? (row[b0] | m) : (row[b0] & static_cast<std::uint8_t>(~m));
    return;
  }
  row[b0] = one ? (row[b0] | m0) : (row[b0] & static_cast<std::uint8_t>(~m0));
  if (b1 > b0 + 1) std::memset(row + b0 + 1, one ? 0xFF : 0x00, static_cast<std::size_t>(b1 - b0 - 1));
  row[b1] = one ? (row[b1] | m1) : (row[b1] & static_cast<std::uint8_t>(~m1));
}

// Combines `count` source bits from srcBit into the destination from dstBit, leftmost pixel first.
// It goes a byte at a time until the destination is byte-aligned with at least 64 bits left, then
// 64 at a time. The source may sit at any bit offset, and bits past srcBytes read as 0. The caller
// keeps the destination range inside its row.
void CombineBits(std::uint8_t* dst, std::int64_t dstBit, const std::uint8_t* src, std::size_t srcBytes,
                 std::int64_t srcBit, std::int64_t count, BitOp op) {
  while (count > 0) {
    const std::int64_t inByte = dstBit & 7;
    if (inByte != 0 || count < 64) {
      // A partial destination byte: up to the byte boundary.
      const int n = static_cast<int>(std::min<std::int64_t>(8 - inByte, count));
      // The next eight source bits, leftmost first.
      const std::uint8_t s = static_cast<std::uint8_t>(LoadBits(src, srcBytes, srcBit) >> 56);
      // n bits starting at inByte: inByte 2 and n 3 give ((0xFF00 >> 3) & 0xFF) >> 2 = 0x38,
      // pixels 2 to 4.
      const std::uint8_t mask = static_cast<std::uint8_t>(((0xFF00u >> n) & 0xFFu) >> inByte);
      std::uint8_t& d = dst[dstBit >> 3];
      const std::uint8_t shifted = static_cast<std::uint8_t>(s >> inByte);
      std::uint8_t value;
      switch (op) {
        case BitOp::Copy: value = shifted; break;
        // And treats bits outside the mask as 1 and OrNot treats them as 0, so only masked bits
        // can change; the merge below also keeps the unmasked bits.
        case BitOp::And: value = static_cast<std::uint8_t>(d & (shifted | static_cast<std::uint8_t>(~mask))); break;
        case BitOp::OrNot: value = static_cast<std::uint8_t>(d | (static_cast<std::uint8_t>(~shifted) & mask)); break;
        default: value = static_cast<std::uint8_t>(d | (shifted & mask)); break;
      }
      d = static_cast<std::uint8_t>((d & ~mask) | (value & mask));
      dstBit += n;
      srcBit += n;
      count -= n;
      continue;
    }
    // Whole destination words.
    std::uint8_t* p = dst + (dstBit >> 3);
    // The destination here is exactly 64 aligned pixels, so no mask is needed.
    StoreBigEndian64(p, Apply(LoadBigEndian64(p), LoadBits(src, srcBytes, srcBit), op));
    dstBit += 64;
    srcBit += 64;
    count -= 64;
  }
}

// Only the address is kept, so the bitmap must outlive the canvas.
Canvas::Canvas(Bitmap& bitmap) : bitmap_(&bitmap) {}

// The scan callable gets the current Clip() and a sink painting `colour`; callers capture
// coordinates already shifted into device space.
void Canvas::FillSpans(Colour colour, const auto& scan) {
  PaintSink sink(*bitmap_, colour);
  scan(Clip(), sink);
}

void Canvas::StrokeSegment(PointD a, PointD b, Colour colour) {
  PaintSink sink(*bitmap_, colour);
  // The pen width is the capsule's diameter, so the stroke reaches half of it on each side of the
  // segment.
  ScanCapsule(a, b, pen.width / 2.0, Clip(), sink);
}

void Canvas::ThinPolyline(const std::vector<PointD>& points, bool closed, Colour colour) {
  PaintSink sink(*bitmap_, colour);
  const ClipRect clip = Clip();
  const std::size_t n = points.size();
  // Returns before n - 1 is taken, which would wrap for an unsigned zero.
  if (n == 0) return;
  // A closed polyline adds the segment from the last point back to the first; a single closed
  // point gives one segment from it to itself.
  const std::size_t segments = closed ? n : n - 1;
  for (std::size_t i = 0; i < segments; ++i) {
    const PointD& a = points[i];
    const PointD& b = points[(i + 1) % n];
    // Points are floored to whole pixels; the flag passed to ThinLine is set only for the last
    // segment of an open polyline.
    ThinLine(static_cast<std::int64_t>(std::floor(a.x)), static_cast<std::int64_t>(std::floor(a.y)),
             static_cast<std::int64_t>(std::floor(b.x)), static_cast<std::int64_t>(std::floor(b.y)),
             !closed && i + 1 == segments, clip, sink);
  }
}

void Canvas::LineTo(int x, int y) {
  const Point from = penPos_;
  // The pen moves even when nothing is drawn, as with a Clear pen.
  penPos_ = {x, y};
  if (pen.style == PenStyle::Clear) return;
  // Differences are taken in 64 bits so a far-off origin cannot overflow int.
  const std::int64_t x0 = std::int64_t{from.x} - origin_.x, y0 = std::int64_t{from.y} - origin_.y;
  const std::int64_t x1 = std::int64_t{x} - origin_.x, y1 = std::int64_t{y} - origin_.y;
  // Pens of width 0 or 1 draw a one-pixel line, wider ones a stroke of the pen's width.
  if (pen.width <= 1) {
    PaintSink sink(*bitmap_, pen.colour);
    ThinLine(x0, y0, x1, y1, false, Clip(), sink);
    return;
  }
  StrokeSegment({static_cast<double>(x0), static_cast<double>(y0)}, {static_cast<double>(x1), static_cast<double>(y1)},
                pen.colour);
}

void Canvas::FillRect(const Rect& rect) {
  // Any brush style other than Clear fills here, whereas Rectangle and Ellipse fill only for
  // Solid.
  if (brush.style == BrushStyle::Clear) return;
  const std::int64_t ox = origin_.x, oy = origin_.y;
  FillSpans(brush.colour, [&](const ClipRect& clip, SpanSink& sink) {
    ScanRectangle(rect.left - ox, rect.top - oy, rect.right - ox, rect.bottom - oy, clip, sink);
  });
}

void Canvas::Rectangle(int x1, int y1, int x2, int y2) {
  // Corners may come in any order.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const std::int64_t l = std::int64_t{x1} - origin_.x, t = std::int64_t{y1} - origin_.y;
  const std::int64_t r = std::int64_t{x2} - origin_.x, b = std::int64_t{y2} - origin_.y;
  const bool filled = brush.style == BrushStyle::Solid;
  if (filled) FillSpans(brush.colour, [&](const ClipRect& clip, SpanSink& sink) { ScanRectangle(l, t, r, b, clip, sink); });
  if (pen.style == PenStyle::Clear) return;
  if (pen.width <= 1) {
    // A one-pixel outline lies on the edge pixels of the filled box, so in the same colour it
    // would only repaint them.
    if (filled && pen.colour == brush.colour) return;
    FillSpans(pen.colour, [&](const ClipRect& clip, SpanSink& sink) {
      // Four one-pixel strips along the inside edges; the min and max keep each strip inside a box
      // only one pixel high or wide, where the strips overlap rather than reach outside.
      ScanRectangle(l, t, r, std::min(t + 1, b), clip, sink);
      ScanRectangle(l, std::max(b - 1, t), r, b, clip, sink);
      ScanRectangle(l, t, std::min(l + 1, r), b, clip, sink);
      ScanRectangle(std::max(r - 1, l), t, r, b, clip, sink);
    });
    return;
  }
  // Wide pens stroke the four edges through the corners, so the stroke straddles the box edge.
  const PointD corners[4] = {{double(l), double(t)}, {double(r), double(t)}, {double(r), double(b)}, {double(l), double(b)}};
  for (int i = 0; i < 4; ++i) StrokeSegment(corners[i], corners[(i + 1) % 4], pen.colour);
}

void Canvas::OutlineEllipse(int x1, int y1, int x2, int y2) {
  const std::int64_t l = std::int64_t{std::min(x1, x2)} - origin_.x, t = std::int64_t{std::min(y1, y2)} - origin_.y;
  const std::int64_t r = std::int64_t{std::max(x1, x2)} - origin_.x, b = std::int64_t{std::max(y1, y2)} - origin_.y;
  if (pen.width <= 1) {
    // The outermost pixels of the filled ellipse: the ellipse less the one a pixel smaller.
    FillSpans(pen.colour, [&](const ClipRect& clip, SpanSink& sink) {
      if (r <= clip.left || l >= clip.right || b <= clip.top || t >= clip.bottom) return;
      const std::int64_t top = std::max<std::int64_t>(t, clip.top), bottom = std::min<std::int64_t>(b, clip.bottom);
      for (std::int64_t y = top; y < bottom; ++y) {
        std::int64_t oa, ob, ia, ib;
        // Rows where the ellipse has no pixels are skipped; oa and ob bound the filled ellipse on
        // this row.
        if (!EllipseRow(l, t, r, b, y, oa, ob)) continue;
        auto emit = [&](std::int64_t a, std::int64_t e) {
          a = std::max<std::int64_t>(a, clip.left);
          e = std::min<std::int64_t>(e, clip.right);
          if (a < e) sink.Span(static_cast<int>(y), static_cast<int>(a), static_cast<int>(e));
        };
        // The inner ellipse is one pixel smaller on every side. Where it has a span on this row
        // only the parts outside it are drawn; where it has none, as on its top and bottom rows,
        // the whole outer span is.
        if (EllipseRow(l + 1, t + 1, r - 1, b - 1, y, ia, ib) && ia < ib) {
          emit(oa, ia);
          emit(ib, ob);
        } else {
          emit(oa, ob);
        }
      }
    });
    return;
  }
  // Wide pens fill the ring between ellipses grown and shrunk by half the pen width, so the stroke
  // is centred on the ellipse.
  const double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = (r - l) / 2.0, ry = (b - t) / 2.0, hw = pen.width / 2.0;
  FillSpans(pen.colour, [&](const ClipRect& clip, SpanSink& sink) {
    ScanEllipseRing(cx, cy, rx + hw, ry + hw, rx - hw, ry - hw, clip, sink);
  });
}

void Canvas::Ellipse(int x1, int y1, int x2, int y2) {
  const bool filled = brush.style == BrushStyle::Solid;
  // The fill comes first, so the outline is painted over it.
  if (filled) {
    const std::int64_t ox = origin_.x, oy = origin_.y;
    FillSpans(brush.colour, [&](const ClipRect& clip, SpanSink& sink) {
      ScanEllipse(x1 - ox, y1 - oy, x2 - ox, y2 - oy, clip, sink);
    });
  }
  if (pen.style == PenStyle::Clear) return;
  if (pen.width <= 1 && filled && pen.colour == brush.colour) return;
  OutlineEllipse(x1, y1, x2, y2);
}

void Canvas::Polygon(const Point* points, std::size_t count) {
  if (count == 0) return;
  // Vertices move into device space in 64 bits, then become doubles, so a far origin cannot
  // overflow.
  std::vector<PointD> device(count);
  for (std::size_t i = 0; i < count; ++i) {
    device[i] = {static_cast<double>(std::int64_t{points[i].x} - origin_.x),
                 static_cast<double>(std::int64_t{points[i].y} - origin_.y)};
  }
  const bool filled = brush.style == BrushStyle::Solid;
  if (filled) {
    FillSpans(brush.colour, [&](const ClipRect& clip, SpanSink& sink) { ScanPolygon(device.data(), count, clip, sink); });
  }
  if (pen.style == PenStyle::Clear) return;
  if (pen.width <= 1) {
    // The one-pixel outline lies within the filled area; only a polygon too thin to cover
    // any pixel centre is drawn by its outline, so that no drawn feature vanishes.
    if (filled && pen.colour == brush.colour && CoversAPixel(device)) return;
    ThinPolyline(device, true, pen.colour);
    return;
  }
  // Wide pens stroke every edge, the last one back to the first, so the outline always closes.
  for (std::size_t i = 0; i < count; ++i) StrokeSegment(device[i], device[(i + 1) % count], pen.colour);
}

// Draws an outline only; the brush is never used.
void Canvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  if (pen.style == PenStyle::Clear) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const double l = static_cast<double>(std::int64_t{x1} - origin_.x), t = static_cast<double>(std::int64_t{y1} - origin_.y);
  const double r = static_cast<double>(std::int64_t{x2} - origin_.x), b = static_cast<double>(std::int64_t{y2} - origin_.y);
  const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
  // Directions of the two radial points, in logical units about the logical centre.
  const double lcx = (double(x1) + x2) / 2, lcy = (double(y1) + y2) / 2;
  const double d1x = x3 - lcx, d1y = y3 - lcy, d2x = x4 - lcx, d2y = y4 - lcy;
  // The rays count as one direction when their cross product is zero and their dot product
  // non-negative, for example when (x3, y3) equals (x4, y4); the arc is then the whole ellipse.
  const bool full = d1x * d2y - d1y * d2x == 0 && d1x * d2x + d1y * d2y >= 0;
  const double from = std::atan2(d1y, d1x), to = std::atan2(d2y, d2x);
  // Circles with a wide pen go to ScanArcStroke with the true angles; every other case is drawn as
  // the polyline below.
  if (rx == ry && pen.width > 1) {
    FillSpans(pen.colour, [&](const ClipRect& clip, SpanSink& sink) {
      ScanArcStroke(cx, cy, rx, from, to, full, pen.width / 2.0, clip, sink);
    });
    return;
  }
  // Thin arcs and elliptic arcs: a fine polyline along the curve, from the ellipse point on the
  // first ray through decreasing parameters to the one on the second.
  constexpr double kTwoPi = 2 * std::numbers::pi;
  const double sx = 1 / std::max(rx, 1e-9), sy = 1 / std::max(ry, 1e-9);
  // Scaling the ray by 1 / rx and 1 / ry turns its direction into the ellipse parameter whose
  // point lies on that ray.
  const double tFrom = std::atan2(d1y * sy, d1x * sx);
  const double tTo = std::atan2(d2y * sy, d2x * sx);
  // Parameter distance from start down to end, brought into [0, 2π); adding 4π first keeps fmod's
  // argument positive. From π/2 to 0 gives π/2, from 0 to π/2 gives 3π/2.
  double tSweep = full ? kTwoPi : std::fmod(tFrom - tTo + 2 * kTwoPi, kTwoPi);
  // A zero sweep draws the whole ellipse.
  if (tSweep == 0) tSweep = kTwoPi;
  const double radius = std::max(rx, ry);
  // About one step per two pixels of arc, kept between 8 and 2^20: a quarter circle of radius 100
  // gets ceil(π/2 × 100 / 2) = 79 steps.
  const std::size_t steps =
      static_cast<std::size_t>(std::clamp(std::ceil(tSweep * radius / 2.0), 8.0, double(1 << 20)));
  // One-pixel arcs run through pixel centres inside the box (half a pixel in from its edges);
  // wide ones along the ellipse itself.
  const double inset = pen.width <= 1 ? 0.5 : 0.0;
  // points[i] is the curve point i steps along the sweep; points[steps] is the end on the second
  // ray, which the loop's last segment reaches.
  struct Points {
    double cx, cy, rx, ry, from, sweep;
    std::size_t steps;
    PointD operator[](std::size_t i) const {
      const double a = from - sweep * static_cast<double>(i) / static_cast<double>(steps);
      return {cx + rx * std::cos(a), cy + ry * std::sin(a)};
    }
  } points{cx, cy, std::max(rx - inset, 0.0), std::max(ry - inset, 0.0), tFrom, tSweep, steps};
  // Segments far from the bitmap are skipped in strides: each step moves at most `stepLength`.
  const ClipRect clip = Clip();
  // How far outside the clip a point may lie and still have its stroke touch it: half the pen plus
  // two pixels.
  const double reach = pen.width / 2.0 + 2;
  // Consecutive points lie at most the larger radius times the parameter step apart, which bounds
  // how fast the curve can approach the clip.
  const double stepLength = std::max(radius * tSweep / static_cast<double>(steps), 1e-9);
  auto distanceOutside = [&](const PointD& p) {
    const double dx = std::max({clip.left - reach - p.x, p.x - (clip.right + reach), 0.0});
    const double dy = std::max({clip.top - reach - p.y, p.y - (clip.bottom + reach), 0.0});
    return std::max(dx, dy);
  };
  std::size_t i = 0;
  while (i < steps) {
    const double outside = distanceOutside(points[i]);
    if (outside > 2 * stepLength) {
      // A point 10 step lengths away skips 9 steps: the curve gains at most one step length per
      // step, so no skipped segment can come within reach.
      i += std::max<std::size_t>(1, static_cast<std::size_t>(outside / stepLength) - 1);
      continue;
    }
    if (pen.width <= 1) {
      // Each thin piece is drawn as its own open two-point polyline.
      ThinPolyline({points[i], points[i + 1]}, false, pen.colour);
    } else {
      StrokeSegment(points[i], points[i + 1], pen.colour);
    }
    ++i;
  }
}

Colour Canvas::GetPixel(int x, int y) const {
  const std::int64_t dx = std::int64_t{x} - origin_.x, dy = std::int64_t{y} - origin_.y;
  // Points outside the bitmap read as white.
  if (dx < 0 || dy < 0 || dx >= bitmap_->Width() || dy >= bitmap_->Height()) return kWhite;
  return bitmap_->ColourOf(bitmap_->GetPixel(static_cast<int>(dx), static_cast<int>(dy)));
}

void Canvas::SetPixel(int x, int y, Colour colour) {
  const std::int64_t dx = std::int64_t{x} - origin_.x, dy = std::int64_t{y} - origin_.y;
  // Points outside the bitmap are ignored.
  if (dx < 0 || dy < 0 || dx >= bitmap_->Width() || dy >= bitmap_->Height()) return;
  bitmap_->SetPixel(static_cast<int>(dx), static_cast<int>(dy), bitmap_->PixelOf(colour));
}

void Canvas::Draw(int x, int y, const Bitmap& src) {
  // Source and destination are the same size, so CopyRect takes its unscaled path.
  CopyRect({x, y, x + src.Width(), y + src.Height()}, src, {0, 0, src.Width(), src.Height()});
}

// Equal sizes copy pixel for pixel after clipping; differing sizes stretch. Sizes are taken in 64
// bits, and a non-positive size on either side draws nothing.
void Canvas::CopyRect(const Rect& dest, const Bitmap& src, const Rect& srcRect) {
  const std::int64_t dw = dest.Width(), dh = dest.Height(), sw = srcRect.Width(), sh = srcRect.Height();
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  Bitmap& dst = *bitmap_;
  // The unscaled path needs the size to fit in int for ClipBlock.
  if (dw == sw && dh == sh && dw <= INT32_MAX && dh <= INT32_MAX) {
    int dx = ClampToInt(std::int64_t{dest.left} - origin_.x), dy = ClampToInt(std::int64_t{dest.top} - origin_.y);
    int sx = srcRect.left, sy = srcRect.top, w = static_cast<int>(sw), h = static_cast<int>(sh);
    if (!ClipBlock(dx, dy, sx, sy, w, h, dst.Width(), dst.Height(), src.Width(), src.Height())) return;
    // One-bit to one-bit copies whole words through CombineBits.
    if (src.Format() == PixelFormat::Mono1 && dst.Format() == PixelFormat::Mono1) {
      for (int row = 0; row < h; ++row) {
        CombineBits(dst.Row(dy + row), dx, src.Row(sy + row), src.Stride(), sx, w, BitOp::Copy);
      }
      return;
    }
    // Same 32-bit format: rows are copied as bytes.
    if (src.Format() == dst.Format() && src.Format() == PixelFormat::Rgb32) {
      for (int row = 0; row < h; ++row) {
        std::memcpy(dst.Row(dy + row) + 4 * std::size_t(dx), src.Row(sy + row) + 4 * std::size_t(sx), 4 * std::size_t(w));
      }
      return;
    }
    for (int row = 0; row < h; ++row) {
      for (int col = 0; col < w; ++col) {
        // Mixed formats go through colours; PixelOf may add to an Indexed8 destination's palette.
        dst.SetPixel(dx + col, dy + row, dst.PixelOf(src.ColourOf(src.GetPixel(sx + col, sy + row))));
      }
    }
    return;
  }
  // Stretch: each destination pixel takes the source pixels that fall into it; one-bit
  // pictures keep black where any of them is black, others take the first. Only the
  // destination pixels on the bitmap are visited.
  const std::int64_t left = std::int64_t{dest.left} - origin_.x, top = std::int64_t{dest.top} - origin_.y;
  // Only destination columns i and rows j that fall on the bitmap are visited.
  const std::int64_t iFirst = std::max<std::int64_t>(0, -left), iEnd = std::min<std::int64_t>(dw, dst.Width() - left);
  const std::int64_t jFirst = std::max<std::int64_t>(0, -top), jEnd = std::min<std::int64_t>(dh, dst.Height() - top);
  const bool andMono = src.Format() == PixelFormat::Mono1;
  for (std::int64_t j = jFirst; j < jEnd; ++j) {
    // Source rows [sy0, sy1) for destination row j: shrinking 10 rows to 4 gives 0–2, 2–5, 5–7 and
    // 7–10; enlarging 2 rows to 5 gives empty ranges widened to one row, taking rows 0, 0, 0, 1,
    // 1.
    const std::int64_t sy0 = srcRect.top + j * sh / dh;
    std::int64_t sy1 = srcRect.top + (j + 1) * sh / dh;
    if (sy1 <= sy0) sy1 = sy0 + 1;
    for (std::int64_t i = iFirst; i < iEnd; ++i) {
      const std::int64_t sx0 = srcRect.left + i * sw / dw;
      std::int64_t sx1 = srcRect.left + (i + 1) * sw / dw;
      if (sx1 <= sx0) sx1 = sx0 + 1;
      Colour c = kWhite;
      bool found = false;
      if (andMono) {
        std::uint32_t bit = 1;
        // Source pixels off the source bitmap are passed over, and the scan stops at the first 0
        // bit, which is black.
        for (std::int64_t y = std::max<std::int64_t>(sy0, 0); y < std::min<std::int64_t>(sy1, src.Height()) && bit; ++y) {
          for (std::int64_t x = std::max<std::int64_t>(sx0, 0); x < std::min<std::int64_t>(sx1, src.Width()); ++x) {
            found = true;
            if (!src.GetPixel(static_cast<int>(x), static_cast<int>(y))) {
              bit = 0;
              break;
            }
          }
        }
        c = bit ? kWhite : kBlack;
      } else if (sx0 >= 0 && sy0 >= 0 && sx0 < src.Width() && sy0 < src.Height()) {
        found = true;
        c = src.ColourOf(src.GetPixel(static_cast<int>(sx0), static_cast<int>(sy0)));
      }
      // When no source pixel of the range lies on the source bitmap, the destination pixel is left
      // as it was.
      if (found) dst.SetPixel(static_cast<int>(left + i), static_cast<int>(top + j), dst.PixelOf(c));
    }
  }
}

// Copies src to (x, y), leaving the destination unchanged wherever the source shows the
// transparent colour.
void Canvas::DrawTransparent(int x, int y, const Bitmap& src, Colour transparent) {
  Bitmap& dst = *bitmap_;
  int dx = ClampToInt(std::int64_t{x} - origin_.x), dy = ClampToInt(std::int64_t{y} - origin_.y);
  int sx = 0, sy = 0, w = src.Width(), h = src.Height();
  if (!ClipBlock(dx, dy, sx, sy, w, h, dst.Width(), dst.Height(), src.Width(), src.Height())) return;
  if (src.Format() == PixelFormat::Mono1 && dst.Format() == PixelFormat::Mono1) {
    // Transparent white leaves only the black pixels: AND; transparent black: OR.
    const BitOp op = MonoBitOf(transparent) ? BitOp::And : BitOp::Or;
    for (int row = 0; row < h; ++row) {
      CombineBits(dst.Row(dy + row), dx, src.Row(sy + row), src.Stride(), sx, w, op);
    }
    return;
  }
  // A pixel is transparent when its colour is the transparent colour exactly (for one-bit
  // sources: when its bit is the colour's bit).
  const Colour key = src.Format() == PixelFormat::Mono1 ? (MonoBitOf(transparent) ? kWhite : kBlack) : (transparent & 0xFFFFFF);
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      const Colour c = src.ColourOf(src.GetPixel(sx + col, sy + row));
      if (c == key) continue;
      dst.SetPixel(dx + col, dy + row, dst.PixelOf(c));
    }
  }
}

// Paints `colour` wherever the mask pixel is 0 (black) and leaves the destination under the mask's
// other pixels.
void Canvas::PaintMask(int x, int y, const Bitmap& mask, Colour colour) {
  Bitmap& dst = *bitmap_;
  int dx = ClampToInt(std::int64_t{x} - origin_.x), dy = ClampToInt(std::int64_t{y} - origin_.y);
  int sx = 0, sy = 0, w = mask.Width(), h = mask.Height();
  if (!ClipBlock(dx, dy, sx, sy, w, h, dst.Width(), dst.Height(), mask.Width(), mask.Height())) return;
  if (mask.Format() == PixelFormat::Mono1 && dst.Format() == PixelFormat::Mono1) {
    // Black ink: AND with the mask; white ink: OR with the inverted mask.
    const BitOp op = MonoBitOf(colour) ? BitOp::OrNot : BitOp::And;
    for (int row = 0; row < h; ++row) {
      CombineBits(dst.Row(dy + row), dx, mask.Row(sy + row), mask.Stride(), sx, w, op);
    }
    return;
  }
  const std::uint32_t pixel = dst.PixelOf(colour);
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      // For other formats, a raw mask value of 0 marks a pixel to paint.
      if (mask.GetPixel(sx + col, sy + row) == 0) dst.SetPixel(dx + col, dy + row, pixel);
    }
  }
}

// Records each mask row's runs of 0 (black) pixels as start, end pairs. Row y's pairs lie from
// runs[rowStart[y]] up to runs[rowStart[y + 1]], so the final push closes the last row. A row
// reading white, white, black, black, black, white adds 2, 5.
MaskRuns MaskRuns::Of(const Bitmap& mask) {
  MaskRuns r;
  r.width = mask.Width();
  r.height = mask.Height();
  r.rowStart.reserve(static_cast<std::size_t>(r.height) + 1);
  for (int y = 0; y < r.height; ++y) {
    r.rowStart.push_back(static_cast<std::uint32_t>(r.runs.size()));
    const std::uint8_t* row = mask.Row(y);
    const bool mono = mask.Format() == PixelFormat::Mono1;
    // Whole white or black bytes of a one-bit mask are passed over at once.
    auto black = [&](int x) { return mono ? ((row[x >> 3] >> (7 - (x & 7))) & 1) == 0 : mask.GetPixel(x, y) == 0; };
    // Only bytes wholly inside the width qualify, so padding bits in a partial last byte are never
    // read as pixels.
    auto wholeByte = [&](int x, std::uint8_t value) { return mono && (x & 7) == 0 && x + 8 <= r.width && row[x >> 3] == value; };
    int x = 0;
    while (x < r.width) {
      // Eight white pixels are passed over at once.
      if (wholeByte(x, 0xFF)) {
        x += 8;
        continue;
      }
      if (!black(x)) {
        ++x;
        continue;
      }
      const int start = x;
      for (;;) {
        // A run grows eight pixels at a time across whole black bytes, otherwise one pixel at a
        // time.
        if (wholeByte(x, 0x00)) {
          x += 8;
        } else if (x < r.width && black(x)) {
          ++x;
        } else {
          break;
        }
      }
      r.runs.push_back(start);
      r.runs.push_back(x);
    }
  }
  r.rowStart.push_back(static_cast<std::uint32_t>(r.runs.size()));
  return r;
}

// Paints runs from MaskRuns::Of at (x, y) as spans; rows and each run are clipped to the bitmap,
// and a mask wholly left or right of it returns at once.
void Canvas::PaintRuns(int x, int y, const MaskRuns& runs, Colour colour) {
  const std::int64_t dx = std::int64_t{x} - origin_.x, dy = std::int64_t{y} - origin_.y;
  const std::int64_t width = bitmap_->Width(), height = bitmap_->Height();
  // Only mask rows from first up to end fall on the bitmap: dy = -5 starts at mask row 5.
  const std::int64_t first = std::max<std::int64_t>(0, -dy), end = std::min<std::int64_t>(runs.height, height - dy);
  if (dx >= width || dx + runs.width <= 0) return;
  PaintSink sink(*bitmap_, colour);
  for (std::int64_t row = first; row < end; ++row) {
    // rowStart needs height + 1 entries, as MaskRuns::Of builds it.
    const std::size_t a = runs.rowStart[static_cast<std::size_t>(row)], b = runs.rowStart[static_cast<std::size_t>(row) + 1];
    for (std::size_t k = a; k < b; k += 2) {
      const std::int64_t x0 = std::max<std::int64_t>(dx + runs.runs[k], 0);
      const std::int64_t x1 = std::min<std::int64_t>(dx + runs.runs[k + 1], width);
      if (x0 < x1) sink.Span(static_cast<int>(dy + row), static_cast<int>(x0), static_cast<int>(x1));
    }
  }
}

int Canvas::TextWidth(std::string_view text) const { return TextRenderer::Width(font, text); }

// Renders the text to an ink mask, then paints its ink runs as spans, turned by quarter turns of
// font.orientation in tenths of a degree. Only 900, 1800 and 2700 rotate; any other orientation
// draws as 0.
void Canvas::TextOut(int x, int y, std::string_view text) {
  const TextMask mask = TextRenderer::Render(font, text);
  const int w = mask.width, h = mask.height;
  if (w == 0 || h == 0) return;
  // Brought into [0, 3600): -900 becomes 2700 and 4500 becomes 900.
  const int orientation = ((font.orientation % 3600) + 3600) % 3600;
  const std::int64_t ox = std::int64_t{x} - origin_.x, oy = std::int64_t{y} - origin_.y;
  // The cell in device pixels, by orientation: 0 runs right, 900 up, 1800 left, 2700 down.
  std::int64_t l, t, r, b;
  switch (orientation) {
    // At 900 a mask w wide and h high occupies a cell h wide and w high that ends at the anchor
    // row oy.
    case 900: l = ox; r = ox + h; t = oy - w; b = oy; break;
    case 1800: l = ox - w; r = ox; t = oy - h; b = oy; break;
    case 2700: l = ox - h; r = ox; t = oy; b = oy + w; break;
    default: l = ox; r = ox + w; t = oy; b = oy + h; break;
  }
  if (textBackground == TextBackground::Opaque) {
    // An opaque background fills the whole cell with the brush colour, whatever the brush style,
    // before the ink.
    FillSpans(brush.colour, [&](const ClipRect& clip, SpanSink& sink) { ScanRectangle(l, t, r, b, clip, sink); });
  }
  PaintSink sink(*bitmap_, font.colour);
  const ClipRect clip = Clip();
  // Each span is clipped here on its own against the canvas clip.
  auto emit = [&](std::int64_t row, std::int64_t a, std::int64_t e) {
    if (row < clip.top || row >= clip.bottom) return;
    a = std::max<std::int64_t>(a, clip.left);
    e = std::min<std::int64_t>(e, clip.right);
    if (a < e) sink.Span(static_cast<int>(row), static_cast<int>(a), static_cast<int>(e));
  };
  if (orientation == 900 || orientation == 2700) {
    // Runs along mask columns become spans along device rows.
    for (int i = 0; i < w; ++i) {
      int j = 0;
      while (j < h) {
        if (!mask.Ink(i, j)) { ++j; continue; }
        const int j0 = j;
        while (j < h && mask.Ink(i, j)) ++j;
        // At 2700 mask column i becomes device row oy + i, with ink runs mirrored leftward from
        // ox; at 900 it becomes row oy - 1 - i, reading upward, with runs to the right of ox.
        if (orientation == 2700) emit(oy + i, ox - j, ox - j0);
        else emit(oy - 1 - i, ox + j0, ox + j);
      }
    }
    return;
  }
  for (int j = 0; j < h; ++j) {
    int i = 0;
    while (i < w) {
      if (!mask.Ink(i, j)) { ++i; continue; }
      const int i0 = i;
      while (i < w && mask.Ink(i, j)) ++i;
      // At 1800 mask row j becomes device row oy - 1 - j and the run [i0, i) lands at [ox - i, ox
      // - i0), turning the text half around.
      if (orientation == 1800) emit(oy - 1 - j, ox - i, ox - i0);
      else emit(oy + j, ox + i0, ox + i);
    }
  }
}

}  // namespace platform
