#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace engine {

// The most calls one drawing records (about 80 bytes each, so some 700 MB): a board of a
// million flashes and strokes records a million; step-and-repeat copies that differ only by
// their place are recorded once, however many there are.
inline constexpr std::uint64_t kRecordedCallLimit = std::uint64_t{1} << 23;

// One canvas call with the pen and brush it was made with, in whole-image pixels.
struct DrawOp {
  enum Kind : std::uint8_t { Line, Arc, Ellipse, Rectangle, Polygon, Figure, Repeat };
  Kind kind = Line;
  bool brushClear = false;
  platform::Colour pen = platform::kBlack;
  platform::Colour brush = platform::kBlack;
  std::int32_t penWidth = 1;
  std::int32_t a[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // coordinates by kind (see DisplayList)
  std::uint32_t first = 0;                       // Polygon: first point; Figure, Repeat: their index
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
  std::shared_ptr<platform::Bitmap> mask;  // the whole figure, made when it is added, when small
};

// The copies of a step-and-repeat block whose copies differ only by where they lie: the first
// copy's calls are kept once and replayed, shifted, for each copy that can touch a canvas.
// Copy k lies at (i, j) = (k div copiesY, k mod copiesY), shifted by the pixels of the
// offset (i x stepI, j x stepJ) file units, each rounded to six decimals as the block list
// writes it.
struct RepeatCopies {
  std::uint64_t copies = 0;
  std::int64_t copiesY = 1;
  double stepI = 0, stepJ = 0;  // file units
  double pixelsPerUnit = 1;     // file unit to pixels
  // The shift of copy (i, j), in pixels.
  platform::Point Shift(std::uint64_t i, std::uint64_t j) const;
};

// The drawing of one file at one resolution, recorded once and replayed into any canvas:
// every band of an export gets exactly the calls that a fresh interpretation would make (the
// copies of a step-and-repeat block shifted by whole pixels), and calls that cannot touch the
// band are skipped.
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

  // Recorded points so far (the polygons' corners).
  std::size_t PointCount() const { return points_.size(); }
  // Drops the calls from `ops` on and the points from `points` on.
  void Truncate(std::size_t ops, std::size_t points);
  // The calls from `firstOp` on (their points from `firstPoint` on) become the first copy of a
  // step-and-repeat block: they are kept once and replayed for every copy.
  void MakeRepeat(std::size_t firstOp, std::size_t firstPoint, const RepeatCopies& copies);
  // True when the calls [a, a + n) and [b, b + n) are alike but for a shift of (dx, dy) pixels,
  // each coordinate within a pixel of it (the copies round on their own).
  bool AlikeShifted(std::size_t a, std::size_t b, std::size_t n, std::int64_t dx, std::int64_t dy) const;
  // Calls recorded, those of the copies' first copy included once.
  std::uint64_t Recorded() const { return recorded_; }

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
  // Shared with the repeats' own lists, whose figure calls name these.
  std::shared_ptr<std::vector<Figure>> figures_ = std::make_shared<std::vector<Figure>>();
  struct Repeat {
    RepeatCopies copies;
    std::unique_ptr<DisplayList> body;
  };
  std::vector<Repeat> repeats_;
  std::uint64_t recorded_ = 0;
  void ReplayRepeat(platform::Canvas& canvas, const Repeat& repeat) const;
};

}  // namespace engine
