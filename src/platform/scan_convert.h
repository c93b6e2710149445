#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Scan conversion of the canvas's figures into horizontal pixel spans.
//
// Geometry is continuous: an integer coordinate is a pixel corner, and pixel (x, y) is the unit
// square [x, x+1) x [y, y+1). A filled figure covers a pixel when the pixel's centre lies inside
// it; a centre exactly on the boundary counts as inside on a left or top edge and outside on a
// right or bottom edge, so that figures sharing an edge never overlap or leave a gap. Thus a
// rectangle (x1, y1, x2, y2) covers x1 <= x < x2, y1 <= y < y2, and a stroke of width w along an
// integer row covers exactly w pixel rows.

// Device-space clip rectangle, half open: left <= x < right, top <= y < bottom.
struct ClipRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Receives spans: row y, columns [x0, x1), already clipped and never empty.
class SpanSink {
 public:
  virtual ~SpanSink() = default;
  virtual void Span(int y, int x0, int x1) = 0;
};

struct PointD {
  double x = 0;
  double y = 0;
};

// The rectangle x1 <= x < x2, y1 <= y < y2 (corners in either order).
void ScanRectangle(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, const ClipRect& clip,
                   SpanSink& sink);

// The ellipse inscribed in the box (x1, y1)-(x2, y2), computed in exact integer arithmetic,
// so that discs are symmetric and never depend on rounding.
void ScanEllipse(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, const ClipRect& clip,
                 SpanSink& sink);

// The span of row y in that ellipse: pixels [xa, xb); false when the row misses it.
bool EllipseRow(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::int64_t y, std::int64_t& xa,
                std::int64_t& xb);

// The band between two concentric ellipses about (cx, cy): outer half axes (rxo, ryo), inner
// half axes (rxi, ryi); an inner half axis of 0 or less leaves no hole.
void ScanEllipseRing(double cx, double cy, double rxo, double ryo, double rxi, double ryi, const ClipRect& clip,
                     SpanSink& sink);

// The disc of the given radius about (cx, cy).
void ScanDisc(double cx, double cy, double radius, const ClipRect& clip, SpanSink& sink);

// All points within `radius` of the segment a-b: a straight stroke with round ends.
void ScanCapsule(PointD a, PointD b, double radius, const ClipRect& clip, SpanSink& sink);

// A polygon filled by the even-odd rule; the outline is closed implicitly.
void ScanPolygon(const PointD* points, std::size_t count, const ClipRect& clip, SpanSink& sink);

// A circular arc stroked with round ends: centre (cx, cy), radius r, running from angle `from`
// through decreasing angles to `to` (angles of atan2 with Y pointing down, so the arc runs
// counter-clockwise on the screen); `full` draws the whole circle.
void ScanArcStroke(double cx, double cy, double r, double from, double to, bool full, double halfWidth,
                   const ClipRect& clip, SpanSink& sink);

// Receives single pixels of thin lines, already clipped.
class PixelSink {
 public:
  virtual ~PixelSink() = default;
  virtual void Pixel(int x, int y) = 0;
};

// A one-pixel line through pixel indices from (x0, y0) to (x1, y1); the end pixel is drawn only
// when `includeEnd` is set. Along the major axis every step lights one pixel; the minor
// coordinate is the exact line position rounded half up.
void ThinLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, bool includeEnd,
              const ClipRect& clip, PixelSink& sink);

}  // namespace platform
