#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "composer/job.h"
#include "platform/bitmap.h"
#include "platform/interaction.h"

namespace composer {

// Messages of the drill panelization.
inline constexpr std::string_view kNoOutput = "Output file is not specified";
inline constexpr std::string_view kEmptyDrill = "Data file is empty";
inline constexpr std::string_view kFormatReminder = "Caution : data format is on the Status line !!! ";
inline constexpr const char* kDefaultToolLine = "T01F095S3";
inline constexpr int kDrillMarks = 10;
// The longest paths of the drill panelization and the longest tool line of a mark.
inline constexpr std::size_t kMaxDrillPath = 192;
inline constexpr std::size_t kMaxToolLine = 64;
inline constexpr std::string_view kDrillPathTooLong =
    "File names of the drill panelization are limited to 192 characters; move the files or give them shorter names";

// One entry of the mark assignment: the mark's name ("None" for an unused entry) and the tool
// line written before its holes.
struct MarkDrill {
  std::string name = "None";
  std::string toolLine = kDefaultToolLine;
  bool used = false;  // the entry holds a mark of the job
};
using MarkDrillTable = std::array<MarkDrill, kDrillMarks>;

// The names of the job's marks, sorted, without duplicates, in the first entries; every entry
// gets the tool line "T01F095S3".
MarkDrillTable DrillMarkTable(const Job& job);

// The lines of an Excellon file: every byte below 31 ends a line; empty lines are dropped.
std::vector<std::string> SplitDrillLines(std::span<const std::uint8_t> bytes);

// A coordinate after the first `letter` of a line, in the given format: the digits (and "-")
// that follow it, divided by 10^decimal digits, and with trailing zero suppression multiplied
// by 10^(digits the format has - digits present). A number with a decimal point is taken as
// written. `found` tells whether the letter was there with at least one digit.
double ReadDrillCoordinate(std::string_view line, char letter, const DataFormat& format, bool& found);

// A coordinate as the format writes it: value x 10^decimal digits, rounded; leading zero
// suppression leaves the number, trailing zero suppression pads to the format's digits and
// drops trailing zeros (all zeros stay), no suppression pads. A negative value gets "-".
std::string WriteDrillCoordinate(double value, const DataFormat& format);

// A hole written into the panelized file, in the file's units.
struct DrillHole {
  double x = 0, y = 0;
};

// The panelized file: every block of coordinate lines repeated once per design board (shifted
// by the board's place and by (dx, dy) inches), the marks' tool lines and holes just before the
// closing "M30" (appended when missing). `holes` lists every written hole.
struct PanelizedDrill {
  std::vector<std::string> lines;
  std::vector<DrillHole> holes;
};
PanelizedDrill PanelizeDrill(const std::vector<std::string>& input, const Job& job, const DataFormat& format,
                             double dxInch, double dyInch, const MarkDrillTable& marks);

// "Panelize drill": input and output file, the offset between Gerber and drill data in the
// display unit.
class PanelizeDrillDialog : public platform::ModalDialog {
 public:
  std::string_view Caption() const override { return "Panelize drill"; }
  std::string inputFile;   // at most 192 characters
  std::string outputFile;  // at most 192 characters
  double dx = 0, dy = 0;   // display unit
  MarkDrillTable marks;    // the mark assignment ("Assign drill to mark")
};

// "Assign drill into mark": ten mark names with their tool lines; OK takes the edited lines.
class AssignDrillDialog : public platform::ModalDialog {
 public:
  std::string_view Caption() const override { return "Assign drill into mark"; }
  MarkDrillTable marks;
};

// What a drill panelization did.
struct DrillPanelizeResult {
  bool written = false;
  std::size_t lines = 0;
  std::size_t holes = 0;
  platform::Bitmap picture;  // the job at 180 pixels per inch with a cross on each hole
};

}  // namespace composer
