#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace engine {

// One canvas call with the pen and brush it was made with, in whole-image pixels.
struct DrawOp {
  enum Kind : std::uint8_t { Line, Arc, Ellipse, Rectangle, Polygon, Figure };
  Kind kind = Line;
  bool brushClear = false;
  platform::Colour pen = platform::kBlack;
  platform::Colour brush = platform::kBlack;
  std::int32_t penWidth = 1;
  std::int32_t a[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // coordinates by kind (see DisplayList)
  std::uint32_t first = 0;                       // Polygon: first point; Figure: figure index
  std::uint32_t count = 0;                       // Polygon: points
  // Bounding box of every pixel the call can touch, half open.
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The operations as recorded (their bounding boxes are filled in when they are pushed).
DrawOp LineOp(platform::Point from, platform::Point to, platform::Colour pen, int penWidth);
DrawOp EllipseOp(const platform::Rect& box, platform::Colour pen, int penWidth, platform::Colour brush, bool brushClear);
DrawOp RectangleOp(const platform::Rect& box, platform::Colour colour);

// A flashed figure composed of several shapes, some of which erase what earlier ones drew
// (holes, clear macro primitives): the shapes are drawn into a mask, and the mask's ink is
// painted in the flash colour, so that holes leave the picture below untouched. Shape
// coordinates are relative to the flash point; ink is black, erasing white.
struct Figure {
  std::vector<DrawOp> shapes;
  std::vector<platform::Point> points;  // polygon points of the shapes
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // extent about the flash point
  std::shared_ptr<platform::Bitmap> mask;  // the whole figure, made on first use when small
};

// The drawing of one file at one resolution, recorded once and replayed into any canvas:
// every band of an export gets exactly the calls that a fresh interpretation would make, and
// calls that cannot touch the band are skipped.
class DisplayList {
 public:
  void Clear();

  // Recording (coordinates in whole-image pixels).
  void Line(platform::Point from, platform::Point to, platform::Colour colour, int penWidth);
  void Arc(const platform::Rect& box, platform::Point first, platform::Point second, platform::Colour colour, int penWidth);
  void Ellipse(const platform::Rect& box, platform::Colour pen, int penWidth, platform::Colour brush, bool brushClear);
  void Rectangle(const platform::Rect& box, platform::Colour colour);
  void Polygon(const std::vector<platform::Point>& points, platform::Colour colour);
  void FlashFigure(std::uint32_t figure, platform::Point at, platform::Colour colour);

  // Adds a figure and returns its index.
  std::uint32_t AddFigure(Figure figure);

  // Files the recorded calls by the rows they touch, so that a replay into a band visits only
  // the calls that can reach it. Called once recording is over; recording more drops the index.
  void BuildIndex();

  // Draws every recorded call that can touch the canvas, in the order recorded; the canvas's
  // window origin says which part of the image the canvas holds. Safe to run from several
  // threads at once, each with its own canvas.
  void Replay(platform::Canvas& canvas) const;

  std::size_t Size() const { return ops_.size(); }
  // The box of every pixel the recorded calls can touch (empty when nothing was recorded).
  platform::Rect Bounds() const { return {left_, top_, right_, bottom_}; }
  bool Empty() const { return ops_.empty(); }

  // Draws one shape list (a figure's or the list's own) onto a canvas.
  static void Execute(platform::Canvas& canvas, const DrawOp& op, const std::vector<platform::Point>& points);
  // Paints a figure at `at` in `colour`.
  static void PaintFigure(platform::Canvas& canvas, const Figure& figure, platform::Point at, platform::Colour colour);

 private:
  void Push(DrawOp op, int reach);

  // The calls that can touch the rows of each bin, in recording order; calls taller than
  // kTallBins bins are kept apart and visited by every replay.
  static constexpr std::int64_t kTallBins = 64;
  std::vector<std::uint32_t> Candidates(std::int64_t top, std::int64_t bottom) const;

  std::vector<DrawOp> ops_;
  int binShift_ = 0;                               // a bin is 2^binShift_ rows, from top_
  std::vector<std::vector<std::uint32_t>> bins_;  // empty: no index
  std::vector<std::uint32_t> tall_;
  std::int32_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  std::vector<platform::Point> points_;
  std::vector<Figure> figures_;
};

}  // namespace engine
