/*
 * Scans a file's blocks once, before drawing, to learn the coordinate format, the units, absolute
 * or incremental mode and the extents in inches. A single walk over the blocks keeps the modal
 * state the interpreter would keep (D mode, arc mode and direction, quadrant mode, units,
 * step-and-repeat offset, current point). It widens the extents by every counted coordinate, both
 * ends of each stroke and the axis-aligned extremes of each arc. Format statements in the file
 * override the caller's assumed format, and the last one wins.
 */
#include "engine/header_scan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>

#include "engine/numbers.h"

namespace engine {

HeaderScan ScanHeader(const BlockList& blocks, const GerberFormat& assumed) {
  std::uint8_t integerDigits = assumed.integerDigits, decimalDigits = assumed.decimalDigits;
  std::uint8_t trailingZeros = assumed.trailingZeros, metric = assumed.metric ? 1 : 0;
  std::uint8_t absolute = 1;
  double repeatOffsetX = 0, repeatOffsetY = 0;
  // The minima start far above and the maxima far below any real coordinate, so the first counted
  // point sets both; an axis that never gets one keeps its minimum above 1e4 and gets the fallback
  // at the end.
  double minX = 1e39, minY = 1e39, maxX = -1e39, maxY = -1e39;
  double incX = 0, incY = 0;
  double unitScale = metric ? kMillimetre : 1.0;
  bool drawing = false;
  std::int32_t scanDMode = 0;
  // What the extents need beyond the coordinates themselves: the point a stroke starts from
  // (which may have been reached by a move to 0) and the bulge of arcs.
  bool scanArcMode = false, counterClockwise = false, scanMultiQuadrant = false;
  // A draw before any move starts at the origin, as the interpreter draws it.
  bool haveCurrent = true;
  double currentX = 0, currentY = 0;
  // Adds a point to the extents, axis by axis, leaving out any value at or beyond kIgnoredFrom.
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
      // Uses the units in force before this block, because unitScale is only refreshed at the end
      // of each block.
      repeatOffsetX = block.repeatX * unitScale;
      repeatOffsetY = block.repeatY * unitScale;
      return Walk::Continue;
    }
    std::string_view text = block.text;
    // A G04 block is looked at only from its first '%' onward; without one it is ignored.
    if (StartsWith(text, "G04")) {
      const auto percent = text.find('%');
      if (percent == std::string_view::npos) return Walk::Continue;
      text = text.substr(percent);
    }
    if (text.size() < 2) return Walk::Continue;
    if (text.find("D01") != std::string_view::npos) drawing = true;
    // Checked after D01, so a block holding both ends with drawing off.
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
    // Two fixed-width fields of 10 characters, at 4 and at 15, so the text needs at least 25
    // characters.
    if (StartsWith(text, "%SR_") && text.size() >= 25) {
      repeatOffsetX = std::strtod(std::string(text.substr(4, 10)).c_str(), nullptr) * unitScale;
      repeatOffsetY = std::strtod(std::string(text.substr(15, 10)).c_str(), nullptr) * unitScale;
    }
    if (StartsWith(text, "%FS") || StartsWith(text, "FS")) {
      if (text.find('L') != std::string_view::npos) trailingZeros = 0;
      if (text.find('T') != std::string_view::npos) trailingZeros = 1;
      if (text.find('I') != std::string_view::npos) absolute = 0;
      const auto x = text.find('X');
      // The two characters after X give the digits: "%FSLAX24Y24*%" gives 2 integer and 4 decimal
      // digits.
      if (x != std::string_view::npos && x + 2 < text.size()) {
        integerDigits = static_cast<std::uint8_t>(text[x + 1] - '0');
        decimalDigits = static_cast<std::uint8_t>(text[x + 2] - '0');
      }
    }
    const char first = text[0], second = text[1];
    // A coordinate block begins with G, I, J, X or Y followed by a sign or a digit.
    if (std::strchr("GIJXY", first) && (second == '+' || second == '-' || (second >= '0' && second <= '9'))) {
      const NumberFormat format{integerDigits, decimalDigits, trailingZeros, metric ? kMillimetre : 1.0};
      // A coordinate of exactly 0 counts only where something is drawn or flashed there.
      const bool flash = scanDMode == 3;
      const bool marks = drawing || flash;
      const double startX = currentX, startY = currentY;
      const bool haveStart = haveCurrent;
      bool moved = false;
      // In incremental mode the value read is added to the running total: incX 1.0 and X0.5 give
      // 1.5, which becomes the new total. Values at or beyond kIgnoredFrom leave the current point
      // unchanged.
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
        // A 0 where something is marked is nudged to 1e-7 so it counts; a 0 reached by a mere move
        // is left out.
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
      if (drawing && haveStart) {
        // The start may have been reached by a move to 0, so both ends get the same nudge as
        // marked coordinates.
        take(startX == 0 ? 1e-7 : startX, startY == 0 ? 1e-7 : startY);
        take(currentX == 0 ? 1e-7 : currentX, currentY == 0 ? 1e-7 : currentY);
        // A multi-quadrant arc with a chord of 0.003 inch or less is drawn straight.
        const double chord = std::hypot(currentX - startX, currentY - startY);
        // For example, a multi-quadrant arc whose chord is 0.002 inch adds only its two ends.
        const bool drawnStraight = scanMultiQuadrant && moved && chord > 0 && chord <= 0.003;
        if (scanArcMode && !drawnStraight) {
          // The arc's own extremes, with its centre found as the interpreter finds it.
          const auto ia = text.find('I'), ja = text.find('J');
          double i = ia == std::string_view::npos ? 0 : ReadNumber(text, ia, format);
          double j = ja == std::string_view::npos ? 0 : ReadNumber(text, ja, format);
          if (i >= kIgnoredFrom) i = 0;
          if (j >= kIgnoredFrom) j = 0;
          double cx = startX + i, cy = startY + j;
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
          // Sweep lies in [0, 2π): counter-clockwise from 0 to π/2 gives π/2, so the axes at 0 and
          // π/2 are taken and π is not.
          double sweep = std::fmod(to - from + 4 * std::numbers::pi, 2 * std::numbers::pi);
          for (int q = 0; q < 4; ++q) {
            const double axis = q * std::numbers::pi / 2;
            const double along = std::fmod(axis - from + 4 * std::numbers::pi, 2 * std::numbers::pi);
            // A full circle, with start equal to end, takes all four axis points.
            if (full || along <= sweep) take(cx + r * std::cos(axis), cy + r * std::sin(axis));
          }
        }
      }
    }
    unitScale = metric ? kMillimetre : 1.0;
    return Walk::Continue;
  });
  // With no counted X at all, X falls back to 0..0.35 inch; Y does the same below.
  if (minX > 1e4) {
    minX = 0;
    maxX = 0.35;
  }
  if (minY > 1e4) {
    minY = 0;
    maxY = 0.35;
  }
  HeaderScan scan;
  scan.format = GerberFormat{integerDigits, decimalDigits, trailingZeros, metric != 0};
  scan.absolute = absolute != 0;
  scan.extents = Extents{minX, minY, maxX, maxY};
  return scan;
}

}  // namespace engine
