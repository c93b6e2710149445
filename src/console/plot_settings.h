#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/plot_action.h"
#include "console/setup_table.h"
#include "platform/bitmap.h"
#include "platform/interaction.h"

namespace console {

inline constexpr std::string_view kIncorrectLight = "Incorrect light value";
inline constexpr std::string_view kNoExportName = "You can't set name of generated file";
inline constexpr std::string_view kNotRemovable = "Media isn't removable";

// One item of the resolution list: the axis resolution, the label that goes into the job's
// header text, and the pattern word that goes into the data.
struct ResolutionItem {
  double axisResolution = 0;
  const char* label = "";
  std::uint32_t pattern = 0;
};
// Items 0..7; any other item gives resolution 0, an empty label and pattern 0.
ResolutionItem ResolutionOf(int item);

// The plotter's resolutions are the plot dialog's items 0..6. The item that plots a film of
// `dpi` at its own resolution, if the plotter has it: the item whose axis resolution is the
// film's to within a dot per inch. (Items 2 and 4 are labelled 3251 and 6502 but plot at 2709.3
// and 5418.7 dpi along the axis; a 3251 dpi film has no item of its own.)
std::optional<int> ResolutionItemFor(int dpi);
// "The film is 1000 dpi; the plotter plots at 1625.6, 2032, 2709.3, 4064, 5418.7, 8128 or 16256
// dpi along the drum axis (items 1625, 2032, 3251, ...)".
std::string NoResolutionForText(int dpi);
// How a film of `dpi` is plotted at an item of another resolution, in one line ("The film is
// 8128 dpi; it will be plotted at 2032 dpi, 4 film rows to a line"); empty when the item plots
// the film at its own resolution.
std::string ResolutionChangeText(int dpi, int item);
// The lowest and highest laser intensity the plotter takes.
inline constexpr int kMinIntensity = 30, kMaxIntensity = 255;

// What the plot dialog hands to the pipeline.
struct PlotSettings {
  PlotAction action = PlotAction::None;
  int resolutionItem = 1;
  std::array<std::int32_t, 4> intensity{};
  bool mirror = false, negative = false, rotation = false;
  std::int32_t leftBorder = 0;  // mm
  std::int32_t speedCode = 104, speedParameter = 80;
  std::int32_t bitmapResolution = 0, bitmapHeight = 0, bitmapWidth = 0;  // from the pre-read
  bool testGrid = false;
  double timeDivisor = 8.119;
  std::int32_t estimatedTime = 0;  // seconds
};

// The time estimate: seconds for N rows along the axis at estimate resolution E and speed
// divisor K; N is the bitmap's height for the test grid or a rotated plot, else its width.
std::int32_t EstimatePlotSeconds(const PlotSettings& s, int resolutionItem, double divisor);
// "Plot time : 31:05    [mm:ss]".
std::string PlotTimeText(std::int32_t seconds);

// The plot dialog "Plotting parameters settings" (PlotDialog).
class PlotDialog : public platform::ModalDialog {
 public:
  static constexpr std::array<const char*, 7> kResolutionCaptions = {
      " 1625 x 25400 dpi", " 2032 x 25400 dpi", " 3251 x 25400 dpi", " 4064 x 25400 dpi",
      " 6502 x 25400 dpi", " 8128 x 25400 dpi", "16256 x 25400 dpi"};
  static constexpr std::array<const char*, 3> kSpeeds = {"Slow", "Medium", "Fast"};

  PlotDialog(SetupTable& table, PlotSettings& settings, platform::Interaction& ui) : table_(table), settings_(settings), ui_(ui) {}
  std::string_view Caption() const override { return "Plotting parameters settings"; }

  // Fields.
  int resolutionItem = 1;                  // the film's resolution among kResolutionCaptions
  std::array<std::int32_t, 4> intensity{};  // one per resolution group
  int profileItem = 0;                     // -1: none selected
  std::vector<std::string> profileNames;   // the drop-down's texts
  int speedItem = 2;                       // "Fast" at first (-1: none)
  std::int32_t leftBorder = 0;             // mm
  bool negative = false, mirror = false, rotation = false;
  std::string timeText;                    // "Plot time : 31:05    [mm:ss]"
  std::string resolutionNote;              // how the film's rows meet the plotter's lines

  // Presets the fields from the setup table; the resolution is the film's own when the plotter
  // has it (and the table's initial one otherwise).
  void Show();
  void ChooseProfile(int item);
  // The resolution changed: the profile of the same number is loaded, the estimate redone.
  void ResolutionChanged();
  // The speed or Rotation changed: only the estimate is redone, the intensity stays.
  void UpdateEstimate();
  // "Update selected profile": the intensity fields into the selected profile of the live table.
  void UpdateSelectedProfile();
  // "Upload ... start on device", "... start direct", "Generate USB key file": stores the settings
  // and closes, unless the light value is outside 30..255 (false: the dialog stays open, after
  // "Incorrect light value" and a line saying where the value came from and how to set it).
  bool Accept(PlotAction action);
  // That line; empty when the value is in range.
  std::string LightProblem() const;

  // The preview picture: 800 x 800, colour 0xBBFFFF behind it; `preview` is the bitmap's preview
  // block (800 rows of 100 bytes) of PW x PH pixels.
  platform::Bitmap Preview(const std::vector<std::uint8_t>& preview, int pw, int ph, const std::string& gridSizeText = "") const;

 private:
  void StoreSettings();
  SetupTable& table_;
  PlotSettings& settings_;
  platform::Interaction& ui_;
  double divisor_ = 8.119;
};

// The export dialog "Export parameters" (StickFileDialog): the USB-stick file and two description lines.
class StickFileDialog : public platform::ModalDialog {
 public:
  explicit StickFileDialog(platform::Interaction& ui) : ui_(ui) {}
  std::string_view Caption() const override { return "Export parameters"; }

  std::string buttonCaption;   // shows the chosen path
  std::string path;
  std::string description1;    // 29 characters
  std::string description2 = "Lay: top";
  bool confirmed = false;

  void Show();
  // The save dialog chose `chosen`: Description 1 becomes its file name up to the first ".".
  void FileChosen(const std::string& chosen);
  // "OK": refuses a missing name; checks that the target is on removable media (a warning
  // only). True when the dialog closes confirmed.
  bool Accept();
  void Cancel() { confirmed = false; }

 private:
  platform::Interaction& ui_;
};

}  // namespace console
