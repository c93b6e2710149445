/*
 * Shows and changes the composer's preferences from the command line, then prints them.
 * RunSettings takes a lock on the settings file for the whole run and turns each given option into
 * a checked local value, returning 1 at the first it refuses. It then registers an answer for each
 * settings dialog in the terminal's dialog table. For each option given, it calls the window's
 * matching Edit method, and the terminal answers that dialog from the table; the slot map goes
 * straight to SetSlotMap. AddSettingsCommand binds the options to a shared SettingsArgs and hands
 * RunSettings to Runner, which starts the session first.
 */
#include "ui/cli/filmsetter_jobs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string_view>

#include "composer/layout_check.h"
#include "lbm/header.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/png_file.h"
#include "platform/printable.h"
#include "ui/cli/conventions.h"
#include "ui/cli/file_guard.h"
#include "ui/cli/file_kinds.h"
#include "ui/cli/lengths.h"
#include "ui/cli/output_guard.h"
#include "ui/cli/output_target.h"
#include "units/length.h"

namespace cli {

using composer::MainWindow;

// The settings: every value is checked before any is written, so that a refused value changes
// nothing; then each change goes through its dialog, which writes it.

int RunSettings(const SettingsArgs& a, FilmsetterSession& s) try {
  MainWindow& w = *s.window;
  // Two settings commands at once take turns; each writes the keys it was given.
  const platform::FileHandle settingsLock = platform::LockFileInPlace(s.settingsPath);
  // --unit decides how the lengths on this same line are read; without it the unit already in the
  // settings does. unit is inches per typed unit: 1 for inch and MmToInches(1) for mm, so in mm
  // mode --area 340,370 becomes 340 mm and 370 mm expressed in inches.
  const bool inch = a.unit.empty() ? w.settings.InchMode() : a.unit == "inch";
  const double unit = inch ? 1.0 : units::MmToInches(1);
  std::optional<composer::AreaDialog> area;
  if (!a.area.empty()) {
    Pair size;
    // Area values are refused here by the area dialog's own Check, in the chosen unit, before
    // anything is written.
    if (!PairOption(a.area, "area", size, unit)) return 1;
    area.emplace();
    area->circumference = size.a;
    area->axis = size.b;
    if (const std::string problem = area->Check(inch); !problem.empty()) {
      std::cerr << "--area: " << problem << "\n";
      return 1;
    }
  }
  std::optional<composer::TechAreaDialog> tech;
  if (!a.tech.empty()) {
    std::array<double, 5> v{};
    std::stringstream in(a.tech);
    std::string piece;
    std::size_t n = 0;
    bool ok = true;
    while (std::getline(in, piece, ',')) ok = ok && n < v.size() && ParseLength(piece, unit, v[n++]);
    if (!ok || n != v.size()) {
      std::cerr << "--tech needs DISTANCE,LEFT,RIGHT,TOP,BOTTOM\n";
      return 1;
    }
    tech.emplace();
    tech->distance = v[0];
    tech->left = v[1];
    tech->right = v[2];
    tech->top = v[3];
    tech->bottom = v[4];
    if (const std::string problem = tech->Check(inch); !problem.empty()) {
      std::cerr << "--tech: " << problem << "\n";
      return 1;
    }
  }
  std::vector<std::pair<int, composer::MarkEntry>> marks;
  for (const std::string& entry : a.marks) {
    // c1 is the comma after N and c2 the next one, so NAME holds no comma while PATH keeps any
    // later ones: "3,fid,a,b" gives mark 3 named "fid" with the path "a,b" made absolute.
    const auto c1 = entry.find(','), c2 = entry.find(',', c1 == std::string::npos ? 0 : c1 + 1);
    int n = 0;
    if (c1 == std::string::npos || c2 == std::string::npos || std::sscanf(entry.c_str(), "%d", &n) != 1 || n < 1 ||
        n > composer::kMarks) {
      std::cerr << "--mark needs N,NAME,PATH with N from 1 to 10\n";
      return 1;
    }
    marks.push_back({n, {entry.substr(c1 + 1, c2 - c1 - 1), AbsolutePath(entry.substr(c2 + 1))}});
    // Each entry is checked alone, at its own index in an otherwise empty table, so the check sees
    // only that one entry.
    std::array<composer::MarkEntry, composer::kMarks> one{};
    one[static_cast<std::size_t>(n - 1)] = marks.back().second;
    if (const std::string problem = composer::MarkTableProblem(one); !problem.empty()) {
      std::cerr << "--mark: " << problem << "\n";
      return 1;
    }
  }
  std::vector<std::pair<int, std::string>> names;
  for (const std::string& entry : a.layerNames) {
    int n = 0;
    const auto comma = entry.find(',');
    if (comma == std::string::npos || std::sscanf(entry.c_str(), "%d", &n) != 1 || n < 1 || n > composer::kLayerSlots) {
      std::cerr << "--layer-name needs N,NAME with N from 1 to 18\n";
      return 1;
    }
    // Everything after the first comma is the name, commas included.
    names.push_back({n, entry.substr(comma + 1)});
  }
  // The --slot entries are applied in order to a copy of the current map, which replaces the
  // stored map only when SetSlotMap runs below.
  composer::SlotMap slotMap = w.settings.slotMap;
  for (const std::string& entry : a.slots) {
    int n = 0;
    const auto comma = entry.find(',');
    // An entry with nothing after its comma is accepted and stores an empty name, so that slot
    // takes no layer; a layer name that KnownLayerName does not recognise is refused.
    const std::string layer = comma == std::string::npos ? std::string() : entry.substr(comma + 1);
    const std::string known = composer::KnownLayerName(layer);
    if (comma == std::string::npos || std::sscanf(entry.c_str(), "%d", &n) != 1 || n < 1 || n > composer::kLayerSlots ||
        (!layer.empty() && known.empty())) {
      std::cerr << "--slot needs N,LAYER with N from 1 to 18 and LAYER one of: ";
      for (const std::string& name : composer::DefaultSlotMap()) {
        if (!name.empty()) std::cerr << name << ", ";
      }
      std::cerr << "Inner copper 5 ... (or nothing: the slot takes no layer)\n";
      return 1;
    }
    // Example: slot 3 holds Top copper and the entry is "5,Top copper": slot 3 is cleared, then
    // slot 5 takes the layer.
    if (const int taken = composer::SlotOfLayer(slotMap, known); taken > 0) {
      slotMap[static_cast<std::size_t>(taken - 1)].clear();  // a layer has one slot
    }
    slotMap[static_cast<std::size_t>(n - 1)] = known;
  }
  std::vector<std::pair<int, platform::Colour>> colours;
  for (const std::string& entry : a.layerColours) {
    int n = 0;
    long colour = 0;
    // Both numbers must parse, and the colour's upper bound is the dialog's kMaxColour.
    if (std::sscanf(entry.c_str(), "%d,%ld", &n, &colour) != 2 || n < 1 || n > composer::kLayerSlots || colour < 0 ||
        colour > static_cast<long>(composer::ColoursDialog::kMaxColour)) {
      std::cerr << "--layer-colour needs N,COLOUR with N from 1 to 18 and a colour from 0 to 16777215\n";
      return 1;
    }
    colours.push_back({n, static_cast<platform::Colour>(colour)});
  }

  // Each answer below fills its dialog from the values checked above when the matching Edit call
  // opens it. The by-reference captures hold because the Edit calls run before this function
  // returns. area and tech are dereferenced only when set, since EditArea and EditTechArea run
  // only then.
  platform::DialogTable<>& answers = s.terminal.dialogAnswers;
  answers.On<composer::UnitsDialog>([&](composer::UnitsDialog& d) {
    d.inch = inch;
    return true;
  });
  answers.On<composer::MemoryDialog>([&](composer::MemoryDialog& d) {
    // A --memory of 0 means the option was not given: the range check refuses 0 on the command
    // line, and EditMemory runs only for a nonzero value.
    d.memoryMB = a.memory;
    return true;
  });
  answers.On<composer::AreaDialog>([&](composer::AreaDialog& d) {
    d = *area;
    return true;
  });
  answers.On<composer::TechAreaDialog>([&](composer::TechAreaDialog& d) {
    d = *tech;
    return true;
  });
  answers.On<composer::MarkTableDialog>([&](composer::MarkTableDialog& d) {
    // Only the given mark numbers are overwritten and the others keep what the dialog holds; a
    // number given twice takes its later entry.
    for (const auto& [n, entry] : marks) d.marks[static_cast<std::size_t>(n - 1)] = entry;
    return true;
  });
  answers.On<composer::ColoursDialog>([&](composer::ColoursDialog& d) {
    for (const auto& [n, name] : names) d.names[static_cast<std::size_t>(n - 1)] = name;
    for (const auto& [n, colour] : colours) d.colours[static_cast<std::size_t>(n - 1)] = colour;
    return true;
  });
  // Each Edit call opens its dialog, and the terminal answers it from the table above.
  if (!a.unit.empty()) w.EditUnits();
  if (a.memory) w.EditMemory();
  if (area) w.EditArea();
  if (tech) w.EditTechArea();
  if (!marks.empty()) w.EditMarkTable();
  if (!names.empty() || !colours.empty()) w.EditColours();
  // The slot map has no dialog answer here; the edited copy is handed over directly.
  if (!a.slots.empty()) w.SetSlotMap(slotMap);

  w.Show();
  const composer::Settings& set = w.settings;
  // The technological area is printed in millimetres whatever the display unit.
  std::cout << "Settings file: " << s.settingsPath << "\n" << w.AreaCaption() << "\nUnit: " << set.unit
            << "\nMemory: " << set.memoryMB << " MB\nTechnological area (mm): distance " << set.tech.distance.ToMm()
            << ", left " << set.tech.left.ToMm() << ", right " << set.tech.right.ToMm() << ", top " << set.tech.top.ToMm()
            << ", bottom " << set.tech.bottom.ToMm()
            << "\nMarks:\n";
  for (int n = 1; n <= composer::kMarks; ++n) {
    const composer::MarkEntry& m = set.marks[static_cast<std::size_t>(n - 1)];
    // Unused marks, with no name and no path, are left out.
    if (!m.name.empty() || !m.path.empty()) {
      std::cout << "  " << n << " " << platform::Printable(m.name) << "  " << platform::Printable(m.path) << "\n";
    }
  }
  std::cout << "Layers:\n";
  for (int n = 1; n <= composer::kLayerSlots; ++n) {
    const std::string& imported = set.slotMap[static_cast<std::size_t>(n - 1)];
    // The board import layer is printed only for slots that the slot map fills.
    std::cout << "  " << n << " " << platform::Printable(set.layerNames[static_cast<std::size_t>(n - 1)]) << "  colour "
              << set.layerColours[static_cast<std::size_t>(n - 1)]
              << (imported.empty() ? std::string() : "  board import: " + platform::Printable(imported)) << "\n";
  }
  return 0;
} catch (const std::exception& e) {
  // A settings file that cannot be written (or read) changes nothing and says why.
  std::cerr << e.what() << '\n';
  return 1;
}

// The options land in one SettingsArgs shared with the tool that Runner returns, so their values
// outlive this call until the tool runs.
FilmsetterTool AddSettingsCommand(CLI::App& app) {
  auto a = std::make_shared<SettingsArgs>();
  CLI::App* c = app.add_subcommand("settings", "show or change the preferences (derevov.ini)");
  c->add_option("--unit", a->unit, "display unit of typed and shown lengths (default inch)")
      ->check(CLI::IsMember({"mm", "inch"}));
  // CLI11 rejects anything outside kMinMemory to kMaxMemory before RunSettings runs, 0 included.
  c->add_option("--memory", a->memory, "memory for export bands, MB (10-768, default 64)")
      ->check(CLI::Range(composer::kMinMemory, composer::kMaxMemory));
  c->add_option("--area", a->area,
                "plotting area CIRCUMFERENCE,AXIS: " + kDisplayLengths +
                    " (100-650 mm and 100-520 mm; 4-25 inch each; default 340 mm,370 mm)");
  c->add_option("--tech", a->tech,
                "technological area DISTANCE,LEFT,RIGHT,TOP,BOTTOM: " + kDisplayLengths +
                    " (each 0-999.999; default 6.35 mm,0,0,0,0)");
  c->add_option("--mark", a->marks, "mark table entry N,NAME,PATH (N 1-10; name and path up to 64 characters)");
  c->add_option("--layer-name", a->layerNames, "layer name N,NAME (N 1-18)");
  c->add_option("--slot", a->slots,
                "slot map of import-board: N,LAYER puts LAYER (Top copper, Inner copper 1, Bottom solder mask, Profile, ...) "
                "in slot N; N, leaves slot N empty");
  c->add_option("--layer-colour", a->layerColours, "layer colour N,COLOUR (N 1-18; COLOUR 0-16777215, 0x00BBGGRR)");
  return Runner(app, c, a, &RunSettings);
}

}  // namespace cli
