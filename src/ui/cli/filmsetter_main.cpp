// filmsetter: composes a job of boards and layers and exports it as one photoplotter film.

#include <CLI/CLI.hpp>

#include <vector>

#include "ui/cli/conventions.h"
#include "ui/cli/filmsetter_jobs.h"
#include "ui/cli/filmsetter_tools.h"
#include "ui/cli/window_start.h"

#ifdef DRUMPLOT_QT
#include "ui/qt/window_mains.h"
// In a Qt build the Qt window's main is handed to StartWindow; otherwise the pointer is null and
// only the subcommands can run.
constexpr cli::WindowMain kWindow = &ui_qt::FilmsetterMain;
#else
constexpr cli::WindowMain kWindow = nullptr;
#endif

int main(int argc, char** argv) {
  CLI::App app{"filmsetter: composes boards and layers on the plotter's drum area and exports them as one film (LBM)."};
  // Exactly one subcommand is required, so the loop below finds one parsed command.
  app.require_subcommand(1);
  bool yes = false;  // each command reads it through the parsed line
  app.add_flag("--yes", yes, "answer yes to questions");

  // Every command is registered before parsing so the parser knows all their options; each returns
  // a tool that answers only when its own subcommand was parsed.
  const std::vector<cli::FilmsetterTool> commands = {
      cli::AddImportCommand(app),   cli::AddImportBoardCommand(app), cli::AddAddCommand(app),      cli::AddListCommand(app),
      cli::AddMoveCommand(app),     cli::AddPanelizeCommand(app), cli::AddLockCommands(app),
      cli::AddShiftCommand(app),    cli::AddMarkCommand(app),     cli::AddDeleteCommand(app),
      cli::AddSettingsCommand(app), cli::AddExportCommand(app),   cli::AddCheckCommand(app), cli::AddDrillCommand(app),
      cli::AddAperturesCommand(app), cli::AddImportAperturesCommand(app), cli::AddPreviewCommand(app),
      cli::AddPrintCommand(app),    cli::AddClipCommand(app),
  };

  // A status from StartWindow ends the program before the line is parsed as a command.
  if (const auto status = cli::StartWindow(app, argc, argv, kWindow, true)) return *status;
  if (const auto exit = cli::Parse(app, argc, argv, "filmsetter")) return *exit;
  for (const cli::FilmsetterTool& command : commands) {
    // The first tool that gives a status, the parsed command's, decides the exit code.
    if (const std::optional<int> status = command()) return *status;
  }
  return 0;
}
