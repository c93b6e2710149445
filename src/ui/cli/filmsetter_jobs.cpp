/*
 * Holds the job-editing subcommands and the helpers they share with export and check: parsing of
 * lengths, pairs, layer lists and board numbers, opening a job under a lock, and collecting a
 * job's input files. Each command drives a headless MainWindow through a FilmsetterTerminal.
 * Options go into terminal fields, and when the window shows a modal dialog, ShowModal answers it
 * from the command's own table, then from DefaultAnswers, then from the base terminal. A typical
 * run parses and checks its options, opens the job with OpenJob, changes it through the window or
 * the job, saves, and then prints layout warnings. Each Add...Command registers a subcommand whose
 * parsed arguments live in a shared pointer handed to Runner.
 */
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

// Splits at the first comma; everything after it, including any further comma, is parsed as b.
// Both halves must parse as lengths in unitInches, and text with no comma fails.
bool ParsePair(const std::string& text, Pair& pair, double unitInches) {
  const auto comma = text.find(',');
  if (comma == std::string::npos) return false;
  return ParseLength(text.substr(0, comma), unitInches, pair.a) && ParseLength(text.substr(comma + 1), unitInches, pair.b);
}

// False, after the reason, when a job file cannot keep `path` whole.
bool StorablePath(const std::string& path, const char* what) {
  // CheckStoredPath reports by throwing; this turns the exception into a message on stderr and
  // false.
  try {
    composer::CheckStoredPath(path, what);
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return false;
  }
  return true;
}

// A layer slot named by its number (1-18) or by its name in the settings (any case).
bool LayerSlot(const composer::Settings& s, const std::string& text, int& slot) {
  // A whole number from 1 to kLayerSlots is taken as a slot. Text that stoi rejects, text with
  // trailing characters such as "2a", or a number out of range falls through to the name search.
  try {
    std::size_t used = 0;
    const int n = std::stoi(text, &used);
    if (used == text.size() && n >= 1 && n <= composer::kLayerSlots) {
      slot = n;
      return true;
    }
  } catch (...) {
  }
  // Names are compared byte by byte without case, so "TOP" matches "top". The lowest slot with
  // that name wins, and empty names never match.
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

// Prints at most 10 warnings; for example, 25 warnings give ten lines and "... and 15 more like
// these".
void Warn(const std::vector<std::string>& warnings) {
  // A panel of thousands of boards outside the area would bury the terminal in warnings.
  constexpr std::size_t kShown = 10;
  for (std::size_t i = 0; i < warnings.size() && i < kShown; ++i) std::cerr << "warning: " << warnings[i] << '\n';
  if (warnings.size() > kShown) std::cerr << "warning: ... and " << warnings.size() - kShown << " more like these\n";
}

// Binds the window's job and settings to the layout check; forExport is passed on unchanged.
std::vector<std::string> CheckLayout(const MainWindow& w, bool forExport, const std::array<bool, composer::kLayerSlots>& layers) {
  return composer::CheckLayout(w.job, w.settings, layers, forExport);
}

// The required positional JOB shared by every job command.
CLI::Option* AddJob(CLI::App* c, std::string& job) { return c->add_option("JOB", job, "job file (.WPR)")->required(); }

// `what` is the option's name without dashes and is used only in the message.
bool PairOption(const std::string& text, const char* what, Pair& pair, double unitInches) {
  if (ParsePair(text, pair, unitInches)) return true;
  std::cerr << "--" << what << " needs two numbers separated by a comma, such as 10,20 or 10mm,0.4in (got \"" << text
            << "\")\n";
  return false;
}

// Locks the job, then either loads it, starts a new unsaved job in its place when create is set,
// or refuses. Without create, a file that is not a job, or a missing path, is refused. With
// create, MayReplace decides first, so a foreign file gets this far only with force.
bool OpenJob(MainWindow& window, const std::string& job, bool create, bool force) {
  // The absolute path is what is locked, tested and stored as the job's name, so two commands
  // naming the job differently still meet on one lock.
  const std::string path = AbsolutePath(job);
  // Commands on one job take turns, from opening it to saving it: two moves at once both land.
  // The lock lasts as long as the command.
  static platform::FileHandle jobLock;
  try {
    // The callback announces the wait unless output is quiet; LockFileInPlace is given it to use
    // while the job is held elsewhere.
    jobLock = platform::LockFileInPlace(path, [&path] {
      if (!Quiet()) std::cerr << "The job " << path << " is being changed by another command; waiting…\n";
    });
  } catch (const std::exception& e) {
    // An interrupt while waiting returns false without a message.
    if (Terminal::Interrupted()) return false;
    std::cerr << e.what() << '\n';
    return false;
  }
  window.lockOnOpen = composer::LockOnLoad::AsSaved;
  if (create && !MayReplace(path, kJobFileKind, force)) return false;
  std::error_code error;
  const bool present = std::filesystem::exists(path, error);
  bool notJob = false;
  // notJob is set only for a regular file whose first kBoardRecordSize bytes fail
  // LooksLikeJobFile. A read error leaves it false, so window.OpenJob meets that file and reports
  // it.
  if (present && std::filesystem::is_regular_file(path, error)) {
    try {
      const std::uint64_t size = std::filesystem::file_size(path);
      notJob = !composer::LooksLikeJobFile(platform::ReadRegularFilePrefix(path, composer::kBoardRecordSize, "job file"), size);
    } catch (const std::exception&) {
    }
  }
  // Without create, a foreign file is never touched.
  if (notJob && !create) {
    std::cerr << path << " is not a job file; nothing was changed\n";
    return false;
  }
  if (!present || notJob) {  // a file that is not a job only with --force (checked above)
    if (!create) {
      std::cerr << "There is no job file " << path << " (create one with: filmsetter import)\n";
      return false;
    }
    // Nothing is read from disk; the window's job only takes the path as its name, to be written
    // by a later SaveJob.
    window.job.name = path;
    if (notJob) window.replaceConfirmedFor = path;  // --force said so
    return true;
  }
  return window.OpenJob(path);
}

// Lists the job file first, then each board's Gerber and aperture files in board order. Empty
// entries are skipped, and repeats among the board files are kept once by exact string, so two
// boards sharing a.gbr give one entry. The string views in `seen` point into the window's boards,
// which outlive this local set.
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

// Clears every slot first; empty text selects slot 1 alone. Each comma-separated piece sets one
// slot, so "top,2,top" sets two slots, and a trailing comma adds no piece. An empty middle piece,
// as in "1,,2", matches no slot, and the first bad piece returns false with earlier slots already
// set.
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
  // Converts a 1-based board number to a 0-based index: board 3 of a 5-board job gives index 2,
  // while 0 or 6 is refused with the board count.
  if (number < 1 || number > static_cast<int>(window.job.boards.size())) {
    std::cerr << "There is no board " << number << " in the job (it has " << window.job.boards.size() << ")\n";
    return false;
  }
  index = number - 1;
  return true;
}

// PositiveNumber rejects 0 and negatives at parse time. Where the option is optional, the commands
// read an unset 0 themselves: add takes board 1, and lock asks for --board or --all.
CLI::Option* AddBoard(CLI::App* c, int& board, bool required) {
  return c->add_option("--board", board, required ? "board number, from 1 (as `list` shows)"
                                                  : "board number, from 1 (as `list` shows; default 1)")
      ->check(CLI::PositiveNumber);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The terminal and the session.

std::optional<std::string> FilmsetterTerminal::ChooseFile(const platform::FileChoice&) {
  // Hands out the queued paths in order, one per file dialog, and returns nullopt once the queue
  // is empty.
  if (files.empty()) return std::nullopt;
  std::string f = files.front();
  files.pop_front();
  return f;
}

namespace {

// What the commands answer every dialog they leave to the terminal's fields.
const platform::DialogTable<FilmsetterTerminal&>& DefaultAnswers() {
  // Built once, on the first call. Each handler copies terminal fields into its dialog and returns
  // whether the dialog is accepted. Only SelectMarkDialog can decline, which it does while
  // markIndex is negative.
  static const platform::DialogTable<FilmsetterTerminal&> table = [] {
    platform::DialogTable<FilmsetterTerminal&> t;
    t.On<composer::DataFormatDialog>([](composer::DataFormatDialog& d, FilmsetterTerminal& terminal) {
      // Without a format, the dialog keeps its own digits and units.
      if (terminal.format) d.format = *terminal.format;
      return true;
    });
    t.On<composer::PanelizeDialog>([](composer::PanelizeDialog& d, FilmsetterTerminal& terminal) {
      d.repeatX = terminal.repeatX;
      d.repeatY = terminal.repeatY;
      // The gap is set only when --distance was given; otherwise the dialog keeps its own.
      if (terminal.distance) {
        d.distanceX = terminal.distance->a;
        d.distanceY = terminal.distance->b;
      }
      return true;
    });
    t.On<composer::ImportBoardDialog>([](composer::ImportBoardDialog&, FilmsetterTerminal&) { return true; });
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

// A dialog that neither table handles goes to the base Terminal.
bool FilmsetterTerminal::ShowModal(platform::ModalDialog& dialog) {
  // A command's own answers come first.
  if (const std::optional<bool> answered = dialogAnswers.Ask(dialog)) return *answered;
  if (const std::optional<bool> answered = DefaultAnswers().Ask(dialog, *this)) return *answered;
  return Terminal::ShowModal(dialog);
}

// assumeYes is set before the window exists. A throw while finding the settings or building the
// window is printed and returns false, so no command runs without a window.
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
  // An explicit --layer that resolves to no slot is a usage error.
  if (!a.layer.empty() && !LayerSlot(w.settings, a.layer, layer)) return kUsage;
  // A file that states its function goes to the slot the slot map gives it, named after it.
  const auto [functionSlot, functionLayer] = a.layer.empty() ? w.SlotOfFile(AbsolutePath(a.gerber)) : std::pair<int, std::string>{};
  // With --layer given, the pair stays {0, ""}, so only a file read for its function can move the
  // layer away from 1 or from the layer given.
  if (functionSlot > 0) layer = functionSlot;
  composer::DataFormat f;
  if (!a.format.empty()) {
    int i = 0, d = 0;
    // Both numbers are required: "2:4" passes, while "2" or "2-4" stops after the first number and
    // fails. The digit ranges are checked by CheckDigits.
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
  // An unset --zeros maps to 0, the same as "leading"; the units are inch unless "metric" is
  // given.
  f.zeroSuppression = a.zeros == "trailing" ? 1 : (a.zeros == "none" ? 2 : 0);
  f.inchUnits = a.units != "metric";
  f.absolute = !a.incremental;
  const units::LengthUnit unit = w.settings.DisplayUnit();
  Pair position;
  // --at is parsed before the job is opened and locked, so a bad value leaves everything
  // untouched.
  if (!a.at.empty() && !PairOption(a.at, "at", position, units::Of(1, unit).ToInches())) return 1;
  if (!OpenJob(w, a.job, true, a.force)) return 1;
  // EditDataFormat's dialog reads this format through DefaultAnswers.
  s.terminal.format = f;
  w.EditDataFormat();
  w.job.activeLayer = layer;
  const std::string gerber = AbsolutePath(a.gerber);
  // ImportMaster's file dialog takes this path from the queue through ChooseFile.
  s.terminal.files.push_back(gerber);
  if (!w.ImportMaster()) {
    // After a failed import, CheckLayerFile may say what is wrong with the file itself.
    if (std::string problem = composer::CheckLayerFile(gerber); !problem.empty()) Warn({problem});
    return 1;
  }
  // The imported board is the last one; it is moved to --at, which defaults to 0,0.
  const int index = static_cast<int>(w.job.boards.size()) - 1;
  w.job.MoveTo(index, units::Of(position.a, unit), units::Of(position.b, unit));
  if (!a.apertures.empty()) {
    // The aperture path is refused before saving when the job file cannot store it whole.
    if (!StorablePath(AbsolutePath(a.apertures), "aperture list")) return 1;
    w.job.boards.back().apertureFile[static_cast<std::size_t>(layer - 1)] = AbsolutePath(a.apertures);
  }
  if (!w.SaveJob()) return 1;
  // The slot is renamed only after the job has been saved.
  if (functionSlot > 0) w.NameLayer(functionSlot, functionLayer);
  Warn(CheckLayout(w, false));
  std::cout << "Board " << index + 1 << " inserted into " << w.Caption();
  if (functionSlot > 0) std::cout << ", its file in slot " << functionSlot << " (" << functionLayer << ", as the file states)";
  std::cout << "\n";
  return 0;
}

// Positions are converted to inches for ImportBoard; a negative index exits 1 without saving.
int RunImportBoard(const ImportBoardArgs& a, FilmsetterSession& s) {
  MainWindow& w = *s.window;
  const units::LengthUnit unit = w.settings.DisplayUnit();
  Pair position;
  if (!a.at.empty() && !PairOption(a.at, "at", position, units::Of(1, unit).ToInches())) return 1;
  if (!OpenJob(w, a.job, true, a.force)) return 1;
  const int index = w.ImportBoard(AbsolutePath(a.source), units::Of(position.a, unit).ToInches(),
                                  units::Of(position.b, unit).ToInches());
  if (index < 0) return 1;
  if (!w.SaveJob()) return 1;
  const composer::BoardPlan& plan = w.importBoardDialog.plan;
  for (const std::string& note : plan.notes) std::cout << note << "\n";
  std::cout << "Board " << index + 1 << " inserted into " << w.Caption() << " with " << plan.Placed() << " of "
            << plan.files.size() << " Gerber files:\n";
  // Column widths start at the header lengths ("file" is 4, "layer" is 5) and grow to the longest
  // row.
  std::size_t fileWidth = 4, layerWidth = 5;
  const auto rows = w.importBoardDialog.Rows();
  for (const auto& r : rows) {
    fileWidth = std::max(fileWidth, r.file.size());
    layerWidth = std::max(layerWidth, r.layer.size());
  }
  auto row = [&](const std::string& file, const std::string& slot, const std::string& layer, const std::string& note) {
    // The min() calls keep the padding from underflowing: a 6-character slot gets no leading
    // spaces instead of a huge count, and the file column is padded to its width plus 2.
    std::cout << "  " << file << std::string(fileWidth - std::min(fileWidth, file.size()) + 2, ' ')
              << std::string(4 - std::min<std::size_t>(4, slot.size()), ' ') << slot << "  " << layer
              << std::string(layerWidth - std::min(layerWidth, layer.size()) + 2, ' ') << note << "\n";
  };
  row("file", "slot", "layer", "told by / not placed because");
  for (const auto& r : rows) row(platform::Printable(r.file), r.slot, r.layer, r.note);
  Warn(plan.warnings);
  // Drill files are not imported; each is named, together with the command that panelizes it.
  for (const std::string& drill : plan.drillFiles) {
    std::cout << "Excellon drill file beside it: " << platform::Printable(drill) << " (panelize it with: filmsetter drill "
              << w.Caption() << " " << platform::Printable(drill) << " -o OUTPUT)\n";
  }
  Warn(CheckLayout(w, false));
  return 0;
}

int RunAdd(const AddArgs& a, FilmsetterSession& s) {
  MainWindow& w = *s.window;
  int layer = 1;
  if (!LayerSlot(w.settings, a.layer, layer)) return kUsage;
  if (!OpenJob(w, a.job, false)) return 1;
  int index = 0;
  // With no --board the value is 0, which means board 1.
  if (!BoardIndex(w, a.board == 0 ? 1 : a.board, index)) return 1;
  w.job.activeLayer = layer;
  const std::string gerber = AbsolutePath(a.gerber);
  // Computed before AddLayerFile, so it describes the file the slot held before; it is shown only
  // once the job has been saved.
  const std::string replaced =
      composer::SlotReplacedWarning(w.job.boards[static_cast<std::size_t>(index)], index + 1, layer, gerber, w.settings);
  // The aperture path is checked before the job changes, so a refusal leaves nothing half done.
  if (!a.apertures.empty() && !StorablePath(AbsolutePath(a.apertures), "aperture list")) return 1;
  try {
    // A layer file that is refused ends the command with exit 1 before anything is saved.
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

// Read-only: the job is opened but never saved.
int RunList(const ListArgs& a, FilmsetterSession& s) {
  MainWindow& w = *s.window;
  if (!OpenJob(w, a.job, false)) return 1;
  const composer::Settings& settings = w.settings;
  std::cout << w.Caption() << "\n" << w.AreaCaption() << "   unit: " << w.StatusUnit() << "\n";
  const bool inch = settings.InchMode();
  // Lengths are stored in inches and printed with 4 decimals in inch mode or as millimetres with
  // 3, so 1.5 inches prints as 1.5000 or 38.100.
  auto length = [&](double inches) {
    char text[32];
    std::snprintf(text, sizeof text, inch ? "%.4f" : "%.3f", inch ? inches : units::InchesToMm(inches));
    return std::string(text);
  };
  // Boards are numbered from 1, as --board expects.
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
  // --to is parsed in display units before the job is opened, and MoveBoardTo reads it through the
  // MoveToDialog answer.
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
  // The counts must be whole and within ±1e6 before the int cast, so the cast cannot overflow;
  // "2.5,1" fails here. The allowed range itself is left to Check below.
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
    // The gap is parsed before the job is opened and reaches the dialog through DefaultAnswers.
    s.terminal.distance = gap;
  }
  if (!OpenJob(w, a.job, false)) return 1;
  int index = 0;
  if (!BoardIndex(w, a.board, index)) return 1;
  // Panelize works on the selected board, so the selection must come first.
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

// With --all, the index stays -1, and that is what LockBoard receives in place of a board.
int RunLock(const LockArgs& a, FilmsetterSession& s) {
  MainWindow& w = *s.window;
  if (!OpenJob(w, a.job, false)) return 1;
  int index = -1;
  if (!a.all) {
    // --board and --all exclude each other at parse time; giving neither leaves board at 0.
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
  // MoveLockedBoards takes the offset through the RelativeMoveDialog answer.
  s.terminal.shiftBy = delta;
  w.MoveLockedBoards();
  return w.SaveJob() ? 0 : 1;
}

int RunMark(const MarkArgs& a, FilmsetterSession& s) {
  MainWindow& w = *s.window;
  const units::LengthUnit unit = w.settings.DisplayUnit();
  Pair position;
  // Missing --at leaves the mark at 0,0.
  if (!a.at.empty() && !PairOption(a.at, "at", position, DisplayUnitInches(w))) return 1;
  if (!OpenJob(w, a.job, true, a.force)) return 1;
  const std::vector<composer::MarkEntry> marks = composer::Job::DefinedMarks(w.settings);
  if (marks.empty()) {
    std::cerr << composer::kNoMark << '\n';
    return 1;
  }
  // The name must match exactly, with case; with duplicate names the last one is taken.
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (marks[i].name == a.name) s.terminal.markIndex = static_cast<int>(i);
  }
  if (s.terminal.markIndex < 0) {
    std::cerr << "There is no mark \"" << a.name << "\" in the mark table (filmsetter settings --mark N,NAME,PATH)\n";
    return 1;
  }
  // InsertMark picks the mark through the SelectMarkDialog answer; a negative index means the
  // mark's file could not be used.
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
  // DeleteBoard removes the selected board, so the selection must come first.
  w.job.Select(index);
  w.DeleteBoard();
  return w.SaveJob() ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// ---------------------------------------------------------------------------------------------
// The command line.

FilmsetterTool AddImportCommand(CLI::App& app) {
  // Creates the job when JOB is missing; --force also allows starting over a file that is not a
  // job.
  auto a = std::make_shared<ImportArgs>();
  CLI::App* c = app.add_subcommand("import", "insert a board from its master Gerber file (creates the job file)");
  AddJob(c, a->job);
  c->add_option("GERBER", a->gerber, "master Gerber file of the board")->required();
  c->add_option("--layer", a->layer,
                "layer for the file: slot 1-18 or its name in the settings (default: the slot map's slot of the layer "
                "the file states in %TF.FileFunction, else 1)");
  // --at is parsed as a pair in the settings' display unit when the command runs.
  c->add_option("--at", a->at, "the board's origin corner X,Y (its lower left, as the film shows it), from the plotting area's: " + kDisplayLengths + " (default 0,0)");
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

// Like import, it creates the job, but it places every file of the source by the slot map.
FilmsetterTool AddImportBoardCommand(CLI::App& app) {
  auto a = std::make_shared<ImportBoardArgs>();
  CLI::App* c = app.add_subcommand("import-board",
                                   "insert a whole board: every Gerber file of a folder or Gerber job file (.gbrjob) in the "
                                   "slot its layer has in the slot map (creates the job file)");
  AddJob(c, a->job);
  c->add_option("SOURCE", a->source, "the board's folder, or its Gerber job file")->required();
  c->add_option("--at", a->at, "the board's origin corner X,Y (its lower left, as the film shows it), from the plotting area's: " + kDisplayLengths + " (default 0,0)");
  AddForceFlag(c, a->force, "start a new job over JOB even when it is not a job file");
  return Runner(app, c, a, &RunImportBoard);
}

FilmsetterTool AddAddCommand(CLI::App& app) {
  auto a = std::make_shared<AddArgs>();
  CLI::App* c = app.add_subcommand("add", "add a layer file to a board");
  AddJob(c, a->job);
  c->add_option("GERBER", a->gerber, "Gerber file of the layer")->required();
  c->add_option("--layer", a->layer, "layer: slot 1-18 or its name in the settings")->required();
  // Optional here: an unset --board means board 1 in RunAdd.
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
  CLI::App* c = app.add_subcommand("move", "place a board's origin corner (its lower left, as the film shows it)");
  AddJob(c, a->job);
  // --board is required for move, so 0 never reaches BoardIndex.
  AddBoard(c, a->board, true)->required();
  c->add_option("--to", a->to, "X,Y: " + kDisplayLengths)->required();
  return Runner(app, c, a, &RunMove);
}

FilmsetterTool AddPanelizeCommand(CLI::App& app) {
  auto a = std::make_shared<PanelizeArgs>();
  CLI::App* c = app.add_subcommand("panelize", "repeat a board in a grid (copies are locked)");
  AddJob(c, a->job);
  AddBoard(c, a->board, true)->required();
  // Counts are whole numbers, checked in RunPanelize rather than by the parser.
  c->add_option("--repeat", a->repeat, "NX,NY further copies along X and Y (0-100 each)")->required();
  c->add_option("--distance", a->distance,
                "gap between copies DX,DY: " + kDisplayLengths + " (default 5 mm / 0.2 inch)");
  return Runner(app, c, a, &RunPanelize);
}

// lock and unlock share one argument struct and RunLock. The returned tool sets lock according to
// whether unlock was parsed, returns the lock runner's status when it gives one, and otherwise
// returns the unlock runner's.
FilmsetterTool AddLockCommands(CLI::App& app) {
  auto a = std::make_shared<LockArgs>();
  CLI::App* lock = app.add_subcommand("lock", "lock boards against dragging; shift moves the locked boards");
  CLI::App* unlock = app.add_subcommand("unlock", "unlock boards");
  for (CLI::App* c : {lock, unlock}) {
    AddJob(c, a->job);
    auto* b = AddBoard(c, a->board, true);
    auto* all = c->add_flag("--all", a->all, "every board of the job");
    // Each subcommand refuses --board and --all together.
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
  // DX and DY are in the display unit, applied to every locked board.
  c->add_option("--by", a->by, "DX,DY: " + kDisplayLengths)->required();
  return Runner(app, c, a, &RunShift);
}

FilmsetterTool AddMarkCommand(CLI::App& app) {
  auto a = std::make_shared<MarkArgs>();
  CLI::App* c = app.add_subcommand("mark", "insert a registration mark from the mark table");
  AddJob(c, a->job);
  c->add_option("NAME", a->name, "name of the mark in the mark table")->required();
  c->add_option("--at", a->at, "the board's origin corner X,Y (its lower left, as the film shows it), from the plotting area's: " + kDisplayLengths + " (default 0,0)");
  // Like import, mark can create the job.
  AddForceFlag(c, a->force, "start a new job over JOB even when it is not a job file");
  return Runner(app, c, a, &RunMark);
}

FilmsetterTool AddDeleteCommand(CLI::App& app) {
  auto a = std::make_shared<DeleteArgs>();
  CLI::App* c = app.add_subcommand("delete", "remove a board");
  AddJob(c, a->job);
  // --board is required, so a delete always names one board.
  AddBoard(c, a->board, true)->required();
  return Runner(app, c, a, &RunDelete);
}

}  // namespace cli
