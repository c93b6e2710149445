#pragma once

#include <array>
#include <optional>
#include <utility>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "composer/excellon.h"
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

// The lines of an Excellon file: every byte below 31 but the tab ends a line; empty lines are
// dropped.
std::vector<std::string> SplitDrillLines(std::span<const std::uint8_t> bytes);

// The panelized file: the header stating the format its body is written in; every block of lines
// that place something (holes, slots, routes with their plunges and retracts) written once per
// design board, each point moved by the board's place and by (dx, dy) inches, always with both
// coordinates (absolute, in one unit, repeats written out); tool selections and other lines once;
// the marks' tool lines and holes just before the closing "M30" (appended when missing).
struct PanelizedDrill {
  std::vector<std::string> lines;
  std::vector<DrillPoint> points;  // every point written, inches, in order: what a reader must find
  std::size_t holes = 0, slotCount = 0, routePoints = 0;  // marks counted among the holes
};
PanelizedDrill PanelizeDrill(const ExcellonProgram& input, const Job& job, const ExcellonFormat& output, double dxInch,
                             double dyInch, const MarkDrillTable& marks);

// Reads the panelized file back as any reader would and compares it with what was meant: the
// same number of points, each within the output format's resolution, and no two different points
// of the input written onto one. Throws DrillError naming the first difference.
void VerifyPanelizedDrill(const PanelizedDrill& drill, const ExcellonFormat& output);

// "Panelize drill": input and output file, the offset between Gerber and drill data in the
// display unit.
class PanelizeDrillDialog : public platform::ModalDialog {
 public:
  std::string_view Caption() const override { return "Panelize drill"; }
  std::string inputFile;   // at most 192 characters
  std::string outputFile;  // at most 192 characters
  double dx = 0, dy = 0;   // display unit
  MarkDrillTable marks;    // the mark assignment ("Assign drill to mark")
  // The output is written in the input's format unless these ask for another.
  std::optional<bool> outputMetric;
  std::optional<std::pair<int, int>> outputDigits;
  std::optional<ExcellonFormat::Zeros> outputZeros;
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
  std::size_t holes = 0, slotCount = 0, routePoints = 0;
  std::string formatRead;     // how the input was read ("mm, 3:3, leading zeros omitted")
  std::string formatWritten;  // how the output is written
  bool formatFromJob = false; // the input does not state all of its format: the job's filled in
  platform::Bitmap picture;   // the job at 180 pixels per inch with a cross on each hole
};

}  // namespace composer
