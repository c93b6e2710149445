#include "ui/cli/filmsetter_jobs.h"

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

// ---------------------------------------------------------------------------------------------
// Values as typed.

double DisplayUnitInches(const MainWindow& w) { return units::Of(1, w.settings.DisplayUnit()).ToInches(); }

bool ParsePair(const std::string& text, Pair& pair, double unitInches) {
  const auto comma = text.find(',');
  if (comma == std::string::npos) return false;
  return ParseLength(text.substr(0, comma), unitInches, pair.a) && ParseLength(text.substr(comma + 1), unitInches, pair.b);
}

std::string PictureOrientation(const std::string& what, bool mirrored) {
  return what + (mirrored ? " shows the artwork mirrored top to bottom: the artwork's bottom edge is on top."
                          : " shows the artwork as designed, not mirrored (Y up, as Gerber viewers show it): the "
                            "artwork's top edge is on top.");
}

namespace {

// False, after the reason, when a job file cannot keep `path` whole.
bool StorablePath(const std::string& path, const char* what) {
  try {
    composer::CheckStoredPath(path, what);
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return false;
  }
  return true;
}

constexpr int kUsage = 2;
const std::string kDisplayLengths = "lengths in the display unit (settings --unit) or with mm, in or mil";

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
  // A panel of thousands of boards outside the area would bury the terminal in warnings.
  constexpr std::size_t kShown = 10;
  for (std::size_t i = 0; i < warnings.size() && i < kShown; ++i) std::cerr << "warning: " << warnings[i] << '\n';
  if (warnings.size() > kShown) std::cerr << "warning: ... and " << warnings.size() - kShown << " more like these\n";
}

std::vector<std::string> CheckLayout(const MainWindow& w, bool forExport,
                                     const std::array<bool, composer::kLayerSlots>& layers = composer::AllLayers()) {
  return composer::CheckLayout(w.job, w.settings, layers, forExport);
}

bool PairOption(const std::string& text, const char* what, Pair& pair, double unitInches) {
  if (ParsePair(text, pair, unitInches)) return true;
  std::cerr << "--" << what << " needs two numbers separated by a comma, such as 10,20 or 10mm,0.4in (got \"" << text
            << "\")\n";
  return false;
}

// Opens the job file into the window (or starts it when `create` is set and it is missing).
// A file that is not a job is never read as one (it would read as an empty job, and saving
// would replace it); with `create` and `force` a new job replaces it.
}  // namespace

bool OpenJob(MainWindow& window, const std::string& job, bool create, bool force) {
  const std::string path = AbsolutePath(job);
  // Commands on one job take turns, from opening it to saving it: two moves at once both land.
  // The lock lasts as long as the command.
  static platform::FileHandle jobLock;
  try {
    jobLock = platform::LockFileInPlace(path, [&path] {
      if (!Quiet()) std::cerr << "The job " << path << " is being changed by another command; waiting…\n";
    });
  } catch (const std::exception& e) {
    if (Terminal::Interrupted()) return false;
    std::cerr << e.what() << '\n';
    return false;
  }
  window.lockOnOpen = composer::LockOnLoad::AsSaved;
  if (create && !MayReplace(path, kJobFileKind, force)) return false;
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
    window.job.name = path;
    if (notJob) window.replaceConfirmedFor = path;  // --force said so
    return true;
  }
  return window.OpenJob(path);
}

std::vector<std::string> JobInputs(const MainWindow& window, const std::string& job) {
  std::set<std::string_view> seen = {};
  std::vector<std::string> inputs = {AbsolutePath(job)};
  for (const composer::Board& b : window.job.boards) {
    for (const auto* files : {&b.gerberFile, &b.apertureFile}) {
      for (const std::string& file : *files) {
        if (!file.empty() && seen.insert(file).second) inputs.push_back(file);
      }
    }
  }
  return inputs;
}

bool ParseLayerList(const composer::Settings& settings, const std::string& text,
                    std::array<bool, composer::kLayerSlots>& layers) {
  layers = {};
  if (text.empty()) {
    layers[0] = true;
    return true;
  }
  std::stringstream in(text);
  std::string piece;
  while (std::getline(in, piece, ',')) {
    int n = 0;
    if (!LayerSlot(settings, piece, n)) return false;
    layers[static_cast<std::size_t>(n - 1)] = true;
  }
  return true;
}

namespace {

// A 1-based board number given on the command line, checked against the job.
bool BoardIndex(const MainWindow& window, int number, int& index) {
  if (number < 1 || number > static_cast<int>(window.job.boards.size())) {
    std::cerr << "There is no board " << number << " in the job (it has " << window.job.boards.size() << ")\n";
    return false;
  }
  index = number - 1;
  return true;
}

// Registers a command whose arguments live as long as the program's command line.
template <typename Args>
FilmsetterTool Runner(CLI::App& app, CLI::App* command, std::shared_ptr<Args> args,
                      int (*run)(const Args&, FilmsetterSession&)) {
  return [&app, command, args, run]() -> std::optional<int> {
    if (!command->parsed()) return std::nullopt;
    FilmsetterSession s;
    if (!s.Start(app.count("--yes") > 0)) return 1;
    return run(*args, s);
  };
}

CLI::Option* AddJob(CLI::App* c, std::string& job) { return c->add_option("JOB", job, "job file (.WPR)")->required(); }

CLI::Option* AddBoard(CLI::App* c, int& board, bool required) {
  return c->add_option("--board", board, required ? "board number, from 1 (as `list` shows)"
                                                  : "board number, from 1 (as `list` shows; default 1)")
      ->check(CLI::PositiveNumber);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The terminal and the session.

std::optional<std::string> FilmsetterTerminal::ChooseFile(const platform::FileChoice&) {
  if (files.empty()) return std::nullopt;
  std::string f = files.front();
  files.pop_front();
  return f;
}

namespace {

// What the commands answer every dialog they leave to the terminal's fields.
const platform::DialogTable<FilmsetterTerminal&>& DefaultAnswers() {
  static const platform::DialogTable<FilmsetterTerminal&> table = [] {
    platform::DialogTable<FilmsetterTerminal&> t;
    t.On<composer::DataFormatDialog>([](composer::DataFormatDialog& d, FilmsetterTerminal& terminal) {
      if (terminal.format) d.format = *terminal.format;
      return true;
    });
    t.On<composer::PanelizeDialog>([](composer::PanelizeDialog& d, FilmsetterTerminal& terminal) {
      d.repeatX = terminal.repeatX;
      d.repeatY = terminal.repeatY;
      if (terminal.distance) {
        d.distanceX = terminal.distance->a;
        d.distanceY = terminal.distance->b;
      }
      return true;
    });
    t.On<composer::MoveToDialog>([](composer::MoveToDialog& d, FilmsetterTerminal& terminal) {
      d.x = terminal.moveTo.a;
      d.y = terminal.moveTo.b;
      return true;
    });
    t.On<composer::RelativeMoveDialog>([](composer::RelativeMoveDialog& d, FilmsetterTerminal& terminal) {
      d.dx = terminal.shiftBy.a;
      d.dy = terminal.shiftBy.b;
      return true;
    });
    t.On<composer::SelectMarkDialog>([](composer::SelectMarkDialog& d, FilmsetterTerminal& terminal) {
      d.selected = terminal.markIndex;
      return terminal.markIndex >= 0;
    });
    return t;
  }();
  return table;
}

}  // namespace

bool FilmsetterTerminal::ShowModal(platform::ModalDialog& dialog) {
  // A command's own answers come first.
  if (const std::optional<bool> answered = dialogAnswers.Ask(dialog)) return *answered;
  if (const std::optional<bool> answered = DefaultAnswers().Ask(dialog, *this)) return *answered;
  return Terminal::ShowModal(dialog);
}

bool FilmsetterSession::Start(bool assumeYes) {
  terminal.assumeYes = assumeYes;
  try {
    settingsPath = composer::SettingsPath();
    window = std::make_unique<MainWindow>(terminal, settingsPath, platform::ProgramDirectory());
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return false;
  }
  window->Show();
  return true;
}

// ---------------------------------------------------------------------------------------------
// The job commands.

int RunImport(const ImportArgs& a, FilmsetterSession& s) {
  MainWindow& w = *s.window;
  int layer = 1;
  if (!LayerSlot(w.settings, a.layer, layer)) return kUsage;
  composer::DataFormat f;
  if (!a.format.empty()) {
    int i = 0, d = 0;
    if (std::sscanf(a.format.c_str(), "%d:%d", &i, &d) != 2) {
      std::cerr << "--format needs INTEGER:DECIMAL digits, 1-5 and 0-5, such as 2:4\n";
      return 1;
    }
    if (const std::string problem = composer::DataFormatDialog::CheckDigits(i, d); !problem.empty()) {
      std::cerr << "--format: " << problem << ", such as 2:4\n";
      return 1;
    }
    f.intDigits = static_cast<std::uint8_t>(i);
    f.decDigits = static_cast<std::uint8_t>(d);
  }
  f.zeroSuppression = a.zeros == "trailing" ? 1 : (a.zeros == "none" ? 2 : 0);
  f.inchUnits = a.units != "metric";
  f.absolute = !a.incremental;
  const units::LengthUnit unit = w.settings.DisplayUnit();
  Pair position;
  if (!a.at.empty() && !PairOption(a.at, "at", position, units::Of(1, unit).ToInches())) return 1;
  if (!OpenJob(w, a.job, true, a.force)) return 1;
  s.terminal.format = f;
  w.EditDataFormat();
  w.job.activeLayer = layer;
  const std::string gerber = AbsolutePath(a.gerber);
  s.terminal.files.push_back(gerber);
  if (!w.ImportMaster()) {
    if (std::string problem = composer::CheckLayerFile(gerber); !problem.empty()) Warn({problem});
    return 1;
  }
  const int index = static_cast<int>(w.job.boards.size()) - 1;
  w.job.MoveTo(index, units::Of(position.a, unit), units::Of(position.b, unit));
  if (!a.apertures.empty()) {
    if (!StorablePath(AbsolutePath(a.apertures), "aperture list")) return 1;
    w.job.boards.back().apertureFile[static_cast<std::size_t>(layer - 1)] = AbsolutePath(a.apertures);
  }
  if (!w.SaveJob()) return 1;
  Warn(CheckLayout(w, false));
  std::cout << "Board " << index + 1 << " inserted into " << w.Caption() << "\n";
  return 0;
}

int RunAdd(const AddArgs& a, FilmsetterSession& s) {
  MainWindow& w = *s.window;
  int layer = 1;
  if (!LayerSlot(w.settings, a.layer, layer)) return kUsage;
  if (!OpenJob(w, a.job, false)) return 1;
  int index = 0;
  if (!BoardIndex(w, a.board == 0 ? 1 : a.board, index)) return 1;
  w.job.activeLayer = layer;
  const std::string gerber = AbsolutePath(a.gerber);
  const std::string replaced =
      composer::SlotReplacedWarning(w.job.boards[static_cast<std::size_t>(index)], index + 1, layer, gerber, w.settings);
  if (!a.apertures.empty() && !StorablePath(AbsolutePath(a.apertures), "aperture list")) return 1;
  try {
    w.job.AddLayerFile(gerber, index);
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  if (!a.apertures.empty()) {
    w.job.boards[static_cast<std::size_t>(index)].apertureFile[static_cast<std::size_t>(layer - 1)] = AbsolutePath(a.apertures);
  }
  if (!w.SaveJob()) return 1;
  if (!replaced.empty()) Warn({replaced});
  Warn(CheckLayout(w, false));
  return 0;
}

int RunList(const ListArgs& a, FilmsetterSession& s) {
  MainWindow& w = *s.window;
  if (!OpenJob(w, a.job, false)) return 1;
  const composer::Settings& settings = w.settings;
  std::cout << w.Caption() << "\n" << w.AreaCaption() << "   unit: " << w.StatusUnit() << "\n";
  const bool inch = settings.InchMode();
  auto length = [&](double inches) {
    char text[32];
    std::snprintf(text, sizeof text, inch ? "%.4f" : "%.3f", inch ? inches : units::InchesToMm(inches));
    return std::string(text);
  };
  int n = 1;
  for (const composer::Board& b : w.job.boards) {
    std::cout << "board " << n++ << (b.isMark ? " (mark " + platform::Printable(b.markName) + ")" : "") << (b.locked ? " locked" : "")
              << ": at " << length(b.posX) << ", " << length(b.posY) << "  size " << length(b.sizeX) << " x "
              << length(b.sizeY) << "  origin " << length(b.originX) << ", " << length(b.originY) << "  format "
              << int(b.format.intDigits) << ":" << int(b.format.decDigits) << (b.format.inchUnits ? " inch" : " mm")
              << "\n";
    for (int slot = 1; slot <= composer::kLayerSlots; ++slot) {
      if (!b.HasFile(slot)) continue;
      std::cout << "   " << platform::Printable(settings.layerNames[static_cast<std::size_t>(slot - 1)]) << " (" << slot
                << "): " << platform::Printable(b.File(slot));
      if (!b.Apertures(slot).empty()) std::cout << "   apertures " << platform::Printable(b.Apertures(slot));
      std::cout << "\n";
    }
  }
  return 0;
}

int RunMove(const MoveArgs& a, FilmsetterSession& s) {
  MainWindow& w = *s.window;
  Pair target;
  if (!PairOption(a.to, "to", target, DisplayUnitInches(w)) || !OpenJob(w, a.job, false)) return 1;
  int index = 0;
  if (!BoardIndex(w, a.board, index)) return 1;
  s.terminal.moveTo = target;
  w.MoveBoardTo(index);
  if (!w.SaveJob()) return 1;
  Warn(CheckLayout(w, false));
  return 0;
}

int RunPanelize(const PanelizeArgs& a, FilmsetterSession& s) {
  MainWindow& w = *s.window;
  Pair counts;
  if (!PairOption(a.repeat, "repeat", counts, 0)) return 1;
  if (counts.a != std::floor(counts.a) || counts.b != std::floor(counts.b) || std::abs(counts.a) > 1e6 ||
      std::abs(counts.b) > 1e6) {
    std::cerr << "--repeat needs two whole numbers from 0 to " << composer::PanelizeDialog::kMaxRepeat << "\n";
    return 1;
  }
  composer::PanelizeDialog asked;
  asked.repeatX = static_cast<int>(counts.a);
  asked.repeatY = static_cast<int>(counts.b);
  if (const std::string problem = asked.Check(); !problem.empty()) {
    std::cerr << "--repeat: " << problem << "\n";
    return 1;
  }
  if (!a.distance.empty()) {
    Pair gap;
    if (!PairOption(a.distance, "distance", gap, DisplayUnitInches(w))) return 1;
    s.terminal.distance = gap;
  }
  if (!OpenJob(w, a.job, false)) return 1;
  int index = 0;
  if (!BoardIndex(w, a.board, index)) return 1;
  w.job.Select(index);
  s.terminal.repeatX = asked.repeatX;
  s.terminal.repeatY = asked.repeatY;
  const int copies = w.Panelize();
  if (!w.SaveJob()) return 1;
  std::cout << copies << " copies of board " << a.board << " placed\n";
  Warn(CheckLayout(w, false));
  // Copies asked for and none placed (each would start beyond the drum): not what was asked.
  return copies == 0 && (asked.repeatX > 0 || asked.repeatY > 0) ? 1 : 0;
}

int RunLock(const LockArgs& a, FilmsetterSession& s) {
  MainWindow& w = *s.window;
  if (!OpenJob(w, a.job, false)) return 1;
  int index = -1;
  if (!a.all) {
    if (a.board == 0) {
      std::cerr << "give --board K or --all\n";
      return 1;
    }
    if (!BoardIndex(w, a.board, index)) return 1;
  }
  w.LockBoard(index, a.lock);
  return w.SaveJob() ? 0 : 1;
}

int RunShift(const ShiftArgs& a, FilmsetterSession& s) {
  MainWindow& w = *s.window;
  Pair delta;
  if (!PairOption(a.by, "by", delta, DisplayUnitInches(w)) || !OpenJob(w, a.job, false)) return 1;
  s.terminal.shiftBy = delta;
  w.MoveLockedBoards();
  return w.SaveJob() ? 0 : 1;
}

int RunMark(const MarkArgs& a, FilmsetterSession& s) {
  MainWindow& w = *s.window;
  const units::LengthUnit unit = w.settings.DisplayUnit();
  Pair position;
  if (!a.at.empty() && !PairOption(a.at, "at", position, DisplayUnitInches(w))) return 1;
  if (!OpenJob(w, a.job, true, a.force)) return 1;
  const std::vector<composer::MarkEntry> marks = composer::Job::DefinedMarks(w.settings);
  if (marks.empty()) {
    std::cerr << composer::kNoMark << '\n';
    return 1;
  }
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (marks[i].name == a.name) s.terminal.markIndex = static_cast<int>(i);
  }
  if (s.terminal.markIndex < 0) {
    std::cerr << "There is no mark \"" << a.name << "\" in the mark table (filmsetter settings --mark N,NAME,PATH)\n";
    return 1;
  }
  const int index = w.InsertMark();
  if (index < 0) {
    std::cerr << "The mark file of \"" << a.name << "\" cannot be used (missing or empty)\n";
    return 1;
  }
  w.job.MoveTo(index, units::Of(position.a, unit), units::Of(position.b, unit));
  return w.SaveJob() ? 0 : 1;
}

int RunDelete(const DeleteArgs& a, FilmsetterSession& s) {
  MainWindow& w = *s.window;
  if (!OpenJob(w, a.job, false)) return 1;
  int index = 0;
  if (!BoardIndex(w, a.board, index)) return 1;
  w.job.Select(index);
  w.DeleteBoard();
  return w.SaveJob() ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// The settings: every value is checked before any is written, so that a refused value changes
// nothing; then each change goes through its dialog, which writes it.

int RunSettings(const SettingsArgs& a, FilmsetterSession& s) try {
  MainWindow& w = *s.window;
  // Two settings commands at once take turns; each writes the keys it was given.
  const platform::FileHandle settingsLock = platform::LockFileInPlace(s.settingsPath);
  const bool inch = a.unit.empty() ? w.settings.InchMode() : a.unit == "inch";
  const double unit = inch ? 1.0 : units::MmToInches(1);
  std::optional<composer::AreaDialog> area;
  if (!a.area.empty()) {
    Pair size;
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
    const auto c1 = entry.find(','), c2 = entry.find(',', c1 == std::string::npos ? 0 : c1 + 1);
    int n = 0;
    if (c1 == std::string::npos || c2 == std::string::npos || std::sscanf(entry.c_str(), "%d", &n) != 1 || n < 1 ||
        n > composer::kMarks) {
      std::cerr << "--mark needs N,NAME,PATH with N from 1 to 10\n";
      return 1;
    }
    marks.push_back({n, {entry.substr(c1 + 1, c2 - c1 - 1), AbsolutePath(entry.substr(c2 + 1))}});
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
    names.push_back({n, entry.substr(comma + 1)});
  }
  std::vector<std::pair<int, platform::Colour>> colours;
  for (const std::string& entry : a.layerColours) {
    int n = 0;
    long colour = 0;
    if (std::sscanf(entry.c_str(), "%d,%ld", &n, &colour) != 2 || n < 1 || n > composer::kLayerSlots || colour < 0 ||
        colour > static_cast<long>(composer::ColoursDialog::kMaxColour)) {
      std::cerr << "--layer-colour needs N,COLOUR with N from 1 to 18 and a colour from 0 to 16777215\n";
      return 1;
    }
    colours.push_back({n, static_cast<platform::Colour>(colour)});
  }

  platform::DialogTable<>& answers = s.terminal.dialogAnswers;
  answers.On<composer::UnitsDialog>([&](composer::UnitsDialog& d) {
    d.inch = inch;
    return true;
  });
  answers.On<composer::MemoryDialog>([&](composer::MemoryDialog& d) {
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
    for (const auto& [n, entry] : marks) d.marks[static_cast<std::size_t>(n - 1)] = entry;
    return true;
  });
  answers.On<composer::ColoursDialog>([&](composer::ColoursDialog& d) {
    for (const auto& [n, name] : names) d.names[static_cast<std::size_t>(n - 1)] = name;
    for (const auto& [n, colour] : colours) d.colours[static_cast<std::size_t>(n - 1)] = colour;
    return true;
  });
  if (!a.unit.empty()) w.EditUnits();
  if (a.memory) w.EditMemory();
  if (area) w.EditArea();
  if (tech) w.EditTechArea();
  if (!marks.empty()) w.EditMarkTable();
  if (!names.empty() || !colours.empty()) w.EditColours();

  w.Show();
  const composer::Settings& set = w.settings;
  std::cout << "Settings file: " << s.settingsPath << "\n" << w.AreaCaption() << "\nUnit: " << set.unit
            << "\nMemory: " << set.memoryMB << " MB\nTechnological area (mm): distance " << set.tech.distance.ToMm()
            << ", left " << set.tech.left.ToMm() << ", right " << set.tech.right.ToMm() << ", top " << set.tech.top.ToMm()
            << ", bottom " << set.tech.bottom.ToMm()
            << "\nMarks:\n";
  for (int n = 1; n <= composer::kMarks; ++n) {
    const composer::MarkEntry& m = set.marks[static_cast<std::size_t>(n - 1)];
    if (!m.name.empty() || !m.path.empty()) {
      std::cout << "  " << n << " " << platform::Printable(m.name) << "  " << platform::Printable(m.path) << "\n";
    }
  }
  std::cout << "Layers:\n";
  for (int n = 1; n <= composer::kLayerSlots; ++n) {
    std::cout << "  " << n << " " << platform::Printable(set.layerNames[static_cast<std::size_t>(n - 1)]) << "  colour "
              << set.layerColours[static_cast<std::size_t>(n - 1)] << "\n";
  }
  return 0;
} catch (const std::exception& e) {
  // A settings file that cannot be written (or read) changes nothing and says why.
  std::cerr << e.what() << '\n';
  return 1;
}

// ---------------------------------------------------------------------------------------------
// The export.

int RunExport(const ExportArgs& a, FilmsetterSession& s) try {
  MainWindow& w = *s.window;
  if (OutputTarget::Named(a.output) && OutputTarget::Named(a.preview)) {
    std::cerr << "Only one of -o and --preview can be standard output (-)\n";
    return kUsage;
  }
  std::array<bool, composer::kLayerSlots> selected{};
  if (!ParseLayerList(w.settings, a.layers, selected)) return kUsage;
  if (!OpenJob(w, a.job, false)) return 1;
  OutputTarget film(OutputPath(a.output), ".lbm");
  std::optional<OutputTarget> preview;
  if (!a.preview.empty()) preview.emplace(OutputPath(a.preview), ".png");
  // The film must not replace what it is made from, nor the preview anything the suite keeps.
  const std::vector<std::string> inputs = JobInputs(w, a.job);
  if (const int refused = CheckOutput(film.ToStdout() ? "-" : film.Path(), inputs, "a photoplotter film (LBM)", a.force)) {
    return refused;
  }
  if (preview && !preview->ToStdout()) {
    if (const int refused = CheckOutput(preview->Path(), inputs, "", a.force)) return refused;
  }
  if (!film.ToStdout() && !MayReplace(film.Path(), kFilmKind, a.force)) return 1;
  if (const std::vector<std::string> warnings = CheckLayout(w, true, selected); !warnings.empty()) {
    Warn(warnings);
    if (!a.force) {
      std::cerr << "Nothing was exported: give --force to export anyway\n";
      return 1;
    }
  }
  s.terminal.dialogAnswers.On<composer::ExportDialog>([&](composer::ExportDialog& d) {
    d.layers = selected;
    if (a.dpi) {
      d.ChooseResolution(composer::ExportDialog::kOtherItem);
      for (std::size_t i = 0; i < composer::ExportDialog::kResolutions.size(); ++i) {
        if (composer::ExportDialog::kResolutions[i] == a.dpi) d.ChooseResolution(static_cast<int>(i));
      }
      if (d.resolutionItem == composer::ExportDialog::kOtherItem) d.otherResolution = a.dpi;
    }
    d.bothDirection = a.widen;
    d.horizontalLine = a.widenHorizontal;
    d.holeSize = static_cast<int>(std::lround(a.holes));
    if (!a.noHole.empty()) d.noHoleText = a.noHole;
    d.useTechArea = a.techArea;
    d.notes = a.notes;
    d.mirror = a.mirror;
    d.exportName = film.Path();
    d.jobs = a.jobs;
    return true;
  });
  composer::ExportResult result;
  if (!w.Export(&result)) return Terminal::Interrupted() ? Terminal::CancelledExit() : 1;
  // Nothing is reported before everything is written: a full disk or a closed pipe fails the
  // command without a success line.
  if (preview) platform::WritePng(preview->Path(), result.thumbnail);
  if (!film.Finish() || (preview && !preview->Finish())) return 1;
  std::cout << "Exported " << film.Name() << ": " << result.layout.width << " x " << result.layout.height
            << " pixels at " << w.exportDialog.Resolution() << " dpi in " << result.layout.bands << " band(s)\n"
            << (a.mirror ? "Read in file order it shows the artwork mirrored top to bottom: the file starts with the "
                           "artwork's bottom edge.\n"
                         : "Read in file order it shows the artwork as designed, not mirrored: the file starts with "
                           "the margin above the artwork's top edge.\n");
  if (preview) std::cout << PictureOrientation("The preview " + preview->Name(), a.mirror) << "\n";
  return 0;
} catch (const std::exception& e) {
  std::cerr << e.what() << '\n';
  return 1;
}

// ---------------------------------------------------------------------------------------------
// The command line.

FilmsetterTool AddImportCommand(CLI::App& app) {
  auto a = std::make_shared<ImportArgs>();
  CLI::App* c = app.add_subcommand("import", "insert a board from its master Gerber file (creates the job file)");
  AddJob(c, a->job);
  c->add_option("GERBER", a->gerber, "master Gerber file of the board")->required();
  c->add_option("--layer", a->layer, "layer for the file: slot 1-18 or its name in the settings (default 1)");
  c->add_option("--at", a->at, "top-left corner X,Y: " + kDisplayLengths + " (default 0,0)");
  c->add_option("--format", a->format,
                "integer:decimal digits for files without a format statement, 1-5 and 0-5 (default 2:3)");
  c->add_option("--zeros", a->zeros, "zero suppression of files that do not say (default leading)")
      ->check(CLI::IsMember({"leading", "trailing", "none"}));
  c->add_option("--units", a->units, "units of files that do not say (default inch)")
      ->check(CLI::IsMember({"inch", "metric"}));
  c->add_flag("--incremental", a->incremental, "incremental coordinates (default absolute)");
  c->add_option("--apertures", a->apertures, "aperture list file for the layer (default none)");
  AddForceFlag(c, a->force, "start a new job over JOB even when it is not a job file");
  return Runner(app, c, a, &RunImport);
}

FilmsetterTool AddAddCommand(CLI::App& app) {
  auto a = std::make_shared<AddArgs>();
  CLI::App* c = app.add_subcommand("add", "add a layer file to a board");
  AddJob(c, a->job);
  c->add_option("GERBER", a->gerber, "Gerber file of the layer")->required();
  c->add_option("--layer", a->layer, "layer: slot 1-18 or its name in the settings")->required();
  AddBoard(c, a->board, false);
  c->add_option("--apertures", a->apertures, "aperture list file for the layer (default none)");
  return Runner(app, c, a, &RunAdd);
}

FilmsetterTool AddListCommand(CLI::App& app) {
  auto a = std::make_shared<ListArgs>();
  CLI::App* c = app.add_subcommand("list", "show the job's boards and layers");
  AddJob(c, a->job);
  return Runner(app, c, a, &RunList);
}

FilmsetterTool AddMoveCommand(CLI::App& app) {
  auto a = std::make_shared<MoveArgs>();
  CLI::App* c = app.add_subcommand("move", "place a board's top-left corner");
  AddJob(c, a->job);
  AddBoard(c, a->board, true)->required();
  c->add_option("--to", a->to, "X,Y: " + kDisplayLengths)->required();
  return Runner(app, c, a, &RunMove);
}

FilmsetterTool AddPanelizeCommand(CLI::App& app) {
  auto a = std::make_shared<PanelizeArgs>();
  CLI::App* c = app.add_subcommand("panelize", "repeat a board in a grid (copies are locked)");
  AddJob(c, a->job);
  AddBoard(c, a->board, true)->required();
  c->add_option("--repeat", a->repeat, "NX,NY further copies along X and Y (0-100 each)")->required();
  c->add_option("--distance", a->distance,
                "gap between copies DX,DY: " + kDisplayLengths + " (default 5 mm / 0.2 inch)");
  return Runner(app, c, a, &RunPanelize);
}

FilmsetterTool AddLockCommands(CLI::App& app) {
  auto a = std::make_shared<LockArgs>();
  CLI::App* lock = app.add_subcommand("lock", "lock boards against dragging; shift moves the locked boards");
  CLI::App* unlock = app.add_subcommand("unlock", "unlock boards");
  for (CLI::App* c : {lock, unlock}) {
    AddJob(c, a->job);
    auto* b = AddBoard(c, a->board, true);
    auto* all = c->add_flag("--all", a->all, "every board of the job");
    b->excludes(all);
  }
  const FilmsetterTool locker = Runner(app, lock, a, &RunLock), unlocker = Runner(app, unlock, a, &RunLock);
  return [a, unlock, locker, unlocker]() -> std::optional<int> {
    a->lock = !unlock->parsed();
    if (const auto status = locker()) return status;
    return unlocker();
  };
}

FilmsetterTool AddShiftCommand(CLI::App& app) {
  auto a = std::make_shared<ShiftArgs>();
  CLI::App* c = app.add_subcommand("shift", "move every locked board by DX,DY");
  AddJob(c, a->job);
  c->add_option("--by", a->by, "DX,DY: " + kDisplayLengths)->required();
  return Runner(app, c, a, &RunShift);
}

FilmsetterTool AddMarkCommand(CLI::App& app) {
  auto a = std::make_shared<MarkArgs>();
  CLI::App* c = app.add_subcommand("mark", "insert a registration mark from the mark table");
  AddJob(c, a->job);
  c->add_option("NAME", a->name, "name of the mark in the mark table")->required();
  c->add_option("--at", a->at, "top-left corner X,Y: " + kDisplayLengths + " (default 0,0)");
  AddForceFlag(c, a->force, "start a new job over JOB even when it is not a job file");
  return Runner(app, c, a, &RunMark);
}

FilmsetterTool AddDeleteCommand(CLI::App& app) {
  auto a = std::make_shared<DeleteArgs>();
  CLI::App* c = app.add_subcommand("delete", "remove a board");
  AddJob(c, a->job);
  AddBoard(c, a->board, true)->required();
  return Runner(app, c, a, &RunDelete);
}

FilmsetterTool AddSettingsCommand(CLI::App& app) {
  auto a = std::make_shared<SettingsArgs>();
  CLI::App* c = app.add_subcommand("settings", "show or change the preferences (derevov.ini)");
  c->add_option("--unit", a->unit, "display unit of typed and shown lengths (default inch)")
      ->check(CLI::IsMember({"mm", "inch"}));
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
  c->add_option("--layer-colour", a->layerColours, "layer colour N,COLOUR (N 1-18; COLOUR 0-16777215, 0x00BBGGRR)");
  return Runner(app, c, a, &RunSettings);
}

FilmsetterTool AddExportCommand(CLI::App& app) {
  using composer::ExportDialog;
  auto a = std::make_shared<ExportArgs>();
  CLI::App* c = app.add_subcommand("export", "export the selected layers as one film");
  AddJob(c, a->job);
  c->add_option("-o,--output", a->output, "film to write (.LBM); - writes it to standard output")->required();
  c->add_option("--dpi", a->dpi, "resolution, dpi (100-65535, default 2032)")
      ->check(CLI::Range(ExportDialog::kMinResolution, ExportDialog::kMaxResolution));
  c->add_option("--layers", a->layers,
                "layers drawn into the film, slots 1-18 or names, e.g. 1,2 or top,bottom (default 1)");
  c->add_flag("--mirror", a->mirror, "start the file with the artwork's bottom edge: the film mirrored top to bottom");
  c->add_flag("--tech-area", a->techArea, "draw the technological frame");
  c->add_option("--holes", a->holes,
                "hole diameter punched into flashed pads: mils, or with mm, in or mil (0-65535 mils, rounded to whole "
                "mils; default 0, no holes)")
      ->transform(LengthIn(0.001, "mil", 0, ExportDialog::kMaxHoleSize))
      ->type_name("LENGTH");
  c->add_option("--no-hole", a->noHole, "D-codes without holes (default 300,500,700)");
  c->add_option("--widen", a->widen,
                "line width change of every stroke: mils, or with mm, in or mil (-999.99999 to 999.99999 mils; "
                "default 0)")
      ->transform(LengthIn(0.001, "mil", -ExportDialog::kMaxWidthChange, ExportDialog::kMaxWidthChange))
      ->type_name("LENGTH");
  c->add_option("--jobs", a->jobs, "bands drawn at once, each on its own core with its own band (0-256; 0: every core; default 0)")
      ->check(CLI::Range(0, 256));
  c->add_option("--widen-horizontal", a->widenHorizontal,
                "line width change along the rows: mils, or with mm, in or mil (-999.99999 to 999.99999 mils; "
                "default 0)")
      ->transform(LengthIn(0.001, "mil", -ExportDialog::kMaxWidthChange, ExportDialog::kMaxWidthChange))
      ->type_name("LENGTH");
  c->add_option("--notes", a->notes, "notes stored in the film (up to 50 characters; default none)")
      ->check(AtMostCharacters(lbm::kMaxNotes));
  c->add_option("--preview", a->preview,
                "write the picture of the exported film (400 x 400, 20 pixels per inch) as a PNG; - writes it to "
                "standard output");
  AddForceFlag(c, a->force, "replace --output even when it is not a film, and export despite layout warnings");
  return Runner(app, c, a, &RunExport);
}

}  // namespace cli
