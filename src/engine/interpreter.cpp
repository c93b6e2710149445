/*
 * Interprets a loaded file's blocks in order into a display list at one resolution and offset. Run
 * walks the blocks: repeat markers go to RepeatMarker, which may fold alike step-and-repeat copies
 * into one repeated record, and every other block goes to VisitBlock. VisitBlock updates the modes
 * and current point in s_, then moves, flashes, draws or adds to a region according to the D mode
 * in force. A coordinate is read as inches plus the repeat offset and the offset less the origin,
 * and NewPixel turns it into pixels. Aperture widths are worked out once per D-code and cached;
 * holes gathered during the walk are punched only after it ends.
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

// offX_ and offY_ put the chosen origin, or the extents' lower-left corner when none is given, at
// the parameters' offset: with offsetX 0.1 and minX 2.0, file X 2.0 lands at 0.1 inches.
Interpreter::Interpreter(const GerberLayer& layer, const RenderParameters& parameters, DisplayList& list)
    : layer_(layer),
      parameters_(parameters),
      list_(list),
      composer_(layer.variant == Variant::Composer),
      resolution_(parameters.resolution),
      unitScale_(layer.UnitScale()),
      format_(layer.Numbers()),
      dark_(parameters.colour),
      offX_(parameters.offsetX - parameters.originX.value_or(layer.extents.minX)),
      offY_(parameters.offsetY - parameters.originY.value_or(layer.extents.minY)),
      current_(parameters.colour) {
  // A draw before any move starts at the file's origin, as in every other reader.
  const Point origin = NewPixel();
  s_.pixX = origin.x;
  s_.pixY = origin.y;
}

void Interpreter::Run() {
  // The total lets VisitBlock tell the file's last block, where a region still open may be filled.
  const std::uint64_t total = layer_.blocks.Count();
  std::uint64_t k = 0;
  layer_.blocks.Walk([&](const Block& block) {
    const std::uint64_t index = k++;
    // A drawing past the limit is given up (the caller refuses it), rather than filling memory.
    if (list_.Recorded() > kRecordedCallLimit) return Walk::Stop;
    if (block.repeatMarker) return RepeatMarker(block);
    if (!VisitBlock(block, index, total)) return Walk::Stop;
    return Walk::Continue;
  });
  // Holes gathered from flashes are punched only here, after every block has been recorded.
  Punch();
}

// Called at each copy's start marker. Copy 0 opens a group and notes where the list stands. Copy 1
// notes where the second copy begins, the state the first left and the pixel shift between them.
// Copy 2 compares the two copies. Every path that does not fold the copies moves the repeat offset
// to this copy's.
Walk Interpreter::RepeatMarker(const Block& block) {
  if (block.copy == 0) {
    // Copies that differ only by where they lie are recorded once: the first two are
    // interpreted and compared, and if alike the first stands for all of them.
    group_ = Group{};
    // Incremental coordinates are excluded because each copy's values then build on the sums the
    // previous copy left, so copies would not come out alike.
    group_.active = block.copies >= 3 && parameters_.padHoleSize == 0 && !s_.regionOpen && layer_.absolute;
    group_.firstOp = list_.Size();
    group_.firstPoint = list_.PointCount();
  } else if (group_.active && block.copy == 1) {
    group_.secondOp = list_.Size();
    group_.secondPoint = list_.PointCount();
    group_.afterFirst = Snapshot();
    // The shift is this copy's repeat offset in pixels; AlikeShifted checks the second copy's
    // records against the first's moved by it.
    group_.shift = {RoundPixel(block.repeatX * unitScale_ * resolution_), RoundPixel(block.repeatY * unitScale_ * resolution_)};
  } else if (group_.active && block.copy == 2) {
    group_.active = false;
    // n is the number of operations the first copy recorded; the second copy must have recorded
    // exactly as many.
    const std::size_t n = group_.secondOp - group_.firstOp;
    const CopyState afterSecond = Snapshot();
    // A region left open across copies collects the outline of both: never alike.
    if (list_.Size() - group_.secondOp == n && afterSecond.SameAs(group_.afterFirst) && layer_.absolute &&
        !group_.afterFirst.walk.regionOpen &&
        list_.AlikeShifted(group_.firstOp, group_.secondOp, n, group_.shift.x, group_.shift.y)) {
      // Drops the second copy's records; the first copy, turned into a repeat record, stands for
      // every copy.
      list_.Truncate(group_.secondOp, group_.secondPoint);
      RepeatCopies copies;
      copies.copies = block.copies;
      copies.copiesY = block.copiesY;
      copies.stepI = block.stepI;
      copies.stepJ = block.stepJ;
      copies.pixelsPerUnit = unitScale_ * resolution_;
      list_.MakeRepeat(group_.firstOp, group_.firstPoint, copies);
      // Go on as after the last copy: the first copy's state, moved to the last copy.
      const std::uint64_t last = block.copies - 1, rows = static_cast<std::uint64_t>(std::max<std::int64_t>(block.copiesY, 1));
      const Point d = copies.Shift(last / rows, last % rows);
      const Point s = copies.Shift(0, 0);
      const double lastX = RoundToSixDecimals(static_cast<double>(last / rows) * block.stepI),
                   lastY = RoundToSixDecimals(static_cast<double>(last % rows) * block.stepJ);
      Restore(group_.afterFirst);
      // The current point is the first copy's, less its own repeat offset, plus the last copy's
      // offset, so the next block continues from where the last copy would have left it.
      s_.curX = (group_.afterFirst.walk.curX - group_.afterFirst.walk.repeatOffsetX) + lastX * unitScale_;
      s_.curY = (group_.afterFirst.walk.curY - group_.afterFirst.walk.repeatOffsetY) + lastY * unitScale_;
      s_.repeatOffsetX = lastX * unitScale_;
      s_.repeatOffsetY = lastY * unitScale_;
      // The pixel point moves by the difference between the last and first copies' shifts as the
      // repeat record computes them.
      s_.pixX = group_.afterFirst.walk.pixX + (d.x - s.x);
      s_.pixY = group_.afterFirst.walk.pixY + (d.y - s.y);
      return Walk::SkipCopies;
    }
  }
  // Copies that are not folded, and copies 0 and 1 while still being compared, are walked with
  // their coordinates shifted by this copy's offset.
  MoveRepeat(block.repeatX * unitScale_, block.repeatY * unitScale_);
  return Walk::Continue;
}

// Positions, incremental sums and the repeat offset are left untouched here.
void Interpreter::Restore(const CopyState& copy) {
  // The modes come back; the current point is set by the caller.
  const WalkState& w = copy.walk;
  s_.darkPolarity = w.darkPolarity;
  s_.macroExposure = w.macroExposure;
  s_.currentDCode = w.currentDCode;
  s_.gMode = w.gMode;
  s_.dMode = w.dMode;
  s_.arcMode = w.arcMode;
  s_.multiQuadrant = w.multiQuadrant;
  s_.regionOpen = w.regionOpen;
  s_.counterClockwise = w.counterClockwise;
  s_.backColour = w.backColour;
  s_.penWidth = w.penWidth;
  s_.arcI = w.arcI;
  s_.arcJ = w.arcJ;
  s_.lastX = w.lastX;
  s_.lastY = w.lastY;
  current_ = copy.current;
  baseWidth_ = copy.baseWidth;
}

// Every mode, colour and width must match exactly; the current points need only agree within 1e-9
// inch once each copy's own repeat offset is taken off.
bool Interpreter::CopyState::SameAs(const CopyState& o) const {
  const WalkState &a = walk, &b = o.walk;
  return a.darkPolarity == b.darkPolarity && a.macroExposure == b.macroExposure && a.currentDCode == b.currentDCode &&
         a.gMode == b.gMode && a.dMode == b.dMode && a.arcMode == b.arcMode && a.multiQuadrant == b.multiQuadrant &&
         a.regionOpen == b.regionOpen && a.counterClockwise == b.counterClockwise && current == o.current &&
         a.backColour == b.backColour && a.penWidth == b.penWidth && baseWidth == o.baseWidth && a.arcI == b.arcI &&
         a.arcJ == b.arcJ && a.lastX == b.lastX && a.lastY == b.lastY &&
         std::fabs((a.curX - a.repeatOffsetX) - (b.curX - b.repeatOffsetX)) < 1e-9 &&
         std::fabs((a.curY - a.repeatOffsetY) - (b.curY - b.repeatOffsetY)) < 1e-9;
}

// Replaces the old offset rather than adding to it. At curX 0.2 with offset 0, a move to offset
// 1.5 gives 1.7, and a later move to 3.0 gives 3.2. Infinite or NaN offsets are ignored.
void Interpreter::MoveRepeat(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  s_.curX += x - s_.repeatOffsetX;
  s_.curY += y - s_.repeatOffsetY;
  s_.repeatOffsetX = x;
  s_.repeatOffsetY = y;
  const Point p = NewPixel();
  s_.pixX = p.x;
  s_.pixY = p.y;
}

// Reads one block's text. First come the statements that change state: repeat offset, polarity,
// aperture selection, and the D and G modes. Then, for a block carrying coordinates, it carries
// out the D mode in force. It returns true on every path.
bool Interpreter::VisitBlock(const Block& block, std::uint64_t index, std::uint64_t total) {
  {
    std::string_view text = block.text;
    // Of a G04 comment only the text from its first '%' on, at most 100 characters, is read, so a
    // statement embedded there still takes effect; a comment without '%' is ignored.
    if (StartsWith(text, "G04")) {
      const auto percent = text.find('%');
      if (percent == std::string_view::npos) return true;
      text = text.substr(percent, 100);
    }
    if (text.size() < 2) return true;
    // The two repeat offsets are read from fixed ten-character fields at characters 4 to 13 and 15
    // to 24; the length check keeps both inside the text.
    if (StartsWith(text, "%SR_") && text.size() >= 25) {
      MoveRepeat(std::strtod(std::string(text.substr(4, 10)).c_str(), nullptr) * unitScale_,
                 std::strtod(std::string(text.substr(15, 10)).c_str(), nullptr) * unitScale_);
    }
    if (StartsWith(text, "%LPD") || StartsWith(text, "LPD")) {
      s_.darkPolarity = 1;
      current_ = dark_;
      s_.backColour = platform::kWhite;
    }
    if (StartsWith(text, "%LPC") || StartsWith(text, "LPC")) {
      s_.darkPolarity = 0;
      s_.backColour = dark_;
      current_ = platform::kWhite;
    }
    bool selection = false;
    if (StartsWith(text, "G54")) {
      s_.arcI = s_.arcJ = 0;
      s_.currentDCode = FindDCode(text);
      Select(s_.currentDCode);
      selection = true;
    } else if (text[0] == 'D' && text[1] >= '0' && text[1] <= '9') {
      const std::int32_t d = FindDCode(text);
      if (d >= 10) {
        s_.currentDCode = d;
        Select(d);
        selection = true;
      }
    }
    // D00 to D04 set the D mode wherever they stand, including in a block that also carries
    // coordinates.
    const std::int32_t d = FindDCode(text);
    if (d >= 0 && d <= 4) s_.dMode = d;
    const std::int32_t gcode = FindGCode(text);
    // The G-codes excluded here leave gMode and the interpolation as they were.
    if (gcode != -1 && gcode != 0 && gcode != 4 && gcode != 54 && gcode != 70 && gcode != 71 && gcode != 90 && gcode != 91) {
      s_.gMode = gcode;
      switch (gcode) {
        // Changing between linear and circular interpolation clears the centre offsets left by an
        // earlier block.
        case 1: case 10: case 11: case 12:
          s_.arcMode = 0;
          s_.arcI = s_.arcJ = 0;
          break;
        case 2: case 3:
          s_.arcMode = 1;
          s_.counterClockwise = gcode == 3;
          s_.arcI = s_.arcJ = 0;
          break;
        case 74: case 75:
          // The quadrant mode only: the interpolation in force stays, as the format has it.
          s_.multiQuadrant = gcode == 75;
          break;
        // G36 starts a region with an empty outline; G37 closes and fills it.
        case 36:
          outline_.clear();
          s_.regionOpen = 1;
          break;
        case 37:
          s_.regionOpen = 0;
          RegionFill();
          break;
        default: break;
      }
      // A region still open is filled here only when the file's last block carries one of these
      // G-codes.
      if (index + 1 == total && s_.regionOpen) {
        RegionFill();
        s_.regionOpen = 0;
      }
    }
    // A block starting D03 flashes at the current pixel point without reading coordinates, and it
    // ends any open region without filling it.
    if (StartsWith(text, "D03")) {
      s_.regionOpen = 0;
      Flash(s_.currentDCode, s_.pixX / resolution_, s_.pixY / resolution_, current_);
      AddWidthChange();
      if (TakesHole()) holes_.push_back({RoundPixel(s_.pixX), RoundPixel(s_.pixY)});
      return true;
    }
    const char first = text[0], second = text[1];
    // Only a block starting with G, I, J, X or Y (or D in the composer variant) and followed by a
    // sign or a digit goes on to move, flash or draw.
    const bool firstOk = composer_ ? std::strchr("DGIJXY", first) != nullptr : std::strchr("GIJXY", first) != nullptr;
    if (!firstOk || first == '\0' || !(second == '+' || second == '-' || (second >= '0' && second <= '9'))) return true;
    if (text.find_first_of("XYIJD") == std::string_view::npos) return true;
    // A selection block has done its work here; its digits are not coordinates.
    if (selection) return true;
    // Inside a region coordinates only add to the outline, whatever the D mode.
    if (s_.regionOpen) {
      RegionAdd(text);
      return true;
    }
    switch (s_.dMode) {
      // A move updates only the axes the block gives and keeps the other pixel coordinate as it
      // was.
      case 0:
      case 4: {
        const Changes c = UpdateCurrentPoint(text, false);
        const Point p = NewPixel();
        s_.pixX = c.hasX ? p.x : s_.pixX;
        s_.pixY = c.hasY ? p.y : s_.pixY;
        break;
      }
      case 3: {
        const Changes c = UpdateCurrentPoint(text, false);
        // An axis the block omits flashes at the current pixel point turned back to inches: 150
        // pixels at 100 per inch is 1.5.
        const double x = c.hasX ? s_.curX + offX_ : s_.pixX / resolution_;
        const double y = c.hasY ? s_.curY + offY_ : s_.pixY / resolution_;
        Flash(s_.currentDCode, x, y, current_);
        AddWidthChange();
        // The flash point rounded to pixels becomes both the current point and the hole centre.
        const Point at{RoundPixel(x * resolution_), RoundPixel(y * resolution_)};
        if (TakesHole()) holes_.push_back(at);
        s_.pixX = at.x;
        s_.pixY = at.y;
        break;
      }
      // A D02 move sets both pixel coordinates from the current point, even when the block gives
      // only one axis.
      case 2: {
        UpdateCurrentPoint(text, false);
        const Point p = NewPixel();
        s_.pixX = p.x;
        s_.pixY = p.y;
        break;
      }
      case 1: {
        // The values read before this block are kept before the update overwrites lastX and lastY.
        s_.prevX = s_.lastX;
        s_.prevY = s_.lastY;
        const Changes c = UpdateCurrentPoint(text, true);
        const Point e = NewPixel();
        // The stroke starts from the current pixel point rounded, which after a flash is where the
        // flash landed rather than a fresh rounding of curX.
        const Point s = PenStart();
        if (s_.arcMode == 0) {
          StraightStroke(s, e);
        } else {
          ArcBlock(c, s, e);
        }
        s_.pixX = e.x;
        s_.pixY = e.y;
        break;
      }
      default: break;
    }
    return true;
  }
}

Interpreter::Changes Interpreter::UpdateCurrentPoint(std::string_view text, bool arcOffsets) {
  Changes changes;
  const NumberFormat format = format_;
  auto axis = [&](char letter, double& inc, double offset, double& cur, double& last, bool& has, bool& changed) {
    const auto at = text.find(letter);
    if (at == std::string_view::npos) return;
    has = true;
    double v = ReadNumber(text, at, format);
    // lastX and lastY take 0 where ReadNumber gives a value at or above kAbsent.
    last = v >= kAbsent ? 0 : v;
    // In incremental mode each value is added to the running sum in incX or incY, and the sum
    // becomes the coordinate: X100 then X50 gives 150.
    if (!layer_.absolute) {
      v += inc;
      inc = v;
    }
    // changed is measured against the point before the update; a value at or above kIgnoredFrom
    // counts as given but leaves the point where it was.
    changed = v + offset != cur;
    if (v < kIgnoredFrom) cur = v + offset;
  };
  axis('X', s_.incX, s_.repeatOffsetX, s_.curX, s_.lastX, changes.hasX, changes.changedX);
  axis('Y', s_.incY, s_.repeatOffsetY, s_.curY, s_.lastY, changes.hasY, changes.changedY);
  if (arcOffsets) {
    // The centre offsets belong to their block: a block that gives neither has none.
    const auto i = text.find('I'), j = text.find('J');
    s_.arcI = s_.arcJ = 0;
    if (i != std::string_view::npos || j != std::string_view::npos) {
      if (i != std::string_view::npos) {
        const double v = ReadNumber(text, i, format);
        if (v < kIgnoredFrom) s_.arcI = v;
      }
      if (j != std::string_view::npos) {
        const double v = ReadNumber(text, j, format);
        if (v < kIgnoredFrom) s_.arcJ = v;
      }
    }
  }
  return changes;
}

// A D-code outside kFirstDCode to kLastDCode has width 0 and is not defined.
double Interpreter::ApertureWidth(int dcode, bool& defined) const {
  defined = false;
  if (dcode < kFirstDCode || dcode > kLastDCode) return 0;
  // Worked out once per D-code: a board of a million flashes parsed its aperture a million times.
  CachedWidth& cached = widths_[static_cast<std::size_t>(dcode)];
  if (!cached.known) {
    cached.width = WorkOutApertureWidth(dcode, cached.defined);
    cached.known = true;
  }
  defined = cached.defined;
  return cached.width;
}

// Gives the aperture's stroke width in pixels: its diameter, or its larger side, scaled by pixels
// per unit.
double Interpreter::WorkOutApertureWidth(int dcode, bool& defined) const {
  defined = false;
  const ApertureRecord& rec = layer_.apertures[static_cast<std::size_t>(dcode)];
  if (!rec.defined) return 0;
  const double r = resolution_, s = r * unitScale_;
  switch (rec.kind) {
    case ApertureKind::Standard: {
      const std::vector<double> p = StandardParameters(rec.paramText);
      const double p1 = p.size() > 0 ? p[0] : 0, p2 = p.size() > 1 ? p[1] : 0;
      defined = true;
      switch (rec.paramText.empty() ? ' ' : rec.paramText[0]) {
        // A plain circle rounds its diameter; one with more parameters doubles its rounded radius,
        // as R and O do with their larger half side.
        case 'C': return p.size() == 1 ? RoundSize(p1 * s) : 2.0 * RoundSize(p1 * s * 0.5);
        case 'R':
        case 'O': return 2.0 * std::max(RoundSize(p1 * s * 0.5), RoundSize(p2 * s * 0.5));
        case 'P': return 2.0 * RoundSize(p1 * s * 0.5);
        default: defined = false; return 0;
      }
    }
    case ApertureKind::List:
      defined = true;
      switch (rec.shape) {
        case Shape::Round: case Shape::Square: case Shape::Rectangle: case Shape::Octagon: case Shape::Thermal:
          // List sizes are scaled by the resolution alone, without the unit scale, and clamped to
          // kSizeLimit pixels either way.
          return std::clamp(rec.sizeX * r, -double(kSizeLimit), double(kSizeLimit));
        case Shape::Oblong: return RoundSize(rec.sizeX * r);
        case Shape::Target: return rec.sizeX;
        default: defined = false; return 0;
      }
    case ApertureKind::Macro: {
      // The diameter of the last polygon, moire or thermal primitive.
      for (auto row = rec.primitives.rbegin(); row != rec.primitives.rend(); ++row) {
        if (row->empty()) continue;
        // Primitive 5 keeps its diameter in its sixth value; 6 and 7 keep their outer diameter in
        // their fourth.
        const int code = static_cast<int>(std::nearbyint((*row)[0]));
        if (code == 5 && row->size() > 5) { defined = true; return RoundSize((*row)[5] * s); }
        if ((code == 6 || code == 7) && row->size() > 3) { defined = true; return RoundSize((*row)[3] * s); }
      }
      return 0;
    }
  }
  return 0;
}

// Without a defined width the pen is 1 pixel before the width change is added. D-codes from 9999
// up are neither measured nor listed as undefined.
void Interpreter::Select(int dcode) {
  baseWidth_ = 1;
  if (dcode >= 10 && dcode < 9999) {
    bool defined;
    const double w = ApertureWidth(dcode, defined);
    if (defined) baseWidth_ = w;
    // A D-code that no aperture defines draws nothing, or with the last width: the film would
    // not be the artwork. The caller refuses such a drawing by its D-codes.
    if (dcode > kLastDCode || !layer_.apertures[static_cast<std::size_t>(dcode)].defined) undefinedSelected_.insert(dcode);
  }
  AddWidthChange();
}

void Interpreter::AddWidthChange() {
  // The change is added to the aperture's own width, so that repeated flashes of an aperture
  // without a width of its own never accumulate it.
  s_.penWidth = baseWidth_ + parameters_.lineWidthChange * resolution_ / 1000.0;
  // The composer variant never strokes with a width of zero.
  if (composer_ && s_.penWidth == 0) s_.penWidth = 1;
}

}  // namespace engine
