#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace engine {

// The most calls one drawing records: a board of a million flashes and strokes records a
// million; step-and-repeat copies that differ only by their place are recorded once, however
// many there are.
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
  std::shared_ptr<platform::MaskRuns> runs;  // in place of the mask: its black runs, when they are few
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

// A growing array kept in chunks of 2^17 elements: it never copies more than one chunk as it
// grows, so a recording of millions of calls needs no second copy of itself at any moment. The
// first chunk grows as a vector does, so a small drawing (a board of a panel of thousands)
// takes only what it holds.
template <typename T>
class ChunkedArray {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return chunks_[i >> kShift][i & kMask]; }
  const T& operator[](std::size_t i) const { return chunks_[i >> kShift][i & kMask]; }
  void push_back(const T& value) {
    if (chunks_.empty() || chunks_.back().size() == kChunk) {
      chunks_.emplace_back();
      if (chunks_.size() > 1) chunks_.back().reserve(kChunk);
    }
    chunks_.back().push_back(value);
    ++size_;
  }
  // Drops the elements from n on (and the chunks they leave empty).
  void truncate(std::size_t n) {
    if (n >= size_) return;
    size_ = n;
    chunks_.resize((n + kMask) >> kShift);
    if (!chunks_.empty()) chunks_.back().resize(n - ((chunks_.size() - 1) << kShift));
  }
  void clear() { truncate(0); }
  std::size_t Bytes() const {
    std::size_t bytes = chunks_.capacity() * sizeof(std::vector<T>);
    for (const std::vector<T>& c : chunks_) bytes += c.capacity() * sizeof(T);
    return bytes;
  }

 private:
  static constexpr std::size_t kShift = 17, kChunk = std::size_t{1} << kShift, kMask = kChunk - 1;
  std::vector<std::vector<T>> chunks_;
  std::size_t size_ = 0;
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
  // The largest flash (pixels of its box) the interpreter records as a shared figure rather
  // than as its shapes: its mask, kept once per aperture, takes at most 64 KB.
  static constexpr std::int64_t kSharedFlashArea = std::int64_t{1} << 19;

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

  std::size_t Size() const { return entries_.size(); }
  // The box of every pixel the recorded calls can touch (empty when nothing was recorded).
  platform::Rect Bounds() const { return {left_, top_, right_, bottom_}; }
  bool Empty() const { return entries_.empty(); }
  // The memory the recording holds (bytes, about): its calls, their points and index and the
  // copies' own lists (the figures, shared with the copies, are not counted).
  std::size_t MemoryBytes() const;

  // Draws one shape list (a figure's or the list's own) onto a canvas.
  static void Execute(platform::Canvas& canvas, const DrawOp& op, const std::vector<platform::Point>& points);
  // Paints a figure at `at` in `colour`.
  static void PaintFigure(platform::Canvas& canvas, const Figure& figure, platform::Point at, platform::Colour colour);

 private:
  // A recorded call as the list keeps it, in 12 bytes: a figure flashed at (x, y) in one of
  // the list's colours (most flashes are), or the index of a call kept whole in calls_ (24
  // bits hold it: recording stops past kRecordedCallLimit, 2^23 calls).
  struct Entry {
    std::int32_t x = 0, y = 0;
    std::uint32_t word = 0;  // bit 31: a flash; bits 24..30: its colour in colours_; bits 0..23: the figure, or the call
  };
  static constexpr std::uint32_t kFlashBit = 0x80000000u, kIndexMask = 0x00FFFFFFu;
  static constexpr std::size_t kMaxColours = 128;
  bool IsFlash(const Entry& e) const { return (e.word & kFlashBit) != 0; }
  std::uint32_t IndexOf(const Entry& e) const { return e.word & kIndexMask; }
  platform::Colour ColourOf(const Entry& e) const { return colours_[(e.word >> 24) & 0x7F]; }
  // The box of every pixel the entry can touch, half open.
  platform::Rect BoxOf(const Entry& e) const;

  void Push(DrawOp op, int reach);
  void Include(const platform::Rect& box);
  // Drops the entries from n on, with the calls they keep.
  void DropEntries(std::size_t n);

  // The calls that can touch the rows of each bin, in recording order; calls taller than
  // kTallBins bins are kept apart and visited by every replay.
  static constexpr std::int64_t kTallBins = 64;
  std::vector<std::uint32_t> Candidates(std::int64_t top, std::int64_t bottom) const;
  // The first and last bin of the rows [top, bottom), held to the index.
  std::pair<std::size_t, std::size_t> BinRange(std::int64_t top, std::int64_t bottom) const;

  ChunkedArray<Entry> entries_;
  std::vector<DrawOp> calls_;                      // the calls that are not plain flashes
  std::vector<platform::Colour> colours_;          // the colours flashes are painted in
  int binShift_ = 0;                               // a bin is 2^binShift_ rows, from top_
  std::vector<std::uint32_t> binStart_;            // empty: no index; bin b: binEntries_[binStart_[b], binStart_[b + 1])
  std::vector<std::uint32_t> binEntries_;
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
