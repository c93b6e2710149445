/*
 * Records drawing calls in device pixels and replays them onto a canvas, drawing only what can
 * meet the canvas. Line, Arc, Ellipse, Rectangle, Polygon and FlashFigure each add an entry and
 * grow the list's bounds. Any such change drops the row index, so BuildIndex must run after
 * recording; only then can Replay gather the entries near the canvas rows instead of testing every
 * one. MakeRepeat moves the entries recorded since a mark into a child list and records one Repeat
 * call in their place, and ReplayRepeat draws that child at each copy's shift. Figures are
 * rendered once into run lists or masks and shared with child lists, and entries are always drawn
 * in recording order.
 */
#include "engine/display_list.h"

#include "engine/block_list.h"

#include "platform/cancel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace engine {

namespace {

using platform::Colour;
using platform::Point;
using platform::Rect;

// Figures up to this many pixels keep a ready mask; larger ones are drawn for the part of them
// that lies on the canvas, each time.
constexpr std::int64_t kMaskCacheLimit = std::int64_t{1} << 24;

// Saturating narrowing: a value beyond the int32 range becomes INT32_MIN or INT32_MAX instead of
// wrapping, so a box widened by a reach near the edges keeps its sides in order.
std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Renders a figure's shapes into a one-bit bitmap covering exactly `area`, in figure coordinates
// with right and bottom exclusive; moving the window origin to the area's corner means the shape
// coordinates need no shifting. AddFigure asks for the whole figure box, PaintFigure only for the
// part on the canvas.
platform::Bitmap DrawMask(const Figure& figure, const Rect& area) {
  platform::Bitmap mask(area.Width(), area.Height(), platform::PixelFormat::Mono1, platform::kWhite);
  platform::Canvas canvas(mask);
  canvas.SetWindowOrigin(area.left, area.top);
  for (const DrawOp& shape : figure.shapes) DisplayList::Execute(canvas, shape, figure.points);
  return mask;
}

}  // namespace

// A new figure table is made rather than the old one emptied, so another list still holding the
// old table keeps its figures.
void DisplayList::Clear() {
  left_ = top_ = right_ = bottom_ = 0;
  binStart_.clear();
  binEntries_.clear();
  tall_.clear();
  entries_.clear();
  calls_.clear();
  colours_.clear();
  points_.clear();
  figures_ = std::make_shared<std::vector<Figure>>();
  repeats_.clear();
  recorded_ = 0;
}

// Files a call under its box widened by `reach` pixels each way, right and bottom exclusive.
// Example: a line from (10,20) to (30,5) with reach 4 gets the box (6,1)-(35,25).
void DisplayList::Push(DrawOp op, int reach) {
  // Bounding box from the coordinates the kind uses.
  std::int64_t l = INT64_MAX, t = INT64_MAX, r = INT64_MIN, b = INT64_MIN;
  auto take = [&](std::int64_t x, std::int64_t y) {
    l = std::min(l, x);
    r = std::max(r, x);
    t = std::min(t, y);
    b = std::max(b, y);
  };
  switch (op.kind) {
    case DrawOp::Line: take(op.a[0], op.a[1]); take(op.a[2], op.a[3]); break;
    case DrawOp::Arc:
    case DrawOp::Ellipse:
    case DrawOp::Rectangle: take(op.a[0], op.a[1]); take(op.a[2], op.a[3]); break;
    case DrawOp::Polygon:
      for (std::uint32_t i = 0; i < op.count; ++i) take(points_[op.first + i].x, points_[op.first + i].y);
      break;
    case DrawOp::Figure: {
      const Figure& f = (*figures_)[op.first];
      take(std::int64_t{op.a[0]} + f.left, std::int64_t{op.a[1]} + f.top);
      take(std::int64_t{op.a[0]} + f.right, std::int64_t{op.a[1]} + f.bottom);
      break;
    }
    case DrawOp::Repeat: {
      // The first copy's box, stretched to the farthest copies (the offsets grow with i and j).
      const Repeat& rep = repeats_[op.first];
      const platform::Rect b = rep.body->Bounds();
      // Example: with 6 copies and copiesY 4, the last column is i=1 and the farthest row is j=3,
      // even though that column holds only copies 4 and 5. With fewer copies than copiesY there is
      // a single column, and its last row is copies-1.
      const std::uint64_t lastI = (rep.copies.copies - 1) / static_cast<std::uint64_t>(rep.copies.copiesY);
      const std::uint64_t lastJ = rep.copies.copies > static_cast<std::uint64_t>(rep.copies.copiesY)
                                      ? static_cast<std::uint64_t>(rep.copies.copiesY) - 1
                                      : rep.copies.copies - 1;
      for (const platform::Point d : {rep.copies.Shift(0, 0), rep.copies.Shift(lastI, lastJ)}) {
        take(std::int64_t{b.left} + d.x, std::int64_t{b.top} + d.y);
        take(std::int64_t{b.right} + d.x, std::int64_t{b.bottom} + d.y);
      }
      break;
    }
  }
  // l > r only when the kind took no coordinate; such a call is not recorded.
  if (l > r) return;
  op.left = Clamp32(l - reach);
  op.top = Clamp32(t - reach);
  op.right = Clamp32(r + reach + 1);
  op.bottom = Clamp32(b + reach + 1);
  // Include runs while entries_ still lacks this call, so the very first call sets the bounds
  // outright.
  Include({op.left, op.top, op.right, op.bottom});
  Entry e;
  // A call entry's word is the call's index in calls_, with the flash bit clear.
  e.word = static_cast<std::uint32_t>(calls_.size());
  calls_.push_back(op);
  entries_.push_back(e);
  ++recorded_;
}

// Grows the bounds to cover the box. Each change drops the row index, so BuildIndex has to run
// again after recording ends, or Replay tests every entry.
void DisplayList::Include(const platform::Rect& box) {
  if (entries_.empty()) {
    left_ = box.left;
    top_ = box.top;
    right_ = box.right;
    bottom_ = box.bottom;
  } else {
    left_ = std::min(left_, box.left);
    top_ = std::min(top_, box.top);
    right_ = std::max(right_, box.right);
    bottom_ = std::max(bottom_, box.bottom);
  }
  binStart_.clear();
  binEntries_.clear();
  tall_.clear();
}

// A call keeps its box in the call itself. A flash entry stores none and works its box out from
// its figure on each use, which keeps entries small.
platform::Rect DisplayList::BoxOf(const Entry& e) const {
  if (!IsFlash(e)) {
    const DrawOp& op = calls_[IndexOf(e)];
    return {op.left, op.top, op.right, op.bottom};
  }
  // As Push files a figure call: its extent about the point, one pixel more each way.
  const Figure& f = (*figures_)[IndexOf(e)];
  // Example: a figure spanning -5..5 flashed at x=100 gets left 94 and right 107, the same box
  // Push gives with reach 1.
  return {Clamp32(std::int64_t{e.x} + f.left - 1), Clamp32(std::int64_t{e.y} + f.top - 1),
          Clamp32(std::int64_t{e.x} + f.right + 2), Clamp32(std::int64_t{e.y} + f.bottom + 2)};
}

// Keeps the first n entries. When only flashes are dropped, calls_ is left as it is.
void DisplayList::DropEntries(std::size_t n) {
  // Calls are kept in the order of their entries: the first dropped one ends what stays.
  for (std::size_t k = n; k < entries_.size(); ++k) {
    if (!IsFlash(entries_[k])) {
      calls_.resize(IndexOf(entries_[k]));
      break;
    }
  }
  entries_.truncate(n);
  binStart_.clear();
  binEntries_.clear();
  tall_.clear();
}

// Pixel offset of copy (i, j). The value n×step is rounded as the block list rounds its marker
// offsets, then scaled, rounded to the nearest pixel and clamped to ±2e9 before narrowing.
// Example: step 0.1 and n=3 give 0.30000000000000004, which reads as 0.3, so at 1000 pixels a unit
// the shift is 300.
platform::Point RepeatCopies::Shift(std::uint64_t i, std::uint64_t j) const {
  auto pixels = [&](double step, std::uint64_t n) {
    const double v = RoundToSixDecimals(static_cast<double>(n) * step) * pixelsPerUnit;
    return static_cast<std::int32_t>(std::clamp(std::nearbyint(v), -2e9, 2e9));
  };
  return {pixels(stepI, i), pixels(stepJ, j)};
}

// Rolls the recording back to `ops` entries and `points` points, and recorded_ falls by the number
// of entries dropped. Counts at or above what is held change nothing.
void DisplayList::Truncate(std::size_t ops, std::size_t points) {
  if (ops < entries_.size()) {
    recorded_ -= entries_.size() - ops;
    DropEntries(ops);
  }
  if (points < points_.size()) points_.resize(points);
}

// Moves every entry recorded since firstOp, with the points since firstPoint, into a child list,
// and records in their place one Repeat call that draws the child at each copy's shift. Polygon
// indices are rebased by firstPoint, so every moved polygon has to start at or after it.
void DisplayList::MakeRepeat(std::size_t firstOp, std::size_t firstPoint, const RepeatCopies& copies) {
  auto body = std::make_unique<DisplayList>();
  // The child shares the figure table and copies the colour slots, so flash entries move over
  // unchanged: their figure index and colour slot mean the same there.
  body->figures_ = figures_;
  body->points_.assign(points_.begin() + static_cast<std::ptrdiff_t>(firstPoint), points_.end());
  body->colours_ = colours_;
  for (std::size_t k = firstOp; k < entries_.size(); ++k) {
    Entry e = entries_[k];
    // The box is taken here, before the call moves, because BoxOf reads this list's calls and
    // figures.
    const platform::Rect box = BoxOf(e);
    if (!IsFlash(e)) {
      DrawOp op = calls_[IndexOf(e)];
      if (op.kind == DrawOp::Polygon) op.first -= static_cast<std::uint32_t>(firstPoint);
      if (op.kind == DrawOp::Repeat) {
        // A repeat within the copied calls moves along with them.
        body->repeats_.push_back(std::move(repeats_[op.first]));
        op.first = static_cast<std::uint32_t>(body->repeats_.size() - 1);
      }
      e.word = static_cast<std::uint32_t>(body->calls_.size());
      body->calls_.push_back(op);
    }
    body->Include(box);
    body->entries_.push_back(e);
  }
  body->recorded_ = entries_.size() - firstOp;
  // Calls and points are dropped only after every moved entry has been copied from them.
  DropEntries(firstOp);
  points_.resize(firstPoint);
  // With nothing recorded since firstOp no Repeat call is made, though the points beyond
  // firstPoint are still dropped.
  if (body->entries_.empty()) return;
  // The child is indexed once, here, after every moved entry is already in it.
  body->BuildIndex();
  DrawOp op;
  op.kind = DrawOp::Repeat;
  op.first = static_cast<std::uint32_t>(repeats_.size());
  repeats_.push_back({copies, std::move(body)});
  // Push takes the Repeat call's box from the child's bounds at the first and farthest shifts.
  Push(op, 1);
}

// True when the n entries from b repeat the n entries from a moved by (dx, dy), each coordinate
// within one pixel. Example: with dx=50, an entry at x=100 matches a partner at 149, 150 or 151
// but not at 152. Flashes must share their word (figure and colour slot); calls must share kind,
// colours, pen width and point count.
bool DisplayList::AlikeShifted(std::size_t a, std::size_t b, std::size_t n, std::int64_t dx, std::int64_t dy) const {
  if (a + n > entries_.size() || b + n > entries_.size()) return false;
  auto near = [](std::int64_t v, std::int64_t w) { return v - w >= -1 && v - w <= 1; };
  for (std::size_t k = 0; k < n; ++k) {
    const Entry& ea = entries_[a + k];
    const Entry& eb = entries_[b + k];
    if (IsFlash(ea) != IsFlash(eb)) return false;
    if (IsFlash(ea)) {
      if (ea.word != eb.word || !near(eb.x, std::int64_t{ea.x} + dx) || !near(eb.y, std::int64_t{ea.y} + dy)) return false;
      continue;
    }
    const DrawOp& p = calls_[IndexOf(ea)];
    const DrawOp& q = calls_[IndexOf(eb)];
    if (p.kind != q.kind || p.brushClear != q.brushClear || p.pen != q.pen || p.brush != q.brush ||
        p.penWidth != q.penWidth || p.count != q.count) {
      return false;
    }
    int coordinates = 0;
    switch (p.kind) {
      case DrawOp::Line: case DrawOp::Ellipse: case DrawOp::Rectangle: coordinates = 4; break;
      // An arc holds its box and two points, eight values. Even indices are x and take dx, odd
      // ones are y and take dy.
      case DrawOp::Arc: coordinates = 8; break;
      case DrawOp::Figure:
        // A figure call must name the same figure; only its position, a[0] and a[1], is compared
        // with the shift.
        if (p.first != q.first) return false;
        coordinates = 2;
        break;
      case DrawOp::Polygon:
        for (std::uint32_t i = 0; i < p.count; ++i) {
          const platform::Point u = points_[p.first + i], v = points_[q.first + i];
          if (!near(v.x, std::int64_t{u.x} + dx) || !near(v.y, std::int64_t{u.y} + dy)) return false;
        }
        break;
      // Repeat calls are never matched, so no repeat's contents are compared.
      case DrawOp::Repeat: return false;
    }
    for (int c = 0; c < coordinates; ++c) {
      if (!near(q.a[c], std::int64_t{p.a[c]} + (c % 2 == 0 ? dx : dy))) return false;
    }
  }
  return true;
}

// Files each entry in every row bin its box meets, so Replay can draw one band from only the bins
// that band covers.
void DisplayList::BuildIndex() {
  binStart_.clear();
  binEntries_.clear();
  tall_.clear();
  if (entries_.size() < 64) return;  // a few calls are cheaper to test than to sort
  // Bins of at least 64 rows, and at most 2^16 of them, laid out one after the other: counted
  // first, then filled, so the index takes four bytes per entry and bin and nothing more.
  const std::int64_t height = std::int64_t{bottom_} - top_;
  binShift_ = 6;
  while ((height >> binShift_) >= (1 << 16)) ++binShift_;
  const std::size_t bins = static_cast<std::size_t>((height >> binShift_) + 1);
  std::vector<std::uint32_t> start(bins + 1, 0);
  // Bottom is exclusive, hence the -1. Include keeps every box within the bounds, so both bins
  // exist. An entry spanning kTallBins bins or more is kept once in tall_ instead of in each bin.
  auto binsOf = [&](const Entry& e, std::int64_t& first, std::int64_t& last) {
    const platform::Rect box = BoxOf(e);
    first = (std::int64_t{box.top} - top_) >> binShift_;
    last = (std::int64_t{box.bottom} - 1 - top_) >> binShift_;
    return last - first < kTallBins;
  };
  std::int64_t first = 0, last = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!binsOf(entries_[i], first, last)) continue;
    // Counts go into start[b+1], so that the prefix sum below turns start[b] into the position of
    // bin b's first entry.
    for (std::int64_t b = first; b <= last; ++b) ++start[static_cast<std::size_t>(b) + 1];
  }
  for (std::size_t b = 0; b < bins; ++b) start[b + 1] += start[b];
  std::vector<std::uint32_t> entries(start[bins]);
  // fill[b] is where bin b's next entry goes. Entries are filed in index order, so each bin lists
  // ascending indices.
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!binsOf(entries_[i], first, last)) {
      tall_.push_back(static_cast<std::uint32_t>(i));
      continue;
    }
    for (std::int64_t b = first; b <= last; ++b) entries[fill[static_cast<std::size_t>(b)]++] = static_cast<std::uint32_t>(i);
  }
  binStart_ = std::move(start);
  binEntries_ = std::move(entries);
}

// Counts capacities, not sizes, and adds the child lists of repeats; figures and colours are not
// counted.
std::size_t DisplayList::MemoryBytes() const {
  std::size_t bytes = sizeof(*this) + entries_.Bytes() + calls_.capacity() * sizeof(DrawOp) +
                      points_.capacity() * sizeof(platform::Point) +
                      (binStart_.capacity() + binEntries_.capacity() + tall_.capacity()) * sizeof(std::uint32_t);
  for (const Repeat& r : repeats_) bytes += r.body->MemoryBytes();
  return bytes;
}

// First and last bin, both inclusive, for rows [top, bottom), clamped to the existing bins so that
// rows beyond the bounds map to the edge bins. Meaningful only once BuildIndex has filled the
// bins.
std::pair<std::size_t, std::size_t> DisplayList::BinRange(std::int64_t top, std::int64_t bottom) const {
  const std::int64_t last = static_cast<std::int64_t>(binStart_.size()) - 2;
  return {static_cast<std::size_t>(std::clamp<std::int64_t>((top - top_) >> binShift_, 0, last)),
          static_cast<std::size_t>(std::clamp<std::int64_t>((bottom - 1 - top_) >> binShift_, 0, last))};
}

std::vector<std::uint32_t> DisplayList::Candidates(std::int64_t top, std::int64_t bottom) const {
  std::vector<std::uint32_t> found;
  const auto [first, end] = BinRange(top, bottom);
  // binStart_[end+1] is where the last wanted bin's run ends.
  found.insert(found.end(), binEntries_.begin() + binStart_[first], binEntries_.begin() + binStart_[end + 1]);
  found.insert(found.end(), tall_.begin(), tall_.end());
  // A call filed in several bins is drawn once, and all in recording order: a clear call must
  // still come after the dark ones it erases.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

DrawOp LineOp(Point from, Point to, Colour pen, int penWidth) {
  DrawOp op;
  op.kind = DrawOp::Line;
  op.pen = pen;
  op.penWidth = penWidth;
  op.a[0] = from.x;
  op.a[1] = from.y;
  op.a[2] = to.x;
  op.a[3] = to.y;
  return op;
}

DrawOp EllipseOp(const Rect& box, Colour pen, int penWidth, Colour brush, bool brushClear) {
  DrawOp op;
  op.kind = DrawOp::Ellipse;
  op.pen = pen;
  op.penWidth = penWidth;
  op.brush = brush;
  op.brushClear = brushClear;
  op.a[0] = box.left;
  op.a[1] = box.top;
  op.a[2] = box.right;
  op.a[3] = box.bottom;
  return op;
}

DrawOp RectangleOp(const Rect& box, Colour colour) {
  DrawOp op;
  op.kind = DrawOp::Rectangle;
  op.pen = op.brush = colour;
  op.a[0] = box.left;
  op.a[1] = box.top;
  op.a[2] = box.right;
  op.a[3] = box.bottom;
  return op;
}

// Stroked calls reach half the pen width plus two pixels; a pen of width 5 gives reach 4.
void DisplayList::Line(Point from, Point to, Colour colour, int penWidth) { Push(LineOp(from, to, colour, penWidth), penWidth / 2 + 2); }

void DisplayList::Arc(const Rect& box, Point first, Point second, Colour colour, int penWidth) {
  DrawOp op;
  op.kind = DrawOp::Arc;
  op.pen = colour;
  op.penWidth = penWidth;
  op.a[0] = box.left;
  op.a[1] = box.top;
  op.a[2] = box.right;
  op.a[3] = box.bottom;
  op.a[4] = first.x;
  op.a[5] = first.y;
  op.a[6] = second.x;
  op.a[7] = second.y;
  Push(op, penWidth / 2 + 2);
}

void DisplayList::Ellipse(const Rect& box, Colour pen, int penWidth, Colour brush, bool brushClear) {
  Push(EllipseOp(box, pen, penWidth, brush, brushClear), penWidth / 2 + 2);
}

void DisplayList::Rectangle(const Rect& box, Colour colour) { Push(RectangleOp(box, colour), 1); }

// The points go into the list's shared pool, and the call keeps their first index and count. An
// empty polygon is not recorded.
void DisplayList::Polygon(const std::vector<Point>& points, Colour colour) {
  if (points.empty()) return;
  DrawOp op;
  op.kind = DrawOp::Polygon;
  op.pen = op.brush = colour;
  op.first = static_cast<std::uint32_t>(points_.size());
  op.count = static_cast<std::uint32_t>(points.size());
  points_.insert(points_.end(), points.begin(), points.end());
  Push(op, 2);
}

// A figure whose box holds 1 to 2^24 pixels is rendered once. Its run list is kept when it
// averages at most four runs a row, e.g. 400 runs for a 100-row pad; otherwise the mask is kept.
// An empty or larger box keeps neither and is drawn on each use.
std::uint32_t DisplayList::AddFigure(Figure figure) {
  const std::int64_t area = (std::int64_t{figure.right} - figure.left) * (std::int64_t{figure.bottom} - figure.top);
  if (area > 0 && area <= kMaskCacheLimit) {
    figure.mask = std::make_shared<platform::Bitmap>(
        DrawMask(figure, {figure.left, figure.top, figure.right, figure.bottom}));
    // A figure of a few runs a row (a pad, a ring, a thermal) is painted run by run: only its
    // ink is written, and nothing of its box is read.
    auto runs = std::make_shared<platform::MaskRuns>(platform::MaskRuns::Of(*figure.mask));
    if (runs->RunCount() <= 4 * static_cast<std::size_t>(runs->height)) {
      figure.runs = std::move(runs);
      figure.mask.reset();
    }
  }
  figures_->push_back(std::move(figure));
  return static_cast<std::uint32_t>(figures_->size() - 1);
}

void DisplayList::FlashFigure(std::uint32_t figure, Point at, Colour colour) {
  // Kept in an entry of its own when its colour and figure fit one.
  std::size_t slot = std::find(colours_.begin(), colours_.end(), colour) - colours_.begin();
  // A new colour takes a free slot while fewer than kMaxColours are in use. Once the slots are
  // full, a new colour leaves slot equal to the size, and the flash becomes a Figure call.
  if (slot == colours_.size() && colours_.size() < kMaxColours) colours_.push_back(colour);
  if (slot < colours_.size() && figure <= kIndexMask) {
    Entry e;
    e.x = at.x;
    e.y = at.y;
    // Word layout: the flash bit, the colour slot from bit 24 up, and the figure index in the low
    // bits, which is why the figure must not exceed kIndexMask.
    e.word = kFlashBit | static_cast<std::uint32_t>(slot) << 24 | figure;
    Include(BoxOf(e));
    entries_.push_back(e);
    ++recorded_;
    return;
  }
  // The Figure call is filed by Push with reach 1, the same box BoxOf gives a flash entry.
  DrawOp op;
  op.kind = DrawOp::Figure;
  op.pen = colour;
  op.first = figure;
  op.a[0] = at.x;
  op.a[1] = at.y;
  Push(op, 1);
}

// Pen and brush are set from the call on every run, because all calls share one canvas. Polygon
// points are read from `points`, which is this list's pool or a figure's own points.
void DisplayList::Execute(platform::Canvas& canvas, const DrawOp& op, const std::vector<Point>& points) {
  canvas.pen.colour = op.pen;
  canvas.pen.width = op.penWidth;
  canvas.pen.style = platform::PenStyle::Solid;
  canvas.brush.colour = op.brush;
  canvas.brush.style = op.brushClear ? platform::BrushStyle::Clear : platform::BrushStyle::Solid;
  switch (op.kind) {
    case DrawOp::Line:
      canvas.MoveTo(op.a[0], op.a[1]);
      canvas.LineTo(op.a[2], op.a[3]);
      break;
    case DrawOp::Arc: canvas.Arc(op.a[0], op.a[1], op.a[2], op.a[3], op.a[4], op.a[5], op.a[6], op.a[7]); break;
    case DrawOp::Ellipse: canvas.Ellipse(op.a[0], op.a[1], op.a[2], op.a[3]); break;
    case DrawOp::Rectangle: canvas.Rectangle(op.a[0], op.a[1], op.a[2], op.a[3]); break;
    case DrawOp::Polygon: canvas.Polygon(points.data() + op.first, op.count); break;
    case DrawOp::Figure: break;  // figures are painted by PaintFigure
    case DrawOp::Repeat: break;  // repeats are replayed by ReplayRepeat
  }
}

// Runs are preferred, then the mask; either is painted with its top-left at the flash point plus
// the figure's left and top.
void DisplayList::PaintFigure(platform::Canvas& canvas, const Figure& figure, Point at, Colour colour) {
  if (figure.runs) {
    canvas.PaintRuns(at.x + figure.left, at.y + figure.top, *figure.runs, colour);
    return;
  }
  if (figure.mask) {
    canvas.PaintMask(at.x + figure.left, at.y + figure.top, *figure.mask, colour);
    return;
  }
  // A large figure: only the part that lies on the canvas is drawn.
  const Point origin = canvas.WindowOrigin();
  const platform::Bitmap& target = canvas.Target();
  // Example: flashed at x=1000 with extent -5000..5000 on a canvas of 2000 columns from origin 0,
  // columns 0..2000 are drawn, which is the area -1000..1000 about the flash point.
  const std::int64_t l = std::max<std::int64_t>(std::int64_t{at.x} + figure.left, origin.x);
  const std::int64_t t = std::max<std::int64_t>(std::int64_t{at.y} + figure.top, origin.y);
  const std::int64_t r = std::min<std::int64_t>(std::int64_t{at.x} + figure.right, std::int64_t{origin.x} + target.Width());
  const std::int64_t b = std::min<std::int64_t>(std::int64_t{at.y} + figure.bottom, std::int64_t{origin.y} + target.Height());
  if (l >= r || t >= b) return;
  const Rect area{Clamp32(l - at.x), Clamp32(t - at.y), Clamp32(r - at.x), Clamp32(b - at.y)};
  const platform::Bitmap mask = DrawMask(figure, area);
  canvas.PaintMask(Clamp32(l), Clamp32(t), mask, colour);
}

// The clip is the window origin plus the target's size, in drawing coordinates. Each entry whose
// box misses it is skipped, and pen and brush are restored afterwards.
void DisplayList::Replay(platform::Canvas& canvas) const {
  const Point origin = canvas.WindowOrigin();
  const std::int64_t clipLeft = origin.x, clipTop = origin.y;
  const std::int64_t clipRight = clipLeft + canvas.Target().Width();
  const std::int64_t clipBottom = clipTop + canvas.Target().Height();
  const platform::Pen savedPen = canvas.pen;
  const platform::Brush savedBrush = canvas.brush;
  auto draw = [&](const Entry& e) {
    const Rect box = BoxOf(e);
    if (box.bottom <= clipTop || box.top >= clipBottom || box.right <= clipLeft || box.left >= clipRight) return;
    if (IsFlash(e)) {
      PaintFigure(canvas, (*figures_)[IndexOf(e)], {e.x, e.y}, ColourOf(e));
      return;
    }
    const DrawOp& op = calls_[IndexOf(e)];
    if (op.kind == DrawOp::Figure) {
      PaintFigure(canvas, (*figures_)[op.first], {op.a[0], op.a[1]}, op.pen);
      return;
    }
    if (op.kind == DrawOp::Repeat) {
      ReplayRepeat(canvas, repeats_[op.first]);
      return;
    }
    Execute(canvas, op, points_);
  };
  // Without an index, every entry is tested, but only if the canvas rows meet the bounds at all.
  if (binStart_.empty() || clipBottom <= top_ || clipTop >= bottom_) {
    if (clipBottom > top_ && clipTop < bottom_) {
      for (std::size_t i = 0; i < entries_.size(); ++i) draw(entries_[i]);
    }
  } else {
    const auto [first, end] = BinRange(clipTop, clipBottom);
    // This count includes entries filed in several bins more than once, and leaves out the tall
    // ones.
    if (2 * std::size_t{binStart_[end + 1] - binStart_[first]} > entries_.size()) {
      // The canvas takes most of the drawing: every entry is tested, as cheap as gathering.
      for (std::size_t i = 0; i < entries_.size(); ++i) draw(entries_[i]);
    } else {
      for (const std::uint32_t i : Candidates(clipTop, clipBottom)) draw(entries_[i]);
    }
  }
  // A band of a huge drawing can take long: a stop asked for meanwhile ends it here.
  platform::ThrowIfCancelled();
  canvas.pen = savedPen;
  canvas.brush = savedBrush;
}

// Draws each copy of the child that can meet the canvas. Moving the window origin makes the
// child's own coordinates land shifted, so the child clips and uses its own index in its own
// coordinates.
void DisplayList::ReplayRepeat(platform::Canvas& canvas, const Repeat& repeat) const {
  const RepeatCopies& c = repeat.copies;
  const platform::Rect b = repeat.body->Bounds();
  const Point origin = canvas.WindowOrigin();
  const std::int64_t clipLeft = origin.x, clipTop = origin.y;
  const std::int64_t clipRight = clipLeft + canvas.Target().Width();
  const std::int64_t clipBottom = clipTop + canvas.Target().Height();
  const std::uint64_t copiesY = static_cast<std::uint64_t>(std::max<std::int64_t>(c.copiesY, 1));
  // Copy k is i*copiesY+j, the same order the block list walks. Example: 10 copies with copiesY 4
  // give 3 columns, the last holding only two copies.
  const std::uint64_t columns = (c.copies + copiesY - 1) / copiesY;
  // The copies along one axis whose shifted box can meet the clip [lo, hi): worked out from
  // the step, two pixels wide of the rounding, then checked copy by copy.
  auto range = [](double step, std::uint64_t n, std::int64_t boxLo, std::int64_t boxHi, std::int64_t lo,
                  std::int64_t hi, std::uint64_t& first, std::uint64_t& last) {
    if (n == 0) return false;
    if (step == 0) {
      first = 0;
      last = n - 1;
      return boxHi > lo && boxLo < hi;
    }
    // Copy n's box [boxLo+n·step, boxHi+n·step) meets [lo, hi) when n > (lo−boxHi)/step and n <
    // (hi−boxLo)/step; a negative step swaps the ends. Example: step 100, box 0..50 and clip
    // 1000..1200 give 9.48 and 12.02, so copies 9 to 12 are tried.
    double a = (double(lo) - boxHi - 2) / step, z = (double(hi) - boxLo + 2) / step;
    if (a > z) std::swap(a, z);
    if (z < 0 || a > double(n - 1)) return false;
    first = static_cast<std::uint64_t>(std::max(0.0, std::floor(a)));
    last = static_cast<std::uint64_t>(std::min(double(n - 1), std::ceil(z)));
    return true;
  };
  std::uint64_t i0, i1, j0, j1;
  if (!range(c.stepI * c.pixelsPerUnit, columns, b.left, b.right, clipLeft, clipRight, i0, i1)) return;
  if (!range(c.stepJ * c.pixelsPerUnit, copiesY, b.top, b.bottom, clipTop, clipBottom, j0, j1)) return;
  const platform::Pen savedPen = canvas.pen;
  const platform::Brush savedBrush = canvas.brush;
  // Copies in the order the file makes them: a later copy's clear calls erase earlier copies.
  for (std::uint64_t i = i0; i <= i1; ++i) {
    for (std::uint64_t j = j0; j <= j1; ++j) {
      // The last column can be partial: its remaining rows do not exist.
      if (i * copiesY + j >= c.copies) break;
      const Point d = c.Shift(i, j);
      if (std::int64_t{b.right} + d.x <= clipLeft || std::int64_t{b.left} + d.x >= clipRight ||
          std::int64_t{b.bottom} + d.y <= clipTop || std::int64_t{b.top} + d.y >= clipBottom) {
        continue;
      }
      // Origin minus the shift, clamped to the int range: a child point p then lands at p plus the
      // shift.
      canvas.SetWindowOrigin(static_cast<int>(std::clamp<std::int64_t>(std::int64_t{origin.x} - d.x, INT32_MIN, INT32_MAX)),
                             static_cast<int>(std::clamp<std::int64_t>(std::int64_t{origin.y} - d.y, INT32_MIN, INT32_MAX)));
      // The nested Replay saves and restores pen and brush itself, and checks for a stop after
      // each copy.
      repeat.body->Replay(canvas);
    }
  }
  canvas.SetWindowOrigin(origin.x, origin.y);
  canvas.pen = savedPen;
  canvas.brush = savedBrush;
}

}  // namespace engine
