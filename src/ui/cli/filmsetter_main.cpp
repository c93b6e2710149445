// filmsetter: composes a job of boards and layers and exports it as one photoplotter film.

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>

#include "composer/layout_check.h"
#include "composer/main_window.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/png_file.h"
#include "ui/cli/conventions.h"
#include "ui/cli/file_kinds.h"
#include "ui/cli/filmsetter_tools.h"
#include "ui/cli/terminal.h"
#include "ui/cli/window_start.h"

#ifdef DRUMPLOT_QT
#include "ui/qt/window_mains.h"
constexpr cli::WindowMain kWindow = &ui_qt::FilmsetterMain;
#else
constexpr cli::WindowMain kWindow = nullptr;
#endif

namespace {

using composer::MainWindow;

// Two numbers "A,B".
struct Pair {
  double a = 0, b = 0;
};

// A length as typed: a number in the display unit, or with its unit ("10mm", "0.4in",
// "20mil"); the value in the display unit (`unitInches` inches each). Counts (unitInches 0)
// take no unit.
bool ParseLength(std::string text, double unitInches, double& value) {
  static constexpr std::pair<const char*, double> kUnits[] = {{"mm", 1 / 25.4}, {"in", 1.0}, {"inch", 1.0}, {"mil", 0.001}};
  double scale = 1;
  for (const auto& [suffix, inches] : kUnits) {
    const std::string s = suffix;
    if (unitInches > 0 && text.size() > s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0) {
      text.resize(text.size() - s.size());
      scale = inches / unitInches;
    }
  }
  try {
    std::size_t used = 0;
    value = std::stod(text, &used) * scale;
    return used == text.size() && std::isfinite(value);
  } catch (...) {
    return false;
  }
}

bool ParsePair(const std::string& text, Pair& pair, double unitInches) {
  const auto comma = text.find(',');
  if (comma == std::string::npos) return false;
  return ParseLength(text.substr(0, comma), unitInches, pair.a) && ParseLength(text.substr(comma + 1), unitInches, pair.b);
}

// A layer slot named by its number (1-18) or by its name in the settings (any case).
bool LayerSlot(const composer::Settings& s, const std::string& text, int& slot) {
  try {
    std::size_t used = 0;
    const int n = std::stoi(text, &used);
    if (used == text.size() && n >= 1 && n <= composer::kLayerSlots) {
      slot = n;
      return true;
    }
  } catch (...) {
  }
  for (int n = 1; n <= composer::kLayerSlots; ++n) {
    const std::string& name = s.layerNames[static_cast<std::size_t>(n - 1)];
    if (!name.empty() && std::equal(name.begin(), name.end(), text.begin(), text.end(), [](char x, char y) {
          return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
        })) {
      slot = n;
      return true;
    }
  }
  std::cerr << "There is no layer \"" << text << "\": give a slot from 1 to 18 or a layer name of the settings\n";
  return false;
}

void Warn(const std::vector<std::string>& warnings) {
  for (const std::string& w : warnings) std::cerr << "warning: " << w << '\n';
}

// The answers the command line gives to the composer's dialogs and file choosers.
class FilmsetterTerminal : public cli::Terminal {
 public:
  std::deque<std::string> files;
  std::optional<composer::DataFormat> format;
  int repeatX = 0, repeatY = 0;
  std::optional<Pair> distance;
  Pair moveTo, shiftBy;
  int markIndex = -1;
  std::function<void(composer::ExportDialog&)> exportAnswers;

  std::optional<std::string> ChooseFile(const platform::FileChoice&) override {
    if (files.empty()) return std::nullopt;
    std::string f = files.front();
    files.pop_front();
    return f;
  }

  bool ShowModal(platform::ModalDialog& dialog) override {
    if (auto* d = dynamic_cast<composer::DataFormatDialog*>(&dialog)) {
      if (format) d->format = *format;
      return true;
    }
    if (auto* d = dynamic_cast<composer::PanelizeDialog*>(&dialog)) {
      d->repeatX = repeatX;
      d->repeatY = repeatY;
      if (distance) {
        d->distanceX = distance->a;
        d->distanceY = distance->b;
      }
      return true;
    }
    if (auto* d = dynamic_cast<composer::MoveToDialog*>(&dialog)) {
      d->x = moveTo.a;
      d->y = moveTo.b;
      return true;
    }
    if (auto* d = dynamic_cast<composer::RelativeMoveDialog*>(&dialog)) {
      d->dx = shiftBy.a;
      d->dy = shiftBy.b;
      return true;
    }
    if (auto* d = dynamic_cast<composer::SelectMarkDialog*>(&dialog)) {
      d->selected = markIndex;
      return markIndex >= 0;
    }
    if (auto* d = dynamic_cast<composer::ExportDialog*>(&dialog)) {
      if (exportAnswers) exportAnswers(*d);
      return true;
    }
    return Terminal::ShowModal(dialog);
  }
};

std::string Absolute(const std::string& path) { return cli::AbsolutePath(path); }

// Opens the job file into the window (or starts it when `create` is set and it is missing).
// A file that is not a job is never read as one (it would read as an empty job, and saving
// would replace it); with `create` and `force` a new job replaces it.
bool OpenJob(MainWindow& window, const std::string& job, bool create, bool force = false) {
  const std::string path = Absolute(job);
  window.lockOnOpen = composer::LockOnLoad::AsSaved;
  if (create && !cli::MayReplace(path, cli::kJobFileKind, force)) return false;
  std::error_code error;
  const bool present = std::filesystem::exists(path, error);
  bool notJob = false;
  if (present && std::filesystem::is_regular_file(path, error)) {
    try {
      const std::uint64_t size = std::filesystem::file_size(path);
      notJob = !composer::LooksLikeJobFile(platform::ReadRegularFilePrefix(path, composer::kBoardRecordSize, "job file"), size);
    } catch (const std::exception&) {
    }
  }
  if (notJob && !create) {
    std::cerr << path << " is not a job file; nothing was changed\n";
    return false;
  }
  if (!present || notJob) {  // a file that is not a job only with --force (checked above)
    if (!create) {
      std::cerr << "There is no job file " << path << " (create one with: filmsetter import)\n";
      return false;
    }
    window.job.name = path.substr(0, 128);
    return true;
  }
  return window.OpenClick(path);
}

// A 1-based board number given on the command line, checked against the job.
bool BoardIndex(const MainWindow& window, int number, int& index) {
  if (number < 1 || number > static_cast<int>(window.job.boards.size())) {
    std::cerr << "There is no board " << number << " in the job (it has " << window.job.boards.size() << ")\n";
    return false;
  }
  index = number - 1;
  return true;
}

void ListJob(const MainWindow& window) {
  const composer::Settings& s = window.settings;
  std::cout << window.Caption() << "\n" << window.AreaCaption() << "   unit: " << window.StatusUnit() << "\n";
  const bool inch = s.InchMode();
  auto length = [&](double inches) {
    char text[32];
    std::snprintf(text, sizeof text, inch ? "%.4f" : "%.3f", inch ? inches : inches * 25.4);
    return std::string(text);
  };
  int n = 1;
  for (const composer::TPlosnak& b : window.job.boards) {
    std::cout << "board " << n++ << (b.isMark ? " (mark " + b.markName + ")" : "") << (b.locked ? " locked" : "")
              << ": at " << length(b.posX) << ", " << length(b.posY) << "  size " << length(b.sizeX) << " x "
              << length(b.sizeY) << "  origin " << length(b.originX) << ", " << length(b.originY) << "  format "
              << int(b.format.intDigits) << ":" << int(b.format.decDigits) << (b.format.inchUnits ? " inch" : " mm")
              << "\n";
    for (int slot = 1; slot <= composer::kLayerSlots; ++slot) {
      if (!b.HasFile(slot)) continue;
      std::cout << "   " << s.layerNames[static_cast<std::size_t>(slot - 1)] << " (" << slot << "): " << b.File(slot);
      if (!b.Apertures(slot).empty()) std::cout << "   apertures " << b.Apertures(slot);
      std::cout << "\n";
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"filmsetter: composes boards and layers on the plotter's drum area and exports them as one film (LBM)."};
  app.require_subcommand(1);
  FilmsetterTerminal terminal;
  app.add_flag("--yes", terminal.assumeYes, "answer yes to questions");

  std::string job, gerber, apertures, at, to, by, zeros, units, format, repeat, distance, name;
  std::string layerText = "1";
  int layer = 1, board = 0;
  bool incremental = false, all = false, force = false;

  CLI::App* import = app.add_subcommand("import", "insert a board from its master Gerber file (creates the job file)");
  import->add_option("JOB", job, "job file (.WPR)")->required();
  import->add_option("GERBER", gerber, "master Gerber file of the board")->required();
  import->add_option("--layer", layerText, "layer for the file: slot 1-18 or its name in the settings (default 1)");
  import->add_option("--at", at, "top-left corner X,Y: lengths in the display unit or with mm/in/mil (default 0,0)");
  import->add_option("--format", format, "integer:decimal digits for files without a format statement (default 2:3)");
  import->add_option("--zeros", zeros, "zero suppression")->check(CLI::IsMember({"leading", "trailing", "none"}));
  import->add_option("--units", units, "units of files that do not say")->check(CLI::IsMember({"inch", "metric"}));
  import->add_flag("--incremental", incremental, "incremental coordinates");
  import->add_option("--apertures", apertures, "aperture list file for the layer");
  cli::AddForceFlag(import, force, "start a new job over JOB even when it is not a job file");

  CLI::App* add = app.add_subcommand("add", "add a layer file to a board");
  add->add_option("JOB", job)->required();
  add->add_option("GERBER", gerber)->required();
  add->add_option("--layer", layerText, "layer: slot 1-18 or its name in the settings")->required();
  add->add_option("--board", board, "board number (default 1)");
  add->add_option("--apertures", apertures, "aperture list file for the layer");

  CLI::App* list = app.add_subcommand("list", "show the job's boards and layers");
  list->add_option("JOB", job)->required();

  CLI::App* move = app.add_subcommand("move", "place a board's top-left corner");
  move->add_option("JOB", job)->required();
  move->add_option("--board", board)->required();
  move->add_option("--to", to, "X,Y: lengths in the display unit or with mm/in/mil")->required();

  CLI::App* panelize = app.add_subcommand("panelize", "repeat a board in a grid (copies are locked)");
  panelize->add_option("JOB", job)->required();
  panelize->add_option("--board", board)->required();
  panelize->add_option("--repeat", repeat, "NX,NY further copies along X and Y (0-100 each)")->required();
  panelize->add_option("--distance", distance, "gap between copies DX,DY: lengths in the display unit or with mm/in/mil (default 5 mm / 0.2 inch)");

  CLI::App* lock = app.add_subcommand("lock", "lock boards against dragging; shift moves the locked boards");
  CLI::App* unlock = app.add_subcommand("unlock", "unlock boards");
  for (CLI::App* c : {lock, unlock}) {
    c->add_option("JOB", job)->required();
    auto* b = c->add_option("--board", board);
    auto* a = c->add_flag("--all", all);
    b->excludes(a);
  }

  CLI::App* shift = app.add_subcommand("shift", "move every locked board by DX,DY");
  shift->add_option("JOB", job)->required();
  shift->add_option("--by", by, "DX,DY: lengths in the display unit or with mm/in/mil")->required();

  CLI::App* mark = app.add_subcommand("mark", "insert a registration mark from the mark table");
  mark->add_option("JOB", job)->required();
  mark->add_option("NAME", name, "name of the mark in the mark table")->required();
  mark->add_option("--at", at, "top-left corner X,Y: lengths in the display unit or with mm/in/mil (default 0,0)");
  cli::AddForceFlag(mark, force, "start a new job over JOB even when it is not a job file");

  CLI::App* remove = app.add_subcommand("delete", "remove a board");
  remove->add_option("JOB", job)->required();
  remove->add_option("--board", board)->required();

  std::string unit, area, techText, layerColour;
  long memory = 0;
  std::vector<std::string> markEntries, layerNames, layerColours;
  CLI::App* settingsCommand = app.add_subcommand("settings", "show or change the preferences (derevov.ini)");
  settingsCommand->add_option("--unit", unit, "display unit")->check(CLI::IsMember({"mm", "inch"}));
  settingsCommand->add_option("--memory", memory, "memory for export bands, MB (10-768)")->check(CLI::Range(10, 768));
  settingsCommand->add_option("--area", area, "plotting area CIRCUMFERENCE,AXIS in the display unit");
  settingsCommand->add_option("--tech", techText, "technological area DISTANCE,LEFT,RIGHT,TOP,BOTTOM in the display unit");
  settingsCommand->add_option("--mark", markEntries, "mark table entry N,NAME,PATH (N 1-10)");
  settingsCommand->add_option("--layer-name", layerNames, "layer name N,NAME (N 1-18)");
  settingsCommand->add_option("--layer-colour", layerColours, "layer colour N,COLOUR (Windows colour value)");

  std::string output, preview, layers, noHole, notes;
  int dpi = 0, holes = 0;
  double widen = 0, widenHorizontal = 0;
  int jobs = 0;
  bool mirror = false, techArea = false;
  CLI::App* exportCommand = app.add_subcommand("export", "export the selected layers as one film");
  exportCommand->add_option("JOB", job)->required();
  exportCommand->add_option("-o,--output", output, "film to write (.LBM)")->required();
  exportCommand->add_option("--dpi", dpi, "resolution (default 2032)")->check(CLI::Range(100, 65535));
  exportCommand->add_option("--layers", layers, "layers drawn into the film, slots 1-18 or names, e.g. 1,2 or top,bottom (default 1)");
  exportCommand->add_flag("--mirror", mirror, "start the file with the top row");
  exportCommand->add_flag("--tech-area", techArea, "draw the technological frame");
  exportCommand->add_option("--holes", holes, "hole diameter punched into flashed pads, mils")->check(CLI::Range(0, 65535));
  exportCommand->add_option("--no-hole", noHole, "D-codes without holes (default 300,500,700)");
  exportCommand->add_option("--widen", widen, "line width change of every stroke, mils");
  exportCommand->add_option("--jobs", jobs, "bands drawn at once, each on its own core with its own band (0: every core; default 0)")
      ->check(CLI::Range(0, 256));
  exportCommand->add_option("--widen-horizontal", widenHorizontal, "line width change along the rows, mils");
  exportCommand->add_option("--notes", notes, "notes stored in the film (50 characters)");
  exportCommand->add_option("--preview", preview, "write the picture of the exported film as a PNG");
  cli::AddForceFlag(exportCommand, force, "replace --output even when it is not a film, and export despite layout warnings");

  std::vector<cli::FilmsetterTool> tools;
  tools.push_back(cli::AddDrillCommand(app));
  tools.push_back(cli::AddAperturesCommand(app));
  tools.push_back(cli::AddImportAperturesCommand(app));
  tools.push_back(cli::AddPreviewCommand(app));
  tools.push_back(cli::AddPrintCommand(app));
  tools.push_back(cli::AddClipCommand(app));

  if (const auto status = cli::StartWindow(app, argc, argv, kWindow, true)) return *status;
  if (const auto exit = cli::Parse(app, argc, argv, "filmsetter")) return *exit;
  for (const cli::FilmsetterTool& tool : tools) {
    if (const std::optional<int> status = tool()) return *status;
  }

  std::string settingsPath, programDirectory;
  try {
    settingsPath = composer::SettingsPath();
    programDirectory = platform::ProgramDirectory();
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  MainWindow window(terminal, settingsPath, programDirectory);
  window.FormShow();
  const double unitFactor = window.settings.UnitInInches();
  if ((import->parsed() || add->parsed()) && !LayerSlot(window.settings, layerText, layer)) return 2;
  auto pairOption = [&](const std::string& text, const char* what, Pair& pair) {
    if (ParsePair(text, pair, std::string(what) == "repeat" ? 0.0 : unitFactor)) return true;
    std::cerr << "--" << what << " needs two numbers separated by a comma, such as 10,20 or 10mm,0.4in (got \"" << text
              << "\")\n";
    return false;
  };
  auto layout = [&](bool forExport, const std::array<bool, composer::kLayerSlots>& layers) {
    return composer::CheckLayout(window.job, window.settings, layers, forExport);
  };

  if (import->parsed()) {
    composer::DataFormat f;
    if (!format.empty()) {
      int i = 0, d = 0;
      if (std::sscanf(format.c_str(), "%d:%d", &i, &d) != 2 || i < 1 || i > 5 || d < 0 || d > 5) {
        std::cerr << "--format needs INTEGER:DECIMAL digits, 1-5 and 0-5, such as 2:4\n";
        return 1;
      }
      f.intDigits = static_cast<std::uint8_t>(i);
      f.decDigits = static_cast<std::uint8_t>(d);
    }
    f.zeroSuppression = zeros == "trailing" ? 1 : (zeros == "none" ? 2 : 0);
    f.inchUnits = units != "metric";
    f.absolute = !incremental;
    Pair position;
    if (!at.empty() && !pairOption(at, "at", position)) return 1;
    if (!OpenJob(window, job, true, force)) return 1;
    terminal.format = f;
    window.DataFormatClick();
    window.job.activeLayer = layer;
    terminal.files.push_back(Absolute(gerber));
    if (!window.ImportMasterClick()) {
      if (std::string problem = composer::CheckLayerFile(Absolute(gerber)); !problem.empty()) Warn({problem});
      return 1;
    }
    const int index = static_cast<int>(window.job.boards.size()) - 1;
    window.job.MoveTo(index, position.a * unitFactor, position.b * unitFactor);
    if (!apertures.empty()) window.job.boards.back().apertureFile[static_cast<std::size_t>(layer - 1)] = Absolute(apertures);
    if (!window.SaveClick()) return 1;
    Warn(layout(false, composer::AllLayers()));
    std::cout << "Board " << index + 1 << " inserted into " << window.Caption() << "\n";
    return 0;
  }
  if (add->parsed()) {
    if (!OpenJob(window, job, false)) return 1;
    int index = 0;
    if (!BoardIndex(window, board == 0 ? 1 : board, index)) return 1;
    window.job.activeLayer = layer;
    const std::string replaced = composer::SlotReplacedWarning(window.job.boards[static_cast<std::size_t>(index)], index + 1,
                                                               layer, Absolute(gerber), window.settings);
    window.job.AddLayerFile(Absolute(gerber), index);
    if (!apertures.empty()) {
      window.job.boards[static_cast<std::size_t>(index)].apertureFile[static_cast<std::size_t>(layer - 1)] = Absolute(apertures);
    }
    if (!window.SaveClick()) return 1;
    if (!replaced.empty()) Warn({replaced});
    Warn(layout(false, composer::AllLayers()));
    return 0;
  }
  if (list->parsed()) {
    if (!OpenJob(window, job, false)) return 1;
    ListJob(window);
    return 0;
  }
  if (move->parsed()) {
    Pair target;
    if (!pairOption(to, "to", target) || !OpenJob(window, job, false)) return 1;
    int index = 0;
    if (!BoardIndex(window, board, index)) return 1;
    terminal.moveTo = target;
    window.MoveToClick(index);
    if (!window.SaveClick()) return 1;
    Warn(layout(false, composer::AllLayers()));
    return 0;
  }
  if (panelize->parsed()) {
    Pair counts;
    if (!pairOption(repeat, "repeat", counts)) return 1;
    if (counts.a < 0 || counts.a > 100 || counts.b < 0 || counts.b > 100 || counts.a != std::floor(counts.a) ||
        counts.b != std::floor(counts.b)) {
      std::cerr << "--repeat needs two whole numbers from 0 to 100\n";
      return 1;
    }
    Pair gap;
    if (!distance.empty()) {
      if (!pairOption(distance, "distance", gap)) return 1;
      terminal.distance = gap;
    }
    if (!OpenJob(window, job, false)) return 1;
    int index = 0;
    if (!BoardIndex(window, board, index)) return 1;
    window.job.Select(index);
    terminal.repeatX = static_cast<int>(counts.a);
    terminal.repeatY = static_cast<int>(counts.b);
    const int copies = window.PanelizeClick();
    if (!window.SaveClick()) return 1;
    std::cout << copies << " copies of board " << board << " placed\n";
    Warn(layout(false, composer::AllLayers()));
    // Copies asked for and none placed (each would start beyond the drum): not what was asked.
    return copies == 0 && (counts.a > 0 || counts.b > 0) ? 1 : 0;
  }
  if (lock->parsed() || unlock->parsed()) {
    if (!OpenJob(window, job, false)) return 1;
    int index = -1;
    if (!all) {
      if (board == 0) {
        std::cerr << "give --board K or --all\n";
        return 1;
      }
      if (!BoardIndex(window, board, index)) return 1;
    }
    window.LockClick(index, lock->parsed());
    return window.SaveClick() ? 0 : 1;
  }
  if (shift->parsed()) {
    Pair delta;
    if (!pairOption(by, "by", delta) || !OpenJob(window, job, false)) return 1;
    terminal.shiftBy = delta;
    window.RelativeMoveClick();
    return window.SaveClick() ? 0 : 1;
  }
  if (mark->parsed()) {
    Pair position;
    if (!at.empty() && !pairOption(at, "at", position)) return 1;
    if (!OpenJob(window, job, true, force)) return 1;
    const std::vector<composer::MarkEntry> marks = composer::Job::DefinedMarks(window.settings);
    if (marks.empty()) {
      std::cerr << composer::kNoMark << '\n';
      return 1;
    }
    for (std::size_t i = 0; i < marks.size(); ++i) {
      if (marks[i].name == name) terminal.markIndex = static_cast<int>(i);
    }
    if (!marks.empty() && terminal.markIndex < 0) {
      std::cerr << "There is no mark \"" << name << "\" in the mark table (filmsetter settings --mark N,NAME,PATH)\n";
      return 1;
    }
    const int index = window.InsertMarkClick();
    if (index < 0) {
      if (!marks.empty()) std::cerr << "The mark file of \"" << name << "\" cannot be used (missing or empty)\n";
      return 1;
    }
    window.job.MoveTo(index, position.a * unitFactor, position.b * unitFactor);
    return window.SaveClick() ? 0 : 1;
  }
  if (remove->parsed()) {
    if (!OpenJob(window, job, false)) return 1;
    int index = 0;
    if (!BoardIndex(window, board, index)) return 1;
    window.job.Select(index);
    window.DeleteBoardClick();
    return window.SaveClick() ? 0 : 1;
  }
  if (settingsCommand->parsed()) try {
    // Each change is written as its dialog writes it.
    if (!unit.empty()) {
      window.unitsDialog.inch = unit == "inch";
      window.settings.unit = unit == "inch" ? "Inch" : "mm";
      composer::WriteUnit(*std::make_unique<platform::ProfileFile>(settingsPath), window.settings);
      window.FormShow();
    }
    platform::ProfileFile profile(settingsPath);
    const double factor = window.settings.UnitInInches();
    if (memory) {
      window.settings.memoryMB = memory;
      composer::WriteMemory(profile, window.settings);
    }
    if (!area.empty()) {
      Pair size;
      if (!pairOption(area, "area", size)) return 1;
      const bool inch = window.settings.InchMode();
      if (size.a < (inch ? 4 : 100) || size.a > (inch ? 25 : 650) || size.b < (inch ? 4 : 100) || size.b > (inch ? 25 : 520)) {
        std::cerr << "--area: the circumference must be " << (inch ? "4-25 inch" : "100-650 mm") << " and the axis "
                  << (inch ? "4-25 inch" : "100-520 mm") << "\n";
        return 1;
      }
      window.settings.areaWidth = size.a * factor;
      window.settings.areaHeight = size.b * factor;
      composer::WriteArea(profile, window.settings);
    }
    if (!techText.empty()) {
      double v[5];
      if (std::sscanf(techText.c_str(), "%lf,%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5) {
        std::cerr << "--tech needs DISTANCE,LEFT,RIGHT,TOP,BOTTOM\n";
        return 1;
      }
      const double mm = window.settings.InchMode() ? 25.4 : 1.0;
      window.settings.tech = {v[0] * mm, v[1] * mm, v[2] * mm, v[3] * mm, v[4] * mm};
      composer::WriteTechArea(profile, window.settings);
    }
    if (!markEntries.empty()) {
      for (const std::string& entry : markEntries) {
        const auto c1 = entry.find(','), c2 = entry.find(',', c1 == std::string::npos ? 0 : c1 + 1);
        int n = 0;
        if (c1 == std::string::npos || c2 == std::string::npos || std::sscanf(entry.c_str(), "%d", &n) != 1 || n < 1 || n > 10) {
          std::cerr << "--mark needs N,NAME,PATH with N from 1 to 10\n";
          return 1;
        }
        window.settings.marks[static_cast<std::size_t>(n - 1)] = {entry.substr(c1 + 1, c2 - c1 - 1).substr(0, 64),
                                                                  Absolute(entry.substr(c2 + 1)).substr(0, 64)};
      }
      composer::WriteMarks(profile, window.settings);
    }
    if (!layerNames.empty() || !layerColours.empty()) {
      for (const std::string& entry : layerNames) {
        int n = 0;
        const auto comma = entry.find(',');
        if (comma == std::string::npos || std::sscanf(entry.c_str(), "%d", &n) != 1 || n < 1 || n > 18) {
          std::cerr << "--layer-name needs N,NAME with N from 1 to 18\n";
          return 1;
        }
        window.settings.layerNames[static_cast<std::size_t>(n - 1)] = entry.substr(comma + 1);
      }
      for (const std::string& entry : layerColours) {
        int n = 0;
        long colour = 0;
        if (std::sscanf(entry.c_str(), "%d,%ld", &n, &colour) != 2 || n < 1 || n > 18 || colour < 0 || colour > 0xFFFFFF) {
          std::cerr << "--layer-colour needs N,COLOUR with N from 1 to 18 and a colour from 0 to 16777215\n";
          return 1;
        }
        window.settings.layerColours[static_cast<std::size_t>(n - 1)] = static_cast<platform::Colour>(colour);
      }
      composer::WriteLayers(profile, window.settings);
    }
    window.FormShow();
    const composer::Settings& s = window.settings;
    std::cout << "Settings file: " << settingsPath << "\n" << window.AreaCaption() << "\nUnit: " << s.unit
              << "\nMemory: " << s.memoryMB << " MB\nTechnological area (mm): distance " << s.tech.distance << ", left "
              << s.tech.left << ", right " << s.tech.right << ", top " << s.tech.top << ", bottom " << s.tech.bottom
              << "\nMarks:\n";
    for (int n = 1; n <= composer::kMarks; ++n) {
      const composer::MarkEntry& m = s.marks[static_cast<std::size_t>(n - 1)];
      if (!m.name.empty() || !m.path.empty()) std::cout << "  " << n << " " << m.name << "  " << m.path << "\n";
    }
    std::cout << "Layers:\n";
    for (int n = 1; n <= composer::kLayerSlots; ++n) {
      std::cout << "  " << n << " " << s.layerNames[static_cast<std::size_t>(n - 1)] << "  colour "
                << s.layerColours[static_cast<std::size_t>(n - 1)] << "\n";
    }
    return 0;
  } catch (const std::exception& e) {
    // A settings file that cannot be written (or read) changes nothing and says why.
    std::cerr << e.what() << '\n';
    return 1;
  }
  if (exportCommand->parsed()) {
    std::array<bool, composer::kLayerSlots> selected{};
    if (layers.empty()) {
      selected[0] = true;
    } else {
      std::stringstream in(layers);
      std::string piece;
      while (std::getline(in, piece, ',')) {
        int n = 0;
        if (!LayerSlot(window.settings, piece, n)) return 2;
        selected[static_cast<std::size_t>(n - 1)] = true;
      }
    }
    if (!OpenJob(window, job, false)) return 1;
    const std::string film = Absolute(output);
    // The film must not replace what it is made from.
    std::vector<std::string> inputs = {Absolute(job)};
    for (const composer::TPlosnak& b : window.job.boards) {
      inputs.insert(inputs.end(), b.gerberFile.begin(), b.gerberFile.end());
      inputs.insert(inputs.end(), b.apertureFile.begin(), b.apertureFile.end());
    }
    for (const std::string& in : inputs) {
      for (const std::string& out : {film, preview.empty() ? std::string() : Absolute(preview)}) {
        if (!cli::SameFile(out, in)) continue;
        std::cerr << out << " is one of the export's own inputs; choose another name\n";
        return 2;
      }
    }
    if (!cli::MayReplace(film, cli::kFilmKind, force)) return 1;
    if (const std::vector<std::string> warnings = layout(true, selected); !warnings.empty()) {
      Warn(warnings);
      if (!force) {
        std::cerr << "Nothing was exported: give --force to export anyway\n";
        return 1;
      }
    }
    terminal.exportAnswers = [&](composer::ExportDialog& d) {
      d.layers = selected;
      if (dpi) {
        d.ChooseResolution(composer::ExportDialog::kOtherItem);
        for (std::size_t i = 0; i < composer::ExportDialog::kResolutions.size(); ++i) {
          if (composer::ExportDialog::kResolutions[i] == dpi) d.ChooseResolution(static_cast<int>(i));
        }
        if (d.resolutionItem == composer::ExportDialog::kOtherItem) d.otherResolution = dpi;
      }
      d.bothDirection = widen;
      d.horizontalLine = widenHorizontal;
      d.holeSize = holes;
      if (!noHole.empty()) d.noHoleText = noHole;
      d.useTechArea = techArea;
      d.notes = notes;
      d.mirror = mirror;
      d.exportName = film;
      d.jobs = jobs;
    };
    composer::ExportResult result;
    if (!window.ExportClick(&result)) return cli::Terminal::Interrupted() ? cli::Terminal::CancelledExit() : 1;
    std::cout << "Exported " << film << ": " << result.layout.width << " x " << result.layout.height << " pixels at "
              << window.exportDialog.Resolution() << " dpi in " << result.layout.bands << " band(s)\n"
              << (mirror ? "Read in file order it shows the artwork mirrored top to bottom: the file starts with the "
                           "artwork's bottom edge.\n"
                         : "Read in file order it shows the artwork as designed, not mirrored: the file starts with "
                           "the margin above the artwork's top edge.\n");
    if (!preview.empty()) {
      try {
        platform::WritePng(preview, result.thumbnail);
      } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
      }
    }
    return 0;
  }
  return 0;
}
