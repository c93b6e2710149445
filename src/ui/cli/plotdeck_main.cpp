// plotdeck: the photoplotter console on the command line.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>

#include "console/console_window.h"
#include "formats/plot_job.h"
#include "platform/paths.h"
#include "ui/cli/plotdeck_files.h"
#include "ui/cli/plotdeck_setup.h"
#include "ui/cli/plotdeck_status.h"
#include "ui/cli/plotdeck_transfer.h"
#include "ui/cli/plotdeck_calibration.h"
#include "ui/cli/conventions.h"
#include "ui/cli/terminal.h"
#include "ui/cli/window_start.h"

#ifdef DRUMPLOT_QT
#include "ui/qt/window_mains.h"
// Qt builds pass the Qt window's entry point to StartWindow; other builds pass a null WindowMain.
constexpr cli::WindowMain kWindow = &ui_qt::PlotdeckMain;
#else
constexpr cli::WindowMain kWindow = nullptr;
#endif

// Commands that only read files (info, preview, view) run before the program directory is
// resolved, so they work even when it cannot be found. verify runs after the setup table is
// loaded, because it needs the table the job was built with. The link config and the plotter
// device are opened only for commands other than setup.
int main(int argc, char** argv) {
  CLI::App app{"plotdeck: the photoplotter console."};
  // Exactly one subcommand must be given; a bare "plotdeck" is a parse error.
  app.require_subcommand(1);
  cli::PlotdeckTerminal terminal;

  cli::InfoArgs infoArgs;
  CLI::App* info = cli::AddInfoCommand(app, infoArgs);
  cli::FilmPreviewArgs previewArgs;
  CLI::App* preview = cli::AddPreviewCommand(app, previewArgs);
  cli::GerberViewArgs viewArgs;
  CLI::App* view = cli::AddViewCommand(app, viewArgs);
  cli::VerifyArgs verifyArgs;
  CLI::App* verify = cli::AddVerifyCommand(app, verifyArgs);

  cli::PlotArgs plotArgs;
  CLI::App* plot = cli::AddPlotCommand(app, plotArgs);
  cli::UploadArgs uploadArgs;
  CLI::App* upload = cli::AddUploadCommand(app, uploadArgs);
  cli::ServiceImageArgs firmwareArgs, encoderArgs;
  // The kind must be set before AddServiceImageCommand, which picks the subcommand's name
  // ("firmware" or "encoder") and its help from it.
  encoderArgs.kind = console::ServiceImage::EncoderTable;
  CLI::App* firmware = cli::AddServiceImageCommand(app, firmwareArgs);
  CLI::App* encoder = cli::AddServiceImageCommand(app, encoderArgs);

  cli::StatusArgs statusArgs;
  CLI::App* status = cli::AddStatusCommand(app, statusArgs);

  cli::SetupCommands setup(app);
  bool noWait = false;
  app.add_flag("--no-wait", noWait,
               "when another plotdeck command has the plotter (or writes the program directory's files), exit 1 at "
               "once instead of waiting for it");

  const auto calibration = cli::AddCalibrationCommands(app);

  // A lone argument that names a file is a film for the window; anything else is a command.
  const bool filmGiven = argc == 2 && std::filesystem::is_regular_file(argv[1]);
  // A lone film argument is handed to StartWindow before CLI11 parses, since the parser would
  // reject it as an unknown command; when a window ran, its exit code is the process's.
  if (const auto window = cli::StartWindow(app, argc, argv, kWindow, filmGiven)) return *window;
  if (const auto exit = cli::Parse(app, argc, argv, "plotdeck")) return *exit;
  // The global verbose switch also turns on status's -v.
  statusArgs.verbose = statusArgs.verbose || cli::Verbose();
  // The same --no-wait choice goes both to the transfer commands' flag here and to
  // root.waitForPlotter below.
  cli::SetWaitForPlotter(!noWait);
  if (const auto status = cli::RunCalibrationCommand(*calibration)) return *status;

  if (info->parsed()) return cli::RunInfo(infoArgs);
  if (preview->parsed()) return cli::RunPreview(previewArgs);
  if (view->parsed()) return cli::RunView(viewArgs);

  // ProgramDirectory reports failure by throwing; its message is printed and the exit is 1.
  std::string programDirectory;
  try {
    programDirectory = platform::ProgramDirectory();
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  console::ConsoleWindow root(terminal, programDirectory);
  root.waitForPlotter = !noWait;
  root.LoadTable();
  // Errors reported while loading the table are forgotten, so a later ReportedError() check (setup
  // set, setup clear) sees only the command's own errors.
  terminal.ForgetReportedErrors();
  // The console's own setup table: the maps the job was built with.
  if (verify->parsed()) return cli::RunVerify(verifyArgs, root.table);
  // A missing or faulty link config is only warned about: its problems and any exception go to
  // standard error, and the device is still opened.
  if (!setup.Parsed()) {
    std::vector<std::string> problems;
    try {
      root.linkConfig = formats::LoadLinkConfig(platform::JoinPath(platform::SettingsDirectory(), formats::kLinkConfigName), &problems);
    } catch (const std::exception& e) {
      problems.push_back(e.what());
    }
    for (const std::string& p : problems) std::cerr << "warning: " << p << '\n';
    root.UseDevice(platform::OpenFtdiDevice());
  }
  if (setup.Parsed()) return setup.Run(root, terminal);

  if (plot->parsed()) return cli::RunPlot(plotArgs, root, terminal);
  if (upload->parsed()) return cli::RunUpload(uploadArgs, root, terminal);
  if (firmware->parsed()) return cli::RunServiceImage(firmwareArgs, root, terminal);
  if (encoder->parsed()) return cli::RunServiceImage(encoderArgs, root, terminal);
  if (status->parsed()) return cli::RunStatus(statusArgs, root);
  // Reached only when a parsed subcommand matched none of the checks above.
  return 0;
}
