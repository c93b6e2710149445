/*
 * Reads and writes the program's settings in a profile file split into three sections: setup,
 * layers and board import. ReadSettings starts from the constructor's defaults and overrides each
 * value it finds. It replaces memory and area values that are out of range with defaults and
 * collects warnings rather than failing. Each Write function stores one group, converting lengths
 * and colours back to the integers the file keeps. MarkTableProblem checks that the mark entries
 * fit the length the settings allow.
 */
#include "composer/settings.h"

#include <cmath>
#include <tuple>

#include "platform/paths.h"

namespace composer {

namespace {

constexpr const char* kSetup = "Setup";
constexpr const char* kLayers = "Layers";
constexpr const char* kBoardImport = "Board import";

long RoundLong(double v) { return static_cast<long>(std::nearbyint(v)); }

}  // namespace

// The layers' default colours (0x00BBGGRR), each its own, so that layers tell apart at a glance:
// blue, red, black and green for the first four, then colours far from those and from white.
constexpr std::array<platform::Colour, kLayerSlots> kDefaultLayerColours = {16711680, 255, 0, 32768, 12583104, 33023, 8421376, 16512, 32896, 8388608, 128, 10485856, 12623872, 10502399, 41056, 6316128, 41160, 8413248};

// Starts with the default colours and the names "Lay_1", "Lay_2" and so on.
Settings::Settings() : layerColours(kDefaultLayerColours) {
  for (int n = 1; n <= kLayerSlots; ++n) layerNames[static_cast<std::size_t>(n - 1)] = "Lay_" + std::to_string(n);
}

std::string SettingsPath() { return platform::JoinPath(platform::SettingsDirectory(), kSettingsFileName); }

Settings ReadSettings(platform::ProfileFile& file, std::vector<std::string>* warnings) {
  Settings s;
  auto warn = [&](const std::string& text) {
    if (warnings) warnings->push_back(text);
  };
  // The file's error becomes a warning, and reading still goes on.
  if (!file.Error().empty()) warn(file.Error() + "; the default settings are used");
  // When the key is missing and the file has no error, "Inch" is written so that the file holds a
  // unit afterwards; a failed write is only a warning.
  if (!file.HasKey(kSetup, "Jednotka") && file.Error().empty()) {
    try {
      file.WriteString(kSetup, "Jednotka", "Inch");
    } catch (const std::exception& e) {
      warn(e.what());
    }
  }
  // The unit read is cut to 10 characters.
  s.unit = file.ReadString(kSetup, "Jednotka", "Inch").substr(0, 10);
  // The memory setting is the export's budget: a value no dialog writes (negative, zero, or
  // more than the machine has) would remove the limit or make every band a single row.
  s.memoryMB = file.ReadInteger(kSetup, "memory", kDefaultMemory);
  if (s.memoryMB < kMinMemory || s.memoryMB > kMaxMemory) {
    // The warning quotes the stored text as written, not the parsed number.
    warn(file.Path() + ": memory=" + file.ReadString(kSetup, "memory", "") + " is outside " + std::to_string(kMinMemory) +
         " to " + std::to_string(kMaxMemory) + " MB; the default of " + std::to_string(kDefaultMemory) + " MB is used");
    s.memoryMB = kDefaultMemory;
  }
  // Plotting area in units of 0.0001 mm; 4 inches or less becomes 4 inches.
  s.areaWidth = units::MmToInches(file.ReadInteger(kSetup, "Sirka", 3400000) / 10000.0);
  s.areaHeight = units::MmToInches(file.ReadInteger(kSetup, "Vyska", 3700000) / 10000.0);
  if (s.areaWidth <= 4) s.areaWidth = 4;
  if (s.areaHeight <= 4) s.areaHeight = 4;
  // Each area dimension above kMaxAreaInches is replaced by its default, given here in millimetres
  // rather than in stored units.
  for (auto [value, key, fallback] : {std::tuple{&s.areaWidth, "Sirka", 340.0}, std::tuple{&s.areaHeight, "Vyska", 370.0}}) {
    if (*value > kMaxAreaInches) {
      warn(file.Path() + ": " + key + "=" + file.ReadString(kSetup, key, "") + " is larger than any drum; the default of " +
           std::to_string(static_cast<int>(fallback)) + " mm is used");
      *value = units::MmToInches(fallback);
    }
  }
  s.panelColour = static_cast<platform::Colour>(file.ReadInteger(kSetup, "Color_Panel", 8421504));
  // Micrometres.
  auto micrometres = [&](const char* key, long fallback) {
    // Stored micrometres are divided by 1000 to give millimetres. For example, the default
    // distance of 6350 becomes 6.35 mm, or 0.25 inch.
    return units::Length::FromMm(static_cast<double>(file.ReadInteger(kSetup, key, fallback)) / 1000.0);
  };
  s.tech.distance = micrometres("Distance", 6350);
  s.tech.left = micrometres("Left", 0);
  s.tech.right = micrometres("Right", 0);
  s.tech.top = micrometres("Top", 0);
  s.tech.bottom = micrometres("Bottom", 0);
  for (int n = 1; n <= kMarks; ++n) {
    MarkEntry& m = s.marks[static_cast<std::size_t>(n - 1)];
    // Kept whole: a mark whose path was cut would be another file. An overlong entry written
    // by hand is refused where the mark is used.
    m.name = file.ReadString(kSetup, "NameM" + std::to_string(n), "");
    m.path = file.ReadString(kSetup, "PathM" + std::to_string(n), "");
  }
  for (int n = 1; n <= kLayerSlots; ++n) {
    const std::size_t i = static_cast<std::size_t>(n - 1);
    // Each slot's colour, name and slot-map entry fall back to the values set by the constructor.
    s.layerColours[i] = static_cast<platform::Colour>(file.ReadInteger(kLayers, "Color" + std::to_string(n), s.layerColours[i]));
    s.layerNames[i] = file.ReadString(kLayers, "Name" + std::to_string(n), s.layerNames[i]);
    s.slotMap[i] = file.ReadString(kBoardImport, "Slot" + std::to_string(n), s.slotMap[i]);
  }
  return s;
}

void WriteUnit(platform::ProfileFile& file, const Settings& s) {
  // Writes "Inch" when InchMode holds, and "mm" otherwise.
  file.WriteString(kSetup, "Jednotka", s.InchMode() ? "Inch" : "mm");
}

void WriteMemory(platform::ProfileFile& file, const Settings& s) { file.WriteInteger(kSetup, "Memory", s.memoryMB); }

void WriteArea(platform::ProfileFile& file, const Settings& s) {
  // The reverse of reading: inches become millimetres × 10000, rounded to a whole number.
  file.WriteInteger(kSetup, "Sirka", RoundLong(units::InchesToMm(s.areaWidth) * 10000));
  file.WriteInteger(kSetup, "Vyska", RoundLong(units::InchesToMm(s.areaHeight) * 10000));
}

void WriteTechArea(platform::ProfileFile& file, const Settings& s) {
  // Millimetres × 1000, rounded, so 0.25 inch is written as 6350.
  auto micrometres = [](units::Length v) { return RoundLong(v.ToMm() * 1000); };
  file.WriteInteger(kSetup, "Distance", micrometres(s.tech.distance));
  file.WriteInteger(kSetup, "Left", micrometres(s.tech.left));
  file.WriteInteger(kSetup, "Right", micrometres(s.tech.right));
  file.WriteInteger(kSetup, "Top", micrometres(s.tech.top));
  file.WriteInteger(kSetup, "Bottom", micrometres(s.tech.bottom));
}

void WriteMarks(platform::ProfileFile& file, const Settings& s) {
  for (int n = 1; n <= kMarks; ++n) {
    const MarkEntry& m = s.marks[static_cast<std::size_t>(n - 1)];
    file.WriteString(kSetup, "NameM" + std::to_string(n), m.name);
    file.WriteString(kSetup, "PathM" + std::to_string(n), m.path);
  }
}

void WriteLayers(platform::ProfileFile& file, const Settings& s) {
  for (int n = 1; n <= kLayerSlots; ++n) {
    const std::size_t i = static_cast<std::size_t>(n - 1);
    // The colour is written as its integer value.
    file.WriteInteger(kLayers, "Color" + std::to_string(n), static_cast<long>(s.layerColours[i]));
    file.WriteString(kLayers, "Name" + std::to_string(n), s.layerNames[i]);
  }
}

void WriteSlotMap(platform::ProfileFile& file, const Settings& s) {
  for (int n = 1; n <= kLayerSlots; ++n) {
    file.WriteString(kBoardImport, "Slot" + std::to_string(n), s.slotMap[static_cast<std::size_t>(n - 1)]);
  }
}

// Checks each mark's name and then its path, in order, and returns the first entry that is too
// long; it returns an empty string when every entry fits.
std::string MarkTableProblem(const std::array<MarkEntry, kMarks>& marks) {
  for (std::size_t i = 0; i < marks.size(); ++i) {
    for (const auto& [text, what] : {std::pair{&marks[i].name, "name"}, std::pair{&marks[i].path, "path"}}) {
      if (text->size() > kMaxMarkText) {
        return "Mark " + std::to_string(i + 1) + ": the " + what + " " + *text + " is " + std::to_string(text->size()) +
               " characters long; the settings keep at most " + std::to_string(kMaxMarkText) + " (move or rename the file)";
      }
    }
  }
  return {};
}

}  // namespace composer
