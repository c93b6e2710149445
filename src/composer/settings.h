#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "composer/board.h"
#include "composer/board_import.h"
#include "platform/colour.h"
#include "platform/profile_file.h"
#include "units/length.h"

namespace composer {

inline constexpr const char* kSettingsFileName = "derevov.ini";
inline constexpr int kMarks = 10;

// One entry of the mark table: a name and the Gerber file of the mark, each at most 64
// characters as the settings file keeps them.
inline constexpr std::size_t kMaxMarkText = 64;
struct MarkEntry {
  std::string name;
  std::string path;
};
// Why a mark table cannot be stored (a name or path longer than 64 characters: a cut path names
// another file), naming the mark and the limit; empty when it can.
std::string MarkTableProblem(const std::array<MarkEntry, kMarks>& marks);

// The technological area: the gap between the boards and the frame, and the widths of the four
// frame strips.
struct TechArea {
  units::Length distance = units::Length::FromMm(6.35);
  units::Length left, right, top, bottom;
};

// The memory dialog's range, MB.
inline constexpr long kMinMemory = 10;
inline constexpr long kMaxMemory = 768;
inline constexpr long kDefaultMemory = 64;
// The plotting area dialog's largest values, inches (650 mm and 520 mm in mm mode, 25 inches
// in inch mode).
inline constexpr double kMaxAreaInches = 650 / units::kMillimetresPerInch;

// The composer's preferences, as they live in derevov.ini. Reading fills every missing key with
// its default; each preference dialog writes only its own keys.
struct Settings {
  std::string unit = "Inch";             // "Inch" selects inch mode, any other text mm mode
  long memoryMB = kDefaultMemory;                    // memory budget for export bands
  double areaWidth = 340 / units::kMillimetresPerInch;   // drum circumference, inches (at least 4)
  double areaHeight = 370 / units::kMillimetresPerInch;  // drum axis, inches (at least 4)
  platform::Colour panelColour = 8421504;
  TechArea tech;
  std::array<MarkEntry, kMarks> marks;
  std::array<std::string, kLayerSlots> layerNames;
  std::array<platform::Colour, kLayerSlots> layerColours{};
  SlotMap slotMap = DefaultSlotMap();  // the slot of each layer when a whole board is imported

  Settings();

  bool InchMode() const { return unit == "Inch"; }
  // Bytes the export may use for one band: memory x 1,048,576 + 1.
  std::uint64_t BandBudget() const { return static_cast<std::uint64_t>(memoryMB) * 1048576u + 1u; }
  // The unit lengths are typed and shown in.
  units::LengthUnit DisplayUnit() const { return InchMode() ? units::LengthUnit::Inch : units::LengthUnit::Mm; }
};

// The settings file in its place: $XDG_CONFIG_HOME/drumplot/derevov.ini.
std::string SettingsPath();

// Reads all keys (writing "Jednotka=Inch" when the unit key is missing). A value outside the
// range its dialog allows (memory, plotting area), which no dialog wrote, falls back to the
// default; what was replaced, and a file that could not be read or written, is told in
// `warnings`.
Settings ReadSettings(platform::ProfileFile& file, std::vector<std::string>* warnings = nullptr);

// The writes of the preference dialogs, one command each.
void WriteUnit(platform::ProfileFile& file, const Settings& s);         // "Select unit"
void WriteMemory(platform::ProfileFile& file, const Settings& s);       // "Memory setting"
void WriteArea(platform::ProfileFile& file, const Settings& s);         // "Plotting area size"
void WriteTechArea(platform::ProfileFile& file, const Settings& s);     // "Setting  for technological area"
void WriteMarks(platform::ProfileFile& file, const Settings& s);        // the mark table
void WriteLayers(platform::ProfileFile& file, const Settings& s);       // "Edit color & name layer"
void WriteSlotMap(platform::ProfileFile& file, const Settings& s);      // the whole-board import's slot map


}  // namespace composer
