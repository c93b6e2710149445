#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/setup_table.h"
#include "platform/bitmap.h"
#include "platform/interaction.h"
#include "platform/error.h"

namespace console {

// The test grid: a 10 mm grid over part of the drum, written in drum orientation (x around the
// drum, y along the axis) at 5080 dpi, 200 pixels per millimetre.
inline constexpr int kGridResolution = 5080;
inline constexpr int kGridBands = 32;
inline constexpr int kGridPitch = 2000;  // 10 mm
inline constexpr int kGridOriginX = 103, kGridOriginY = 59;
inline constexpr int kGridAxisMin = 1, kGridAxisMax = 40;                    // cm
inline constexpr int kGridCircumferenceMin = 1, kGridCircumferenceMax = 45;  // cm
inline constexpr std::size_t kGridSerialMax = 64;

inline constexpr std::array<const char*, 11> kGridLineWidthCaptions = {
    "0.2 mil - 5 micron", "0.4 mil - 10 micron", "0.6 mil - 15 micron", "1 mill - 25 micron",
    "2 mils -  50 micron", "3 mils -75 micron", "4 mils - 100 micron", "5 mils - 125 micron",
    "6 mils - 150 micron ", "8 mils - 200 micron", "10 mils - 250 micron"};
inline constexpr std::array<int, 11> kGridLineWidthPixels = {1, 2, 3, 5, 10, 15, 20, 25, 30, 40, 50};

// What the grid is drawn from.
struct GridRequest {
  int axisCm = 2;            // A, along the drum axis
  int circumferenceCm = 30;  // C, around the drum
  int penWidth = 3;          // pixels at 5080 dpi
  bool includeTable = true;  // the setup-table block under the grid
  std::string serial = "xxx/xx";
};

// The image size: W = 2000 C + 1024, H = 128 ((2000 A + m) div 128 + 1) with m = 50, or 2400
// with the table block; 32 bands of H / 32 rows.
struct GridGeometry {
  std::uint32_t width = 0, height = 0, bandHeight = 0;
  static GridGeometry For(int axisCm, int circumferenceCm, bool includeTable);
};

// "300 mm x 20 mm": around the drum first.
std::string GridSizeText(int axisCm, int circumferenceCm);
// The notes of the file's header: "Test grid  300 mm  x  20 mm  ".
std::string GridNotes(int axisCm, int circumferenceCm);

// Why the setup table gives no drum to draw a calibration film for (no active diameter entry,
// a diameter of 0), or empty.
std::string DrumDiameterProblem(const SetupTable& table);
// Why the grid cannot go on the active drum (DrumDiameterProblem, or an image longer than the
// drum's circumference), or empty.
std::string GridDrumProblem(const SetupTable& table, const GridRequest& request);

// A request the grid cannot be drawn from (a size out of its range).
class GridError : public platform::Error {
 public:
  using platform::Error::Error;
};

// Writes the grid as an LBM file band by band (only one 32nd of the image exists at a time),
// beside `path` and renamed into place: a failed or cancelled run leaves the previous file as
// it was. Progress goes to the interaction ("Test grid"); a refused progress report cancels
// (platform::FileError is not thrown then: the function returns false). `table` supplies the
// values of the table block; `dateText` is printed in it.
[[nodiscard]] bool WriteTestGrid(const std::string& path, const GridRequest& request, const SetupTable& table,
                   const std::string& dateText, platform::Interaction& ui);

// The main window's picture after a run: "Test grid" and "A x C mm" (axis first) on white.
platform::Bitmap GridSummaryPicture(int axisCm, int circumferenceCm);

// The current local date and time as the table block prints it.
std::string GridDateText();

// The grid parameters dialog "Test grid parameters" (TestGridDialog). Its values persist between runs;
// every show clears `accepted` and checks "Include setup table".
class TestGridDialog : public platform::ModalDialog {
 public:
  explicit TestGridDialog(platform::Interaction& ui) : ui_(ui) {}
  std::string_view Caption() const override { return "Test grid parameters"; }

  // Fields.
  int axisCm = 2;               // "Drum axis" [cm], 1..40
  int circumferenceCm = 30;                // "Drum circumference" [cm], 1..45
  int lineWidthItem = 2;              // "Line width": index into the eleven captions
  std::string serial = "xxx/xx";  // "S/N"
  bool includeTable = true;           // "Include setup table"

  // The result.
  bool accepted = false;
  GridRequest result;

  void Show();
  // OK: checks the ranges (a value out of range is refused with its range; the dialog stays
  // open), takes the values and closes.
  bool Accept();
  // Cancel.
  void Cancel() { accepted = false; }

  // The message for a value out of its range, or empty.
  std::string RangeProblem() const;

 private:
  platform::Interaction& ui_;
};

}  // namespace console
