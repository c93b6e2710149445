#pragma once

// filmsetter's job commands (import, add, list, move, panelize, lock, unlock, shift, mark,
// delete), its settings and its export: each a plain set of arguments and a function that
// runs it through the main window's model and its dialogs.

#include <CLI/CLI.hpp>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "composer/layout_check.h"
#include "composer/main_window.h"
#include "ui/cli/filmsetter_tools.h"
#include "ui/cli/lengths.h"
#include "ui/cli/terminal.h"

namespace cli {

// Two numbers "A,B".
// Inches in the unit the job's lengths are typed in.
double DisplayUnitInches(const composer::MainWindow& w);

struct Pair {
  double a = 0, b = 0;
};

// Two lengths (or counts) "A,B".
bool ParsePair(const std::string& text, Pair& pair, double unitInches);

// The command line's answers to the composer's dialogs and file choosers.
class FilmsetterTerminal : public Terminal {
 public:
  std::deque<std::string> files;
  std::optional<composer::DataFormat> format;
  int repeatX = 0, repeatY = 0;
  std::optional<Pair> distance;
  Pair moveTo, shiftBy;
  int markIndex = -1;

  std::optional<std::string> ChooseFile(const platform::FileChoice&) override;
  bool ShowModal(platform::ModalDialog& dialog) override;
};

// Pieces the command files share.
inline constexpr int kUsage = 2;
inline const std::string kDisplayLengths = "lengths in the display unit (settings --unit) or with mm, in or mil";
// False, after the reason, when a job file cannot keep `path` whole.
bool StorablePath(const std::string& path, const char* what);
// A layer slot named by its number (1-18) or by its name in the settings (any case).
bool LayerSlot(const composer::Settings& s, const std::string& text, int& slot);
// Prints the layout warnings (the first ten).
void Warn(const std::vector<std::string>& warnings);
std::vector<std::string> CheckLayout(const composer::MainWindow& w, bool forExport,
                                     const std::array<bool, composer::kLayerSlots>& layers = composer::AllLayers());
// "A,B" for the option `what`; false, after the reason, for anything else.
bool PairOption(const std::string& text, const char* what, Pair& pair, double unitInches);
// The job file argument of a command.
CLI::Option* AddJob(CLI::App* c, std::string& job);

// One command's terminal and main window, with the settings read.
struct FilmsetterSession {
  FilmsetterTerminal terminal;
  std::string settingsPath;
  std::unique_ptr<composer::MainWindow> window;
  // False, with the reason on stderr, when the settings or program directory cannot be found.
  bool Start(bool assumeYes);
};

// Opens the job file into the window (or starts a new job when `create` is set and it is
// missing). A file that is not a job is never read as one; with `create` and `force` a new job
// replaces it. False, with the reason on stderr, when there is no job to work on.
bool OpenJob(composer::MainWindow& window, const std::string& job, bool create, bool force = false);
// What a command that draws the job reads: the job file and every distinct file its boards name
// (a panel names the same files thousands of times).
std::vector<std::string> JobInputs(const composer::MainWindow& window, const std::string& job);

// "--layers 1,2" or "top,bottom": layer slots by number or by their name in the settings; empty
// gives slot 1. False, with the reason on stderr, for a layer that is not there.
bool ParseLayerList(const composer::Settings& settings, const std::string& text,
                    std::array<bool, composer::kLayerSlots>& layers);

struct ImportArgs {
  std::string job, gerber, layer, at, format, zeros, units, apertures;
  bool incremental = false, force = false;
};
struct ImportBoardArgs {
  std::string job, source, at;
  bool force = false;
};
struct AddArgs {
  std::string job, gerber, layer, apertures;
  int board = 0;
};
struct ListArgs {
  std::string job;
};
struct MoveArgs {
  std::string job, to;
  int board = 0;
};
struct PanelizeArgs {
  std::string job, repeat, distance;
  int board = 0;
};
struct LockArgs {
  std::string job;
  int board = 0;
  bool all = false, lock = true;
};
struct ShiftArgs {
  std::string job, by;
};
struct MarkArgs {
  std::string job, name, at;
  bool force = false;
};
struct DeleteArgs {
  std::string job;
  int board = 0;
};
struct SettingsArgs {
  std::string unit, area, tech;
  long memory = 0;
  std::vector<std::string> marks, layerNames, layerColours, slots;
};
struct ExportArgs {
  std::string job, output, preview, layers, noHole, notes;
  int dpi = 0, jobs = 0;
  double holes = 0, widen = 0, widenHorizontal = 0;  // mils
  bool mirror = false, techArea = false, force = false;
};

// Each gives the exit status: 0 done, 1 failed (the reason on stderr), 2 a value the command
// cannot take.
int RunImport(const ImportArgs& a, FilmsetterSession& s);
int RunAdd(const AddArgs& a, FilmsetterSession& s);
int RunList(const ListArgs& a, FilmsetterSession& s);
int RunImportBoard(const ImportBoardArgs& a, FilmsetterSession& s);
int RunMove(const MoveArgs& a, FilmsetterSession& s);
int RunPanelize(const PanelizeArgs& a, FilmsetterSession& s);
int RunLock(const LockArgs& a, FilmsetterSession& s);
int RunShift(const ShiftArgs& a, FilmsetterSession& s);
int RunMark(const MarkArgs& a, FilmsetterSession& s);
int RunDelete(const DeleteArgs& a, FilmsetterSession& s);
int RunSettings(const SettingsArgs& a, FilmsetterSession& s);
int RunExport(const ExportArgs& a, FilmsetterSession& s);

// The subcommands on the command line, each with its options.
FilmsetterTool AddImportCommand(CLI::App& app);
FilmsetterTool AddImportBoardCommand(CLI::App& app);
FilmsetterTool AddAddCommand(CLI::App& app);
FilmsetterTool AddListCommand(CLI::App& app);
FilmsetterTool AddMoveCommand(CLI::App& app);
FilmsetterTool AddPanelizeCommand(CLI::App& app);
FilmsetterTool AddLockCommands(CLI::App& app);  // lock and unlock
FilmsetterTool AddShiftCommand(CLI::App& app);
FilmsetterTool AddMarkCommand(CLI::App& app);
FilmsetterTool AddDeleteCommand(CLI::App& app);
FilmsetterTool AddSettingsCommand(CLI::App& app);
FilmsetterTool AddExportCommand(CLI::App& app);
FilmsetterTool AddCheckCommand(CLI::App& app);  // filmsetter_check.cpp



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

}  // namespace cli
