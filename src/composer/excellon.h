#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "composer/board.h"
#include "units/length.h"
#include "platform/error.h"

namespace composer {

// A drill file that cannot be read or panelized as it is; the message names the line.
class DrillError : public platform::Error {
 public:
  using platform::Error::Error;
};

// How an Excellon file writes its numbers.
struct ExcellonFormat {
  enum class Zeros { LeadingOmitted, TrailingOmitted, Kept };
  bool metric = false;
  int intDigits = 2, decDigits = 4;
  Zeros zeros = Zeros::LeadingOmitted;  // which zeros the numbers leave out ("TZ" omits the leading ones)
  bool decimalPoint = false;            // numbers carry a decimal point

  // The job's data format as an Excellon format.
  static ExcellonFormat FromDataFormat(const DataFormat& format);
  // "mm, 3:3, leading zeros omitted" (or "..., with a decimal point").
  std::string Describe() const;
  // Inches per unit of the file.
  double UnitInches() const { return metric ? units::MmToInches(1) : 1.0; }
};

// A number after a letter in the format (the file's own decimal point, if any, wins); false
// when the text is not a number ("X12.3.4", "X+", "Xabc").
bool ReadExcellonNumber(std::string_view digits, const ExcellonFormat& format, double& value);
// A value (in the file's units) as the format writes it: with a decimal point, or as digits
// with the format's zero rule. A negative value gets "-".
std::string WriteExcellonNumber(double value, const ExcellonFormat& format);

// One line of a drill file as read: what it is, and for the lines that place something, where
// (absolute, in inches, whatever the file's units, zero rule and G90/G91).
struct ExcellonLine {
  enum class Kind {
    Comment,   // ";..." (format comments are read)
    Header,    // M48 and the lines up to its end, tool definitions among them
    Format,    // INCH/METRIC (with zeros and digits), M71/M72, ICI, G90/G91: said once by the writer
    Tool,      // a tool selection (with or without its size) in the body
    Hole,      // X/Y: one hole
    Repeat,    // R<n>X..Y..: n more holes, each moved by the increments from the one before
    Slot,      // X..Y..G85X..Y..: a slot from one point to the other
    Route,     // G00/G01/G02/G03 with a point: a rout move or cut
    Movable,   // what belongs to the lines around it on each board: M15, M16, M17, G05, G40
    End,       // M30 (M00, M02)
    Other,     // anything else, copied as it is
  };
  Kind kind = Kind::Other;
  std::size_t number = 0;  // 1-based line number in the file
  std::string text;
  std::string command;     // Route: "G00", "G01", "G02" or "G03"
  double x = 0, y = 0;     // Hole, Slot start, Route point
  double x2 = 0, y2 = 0;   // Slot end
  int repeats = 0;         // Repeat: the holes it adds
  double dx = 0, dy = 0;   // Repeat: the increments
  std::optional<double> radius, i, j;  // Route arcs: A, I, J (inches)
};

// A drill file as read.
struct ExcellonProgram {
  ExcellonFormat format;        // what the numbers were read in
  bool unitsStated = false, digitsStated = false, zerosStated = false;
  std::vector<ExcellonLine> lines;
  bool hasHeader = false;       // the file has an M48 header
  std::size_t holes = 0;        // holes, repeats counted
  std::size_t slotCount = 0;
  std::size_t routePoints = 0;  // points of G00..G03 lines

  // Something of the format came from the fallback (the job's data format), not the file.
  bool UsedFallback() const { return !unitsStated || (!digitsStated && !format.decimalPoint) || (!zerosStated && !format.decimalPoint); }
};

// Reads a drill file's lines (SplitDrillLines): the format the file states (INCH/METRIC with
// TZ/LZ and a digit pattern such as 000.000, M71/M72, ";FILE_FORMAT=2:4", KiCad's ";FORMAT={...}",
// a "; Format : 3.3 / Absolute / MM / Leading" comment), numbers with signs and decimal points,
// modal coordinates, G90/G91 and ICI. What the file does not state comes from `fallback`
// (units without digits take 2:4 inch or 3:3 mm). Throws DrillError for a number that cannot be
// read or a construct that cannot be moved (G93 with an offset, a canned cycle), with its line.
ExcellonProgram ReadExcellon(const std::vector<std::string>& lines, const ExcellonFormat& fallback);

// What a program places, in order, as points in inches (holes, slot ends, route points): what
// a panelized file must hold again, moved per board.
struct DrillPoint {
  double x = 0, y = 0;
  bool operator==(const DrillPoint&) const = default;
};
std::vector<DrillPoint> PlacedPoints(const ExcellonProgram& program);

}  // namespace composer
