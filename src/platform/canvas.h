#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"
#include "platform/colour.h"
#include "platform/scan_convert.h"
#include "platform/text.h"

namespace platform {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Half-open rectangle: left <= x < right, top <= y < bottom.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  std::int64_t Width() const { return std::int64_t{right} - left; }
  std::int64_t Height() const { return std::int64_t{bottom} - top; }
};

enum class PenStyle { Solid, Clear };
enum class BrushStyle { Solid, Clear };
enum class TextBackground { Opaque, Transparent };

// The pen outlines figures and draws lines. Width 0 or 1 draws one-pixel lines; wider pens draw
// strokes of that width with round ends and round joins.
struct Pen {
  Colour colour = kBlack;
  int width = 1;
  PenStyle style = PenStyle::Solid;
};

// The brush fills the inside of figures and the background of opaque text.
struct Brush {
  Colour colour = kWhite;
  BrushStyle style = BrushStyle::Solid;
};

// A drawing surface on a bitmap, with the drawing model of the classic desktop canvas the
// suite was designed on: a pen, a brush and a font, a current position, and a window origin
// that maps logical coordinates to bitmap pixels (logical (ox, oy) is bitmap pixel (0, 0)).
// Everything is clipped to the bitmap; a figure wholly outside costs next to nothing.
//
// Pixel coverage (see scan_convert.h): a figure covers the pixels whose centres lie inside it.
// A rectangle or ellipse given as (x1, y1, x2, y2) covers x1 <= x < x2 and y1 <= y < y2, its
// one-pixel outline included. A one-pixel line runs through the pixels it names; a wider line
// runs along the pixel corners, so a stroke of width w covers w pixels across.
// The black runs of a one-bit mask, row by row: painting them gives what painting the mask
// gives, without reading the mask's white bytes (most of a round pad's box).
struct MaskRuns {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rowStart;  // row r's runs are runs[rowStart[r] .. rowStart[r + 1]), in pairs
  std::vector<std::int32_t> runs;       // x0, x1 of each run, half open
  static MaskRuns Of(const Bitmap& mask);
  std::size_t RunCount() const { return runs.size() / 2; }
};

class Canvas {
 public:
  explicit Canvas(Bitmap& bitmap);

  Bitmap& Target() { return *bitmap_; }
  const Bitmap& Target() const { return *bitmap_; }

  Pen pen;
  Brush brush;
  Font font;
  TextBackground textBackground = TextBackground::Opaque;

  void SetWindowOrigin(int x, int y) { origin_ = {x, y}; }
  Point WindowOrigin() const { return origin_; }

  void MoveTo(int x, int y) { penPos_ = {x, y}; }
  Point PenPos() const { return penPos_; }
  // A line from the current position to (x, y), which becomes the current position. A
  // one-pixel line leaves out its end pixel, so joined lines light every pixel once.
  void LineTo(int x, int y);

  // Brush inside, pen outline.
  void Rectangle(int x1, int y1, int x2, int y2);
  void Ellipse(int x1, int y1, int x2, int y2);
  // Even-odd fill with the brush and the pen along the closed outline.
  void Polygon(const Point* points, std::size_t count);
  void Polygon(const std::vector<Point>& points) { Polygon(points.data(), points.size()); }
  // The rectangle with the brush only.
  void FillRect(const Rect& rect);
  // The arc of the ellipse inscribed in (x1, y1)-(x2, y2), from the ray towards (x3, y3)
  // counter-clockwise on the screen to the ray towards (x4, y4); equal rays give the whole
  // ellipse. Pen only.
  void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);

  // Pixels outside the bitmap read as white and ignore writes.
  Colour GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Colour colour);

  // Copies `src` (bitmap pixels) into `dest` (logical); sizes that differ stretch the picture:
  // shrinking a one-bit picture keeps a pixel black when any of its source pixels is black.
  void CopyRect(const Rect& dest, const Bitmap& src, const Rect& srcRect);
  // Copies the whole of `src` with its top-left corner at (x, y).
  void Draw(int x, int y, const Bitmap& src);
  // As Draw, but pixels of `src` in the transparent colour leave the canvas unchanged.
  void DrawTransparent(int x, int y, const Bitmap& src, Colour transparent);

  // Sets the canvas pixels under the black pixels of a one-bit mask placed at (x, y) to
  // `colour`; white mask pixels leave the canvas unchanged.
  void PaintMask(int x, int y, const Bitmap& mask, Colour colour);
  // The same for a mask's runs.
  void PaintRuns(int x, int y, const MaskRuns& runs, Colour colour);

  // Text with the top-left corner of its cell at (x, y), turned by the font's orientation about
  // that corner. An opaque background fills the cell with the brush colour first.
  void TextOut(int x, int y, std::string_view text);
  int TextWidth(std::string_view text) const;
  int TextHeight() const { return font.height; }

  // The bitmap's pixels as a clip rectangle.
  ClipRect Clip() const { return {0, 0, bitmap_->Width(), bitmap_->Height()}; }

 private:
  void FillSpans(Colour colour, const auto& scan);
  void ThinPolyline(const std::vector<PointD>& points, bool closed, Colour colour);
  void StrokeSegment(PointD a, PointD b, Colour colour);
  void OutlineEllipse(int x1, int y1, int x2, int y2);

  Bitmap* bitmap_;
  Point origin_;
  Point penPos_;
};

// Copies `count` bits from `src` starting at bit `srcBit` onto `dst` at bit `dstBit` (rows of
// one-bit pixels, most significant bit first). `srcBytes` bounds the reads of the source row.
enum class BitOp { Copy, And, Or, OrNot };
void CombineBits(std::uint8_t* dst, std::int64_t dstBit, const std::uint8_t* src, std::size_t srcBytes,
                 std::int64_t srcBit, std::int64_t count, BitOp op);

// Sets bits [x0, x1) of a one-bit row to `one`.
void FillBits(std::uint8_t* row, int x0, int x1, bool one);

}  // namespace platform
