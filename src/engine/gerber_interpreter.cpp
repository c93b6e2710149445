/*
 * Turns Gerber bytes into recorded canvas calls. The text is split into blocks at '*' and at
 * paired '%' marks, then scanned once for units, number format, coordinate mode and extents.
 * Aperture definitions and macro bodies are then worked into one record per D-code. On a cache
 * miss Record runs an Interpreter over the blocks: it keeps the modal state (polarity, D and G
 * modes, the current point in inches and in pixels) in the GerberInterpreter's own fields and
 * appends lines, arcs, polygons and flashed figures to a DisplayList. The walk reads minX, minY
 * and the aperture table, so ScanHeader and the aperture parsing or list loading come before
 * Record. Every call that changes the blocks or the apertures clears the cached recordings.
 */
#include "engine/gerber_interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/files.h"

namespace engine {

using platform::Colour;
using platform::Point;
using platform::Rect;

namespace {

constexpr double kPi = std::numbers::pi;
// At most this many recordings stay in recordings_; Record drops the least recently used one once
// a fifth is added.
constexpr std::size_t kRecordingsKept = 4;
constexpr std::int32_t kSizeLimit = 1 << 29;  // sizes and radii in pixels are held below this

// A size in pixels, rounded halves to even and held within +-2^29, so that a centre plus or
// minus a size stays within 32 bits.
std::int32_t RoundSize(double v) {
  // The negated comparisons also send NaN to -kSizeLimit, since every comparison with NaN is
  // false.
  if (!(v > -kSizeLimit)) return -kSizeLimit;
  if (!(v < kSizeLimit)) return kSizeLimit;
  // Under the default rounding mode nearbyint rounds halves to even: 2.5 becomes 2 and 3.5 becomes
  // 4.
  return static_cast<std::int32_t>(std::nearbyint(v));
}

double Radians(double degrees) { return degrees * kPi / 180.0; }

// The sum is formed in 64 bits and clamped to the int32 range, so a far offset saturates instead
// of wrapping: x = 2147483000 plus 1000 gives INT32_MAX.
Point Offset(Point p, std::int64_t dx, std::int64_t dy) {
  return {static_cast<int>(std::clamp<std::int64_t>(p.x + dx, INT32_MIN, INT32_MAX)),
          static_cast<int>(std::clamp<std::int64_t>(p.y + dy, INT32_MIN, INT32_MAX))};
}

// Builds a rectangle from a centre and four signed edge offsets, each corner saturating through
// Offset; callers pass negative l and t for the left and top edges.
Rect Box(Point c, std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) {
  const Point a = Offset(c, l, t), e = Offset(c, r, b);
  return {a.x, a.y, e.x, e.y};
}

// The shapes of an obround w x h about the origin: two discs and the rectangle between them,
// handed over as Ellipse and Rectangle operations whose a[0..3] hold the box.
template <typename Sink>
void ObroundShapes(int w, int h, Sink&& sink) {
  // Negative sizes are treated as zero, so no shape turns inside out.
  w = std::max(w, 0);
  h = std::max(h, 0);
  auto shape = [&](DrawOp::Kind kind, std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) {
    DrawOp op;
    op.kind = kind;
    const Rect box = Box({0, 0}, l, t, r, b);
    op.a[0] = box.left;
    op.a[1] = box.top;
    op.a[2] = box.right;
    op.a[3] = box.bottom;
    sink(op);
  };
  // Tall obround: discs of diameter w at the top and bottom, and a rectangle between the discs'
  // centres. For w=4, h=10 the discs span y -5..-1 and 1..5, and the rectangle spans x -2..2, y
  // -3..3.
  if (w < h) {
    const int top = -(h / 2), bottom = h / 2;
    shape(DrawOp::Ellipse, -(w / 2), top, -(w / 2) + std::int64_t{w}, top + std::int64_t{w});
    shape(DrawOp::Ellipse, -(w / 2), bottom - std::int64_t{w}, -(w / 2) + std::int64_t{w}, bottom);
    shape(DrawOp::Rectangle, -(w / 2), top + w / 2, w / 2, bottom - w / 2);
  } else {
    // Wide or square obround: discs of diameter h at the left and right ends. For w equal to h
    // both discs coincide and the rectangle has zero width.
    const int left = -(w / 2), right = w / 2;
    shape(DrawOp::Ellipse, left, -(h / 2), left + std::int64_t{h}, -(h / 2) + std::int64_t{h});
    shape(DrawOp::Ellipse, right - std::int64_t{h}, -(h / 2), right, -(h / 2) + std::int64_t{h});
    shape(DrawOp::Rectangle, left + h / 2, -(h / 2), right - h / 2, h / 2);
  }
}

// Returns a moved copy of the points; each coordinate saturates through Offset.
std::vector<Point> Shifted(const std::vector<Point>& points, Point by) {
  std::vector<Point> moved;
  moved.reserve(points.size());
  for (const Point& p : points) moved.push_back(Offset(p, by.x, by.y));
  return moved;
}

// The convex hull of the points (monotone chain), counter-clockwise, without repeated points.
std::vector<Point> ConvexHull(std::vector<Point> points) {
  // The monotone chain needs the points sorted by x, then y, with duplicates removed. With fewer
  // than three distinct points the sorted points come back unchanged.
  std::sort(points.begin(), points.end(), [](Point a, Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  points.erase(std::unique(points.begin(), points.end(), [](Point a, Point b) { return a.x == b.x && a.y == b.y; }),
               points.end());
  if (points.size() < 3) return points;
  // Cross product of o->a and o->b, formed in 64 bits. It is positive for a counter-clockwise turn
  // on x-right, y-up axes, so pops on <= 0 drop both clockwise and collinear points.
  auto cross = [](Point o, Point a, Point b) {
    return (std::int64_t{a.x} - o.x) * (std::int64_t{b.y} - o.y) - (std::int64_t{a.y} - o.y) * (std::int64_t{b.x} - o.x);
  };
  // Both passes together push at most 2n points, so the buffer never grows.
  std::vector<Point> hull(2 * points.size());
  std::size_t k = 0;
  // Lower hull, left to right: pops the last kept point while it would make a non-left turn.
  for (std::size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  // Upper hull, from the second-to-last point back to the first. `lower` stops the pops from
  // eating into the lower hull already built.
  for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  // The last point pushed repeats the first one, so it is dropped. A unit square comes out as
  // (0,0),(1,0),(1,1),(0,1).
  hull.resize(k - 1);
  return hull;
}

// A figure under construction: shapes relative to the flash point, ink or erase.
class FigureBuilder {
 public:
  // The pen is black for ink and white for erase. With brushInk false the fill takes the opposite
  // colour to the pen, so a wide-pen ring can keep a cleared middle. The bounds grow around both
  // corners of the box.
  void Ellipse(Rect box, bool ink, int penWidth = 1, bool brushInk = true, bool brushClear = false) {
    const platform::Colour pen = Ink(ink);
    Take(box.left, box.top, penWidth);
    Take(box.right, box.bottom, penWidth);
    figure_.shapes.push_back(EllipseOp(box, pen, penWidth, brushInk ? pen : Ink(!ink), brushClear));
  }
  void Rectangle(Rect box, bool ink) {
    Take(box.left, box.top, 1);
    Take(box.right, box.bottom, 1);
    figure_.shapes.push_back(RectangleOp(box, Ink(ink)));
  }
  // Fewer than three points add no shape and leave the bounds as they were. The points go into the
  // figure's shared point pool, and the operation refers to them by first index and count.
  void Polygon(const std::vector<Point>& points, bool ink) {
    if (points.size() < 3) return;
    DrawOp op;
    op.kind = DrawOp::Polygon;
    op.pen = op.brush = Ink(ink);
    op.first = static_cast<std::uint32_t>(figure_.points.size());
    op.count = static_cast<std::uint32_t>(points.size());
    figure_.points.insert(figure_.points.end(), points.begin(), points.end());
    for (const Point& p : points) Take(p.x, p.y, 1);
    figure_.shapes.push_back(op);
  }
  void Line(Point a, Point b, bool ink, int penWidth) {
    Take(a.x, a.y, penWidth);
    Take(b.x, b.y, penWidth);
    figure_.shapes.push_back(LineOp(a, b, Ink(ink), penWidth));
  }
  // An Ellipse or Rectangle operation whose a[0..3] hold the box.
  void Add(const DrawOp& op, bool ink) {
    const Rect box{op.a[0], op.a[1], op.a[2], op.a[3]};
    if (op.kind == DrawOp::Ellipse) Ellipse(box, ink);
    else Rectangle(box, ink);
  }
  bool Empty() const { return figure_.shapes.empty(); }
  // Clamps the 64-bit bounds into int32 and moves the figure out, so a builder is finished once.
  // The callers here check Empty before calling it, because an untouched builder's bounds are
  // still inverted.
  Figure Finish() {
    figure_.left = Clamp(left_);
    figure_.top = Clamp(top_);
    figure_.right = Clamp(right_);
    figure_.bottom = Clamp(bottom_);
    return std::move(figure_);
  }

 private:
  static platform::Colour Ink(bool ink) { return ink ? platform::kBlack : platform::kWhite; }
  static std::int32_t Clamp(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }
  // Widens the bounds to cover a pen of this width at (x, y), with a two-pixel margin and one more
  // on the right and bottom. A pen of 5 at (10, 10) gives reach 4 and bounds 6..15 on each axis.
  void Take(std::int64_t x, std::int64_t y, int penWidth) {
    const std::int64_t reach = penWidth / 2 + 2;
    left_ = std::min(left_, x - reach);
    top_ = std::min(top_, y - reach);
    right_ = std::max(right_, x + reach + 1);
    bottom_ = std::max(bottom_, y + reach + 1);
  }
  Figure figure_;
  // The bounds start inverted, so the first Take sets them.
  std::int64_t left_ = INT64_MAX, top_ = INT64_MAX, right_ = INT64_MIN, bottom_ = INT64_MIN;
};

}  // namespace

// One process-wide options object, built on first use. Every interpreter given no options shares
// it, including its drawProgress and drawing flags.
DrawOptions& ProgramOptions() {
  static DrawOptions options;
  return options;
}

GerberInterpreter::GerberInterpreter(Variant variant, DrawOptions* options)
    : variant_(variant), options_(options ? options : &ProgramOptions()) {}

NumberFormat GerberInterpreter::Format() const {
  return NumberFormat{integerDigits, decimalDigits, trailingZeros, unitScale};
}

// Only pixel format 1 is kept; any other request becomes 3. The stamp half is clamped at zero and
// rounded down to a multiple of 8: 21 becomes 16, and -5 becomes 0.
void GerberInterpreter::Init(std::uint8_t requestedFormat, std::int16_t requestedHalf) {
  pixelFormat = requestedFormat == 1 ? 1 : 3;
  stampHalf = static_cast<std::uint16_t>(std::max<std::int16_t>(requestedHalf, 0) / 8 * 8);
  resolution = 1000;
  backColour = platform::kWhite;
  for (auto& a : apertures) a = ApertureRecord{};
  // Clearing the apertures bumps apertureVersion_, which is part of every recording key, so no
  // recording made with the old table can match again.
  ++apertureVersion_;
  pixX = pixY = 0;
  pointKnown = 0;
  fileName.clear();
  blocks.Clear();
  blockCount = 0;
  recordings_.clear();
}

void GerberInterpreter::SetFileName(const std::string& name) { fileName = name; }

void GerberInterpreter::LoadBlocks() {
  blocks.Clear();
  blockCount = 0;
  recordings_.clear();
  // A name of two characters or fewer counts as no file and leaves the block list empty.
  if (fileName.size() <= 2) return;
  platform::MappedFile file(fileName);  // throws when the file cannot be opened
  SplitBlocks(file.Bytes());
}

void GerberInterpreter::SplitBlocks(std::span<const std::uint8_t> bytes) {
  blocks.Clear();
  blockCount = 0;
  recordings_.clear();
  // Contents of four bytes or fewer yield no blocks.
  if (bytes.size() <= 4) return;
  std::string text;
  std::uint64_t percents = 0;
  // Control bytes, line ends included, are dropped. Text up to each '*' becomes a block. The first
  // '%' of a pair starts a block, and the second ends what is pending and adds a lone "%" block.
  // So "%FSLAX24Y24*%" becomes "%FSLAX24Y24*" and "%".
  for (const std::uint8_t byte : bytes) {
    const char c = static_cast<char>(byte);
    if (byte < 32) continue;
    if (c == '%') {
      ++percents;
      if (percents % 2 == 1) {
        text += c;
      } else {
        if (!text.empty()) blocks.AddBlock(text);
        text.clear();
        blocks.AddBlock("%");
      }
      continue;
    }
    text += c;
    if (c == '*') {
      // A lone '*' makes no block.
      if (text != "*") blocks.AddBlock(text);
      text.clear();
    }
  }
  // When the block list reports a step-and-repeat, the copies are expanded before counting, so
  // blockCount covers every copy.
  if (blocks.InRepeat()) blocks.ExpandStepRepeat();
  // The walk's progress fraction divides by this count.
  blockCount = blocks.Count();
}

void GerberInterpreter::ScanHeader() {
  absolute = 1;
  repeatOffsetX = repeatOffsetY = 0;
  // The extents start inverted; an axis that no coordinate reaches keeps a minimum above 1e4 and
  // gets a default span after the walk.
  minX = minY = 1e39;
  maxX = maxY = -1e39;
  incX = incY = 0;
  currentDCode = 10;
  darkPolarity = 1;
  unitScale = metric ? kMillimetre : 1.0;
  bool drawing = false;
  // The scan keeps its own D mode, which starts from the interpreter's current one, so scanning
  // leaves dMode itself unchanged.
  std::int32_t scanDMode = dMode;
  // What the extents need beyond the coordinates themselves: the point a stroke starts from
  // (which may have been reached by a move to 0) and the bulge of arcs.
  bool scanArcMode = false, counterClockwise = false, scanMultiQuadrant = false;
  // A draw before any move starts at the origin, as the interpreter draws it.
  bool haveCurrent = true;
  double currentX = 0, currentY = 0;
  // Adds a point to the extents; each axis counts only when its value is below kIgnoredFrom.
  auto take = [&](double x, double y) {
    if (x < kIgnoredFrom) {
      maxX = std::max(maxX, x);
      minX = std::min(minX, x);
    }
    if (y < kIgnoredFrom) {
      maxY = std::max(maxY, y);
      minY = std::min(minY, y);
    }
  };
  blocks.Walk([&](const Block& block) {
    if (block.repeatMarker) {
      // With absolute coordinates the copies differ only by their offset, which grows with
      // i and j: the first and the last copy reach the farthest.
      if (block.copy == 1 && block.copies > 2 && absolute) return Walk::SkipToLastCopy;
      // Later coordinates are shifted by this copy's offset, scaled by the units in force.
      repeatOffsetX = block.repeatX * unitScale;
      repeatOffsetY = block.repeatY * unitScale;
      return Walk::Continue;
    }
    std::string_view text = block.text;
    // A G04 comment is read only from a '%' inside it onward; a comment without one is skipped
    // whole.
    if (StartsWith(text, "G04")) {
      const auto percent = text.find('%');
      if (percent == std::string_view::npos) return Walk::Continue;
      text = text.substr(percent);
    }
    if (text.size() < 2) return Walk::Continue;
    // D01 and D02 anywhere in the block switch drawing on and off; D02 is tested last, so a block
    // holding both ends with drawing off.
    if (text.find("D01") != std::string_view::npos) drawing = true;
    if (text.find("D02") != std::string_view::npos) drawing = false;
    // The D mode as the interpreter keeps it: a D03 in force flashes at every coordinate block.
    if (const std::int32_t d = FindDCode(text); d >= 0 && d <= 4) scanDMode = d;
    if (StartsWith(text, "G70") || StartsWith(text, "%MOIN") || StartsWith(text, "MOIN")) metric = 0;
    if (StartsWith(text, "G71") || StartsWith(text, "%MOMM") || StartsWith(text, "MOMM")) metric = 1;
    if (StartsWith(text, "G91")) absolute = 0;
    if (StartsWith(text, "G90")) absolute = 1;
    switch (FindGCode(text)) {
      case 1: case 10: case 11: case 12: scanArcMode = false; break;
      case 2: scanArcMode = true; counterClockwise = false; break;
      case 3: scanArcMode = true; counterClockwise = true; break;
      case 74: scanMultiQuadrant = false; break;
      case 75: scanMultiQuadrant = true; break;
      default: break;
    }
    // A %SR_ block is read in fixed columns: ten characters from offset 4 as X and ten from offset
    // 15 as Y.
    if (StartsWith(text, "%SR_") && text.size() >= 25) {
      repeatOffsetX = std::strtod(std::string(text.substr(4, 10)).c_str(), nullptr) * unitScale;
      repeatOffsetY = std::strtod(std::string(text.substr(15, 10)).c_str(), nullptr) * unitScale;
    }
    // The zero mode and incremental mode come from letters anywhere in the block. The two digits
    // after 'X' give the integer and decimal digits: "%FSLAX24Y24*" gives trailingZeros 0, 2
    // integer digits and 4 decimal digits.
    if (StartsWith(text, "%FS") || StartsWith(text, "FS")) {
      if (text.find('L') != std::string_view::npos) trailingZeros = 0;
      if (text.find('T') != std::string_view::npos) trailingZeros = 1;
      if (text.find('I') != std::string_view::npos) absolute = 0;
      const auto x = text.find('X');
      if (x != std::string_view::npos && x + 2 < text.size()) {
        integerDigits = static_cast<std::uint8_t>(text[x + 1] - '0');
        decimalDigits = static_cast<std::uint8_t>(text[x + 2] - '0');
      }
    }
    const char first = text[0], second = text[1];
    // Only blocks that start with G, I, J, X or Y followed by a sign or a digit are read as
    // coordinates.
    if (std::strchr("GIJXY", first) && (second == '+' || second == '-' || (second >= '0' && second <= '9'))) {
      // The unit comes from metric as this block left it; unitScale is refreshed only at the end
      // of the block.
      const NumberFormat format{integerDigits, decimalDigits, trailingZeros, metric ? kMillimetre : 1.0};
      // A coordinate of exactly 0 counts only where something is drawn or flashed there.
      const bool flash = scanDMode == 3;
      const bool marks = drawing || flash;
      const double startX = currentX, startY = currentY;
      const bool haveStart = haveCurrent;
      bool moved = false;
      // Reads one axis. In incremental mode the value accumulates in inc. A value at or past
      // kIgnoredFrom leaves the current point and the extents as they were.
      auto consider = [&](char letter, double& inc, double offset, double& mn, double& mx, double& current) {
        const auto at = text.find(letter);
        if (at == std::string_view::npos) return;
        double v = ReadNumber(text, at, format);
        if (!absolute) {
          v += inc;
          inc = v;
        }
        double s = v + offset;
        if (s >= kIgnoredFrom) return;
        current = s;
        moved = true;
        // A mark at exactly 0 is stored as 1e-7 so that it passes the zero test below. A plain
        // move to 0 still moves the current point but leaves the extents alone.
        if (marks && s == 0) s = 1e-7;
        if (s != 0) {
          mx = std::max(mx, s);
          mn = std::min(mn, s);
        }
      };
      if (!haveCurrent) currentX = currentY = 0;
      consider('X', incX, repeatOffsetX, minX, maxX, currentX);
      consider('Y', incY, repeatOffsetY, minY, maxY, currentY);
      if (moved) haveCurrent = true;
      // A stroke adds its start and its end, each zero nudged to 1e-7 for the same reason.
      if (drawing && haveStart) {
        take(startX == 0 ? 1e-7 : startX, startY == 0 ? 1e-7 : startY);
        take(currentX == 0 ? 1e-7 : currentX, currentY == 0 ? 1e-7 : currentY);
        // A multi-quadrant arc with a chord of 0.003 inch or less is drawn straight.
        const double chord = std::hypot(currentX - startX, currentY - startY);
        const bool drawnStraight = scanMultiQuadrant && moved && chord > 0 && chord <= 0.003;
        if (scanArcMode && !drawnStraight) {
          // The arc's own extremes, with its centre found as the interpreter finds it.
          const auto ia = text.find('I'), ja = text.find('J');
          double i = ia == std::string_view::npos ? 0 : ReadNumber(text, ia, format);
          double j = ja == std::string_view::npos ? 0 : ReadNumber(text, ja, format);
          if (i >= kIgnoredFrom) i = 0;
          if (j >= kIgnoredFrom) j = 0;
          double cx = startX + i, cy = startY + j;
          // The same quadrant tests as ArcCentre, so the extents follow the arc that is drawn.
          // Where the end lies on an axis through the start, a later true test overrides an
          // earlier one.
          if (!scanMultiQuadrant) {
            const double px = startX, py = startY, ex = currentX, ey = currentY;
            const bool ccw = counterClockwise;
            if (ex <= px && ey >= py) { cx = ccw ? px - i : px + i; cy = ccw ? py - j : py + j; }
            if (ex <= px && ey <= py) { cx = ccw ? px + i : px - i; cy = ccw ? py - j : py + j; }
            if (ex >= px && ey <= py) { cx = ccw ? px + i : px - i; cy = ccw ? py + j : py - j; }
            if (ex >= px && ey >= py) { cx = ccw ? px - i : px + i; cy = ccw ? py + j : py - j; }
          }
          const double r = std::hypot(i, j);
          const double a0 = std::atan2(startY - cy, startX - cx), a1 = std::atan2(currentY - cy, currentX - cx);
          const bool full = startX == currentX && startY == currentY;
          // Counter-clockwise arcs run through increasing angles from start to end.
          const double from = counterClockwise ? a0 : a1, to = counterClockwise ? a1 : a0;
          // The sweep is the counter-clockwise angle from `from` to `to`, brought into [0, 2pi) by
          // the added 4pi and the fmod.
          double sweep = std::fmod(to - from + 4 * std::numbers::pi, 2 * std::numbers::pi);
          // Each axis direction (0, 90, 180, 270 degrees) that lies inside the sweep is an extreme
          // of the circle, so its point is added; a full circle adds all four. A counter-clockwise
          // quarter from 0 to 90 degrees adds just those two points.
          for (int q = 0; q < 4; ++q) {
            const double axis = q * std::numbers::pi / 2;
            const double along = std::fmod(axis - from + 4 * std::numbers::pi, 2 * std::numbers::pi);
            if (full || along <= sweep) take(cx + r * std::cos(axis), cy + r * std::sin(axis));
          }
        }
      }
    }
    // The scale is refreshed after each block, so a unit change applies from the next block on.
    unitScale = metric ? kMillimetre : 1.0;
    return Walk::Continue;
  });
  unitScale = metric ? kMillimetre : 1.0;
  // With no X coordinate at all, X gets a default span of 0 to 0.35 inch; Y gets the same below.
  if (minX > 1e4) {
    minX = 0;
    maxX = 0.35;
  }
  if (minY > 1e4) {
    minY = 0;
    maxY = 0.35;
  }
  width = maxX - minX;
  height = maxY - minY;
}

void GerberInterpreter::ParseApertureDefinitions() {
  // The version bump and the cleared recordings make every earlier drawing stale.
  ++apertureVersion_;
  recordings_.clear();
  // One pass collects the aperture definitions and the macro bodies. A body runs from its
  // "%AM" block to the next block "%" (or the end of the list); the last body of a name counts,
  // and lines past kMacroLineLimit are not kept.
  std::vector<std::string> definitions;
  macroBodies_.clear();
  std::vector<std::string>* body = nullptr;
  // The walk only collects; the definitions are worked out afterwards, once every macro body is
  // known, so a definition may come before its macro in the file.
  blocks.Walk([&](const Block& block) {
    // Every copy of a repeated block defines what the first one does.
    if (block.repeatMarker) return block.copy >= 1 ? Walk::SkipCopies : Walk::Continue;
    const std::string_view text = block.text;
    // Inside a macro body each block up to the closing "%" becomes one line, stripped of '*'.
    if (body) {
      if (text == "%") {
        body = nullptr;
      } else if (body->size() < kMacroLineLimit) {
        std::string line;
        for (char c : text) {
          if (c != '*') line += c;
        }
        body->push_back(std::move(line));
      }
      return Walk::Continue;
    }
    if (StartsWith(text, "%ADD") || StartsWith(text, "ADD")) {
      definitions.emplace_back(text);
    } else if (StartsWith(text, "%AM") || StartsWith(text, "AM")) {
      // Names are compared without spaces: the aperture definition loses its spaces, and some
      // tools write names with spaces in both places.
      std::string name;
      // The name is the text after the AM prefix, with '%', '*' and spaces removed: "%AMRECT 1*"
      // gives "RECT1".
      for (char c : text.substr(StartsWith(text, "%AM") ? 3 : 2)) {
        if (c != '%' && c != '*' && c != ' ') name += c;
      }
      // A repeated name starts its body over, so the last body of a name is the one kept.
      body = &macroBodies_[name];
      body->clear();
    }
    return Walk::Continue;
  });
  // Every definition replaces the record of its D-code whole, so only the last one of each
  // D-code is worked out.
  std::vector<DefinitionHead> heads;
  heads.reserve(definitions.size());
  for (const std::string& d : definitions) heads.push_back(ReadDefinitionHead(d));
  // Walking the heads backwards marks the last definition of each D-code. A head with D-code -1 is
  // skipped. With D10 defined at positions 0 and 3, only position 3 is worked out.
  std::vector<bool> seen(kLastDCode + 1, false), last(heads.size(), false);
  for (std::size_t k = heads.size(); k-- > 0;) {
    const int dcode = heads[k].dcode;
    if (dcode < 0 || seen[static_cast<std::size_t>(dcode)]) continue;
    seen[static_cast<std::size_t>(dcode)] = true;
    last[k] = true;
  }
  for (std::size_t k = 0; k < heads.size(); ++k) {
    if (!last[k]) continue;
    const int dcode = heads[k].dcode;
    const std::string& text = heads[k].text;
    const std::size_t i = heads[k].rest;
    // The record is indexed by dcode, which the -1 check above keeps within the table.
    ApertureRecord& rec = apertures[static_cast<std::size_t>(dcode)];
    const std::string kind = text.substr(i, 2);
    // A standard aperture keeps only its parameter text; the flash code parses it again each time.
    if (kind == "C," || kind == "R," || kind == "O," || kind == "P,") {
      rec = ApertureRecord{};
      rec.defined = true;
      rec.kind = ApertureKind::Standard;
      std::string param;
      for (char c : text.substr(i)) {
        if (c != '%' && c != '*') param += c;
      }
      // Every variant is decided by a count of at most five pieces, so pieces past the sixth
      // change nothing; keeping them would only make each flash read a long text again.
      std::size_t pieces = 0, cut = 0;
      while (cut < param.size() && !(param[cut] == 'X' && ++pieces == 6)) ++cut;
      // The text is cut just before the sixth 'X', so at most six pieces remain:
      // "P,1X6X0X0.2X0.1X9X8" keeps "P,1X6X0X0.2X0.1X9".
      param.resize(cut);
      rec.paramText = std::move(param);
      continue;
    }
    std::string rest;
    for (char c : text.substr(i)) {
      if (c != '*' && c != '%') rest += c;
    }
    rec = ApertureRecord{};
    rec.defined = true;
    rec.kind = ApertureKind::Macro;
    // Text before the first comma names the macro; the rest are its parameters. A macro with no
    // parameters gets a single parameter of 0.
    const auto comma = rest.find(',');
    if (comma != std::string::npos) {
      rec.macroName = rest.substr(0, comma);
      rec.paramText = rest.substr(comma + 1);
    } else {
      rec.macroName = rest;
    }
    rec.params = rec.paramText.empty() ? std::vector<double>(1, 0.0) : ParseParameters(rec.paramText);
    CompileMacro(dcode, rec.macroName);
  }
}

// Spaces are removed, then up to four digits after the ADD prefix are read as the D-code. No
// digits, or a code outside kFirstDCode..kLastDCode, gives -1. "%ADD 12C,0.05*%" gives text
// "%ADD12C,0.05*%" and rest 6 (at 'C'), with dcode 12 when in range.
GerberInterpreter::DefinitionHead GerberInterpreter::ReadDefinitionHead(const std::string& definition) {
  DefinitionHead head;
  for (char c : definition) {
    if (c != ' ') head.text += c;
  }
  // Any text not starting with "%ADD" is taken to start with the three-character "ADD".
  std::size_t i = StartsWith(head.text, "%ADD") ? 4 : 3;
  const std::size_t digitsStart = i;
  int dcode = 0;
  while (i < head.text.size() && i - digitsStart < 4 && head.text[i] >= '0' && head.text[i] <= '9') dcode = dcode * 10 + (head.text[i++] - '0');
  head.dcode = i == digitsStart || dcode < kFirstDCode || dcode > kLastDCode ? -1 : dcode;
  head.rest = i;
  return head;
}

// Runs the macro body with the aperture's parameters as its variables and stores the variables
// back as EvaluateMacro leaves them. An unknown macro name leaves the record without primitives,
// and such a flash draws nothing.
void GerberInterpreter::CompileMacro(int dcode, const std::string& name) {
  ApertureRecord& rec = apertures[static_cast<std::size_t>(dcode)];
  const auto body = macroBodies_.find(name);
  if (body == macroBodies_.end()) return;
  std::vector<double> variables = rec.params;
  rec.primitives = EvaluateMacro(body->second, variables);
  rec.params = variables;
}

void GerberInterpreter::LoadApertureList(const std::string& listName) {
  // Apertures from a list replace table entries too, so the version bump and the cleared
  // recordings invalidate older drawings.
  ++apertureVersion_;
  recordings_.clear();
  LoadApertureListFile(listName, apertures);
}

void GerberInterpreter::PrepareStamps() {
  // Composed figures are sized to their own extent when they are drawn; nothing to prepare.
}

void GerberInterpreter::Release() {
  // Drops the aperture table and the blocks. The version is not bumped here, but the recordings
  // are cleared as well.
  for (auto& a : apertures) a = ApertureRecord{};
  blocks.Clear();
  blockCount = 0;
  recordings_.clear();
}

// The modal state that carries from one walk to the next. Record compares it as part of the key
// and restores it after each drawing.
GerberInterpreter::ModalState GerberInterpreter::CaptureState() const {
  return ModalState{darkPolarity, macroExposure, absolute, backColour, currentDCode, gMode, dMode, pixX, pixY, pointKnown};
}

void GerberInterpreter::RestoreState(const ModalState& s) {
  darkPolarity = s.darkPolarity;
  macroExposure = s.macroExposure;
  absolute = s.absolute;
  backColour = s.backColour;
  currentDCode = s.currentDCode;
  gMode = s.gMode;
  dMode = s.dMode;
  pixX = s.pixX;
  pixY = s.pixY;
  pointKnown = s.pointKnown;
}

// Returns to the state captured before the first Record; before any Record it does nothing.
void GerberInterpreter::ResetDrawState() {
  if (haveFirstDrawState_) RestoreState(firstDrawState_);
}

// ---------------------------------------------------------------------------------------------
// The interpreter: one walk over the blocks, recording canvas calls.

class GerberInterpreter::Interpreter {
 public:
  // offX_ and offY_ subtract the file's minimum, so the lower corner of the extents lands at the
  // given offset. With minX 1.2 and offsetX 0.1, offX_ is -1.1, and an X of 1.2 maps to 0.1 inch.
  Interpreter(GerberInterpreter& g, DisplayList& list, Colour colour, double offsetX, double offsetY)
      : g_(g), list_(list), dark_(colour), offX_(offsetX - g.minX), offY_(offsetY - g.minY),
        composer_(g.variant_ == Variant::Composer), options_(*g.options_) {}

  void Run();

 private:
  // Coordinates.
  struct Changes {
    // has: the axis letter appears in the block; changed: its new value differs from the current
    // point.
    bool hasX = false, hasY = false, changedX = false, changedY = false;
  };
  Changes UpdateCurrentPoint(std::string_view text, bool arcOffsets);
  // The current point in pixels: (inches + offset) x resolution. curX 0.5 with offX_ 0.1 at
  // resolution 1000 gives 600.
  Point NewPixel() const {
    return {RoundPixel((g_.curX + offX_) * g_.resolution), RoundPixel((g_.curY + offY_) * g_.resolution)};
  }
  // pixX and pixY already hold pixels, as doubles; the pen starts at their rounded values.
  Point PenStart() const { return {RoundPixel(g_.pixX), RoundPixel(g_.pixY)}; }

  // Widths.
  double ApertureWidth(int dcode, bool& defined) const;
  void Select(int dcode);
  void AddWidthChange();
  int StrokePenWidth() const;

  // Drawing.
  void Flash(int dcode, double x, double y, Colour colour);
  void Obround(Point c, int w, int h, Colour colour);
  // A standard aperture with a hole, composed once per D-code: the outer figure, then the hole
  // (parameter `hole` on): a disc when only its diameter is given, else a rectangle.
  template <typename Outer>
  void FlashHoled(int dcode, Point c, Colour colour, const std::vector<double>& p, std::size_t hole, Outer&& outer);
  // The vertices of a standard "P" polygon about c (none for fewer than three).
  std::vector<Point> PolygonVertices(const std::vector<double>& params, Point c, int grow = 0) const;
  // A draw with a convex aperture other than a circle paints the aperture swept along the
  // segment; false when the current aperture is not such a shape.
  bool SweptStroke(Point s, Point e);
  void HoleDisc(Point c, int r);
  void HoleRect(Point c, int hx, int hy);
  void StraightStroke(Point s, Point e);
  void ArcBlock(const Changes& changes, Point s, Point e);
  // The arc's centre (real) for end pixel e and offsets (i, j) in pixels.
  void ArcCentre(Point e, double i, double j, double& cx, double& cy) const;
  void Punch();
  std::uint32_t MacroFigure(int dcode, bool& drawn);

  // Regions.
  void RegionAdd(std::string_view text);
  void RegionFill();
  std::vector<Point> ArcPoints(const Rect& box, Point first, Point second) const;

  Colour Current() const { return current_; }

  // Step-and-repeat copies.
  struct CopyState {
    // Everything a copy can change besides the current point itself. The group logic compares it
    // after the first and after the second copy of a step-and-repeat.
    std::uint8_t darkPolarity, macroExposure;
    std::int32_t currentDCode, gMode, dMode;
    std::uint8_t arcMode, multiQuadrant, regionOpen;
    bool counterClockwise;
    Colour current, back;
    double penWidth, baseWidth, arcI, arcJ, lastX, lastY;
    double relativeX, relativeY;  // the current point less the copy's offset
    double pixX, pixY;
    // Alike as the state after two copies: all the same but where the current point lies.
    bool SameAs(const CopyState& o) const {
      return darkPolarity == o.darkPolarity && macroExposure == o.macroExposure && currentDCode == o.currentDCode &&
             gMode == o.gMode && dMode == o.dMode && arcMode == o.arcMode && multiQuadrant == o.multiQuadrant &&
             regionOpen == o.regionOpen && counterClockwise == o.counterClockwise && current == o.current &&
             back == o.back && penWidth == o.penWidth && baseWidth == o.baseWidth && arcI == o.arcI && arcJ == o.arcJ &&
             lastX == o.lastX && lastY == o.lastY && std::fabs(relativeX - o.relativeX) < 1e-9 &&
             std::fabs(relativeY - o.relativeY) < 1e-9;
    }
  };
  // One step-and-repeat being tracked: where the first and second copies begin in the list, the
  // state after the first copy, and the second copy's pixel shift.
  struct Group {
    bool active = false;
    std::size_t firstOp = 0, firstPoint = 0, secondOp = 0, secondPoint = 0;
    CopyState afterFirst{};
    Point shift;
  };
  Walk RepeatMarker(const Block& block);
  bool VisitBlock(const Block& block, std::uint64_t index, std::uint64_t total);
  CopyState Snapshot() const;
  void Restore(const CopyState& state);
  Group group_;
  // A new copy of a step-and-repeat block: its coordinates are shifted from here on, and so is
  // the current point, so that a flash or draw before the copy's first coordinate lands in the
  // copy too.
  void MoveRepeat(double x, double y) {
    // A non-finite offset is ignored, leaving the previous copy's offset in force.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    g_.curX += x - g_.repeatOffsetX;
    g_.curY += y - g_.repeatOffsetY;
    g_.repeatOffsetX = x;
    g_.repeatOffsetY = y;
    // The pen position follows the moved current point.
    const Point p = NewPixel();
    g_.pixX = p.x;
    g_.pixY = p.y;
  }

  GerberInterpreter& g_;
  DisplayList& list_;
  Colour dark_;
  Colour current_;
  double offX_, offY_;
  bool composer_;
  DrawOptions& options_;
  bool counterClockwise_ = false;
  double baseWidth_ = 0;  // the aperture's own stroke width, before the width change
  // Region outline points collected since G36, filled as one polygon.
  std::vector<Point> outline_;
  // Flash points that get a pad hole punched once the walk ends.
  std::vector<Point> holes_;
  std::map<std::pair<int, int>, std::pair<std::uint32_t, int>> macroFigures_;  // (dcode, exposure in) -> (figure, out)
  // Figures of standard apertures with holes, keyed by D-code, built once per walk and flashed by
  // index.
  std::map<int, std::uint32_t> standardFigures_;
};

void GerberInterpreter::Interpreter::Run() {
  // Each walk starts with zero increments, width, repeat offsets and arc state, and with the
  // drawing colour. The modal state restored by Record is left as it is.
  g_.incX = g_.incY = 0;
  g_.penWidth = 0;
  baseWidth_ = 0;
  g_.repeatOffsetX = g_.repeatOffsetY = 0;
  g_.curX = g_.curY = g_.arcI = g_.arcJ = 0;
  g_.arcMode = g_.multiQuadrant = g_.regionOpen = 0;
  current_ = dark_;
  if (!g_.pointKnown) {
    // A draw before any move starts at the file's origin, as in every other reader.
    const Point origin = NewPixel();
    g_.pixX = origin.x;
    g_.pixY = origin.y;
  }
  const std::uint64_t total = g_.blockCount;
  std::uint64_t k = 0;
  g_.blocks.Walk([&](const Block& block) {
    const std::uint64_t index = k++;
    // Progress is published every 100 blocks into the shared options.
    if (index % 100 == 0 && total > 0) options_.drawProgress = static_cast<double>(index) / static_cast<double>(total);
    // A drawing past the limit is given up (the caller refuses it), rather than filling memory.
    if (list_.Recorded() > kRecordedCallLimit) return Walk::Stop;
    if (block.repeatMarker) return RepeatMarker(block);
    if (!VisitBlock(block, index, total)) return Walk::Stop;
    return Walk::Continue;
  });
  // Holes are punched after all other drawing, so they cut through every shape recorded before
  // them.
  Punch();
  // Later walks start their pen from the pixel this walk left, not from the origin.
  g_.pointKnown = 1;
  options_.drawProgress = 1.0;
}

Walk GerberInterpreter::Interpreter::RepeatMarker(const Block& block) {
  if (block.copy == 0) {
    // Copies that differ only by where they lie are recorded once: the first two are
    // interpreted and compared, and if alike the first stands for all of them.
    group_ = Group{};
    // Grouping needs at least three copies, absolute coordinates and no open region. It also needs
    // no pad holes: holes_ gets its points only from flashes that are interpreted, and the
    // replayed copies would not add theirs.
    group_.active = block.copies >= 3 && options_.padHoleSize == 0 && !g_.regionOpen && g_.absolute;
    group_.firstOp = list_.Size();
    group_.firstPoint = list_.PointCount();
  } else if (group_.active && block.copy == 1) {
    group_.secondOp = list_.Size();
    group_.secondPoint = list_.PointCount();
    group_.afterFirst = Snapshot();
    // The second copy's shift in whole pixels: repeatX 0.5 inch with unitScale 1 at resolution
    // 1000 gives 500.
    group_.shift = {RoundPixel(block.repeatX * g_.unitScale * g_.resolution), RoundPixel(block.repeatY * g_.unitScale * g_.resolution)};
  } else if (group_.active && block.copy == 2) {
    group_.active = false;
    // n is the number of operations the first copy recorded; the second must record as many.
    const std::size_t n = group_.secondOp - group_.firstOp;
    const CopyState afterSecond = Snapshot();
    // A region left open across copies collects the outline of both: never alike.
    if (list_.Size() - group_.secondOp == n && afterSecond.SameAs(group_.afterFirst) && g_.absolute &&
        !group_.afterFirst.regionOpen &&
        list_.AlikeShifted(group_.firstOp, group_.secondOp, n, group_.shift.x, group_.shift.y)) {
      // The second copy's operations and points are dropped; MakeRepeat then turns the first copy
      // into a call replayed for every copy.
      list_.Truncate(group_.secondOp, group_.secondPoint);
      RepeatCopies copies;
      copies.copies = block.copies;
      copies.copiesY = block.copiesY;
      copies.stepI = block.stepI;
      copies.stepJ = block.stepJ;
      copies.pixelsPerUnit = g_.unitScale * g_.resolution;
      list_.MakeRepeat(group_.firstOp, group_.firstPoint, copies);
      // Go on as after the last copy: the first copy's state, moved to the last copy.
      const std::uint64_t last = block.copies - 1, rows = static_cast<std::uint64_t>(std::max<std::int64_t>(block.copiesY, 1));
      // The pen moves by the pixel difference between the last and the first copy, as the list
      // itself shifts them.
      const Point d = copies.Shift(last / rows, last % rows);
      const Point s = copies.Shift(0, 0);
      const double lastX = RoundToSixDecimals(static_cast<double>(last / rows) * block.stepI),
                   lastY = RoundToSixDecimals(static_cast<double>(last % rows) * block.stepJ);
      // The state after the first copy stands for the state after the last. Only the current
      // point, the repeat offsets and the pen are moved to the last copy.
      Restore(group_.afterFirst);
      g_.curX = group_.afterFirst.relativeX + lastX * g_.unitScale;
      g_.curY = group_.afterFirst.relativeY + lastY * g_.unitScale;
      g_.repeatOffsetX = lastX * g_.unitScale;
      g_.repeatOffsetY = lastY * g_.unitScale;
      g_.pixX = group_.afterFirst.pixX + (d.x - s.x);
      g_.pixY = group_.afterFirst.pixY + (d.y - s.y);
      return Walk::SkipCopies;
    }
  }
  // Without a group, or when the copies differ, each copy is interpreted in full at its own
  // offset.
  MoveRepeat(block.repeatX * g_.unitScale, block.repeatY * g_.unitScale);
  return Walk::Continue;
}

// pixX and pixY are kept absolute; RepeatMarker adds the copies' shift to them itself.
GerberInterpreter::Interpreter::CopyState GerberInterpreter::Interpreter::Snapshot() const {
  return CopyState{g_.darkPolarity, g_.macroExposure, g_.currentDCode, g_.gMode, g_.dMode, g_.arcMode, g_.multiQuadrant,
                   g_.regionOpen, counterClockwise_, current_, g_.backColour, g_.penWidth, baseWidth_, g_.arcI, g_.arcJ,
                   g_.lastX, g_.lastY, g_.curX - g_.repeatOffsetX, g_.curY - g_.repeatOffsetY, g_.pixX, g_.pixY};
}

// Leaves out the current point, the repeat offsets and the pen pixel, which RepeatMarker sets
// itself.
void GerberInterpreter::Interpreter::Restore(const CopyState& s) {
  g_.darkPolarity = s.darkPolarity;
  g_.macroExposure = s.macroExposure;
  g_.currentDCode = s.currentDCode;
  g_.gMode = s.gMode;
  g_.dMode = s.dMode;
  g_.arcMode = s.arcMode;
  g_.multiQuadrant = s.multiQuadrant;
  g_.regionOpen = s.regionOpen;
  counterClockwise_ = s.counterClockwise;
  current_ = s.current;
  g_.backColour = s.back;
  g_.penWidth = s.penWidth;
  baseWidth_ = s.baseWidth;
  g_.arcI = s.arcI;
  g_.arcJ = s.arcJ;
  g_.lastX = s.lastX;
  g_.lastY = s.lastY;
}

bool GerberInterpreter::Interpreter::VisitBlock(const Block& block, std::uint64_t index, std::uint64_t total) {
  {
    std::string_view text = block.text;
    if (StartsWith(text, "G04")) {
      const auto percent = text.find('%');
      if (percent == std::string_view::npos) return true;
      // Only up to 100 characters after the '%' of a comment are read.
      text = text.substr(percent, 100);
    }
    if (text.size() < 2) return true;
    if (StartsWith(text, "%SR_") && text.size() >= 25) {
      MoveRepeat(std::strtod(std::string(text.substr(4, 10)).c_str(), nullptr) * g_.unitScale,
                 std::strtod(std::string(text.substr(15, 10)).c_str(), nullptr) * g_.unitScale);
    }
    // Dark polarity draws in the drawing colour on a white background.
    if (StartsWith(text, "%LPD") || StartsWith(text, "LPD")) {
      g_.darkPolarity = 1;
      current_ = dark_;
      g_.backColour = platform::kWhite;
    }
    // Clear polarity paints white, and the background becomes the drawing colour, so holes and
    // Punch's discs, which use backColour, take the drawing colour.
    if (StartsWith(text, "%LPC") || StartsWith(text, "LPC")) {
      g_.darkPolarity = 0;
      g_.backColour = dark_;
      current_ = platform::kWhite;
    }
    bool selection = false;
    // A G54 selection also drops the pending arc offsets.
    if (StartsWith(text, "G54")) {
      g_.arcI = g_.arcJ = 0;
      g_.currentDCode = FindDCode(text);
      Select(g_.currentDCode);
      selection = true;
    } else if (text[0] == 'D' && text[1] >= '0' && text[1] <= '9') {
      const std::int32_t d = FindDCode(text);
      if (d >= 10) {
        g_.currentDCode = d;
        Select(d);
        selection = true;
      }
    }
    const std::int32_t d = FindDCode(text);
    if (d >= 0 && d <= 4) g_.dMode = d;
    const std::int32_t gcode = FindGCode(text);
    // G04 comments, G54 selections, G70/G71 units and G90/G91 modes, as well as no G-code (-1),
    // leave gMode alone.
    if (gcode != -1 && gcode != 0 && gcode != 4 && gcode != 54 && gcode != 70 && gcode != 71 && gcode != 90 && gcode != 91) {
      g_.gMode = gcode;
      switch (gcode) {
        case 1: case 10: case 11: case 12:
          g_.arcMode = 0;
          g_.arcI = g_.arcJ = 0;
          break;
        case 2: case 3:
          g_.arcMode = 1;
          counterClockwise_ = gcode == 3;
          g_.arcI = g_.arcJ = 0;
          break;
        case 74: case 75:
          // The quadrant mode only: the interpolation in force stays, as the format has it.
          g_.multiQuadrant = gcode == 75;
          break;
        case 36:
          outline_.clear();
          g_.regionOpen = 1;
          break;
        case 37:
          g_.regionOpen = 0;
          RegionFill();
          break;
        default: break;
      }
      // An open region is filled at the last block only when that block carries one of these
      // G-codes.
      if (index + 1 == total && g_.regionOpen) {
        RegionFill();
        g_.regionOpen = 0;
      }
    }
    // A block starting with D03 flashes at the current point and clears the region flag; the flash
    // point comes back in inches, offset included, and Flash turns it into pixels again.
    if (StartsWith(text, "D03")) {
      g_.regionOpen = 0;
      Flash(g_.currentDCode, g_.pixX / g_.resolution, g_.pixY / g_.resolution, current_);
      AddWidthChange();
      // Each flash gets a hole unless its D-code is listed in noHoleDCodes.
      if (options_.padHoleSize != 0 &&
          std::find(options_.noHoleDCodes.begin(), options_.noHoleDCodes.end(), g_.currentDCode) == options_.noHoleDCodes.end()) {
        holes_.push_back({RoundPixel(g_.pixX), RoundPixel(g_.pixY)});
      }
      return true;
    }
    const char first = text[0], second = text[1];
    // The Composer variant also takes blocks starting with D as coordinate blocks.
    const bool firstOk = composer_ ? std::strchr("DGIJXY", first) != nullptr : std::strchr("GIJXY", first) != nullptr;
    if (!firstOk || first == '\0' || !(second == '+' || second == '-' || (second >= '0' && second <= '9'))) return true;
    if (text.find_first_of("XYIJD") == std::string_view::npos) return true;
    // A block that selected an aperture draws nothing, even when it also holds coordinates.
    if (selection) return true;
    if (g_.regionOpen) {
      RegionAdd(text);
      return true;
    }
    switch (g_.dMode) {
      case 0:
      // Modes 0 and 4 only move; an axis that is absent keeps its old pixel.
      case 4: {
        const Changes c = UpdateCurrentPoint(text, false);
        const Point p = NewPixel();
        g_.pixX = c.hasX ? p.x : g_.pixX;
        g_.pixY = c.hasY ? p.y : g_.pixY;
        break;
      }
      // In D03 mode every coordinate block flashes; an absent axis keeps the current pixel,
      // converted back to inches.
      case 3: {
        const Changes c = UpdateCurrentPoint(text, false);
        const double x = c.hasX ? g_.curX + offX_ : g_.pixX / g_.resolution;
        const double y = c.hasY ? g_.curY + offY_ : g_.pixY / g_.resolution;
        Flash(g_.currentDCode, x, y, current_);
        AddWidthChange();
        const Point at{RoundPixel(x * g_.resolution), RoundPixel(y * g_.resolution)};
        if (options_.padHoleSize != 0 &&
            std::find(options_.noHoleDCodes.begin(), options_.noHoleDCodes.end(), g_.currentDCode) == options_.noHoleDCodes.end()) {
          holes_.push_back(at);
        }
        g_.pixX = at.x;
        g_.pixY = at.y;
        break;
      }
      case 2: {
        UpdateCurrentPoint(text, false);
        const Point p = NewPixel();
        g_.pixX = p.x;
        g_.pixY = p.y;
        break;
      }
      case 1: {
        // The previous raw coordinates are kept for ArcBlock's chord test.
        g_.prevX = g_.lastX;
        g_.prevY = g_.lastY;
        const Changes c = UpdateCurrentPoint(text, true);
        const Point e = NewPixel();
        const Point s = PenStart();
        if (g_.arcMode == 0) {
          StraightStroke(s, e);
        } else {
          ArcBlock(c, s, e);
        }
        g_.pixX = e.x;
        g_.pixY = e.y;
        break;
      }
      default: break;
    }
    return true;
  }
}

GerberInterpreter::Interpreter::Changes GerberInterpreter::Interpreter::UpdateCurrentPoint(std::string_view text, bool arcOffsets) {
  Changes changes;
  const NumberFormat format = g_.Format();
  auto axis = [&](char letter, double& inc, double offset, double& cur, double& last, bool& has, bool& changed) {
    const auto at = text.find(letter);
    if (at == std::string_view::npos) return;
    has = true;
    double v = ReadNumber(text, at, format);
    // last keeps the raw value before incremental accumulation, or 0 when ReadNumber reports
    // kAbsent.
    last = v >= kAbsent ? 0 : v;
    if (!g_.absolute) {
      v += inc;
      inc = v;
    }
    // The change test runs before the kIgnoredFrom check, so an ignored value can count as a
    // change while the point stays where it was.
    changed = v + offset != cur;
    if (v < kIgnoredFrom) cur = v + offset;
  };
  axis('X', g_.incX, g_.repeatOffsetX, g_.curX, g_.lastX, changes.hasX, changes.changedX);
  axis('Y', g_.incY, g_.repeatOffsetY, g_.curY, g_.lastY, changes.hasY, changes.changedY);
  if (arcOffsets) {
    // The centre offsets belong to their block: a block that gives neither has none.
    const auto i = text.find('I'), j = text.find('J');
    g_.arcI = g_.arcJ = 0;
    if (i != std::string_view::npos || j != std::string_view::npos) {
      if (i != std::string_view::npos) {
        const double v = ReadNumber(text, i, format);
        if (v < kIgnoredFrom) g_.arcI = v;
      }
      if (j != std::string_view::npos) {
        const double v = ReadNumber(text, j, format);
        if (v < kIgnoredFrom) g_.arcJ = v;
      }
    }
  }
  return changes;
}

// The stroke width in pixels; defined is set only when the shape is known. A circle of diameter
// 0.005 at scale 1000 gives 5, but with a hole it gives twice the rounded radius: 2 x
// RoundSize(2.5) = 4.
double GerberInterpreter::Interpreter::ApertureWidth(int dcode, bool& defined) const {
  defined = false;
  if (dcode < kFirstDCode || dcode > kLastDCode) return 0;
  const ApertureRecord& rec = g_.apertures[static_cast<std::size_t>(dcode)];
  if (!rec.defined) return 0;
  const double r = g_.resolution, s = r * g_.unitScale;
  switch (rec.kind) {
    case ApertureKind::Standard: {
      const std::vector<double> p = StandardParameters(rec.paramText);
      const double p1 = p.size() > 0 ? p[0] : 0, p2 = p.size() > 1 ? p[1] : 0;
      defined = true;
      switch (rec.paramText.empty() ? ' ' : rec.paramText[0]) {
        case 'C': return p.size() == 1 ? RoundSize(p1 * s) : 2.0 * RoundSize(p1 * s * 0.5);
        case 'R':
        // Rectangles and obrounds use twice their larger half side.
        case 'O': return 2.0 * std::max(RoundSize(p1 * s * 0.5), RoundSize(p2 * s * 0.5));
        case 'P': return 2.0 * RoundSize(p1 * s * 0.5);
        default: defined = false; return 0;
      }
    }
    case ApertureKind::List:
      defined = true;
      switch (rec.shape) {
        case Shape::Round: case Shape::Square: case Shape::Rectangle: case Shape::Octagon: case Shape::Thermal:
          // List sizes are scaled and clamped to +-kSizeLimit without rounding.
          return std::clamp(rec.sizeX * r, -double(kSizeLimit), double(kSizeLimit));
        case Shape::Oblong: return RoundSize(rec.sizeX * r);
        case Shape::Target: return rec.sizeX;
        default: defined = false; return 0;
      }
    case ApertureKind::Macro: {
      // The diameter of the last polygon, moire or thermal primitive.
      for (auto row = rec.primitives.rbegin(); row != rec.primitives.rend(); ++row) {
        if (row->empty()) continue;
        const int code = static_cast<int>(std::nearbyint((*row)[0]));
        // For a polygon primitive (5) the diameter is its fifth parameter; for moire and thermal
        // (6, 7) it is the third.
        if (code == 5 && row->size() > 5) { defined = true; return RoundSize((*row)[5] * s); }
        if ((code == 6 || code == 7) && row->size() > 3) { defined = true; return RoundSize((*row)[3] * s); }
      }
      return 0;
    }
  }
  return 0;
}

void GerberInterpreter::Interpreter::Select(int dcode) {
  // An undefined or out-of-range selection strokes with a width of 1 before the change is added.
  baseWidth_ = 1;
  // The table index is checked against kLastDCode before any entry is read.
  if (dcode >= 10 && dcode < 9999) {
    bool defined;
    const double w = ApertureWidth(dcode, defined);
    if (defined) baseWidth_ = w;
    // A D-code that no aperture defines draws nothing, or with the last width: the film would
    // not be the artwork. The caller refuses such a drawing by its D-codes.
    if (dcode > kLastDCode || !g_.apertures[static_cast<std::size_t>(dcode)].defined) g_.undefinedSelected_.insert(dcode);
  }
  AddWidthChange();
}

void GerberInterpreter::Interpreter::AddWidthChange() {
  // The change is added to the aperture's own width, so that repeated flashes of an aperture
  // without a width of its own never accumulate it.
  g_.penWidth = baseWidth_ + options_.lineWidthChange * g_.resolution / 1000.0;
  // The Composer variant never keeps a zero pen.
  if (composer_ && g_.penWidth == 0) g_.penWidth = 1;
}

// A width of 1.4 rounds to 1 and becomes 2 in Composer, and 10 becomes 11; the other variant keeps
// 10 and raises 0 to 1.
int GerberInterpreter::Interpreter::StrokePenWidth() const {
  const int rounded = RoundSize(g_.penWidth);
  if (!composer_) return std::max(rounded, 1);
  return rounded <= 2 ? 2 : rounded + 1;
}

bool GerberInterpreter::Interpreter::SweptStroke(Point s, Point e) {
  const int dcode = g_.currentDCode;
  if (dcode < kFirstDCode || dcode > kLastDCode) return false;
  const ApertureRecord& rec = g_.apertures[static_cast<std::size_t>(dcode)];
  if (!rec.defined) return false;
  const double r = g_.resolution, sc = r * g_.unitScale;
  // The line width change widens a stroke by half of it on either side.
  const int grow = RoundSize(options_.lineWidthChange * r / 2000.0);
  std::vector<Point> outline;  // a convex outline about the origin
  int obroundW = -1, obroundH = -1;
  // A box with no width or height leaves the outline empty, so the stroke draws nothing while
  // still counting as handled.
  auto rectangle = [&](std::int64_t l, std::int64_t t, std::int64_t rr, std::int64_t b) {
    const Rect box = Box({0, 0}, l - grow, t - grow, rr + grow, b + grow);
    if (box.right <= box.left || box.bottom <= box.top) return;
    outline = {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
  };
  if (rec.kind == ApertureKind::Standard) {
    // Round apertures, the most strokes of a file, keep the round pen: nothing to parse.
    const char shape = rec.paramText.empty() ? ' ' : rec.paramText[0];
    if (shape != 'R' && shape != 'P' && shape != 'O') return false;
    const std::vector<double> p = StandardParameters(rec.paramText);
    auto param = [&](std::size_t k) { return k < p.size() ? p[k] : 0.0; };
    auto half = [&](std::size_t k) { return RoundSize(param(k) * sc * 0.5); };
    switch (shape) {
      case 'R': {
        // The outline the flash covers (a hole plays no part in a draw).
        const int rx = std::max(1, half(0)), ry = std::max(1, half(1));
        if (p.size() <= 2) {
          rectangle(-std::int64_t{rx} - (rx >= 21), -std::int64_t{ry} - (ry >= 21), std::int64_t{rx} + (rx >= 41),
                    std::int64_t{ry} + (ry >= 41));
        } else {
          rectangle(-rx, -ry, rx, ry);
        }
        break;
      }
      case 'P': outline = PolygonVertices(p, {0, 0}, grow); break;
      case 'O':
        obroundW = RoundSize(param(0) * sc);
        obroundH = RoundSize(param(1) * sc);
        break;
      default: return false;
    }
  } else if (rec.kind == ApertureKind::List) {
    // List apertures are scaled by resolution alone; square, rectangle and oblong shapes are
    // swept, and the rest keep the round pen.
    const double d = rec.sizeX * r;
    switch (rec.shape) {
      case Shape::Square: {
        const int h = RoundSize(d * 0.5);
        rectangle(-h, -h, h, h);
        break;
      }
      case Shape::Rectangle: {
        const int hx = RoundSize(d * 0.5), hy = RoundSize(rec.sizeY * r * 0.5);
        rectangle(-hx, -hy, hx, hy);
        break;
      }
      case Shape::Oblong:
        obroundW = RoundSize(d);
        obroundH = RoundSize(rec.sizeY * r);
        break;
      default: return false;
    }
  } else {
    return false;
  }
  if (obroundW >= 0) {
    // An obround is a segment (between its discs' centres) widened by the discs' radius; swept
    // along the draw it is the obround at either end and, between them, the hull of the two
    // segments widened across the draw.
    const int w = obroundW + 2 * grow, h = obroundH + 2 * grow;
    // An obround shrunk to nothing by a negative change draws nothing, but the stroke still counts
    // as handled.
    if (w <= 0 || h <= 0) return true;
    Obround(s, w, h, current_);
    Obround(e, w, h, current_);
    const double dx = double(e.x) - s.x, dy = double(e.y) - s.y, length = std::hypot(dx, dy);
    if (length == 0) return true;
    // radius is the discs' radius, and along is the distance from the centre to each disc's centre
    // along the long side: w 10, h 4 gives radius 2 and disc centres at x -3 and 3.
    const double radius = std::min(w, h) / 2.0;
    const double along = (std::max(w, h) - std::min(w, h)) / 2.0;
    const double cx = w < h ? 0 : along, cy = w < h ? along : 0;
    const double nx = -dy / length * radius, ny = dx / length * radius;
    std::vector<Point> corners;
    // Eight corners: at each end, both disc centres pushed either way along the draw's normal by
    // the radius.
    for (const Point& end : {s, e}) {
      for (double sign : {-1.0, 1.0}) {
        for (double side : {-1.0, 1.0}) {
          corners.push_back({RoundSize(end.x + sign * cx + side * nx), RoundSize(end.y + sign * cy + side * ny)});
        }
      }
    }
    const std::vector<Point> hull = ConvexHull(std::move(corners));
    if (hull.size() >= 3) list_.Polygon(hull, current_);
    return true;
  }
  if (outline.size() < 3) return true;
  // For a convex outline, the hull of its copies at both ends is exactly the area it sweeps along
  // the segment.
  std::vector<Point> corners = Shifted(outline, s);
  const std::vector<Point> atEnd = Shifted(outline, e);
  corners.insert(corners.end(), atEnd.begin(), atEnd.end());
  const std::vector<Point> hull = ConvexHull(std::move(corners));
  if (hull.size() >= 3) list_.Polygon(hull, current_);
  return true;
}

void GerberInterpreter::Interpreter::StraightStroke(Point s, Point e) {
  if (SweptStroke(s, e)) return;
  const int width = StrokePenWidth();
  const double dx = double(e.x) - s.x, dy = double(e.y) - s.y;
  // A stroke longer than 10000 pixels is recorded as two halves meeting at the midpoint.
  if (std::hypot(dx, dy) > 10000) {
    const Point mid = Offset(s, (std::int64_t{e.x} - s.x) / 2, (std::int64_t{e.y} - s.y) / 2);
    list_.Line(s, mid, current_, width);
    list_.Line(mid, e, current_, width);
  } else {
    list_.Line(s, e, current_, width);
  }
  // Pens of 4 pixels or more also flash the aperture at both ends. Each flash resets baseWidth_,
  // so AddWidthChange follows each one.
  if (width >= 4) {
    Flash(g_.currentDCode, s.x / g_.resolution, s.y / g_.resolution, current_);
    AddWidthChange();
    Flash(g_.currentDCode, e.x / g_.resolution, e.y / g_.resolution, current_);
    AddWidthChange();
  }
}

// In multi-quadrant mode i and j are signed offsets from the start. Otherwise their signs come
// from where the end lies: start (100, 0), end (0, 100), counter-clockwise with i 100 and j 0
// gives the centre (0, 0).
void GerberInterpreter::Interpreter::ArcCentre(Point e, double i, double j, double& cx, double& cy) const {
  const double px = g_.pixX, py = g_.pixY;
  if (g_.multiQuadrant) {
    cx = px + i;
    cy = py + j;
    return;
  }
  // Single quadrant: the centre by where the end lies; a later true test wins.
  const bool ccw = counterClockwise_;
  cx = px;
  cy = py;
  if (e.x <= px && e.y >= py) { cx = ccw ? px - i : px + i; cy = ccw ? py - j : py + j; }
  if (e.x <= px && e.y <= py) { cx = ccw ? px + i : px - i; cy = ccw ? py - j : py + j; }
  if (e.x >= px && e.y <= py) { cx = ccw ? px + i : px - i; cy = ccw ? py + j : py - j; }
  if (e.x >= px && e.y >= py) { cx = ccw ? px - i : px + i; cy = ccw ? py + j : py - j; }
}

void GerberInterpreter::Interpreter::ArcBlock(const Changes& changes, Point s, Point e) {
  // The centre offsets are converted by resolution alone, as pixels.
  const double i = g_.arcI * g_.resolution, j = g_.arcJ * g_.resolution;
  const double r = std::hypot(i, j);
  // The centre stays in real numbers until the box is rounded.
  double cx, cy;
  ArcCentre(e, i, j, cx, cy);
  const Rect box{RoundPixel(cx - r), RoundPixel(cy - r), RoundPixel(cx + r), RoundPixel(cy + r)};
  bool straight;
  if (g_.multiQuadrant) {
    // The chord is measured between this block's raw coordinates and the previous block's.
    const double chord = std::hypot(g_.lastX - g_.prevX, g_.lastY - g_.prevY);
    straight = (changes.changedX || changes.changedY) && chord > 0 && chord <= 0.003;
  } else {
    // In single-quadrant mode an end within one pixel of the start on either axis is drawn
    // straight.
    straight = std::abs(std::int64_t{e.x} - s.x) < 2 || std::abs(std::int64_t{e.y} - s.y) < 2;
  }
  // An arc without a centre offset has no circle to run on: a straight stroke.
  if (straight || r == 0) {
    StraightStroke(s, e);
    return;
  }
  const Point firstRadial = counterClockwise_ ? e : s;
  const Point secondRadial = counterClockwise_ ? s : e;
  // Arcs keep the widened pen in both variants; only the console's straight strokes drop it.
  const int rounded = RoundSize(g_.penWidth);
  list_.Arc(box, firstRadial, secondRadial, current_, rounded <= 2 ? 2 : rounded + 1);
}

void GerberInterpreter::Interpreter::HoleDisc(Point c, int r) {
  list_.Ellipse(Box(c, -r, -r, r, r), g_.backColour, 1, g_.backColour, false);
}

void GerberInterpreter::Interpreter::HoleRect(Point c, int hx, int hy) {
  list_.Rectangle(Box(c, -hx, -hy, hx, hy), g_.backColour);
}

void GerberInterpreter::Interpreter::Obround(Point c, int w, int h, Colour colour) {
  // The obround's discs are filled ellipses and its middle a rectangle, all in one colour and
  // centred on c.
  ObroundShapes(w, h, [&](const DrawOp& op) {
    if (op.kind == DrawOp::Ellipse) {
      list_.Ellipse(Box(c, op.a[0], op.a[1], op.a[2], op.a[3]), colour, 1, colour, false);
    } else {
      list_.Rectangle(Box(c, op.a[0], op.a[1], op.a[2], op.a[3]), colour);
    }
  });
}

std::vector<Point> GerberInterpreter::Interpreter::PolygonVertices(const std::vector<double>& p, Point c, int grow) const {
  // The first vertex lies on the X axis turned by the rotation parameter.
  const double s = g_.resolution * g_.unitScale;
  auto param = [&](std::size_t k) { return k < p.size() ? p[k] : 0.0; };
  const int radius = RoundSize(param(0) * s * 0.5) + grow;
  // The vertex count is clamped to -1..4096, and 0 means 32. For parameters {0.1, 6, 30} at scale
  // 1000 the radius is 50, with six vertices 60 degrees apart starting at 30 degrees.
  int k = static_cast<int>(std::clamp(std::nearbyint(param(1)), -1.0, 4096.0));
  if (k == 0) k = 32;
  // Fewer than three vertices, or a radius no larger than zero after the change, gives no polygon.
  if (k < 3 || radius <= 0) return {};
  std::vector<Point> points;
  for (int v = 0; v < k; ++v) {
    const double theta = v * 2 * kPi / k + Radians(param(2));
    points.push_back(Offset(c, RoundSize(radius * std::cos(theta)), RoundSize(radius * std::sin(theta))));
  }
  return points;
}

template <typename Outer>
void GerberInterpreter::Interpreter::FlashHoled(int dcode, Point c, Colour colour, const std::vector<double>& p,
                                           std::size_t hole, Outer&& outer) {
  // The figure is built on the first flash of the D-code in a walk; later flashes replay it by
  // index at their own centre.
  auto found = standardFigures_.find(dcode);
  if (found == standardFigures_.end()) {
    const double s = g_.resolution * g_.unitScale;
    auto half = [&](std::size_t k) { return RoundSize((k < p.size() ? p[k] : 0.0) * s * 0.5); };
    FigureBuilder f;
    outer(f);
    // Exactly one parameter from `hole` on gives a round hole; two give a rectangle. A circle with
    // parameters {0.1, 0.04} at scale 1000 gets an erased disc of radius 20.
    if (p.size() == hole + 1) {
      const int r = half(hole);
      f.Ellipse({-r, -r, r, r}, false);
    } else {
      const int hx = half(hole), hy = half(hole + 1);
      f.Rectangle({-hx, -hy, hx, hy}, false);
    }
    // An empty figure is not cached, so the next flash builds it again.
    if (f.Empty()) return;
    found = standardFigures_.emplace(dcode, list_.AddFigure(f.Finish())).first;
  }
  list_.FlashFigure(found->second, c, colour);
}

void GerberInterpreter::Interpreter::Flash(int dcode, double x, double y, Colour colour) {
  const Point c{RoundPixel(x * g_.resolution), RoundPixel(y * g_.resolution)};
  if (dcode < kFirstDCode || dcode > kLastDCode) return;
  const ApertureRecord& rec = g_.apertures[static_cast<std::size_t>(dcode)];
  if (!rec.defined) return;
  bool defined;
  // A flash makes its aperture's width the base width, and the next AddWidthChange uses it.
  const double width = ApertureWidth(dcode, defined);
  if (defined) baseWidth_ = width;
  const double r = g_.resolution, s = r * g_.unitScale;
  switch (rec.kind) {
    case ApertureKind::Standard: {
      const std::vector<double> p = StandardParameters(rec.paramText);
      const std::size_t n = p.size();
      auto param = [&](std::size_t k) { return k < n ? p[k] : 0.0; };
      auto half = [&](std::size_t k) { return RoundSize(param(k) * s * 0.5); };
      const char letter = rec.paramText.empty() ? ' ' : rec.paramText[0];
      switch (letter) {
        case 'C': {
          const int rad = half(0);
          // A plain circle is recorded directly, without a figure.
          if (n == 1) {
            list_.Ellipse(Box(c, -rad, -rad, rad, rad), colour, 1, colour, false);
            break;
          }
          FlashHoled(dcode, c, colour, p, 1, [&](FigureBuilder& f) { f.Ellipse({-rad, -rad, rad, rad}, true); });
          break;
        }
        case 'R': {
          // Half sides are at least one pixel. Without a hole the box widens unevenly: half 20
          // gives -20..20, half 21 gives -22..21, and half 41 gives -42..42.
          const int rx = std::max(1, half(0)), ry = std::max(1, half(1));
          if (n <= 2) {
            const int a = rx >= 21, b = ry >= 21, cc = rx >= 41, d = ry >= 41;
            list_.Rectangle(Box(c, -std::int64_t{rx} - a, -std::int64_t{ry} - b, std::int64_t{rx} + cc, std::int64_t{ry} + d), colour);
            break;
          }
          FlashHoled(dcode, c, colour, p, 2, [&](FigureBuilder& f) { f.Rectangle({-rx, -ry, rx, ry}, true); });
          break;
        }
        case 'O': {
          const int w = RoundSize(param(0) * s), h = RoundSize(param(1) * s);
          if (n <= 2) {
            Obround(c, w, h, colour);
            break;
          }
          FlashHoled(dcode, c, colour, p, 2,
                     [&](FigureBuilder& f) { ObroundShapes(w, h, [&](const DrawOp& op) { f.Add(op, true); }); });
          break;
        }
        case 'P': {
          const std::vector<Point> points = PolygonVertices(p, {0, 0});
          if (n <= 3) {
            if (points.size() >= 3) list_.Polygon(Shifted(points, c), colour);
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
          // The outer and inner radii are halves of the rounded diameters; a ring is drawn only
          // when the inner radius is non-zero and differs from the outer one.
          const int ro = RoundSize(RoundSize(d) * 0.5);
          const int ri = RoundSize(RoundSize(rec.sizeY * r) * 0.5);
          if (ri != 0 && ri != ro) {
            // A ring of 66 quadrilaterals, so that the hole leaves the picture below untouched.
            for (int q = 0; q < 66; ++q) {
              // 66 steps of pi/32 turn through 2.0625 pi, a little more than one full circle; the
              // corner lambda takes sine for x and cosine for y.
              const double a0 = q * kPi / 32, a1 = (q + 1) * kPi / 32;
              auto corner = [&](double rho, double theta) {
                return Offset(c, RoundSize(rho * std::sin(theta)), RoundSize(rho * std::cos(theta)));
              };
              list_.Polygon({corner(ro, a0), corner(ro, a1), corner(ri, a1), corner(ri, a0)}, colour);
            }
          } else {
            list_.Ellipse(Box(c, -ro, -ro, ro, ro), colour, 1, colour, false);
          }
          break;
        }
        case Shape::Square: {
          const int h = RoundSize(d * 0.5);
          list_.Rectangle(Box(c, -h, -h, h, h), colour);
          break;
        }
        case Shape::Rectangle: {
          const int hx = RoundSize(d * 0.5), hy = RoundSize(rec.sizeY * r * 0.5);
          list_.Rectangle(Box(c, -hx, -hy, hx, hy), colour);
          break;
        }
        case Shape::Octagon: {
          const int dd = RoundSize(d);
          // Each side is cut at dd/2 +- dd sin(pi/16) from the top-left corner o: dd 100 gives u
          // 30 and v 70, and the ninth point closes the ring.
          const double t = dd * std::sin(kPi / 16);
          const int u = RoundSize(dd / 2.0 - t), v = RoundSize(dd / 2.0 + t);
          const Point o = Offset(c, -(dd / 2), -(dd / 2));
          list_.Polygon({Offset(o, u, 0), Offset(o, v, 0), Offset(o, dd, u), Offset(o, dd, v), Offset(o, v, dd),
                         Offset(o, u, dd), Offset(o, 0, v), Offset(o, 0, u), Offset(o, u, 0)},
                        colour);
          break;
        }
        case Shape::Oblong: Obround(c, RoundSize(d), RoundSize(rec.sizeY * r), colour); break;
        case Shape::Thermal: {
          // outer and inner are the angular widths of each of the four segments at the outer and
          // inner radii. ro 50 and ri 40 give about 0.81 and 0.64 radians.
          const double ro = d / 2, ri = ro - rec.sizeY * r / 2;
          const double outer = kPi / 2 - 2 * std::atan(ro != 0 ? ri / (2 * ro) : 0);
          const double inner = kPi / 2 - 2 * std::atan(0.5);
          for (int segment = 0; segment < 4; ++segment) {
            const double phi = segment * kPi / 2;
            // Each segment is centred on an axis direction and made of 50 quadrilaterals joining
            // the outer arc to the inner one.
            for (int q = 0; q < 50; ++q) {
              auto corner = [&](double rho, double theta) {
                return Offset(c, RoundSize(rho * std::cos(theta)), RoundSize(rho * std::sin(theta)));
              };
              const double o0 = phi - outer / 2 + q * outer / 50, o1 = phi - outer / 2 + (q + 1) * outer / 50;
              const double i0 = phi - inner / 2 + q * inner / 50, i1 = phi - inner / 2 + (q + 1) * inner / 50;
              list_.Polygon({corner(ro, o0), corner(ro, o1), corner(ri, i1), corner(ri, i0)}, colour);
            }
          }
          break;
        }
        case Shape::Target: {
          const double rr = d / 2;
          // The parts scale with the half size: rr 50 gives a circle of radius 21, a pen of 8 and
          // arms of 50; the circle is filled with the background colour.
          const int circle = RoundSize(0.42 * rr), pen = RoundSize(0.168 * rr), arm = RoundSize(rr);
          list_.Ellipse(Box(c, -circle, -circle, circle, circle), colour, pen, g_.backColour, false);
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
      const std::uint32_t figure = MacroFigure(dcode, drawn);
      if (drawn) list_.FlashFigure(figure, c, colour);
      break;
    }
  }
}

std::uint32_t GerberInterpreter::Interpreter::MacroFigure(int dcode, bool& drawn) {
  // Exposure can toggle from primitive to primitive, so the figure depends on the exposure it
  // starts with; that exposure is part of the cache key.
  const int exposureIn = g_.macroExposure;
  const auto key = std::make_pair(dcode, exposureIn);
  if (auto found = macroFigures_.find(key); found != macroFigures_.end()) {
    // A cached figure also restores the exposure its primitives leave behind, as building it
    // would.
    g_.macroExposure = static_cast<std::uint8_t>(found->second.second);
    drawn = found->second.first != UINT32_MAX;
    return found->second.first;
  }
  const ApertureRecord& rec = g_.apertures[static_cast<std::size_t>(dcode)];
  const double s = g_.resolution * g_.unitScale;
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
    // m(k) is the row's 1-based parameter k, and 0 past the end.
    auto m = [&](std::size_t k) { return k >= 1 && k <= row.size() ? static_cast<double>(row[k - 1]) : 0.0; };
    const int code = static_cast<int>(std::clamp(std::nearbyint(m(1)), -1.0, 100.0));
    const bool hasExposure = code == 1 || code == 2 || code == 20 || code == 4 || code == 5 || code == 21 || code == 22;
    if (hasExposure) {
      const double e = std::nearbyint(m(2));
      // An exposure of 2 toggles the running exposure, while 0 and 1 set it.
      if (e == 2) exposure = exposure ? 0 : 1;
      else if (e == 0) exposure = 0;
      else if (e == 1) exposure = 1;
    }
    // Moire and thermal have no exposure of their own: they are always drawn.
    const bool ink = hasExposure ? exposure != 0 : true;
    switch (code) {
      case 1: {
        double x = m(4), y = m(5);
        // The centre is rotated about the macro origin only when the row holds a rotation.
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
        // Ordering the end points by y makes the normal's sign the same however the line is
        // written; a line of zero length adds nothing.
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
        // n is clamped to the pairs the row holds. A row of even size takes its last value as the
        // rotation: size 12 with n 3 gives 4 pairs, uses the first 3 and rotates by m(12).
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
        // The polygon's radius is half its rounded diameter.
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
        // Rings start at the outer radius less half the pen and step inward by pen plus gap, at
        // least one ring and at most m(7). Diameter 1, pen 0.1, gap 0.1 at scale 100 give rings at
        // 45, 25 and 5.
        const int first = half(m(4)) - pen / 2;
        const int rings = static_cast<int>(std::clamp(std::nearbyint(m(7)), 0.0, 100000.0));
        for (int i = 0; i < std::max(rings, 1); ++i) {
          const std::int64_t radius = first - std::int64_t{i} * (std::int64_t{pen} + gap);
          if (radius <= 0 || (i > 0 && pen + gap <= 0)) break;
          f.Ellipse(Box(centre, -radius, -radius, radius, radius), ink, std::max(pen, 1), false);
        }
        const int armPen = len(m(8)), armLength = half(m(9));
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
        // The ring is an ellipse at the middle radius, stroked with a pen as wide as the band: ro
        // 50, ri 30 gives radius 40 and pen 20; the four gap lines use the opposite ink.
        const int radius = (ro - ri) / 2 + ri;
        f.Ellipse(Box(centre, -radius, -radius, radius, radius), ink, std::max(ro - ri, 1), false);
        const int gap = len(m(6));
        for (int q = 0; q < 4; ++q) {
          const double theta = Radians(m(7) + 90.0 * q);
          f.Line(centre, Offset(centre, RoundSize(ro * std::cos(theta)), RoundSize(ro * std::sin(theta))), !ink,
                 std::max(gap, 1));
        }
        break;
      }
      case 21: {
        const double w = m(3) * s, h = m(4) * s;
        const Point centre = at(m(5), m(6));
        // The corners lie at plus and minus alpha from the rotated axes, at half the diagonal from
        // the centre: width 4 and height 2 give corners at (+-2, +-1) before rotation.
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
        // From the given corner: along the rotation for the width, along the diagonal, and at a
        // quarter turn for the height.
        f.Polygon({corner, offset(w, rot), offset(diagonal, alpha + rot), offset(h, rot + kPi / 2)}, ink);
        break;
      }
      default: break;
    }
  }
  g_.macroExposure = static_cast<std::uint8_t>(exposure);
  std::uint32_t figure = UINT32_MAX;
  if (!f.Empty()) figure = list_.AddFigure(f.Finish());
  // Empty figures are cached too, as UINT32_MAX, so they are not rebuilt.
  macroFigures_[key] = {figure, exposure};
  drawn = figure != UINT32_MAX;
  return figure;
}

void GerberInterpreter::Interpreter::Punch() {
  if (options_.padHoleSize == 0 || holes_.empty()) return;
  // A hole size of 20 at resolution 1000 punches discs of radius 10 in the background colour.
  const int r = RoundSize(options_.padHoleSize * g_.resolution / 2000.0);
  for (const Point& p : holes_) list_.Ellipse(Box(p, -r, -r, r, r), g_.backColour, 1, g_.backColour, false);
}

std::vector<Point> GerberInterpreter::Interpreter::ArcPoints(const Rect& box, Point first, Point second) const {
  const double cx = (double(box.left) + box.right) / 2, cy = (double(box.top) + box.bottom) / 2;
  const double rx = (double(box.right) - box.left) / 2, ry = (double(box.bottom) - box.top) / 2;
  double t1 = std::atan2(first.y - cy, first.x - cx);
  const double t2 = std::atan2(second.y - cy, second.x - cx);
  double from = t2, to = t1;
  // Radial points within 2pi/1000 of each other mean a full circle. Otherwise, when the first
  // angle is smaller, 2pi is added so that the 64 points run forward from the second angle to the
  // first.
  if (std::fabs(t1 - t2) < 2 * kPi / 1000) {
    from = 0;
    to = 2 * kPi;
  } else if (t1 < t2) {
    t1 += 2 * kPi;
    to = t1;
  }
  std::vector<Point> points(64);
  const int lo_x = std::min(box.left, box.right), hi_x = std::max(box.left, box.right);
  const int lo_y = std::min(box.top, box.bottom), hi_y = std::max(box.top, box.bottom);
  for (int k = 0; k < 64; ++k) {
    const double theta = from + k * (to - from) / 63;
    // Each point is clamped to the box, so rounding never puts it outside the circle's bounds.
    points[static_cast<std::size_t>(k)] = {std::clamp(RoundPixel(cx + rx * std::cos(theta)), lo_x, hi_x),
                                           std::clamp(RoundPixel(cy + ry * std::sin(theta)), lo_y, hi_y)};
  }
  return points;
}

void GerberInterpreter::Interpreter::RegionAdd(std::string_view text) {
  const Changes changes = UpdateCurrentPoint(text, true);
  const Point e = NewPixel();
  const Point s = PenStart();
  const bool noCentre = g_.arcI == 0 && g_.arcJ == 0;
  // A straight segment, or an arc without offsets, adds its end point. A D02 while points are
  // pending fills them and starts a new outline at the moved point.
  if (g_.arcMode == 0 || noCentre) {
    if (g_.dMode == 2 && !outline_.empty()) RegionFill();
    outline_.push_back(e);
  } else {
    const double i = g_.arcI * g_.resolution, j = g_.arcJ * g_.resolution;
    const double r = std::hypot(i, j);
    double cx, cy;
    ArcCentre(e, i, j, cx, cy);
    const Rect box{RoundPixel(cx - r), RoundPixel(cy - r), RoundPixel(cx + r), RoundPixel(cy + r)};
    const Point firstRadial = counterClockwise_ ? e : s;
    const Point secondRadial = counterClockwise_ ? s : e;
    const std::vector<Point> points = ArcPoints(box, firstRadial, secondRadial);
    auto append = [&] {
      if (counterClockwise_) outline_.insert(outline_.end(), points.begin(), points.end());
      else outline_.insert(outline_.end(), points.rbegin(), points.rend());
    };
    // A multi-quadrant arc that moves is added when its end lies at least sqrt(5) pixels from the
    // start or an offset is zero; an arc back to its own start is always added.
    if (g_.multiQuadrant) {
      if (changes.changedX || changes.changedY) {
        const double dx = double(e.x) - s.x, dy = double(e.y) - s.y;
        if (dx * dx + dy * dy >= 5 || i == 0 || j == 0) append();
      } else {
        append();
      }
    } else if (!composer_) {
      append();
    } else if (box.right != box.left && box.bottom != box.top) {
      if (std::abs(std::int64_t{e.x} - s.x) >= 2 && std::abs(std::int64_t{e.y} - s.y) >= 2) {
        append();
      } else {
        outline_.push_back(s);
        outline_.push_back(e);
      }
    }
  }
  g_.pixX = e.x;
  g_.pixY = e.y;
}

void GerberInterpreter::Interpreter::RegionFill() {
  // The outline is filled in the current colour as one polygon and then cleared, so each G37 fills
  // only its own region.
  if (!outline_.empty()) list_.Polygon(outline_, current_);
  outline_.clear();
}

// ---------------------------------------------------------------------------------------------

void GerberInterpreter::Draw(platform::Canvas& canvas, Colour colour, double offsetX, double offsetY, double resolutionTenth) {
  options_->drawing = 1;
  const std::shared_ptr<const DisplayList> list = Record(colour, offsetX, offsetY, resolutionTenth);
  // The window origin places the band: the drawing is recorded in whole-image pixels, and bandTop
  // is where this canvas starts.
  canvas.SetWindowOrigin(0, options_->bandTop);
  list->Replay(canvas);
  options_->drawProgress = 1.0;
  options_->drawing = 0;
}

std::shared_ptr<const DisplayList> GerberInterpreter::Record(Colour colour, double offsetX, double offsetY,
                                                        double resolutionTenth) {
  options_->drawProgress = 0;
  // The interpreter's resolution is ten times the requested value.
  resolution = resolutionTenth * 10;
  // The state before the first drawing is captured once, for ResetDrawState.
  if (!haveFirstDrawState_) {
    firstDrawState_ = CaptureState();
    haveFirstDrawState_ = true;
  }
  // The key includes the modal state at entry, so the same parameters reached from a different
  // state are recorded afresh.
  DrawKey key{resolution,
              offsetX,
              offsetY,
              minX,
              minY,
              options_->lineWidthChange,
              unitScale,
              colour,
              options_->padHoleSize,
              options_->noHoleDCodes,
              apertureVersion_,
              integerDigits,
              decimalDigits,
              trailingZeros,
              CaptureState()};
  auto found = std::find_if(recordings_.begin(), recordings_.end(), [&](const auto& r) { return r->key == key; });
  Recording* recording;
  if (found != recordings_.end()) {
    // A hit moves to the front, keeping the list most recent first.
    std::rotate(recordings_.begin(), found, found + 1);
    recording = recordings_.front().get();
  } else {
    auto fresh = std::make_unique<Recording>();
    fresh->key = key;
    fresh->list = std::make_shared<DisplayList>();
    Interpreter interpreter(*this, *fresh->list, colour, offsetX, offsetY);
    interpreter.Run();
    // The index is built once, before the list is shared with any caller.
    fresh->list->BuildIndex();
    ++interpretations_;
    // The state and pen width after the walk are stored, so a cached hit can leave the interpreter
    // as the walk did.
    fresh->exitState = CaptureState();
    fresh->exitPenWidth = penWidth;
    recordings_.insert(recordings_.begin(), std::move(fresh));
    // The least recently used recording is dropped beyond kRecordingsKept; callers holding its
    // list keep it through the shared pointer.
    if (recordings_.size() > kRecordingsKept) recordings_.pop_back();
    recording = recordings_.front().get();
  }
  // Hit or miss, the interpreter ends in the state the walk left, so the next key sees the same
  // state either way.
  RestoreState(recording->exitState);
  penWidth = recording->exitPenWidth;
  options_->drawProgress = 1.0;
  return recording->list;
}

}  // namespace engine
