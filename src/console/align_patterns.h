#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/pattern_job.h"
#include "console/setup_table.h"
#include "console/plot_action.h"
#include "platform/interaction.h"
#include "platform/error.h"

namespace console {

// The six laser alignment patterns: vernier scales and staircases from which the offsets of
// lasers 1..3 against laser 4 are read, around the drum and along its axis.
enum class AlignPattern { Horizontal, Vertical, Vertical2, Vertical3, HorizontalBasic, HorizontalPrecision };

struct AlignPatternInfo {
  AlignPattern pattern;
  const char* shortName;   // on the command line
  const char* caption;     // the menu item's caption
  bool needsFourLasers;
  std::uint32_t resolution;
  bool twoColumnsPerPixel;
  std::uint32_t rasterWidth;
};
inline constexpr std::array<AlignPatternInfo, 6> kAlignPatterns = {{
    {AlignPattern::Horizontal, "horizontal", "Horizontal align", true, 1626, true, 85000},
    {AlignPattern::Vertical, "vertical", "Vertical align.", true, 4064, true, 85000},
    {AlignPattern::Vertical2, "vertical2", "Vertical2", true, 4064, true, 90000},
    {AlignPattern::Vertical3, "vertical3", "Vertical align.", false, 8128, false, 136000},
    {AlignPattern::HorizontalBasic, "horizontal-basic", "Horizontal align(basic)", false, 8128, false, 160000},
    {AlignPattern::HorizontalPrecision, "horizontal-precision", "Horizontal align(precision)", false, 8128, false, 48000},
}};
const AlignPatternInfo& InfoOf(AlignPattern pattern);

// What the light dialog hands to a pattern command.
struct AlignRequest {
  PlotAction action = PlotAction::None;
  std::array<int, 4> intensity{};
  int lineWidth = 4;  // 1/4 mil
};

// The dialog "Light setting for alignment table - plotted in 8128 dpi" (AlignmentLightDialog).
class AlignmentLightDialog : public platform::ModalDialog {
 public:
  AlignmentLightDialog(const SetupTable& table, platform::Interaction& ui) : table_(table), ui_(ui) {}
  std::string_view Caption() const override { return "Light setting for alignment table - plotted in 8128 dpi"; }

  static constexpr int kLineWidthMin = 1, kLineWidthMax = 32, kIntensityMin = 0, kIntensityMax = 255;

  int profileItem = 0;                  // profile item 0..19
  std::array<int, 4> intensity{};       // "Laser1".."Laser4"
  int lineWidth = 4;                // "x 1/4 mil"
  AlignRequest request;

  // Selects the table's initial profile and loads its intensities; clears the action.
  void Show();
  // Loads the intensities of lasers 1..4 of a profile.
  void ChooseProfile(int item);
  // The three action buttons: the intensities and the line width into the request (refused with
  // the range when out of it; the dialog stays open).
  bool Accept(PlotAction action);
  void Cancel() { request.action = PlotAction::None; }
  std::string RangeProblem() const;

 private:
  const SetupTable& table_;
  platform::Interaction& ui_;
};

// Extra header values of a pattern that do not come from the light dialog.
struct AlignHeaderExtras {
  int lastFirstLight = 0, lastIncrement = 0;  // of the most recent single lightbar
  std::string description1, description2;    // USB-key file only (15 characters each)
};

// Draws the pattern and codes it line by line into `store` (the rasters are drawn in bands, so
// no raster is ever whole in memory); fills the header. Returns the line count. Progress goes
// to the interaction; a refused progress report throws platform::CancelledError.
std::uint32_t BuildAlignPattern(AlignPattern pattern, const AlignRequest& request, const SetupTable& table,
                                const AlignHeaderExtras& extras, formats::PatternLineStore& store, formats::PatternHeader& header,
                                platform::Interaction& ui);

// Builds the pattern and writes the pattern job file at `path` (atomically). Returns the lines;
// `written`, when given, receives the file written, still open.
std::uint32_t WriteAlignPattern(AlignPattern pattern, const AlignRequest& request, const SetupTable& table,
                                const AlignHeaderExtras& extras, const std::string& path, platform::Interaction& ui,
                                platform::FileHandle* written = nullptr);

}  // namespace console
