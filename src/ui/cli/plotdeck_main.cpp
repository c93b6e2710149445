// plotdeck: the photoplotter console on the command line.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "console/console_window.h"
#include "console/gerber_view.h"
#include "console/lbm_inspection.h"
#include "formats/plot_job.h"
#include "lbm/lbm_reader.h"
#include "platform/bmp_file.h"
#include "platform/cancel.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/png_file.h"
#include "platform/printable.h"
#include "ui/cli/plotdeck_setup.h"
#include "ui/cli/plotdeck_status.h"
#include "ui/cli/plotdeck_transfer.h"
#include "ui/cli/plotdeck_calibration.h"
#include "ui/cli/conventions.h"
#include "ui/cli/file_guard.h"
#include "ui/cli/output_guard.h"
#include "ui/cli/output_target.h"
#include "ui/cli/terminal.h"
#include "ui/cli/window_start.h"

#ifdef DRUMPLOT_QT
#include "ui/qt/window_mains.h"
constexpr cli::WindowMain kWindow = &ui_qt::PlotdeckMain;
#else
constexpr cli::WindowMain kWindow = nullptr;
#endif

namespace {

using cli::PlotdeckTerminal;

bool EndsWithIgnoringCase(const std::string& s, const std::string& suffix) {
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.rbegin(), suffix.rend(), s.rbegin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

void DescribeJob(const std::string& path, const formats::JobInspection& job) {
  const formats::JobHeader& h = job.header;
  std::cout << "File:        " << path << " (plot job, " << job.fileSize << " bytes)\n"
            << "Image:       " << h.widthMm << " x " << h.heightMm << " mm, resolution " << h.resolution << " dpi, "
            << h.drumSteps << " drum steps\n"
            << "Lines:       " << job.lines << " (" << (job.longTable ? "long" : "short") << " offset table), row count "
            << h.rowCount << "\n"
            << "Speed:       code " << h.speedCode << ", parameter " << h.speedParameter << "; intensity " << h.intensity
            << "; left border " << h.leftBorder << " mm\n"
            << "Flags:       mirror " << h.mirror << ", negative " << h.negative << ", pattern 0x" << std::hex << h.pattern
            << std::dec << "\n"
            << "Texts:       \"" << platform::Printable(h.text1) << "\" \"" << platform::Printable(h.text2) << "\" \""
            << platform::Printable(h.text3) << "\" \"" << platform::Printable(h.text4) << "\"\n"
            << "Plot time:   " << h.plotTime << " s\n";
  if (job.problems.empty()) {
    std::cout << "Structure:   sound\n";
  } else {
    for (const std::string& p : job.problems) std::cout << "Problem:     " << p << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"plotdeck: the photoplotter console."};
  app.require_subcommand(1);
  PlotdeckTerminal terminal;

  std::string infoPath;
  CLI::App* info = app.add_subcommand("info", "describe an LBM film or a plot job and check its structure");
  info->add_option("FILE", infoPath, "photoplotter bitmap (.lbm) or plot job (.ljb)")->required();

  std::string previewPath, previewOutput;
  CLI::App* previewCommand = app.add_subcommand("preview", "write the preview stored in an LBM file as a picture");
  previewCommand->add_option("FILM", previewPath, "photoplotter bitmap (.lbm)")->required();
  previewCommand->add_option("-o,--output", previewOutput, "picture to write (.png); - writes it to standard output")->required();
  bool previewForce = false;
  cli::AddForceFlag(previewCommand, previewForce, "replace a job, film, plot job, setup table, Gerber or Excellon file given as -o");

  std::string viewPath, viewOutput;
  CLI::App* view = app.add_subcommand("view", "render a Gerber file directly (8192 pixels on the longer side)");
  view->add_option("GERBER", viewPath, "Gerber RS-274X file")->required();
  view->add_option("-o,--output", viewOutput, "picture to write: .bmp (monochrome) or .png; - writes a PNG to standard output")
      ->required();
  int viewJobs = 0;
  view->add_option("--jobs", viewJobs, "bands drawn at once (0: every core; default 0)")->check(CLI::Range(0, 256));
  bool viewForce = false;
  cli::AddForceFlag(view, viewForce, "replace a job, film, plot job, setup table, Gerber or Excellon file given as -o");

  cli::PlotArgs plotArgs;
  CLI::App* plot = cli::AddPlotCommand(app, plotArgs);
  cli::UploadArgs uploadArgs;
  CLI::App* upload = cli::AddUploadCommand(app, uploadArgs);
  cli::ServiceImageArgs firmwareArgs, encoderArgs;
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
  if (const auto window = cli::StartWindow(app, argc, argv, kWindow, filmGiven)) return *window;
  if (const auto exit = cli::Parse(app, argc, argv, "plotdeck")) return *exit;
  statusArgs.verbose = statusArgs.verbose || cli::Verbose();
  cli::SetWaitForPlotter(!noWait);
  if (const auto status = cli::RunCalibrationCommand(*calibration)) return *status;

  if (info->parsed()) {
    std::vector<std::uint8_t> head;
    try {
      head = platform::ReadRegularFilePrefix(infoPath, 4, "");
    } catch (const std::exception& e) {
      std::cerr << e.what() << '\n';
      return 1;
    }
    head.resize(4, 0);
    const bool job = !(head[0] == 'L' && head[1] == 'P') && (EndsWithIgnoringCase(infoPath, ".ljb") || (head[0] == 100 && head[1] == 0));
    try {
      if (job) {
        const formats::JobInspection inspection = formats::InspectJob(infoPath);
        if (!inspection.readable) {
          std::cerr << infoPath << ": " << inspection.error << '\n';
          return 1;
        }
        DescribeJob(infoPath, inspection);
        return inspection.problems.empty() ? 0 : 2;
      }
      const console::LbmInspection inspection = console::InspectLbm(infoPath);
      const std::string text = console::DescribeLbm(infoPath, inspection);
      if (inspection.loadResult != lbm::LoadResult::Loaded) {
        std::cerr << text;
        return 1;
      }
      std::cout << text;
      return inspection.Sound() ? 0 : 2;
    } catch (const platform::CancelledError&) {
      return cli::Terminal::CancelledExit();
    }
  }

  if (previewCommand->parsed()) {
    if (const int refused = cli::CheckOutput(cli::OutputPath(previewOutput), {cli::AbsolutePath(previewPath)}, "", previewForce)) {
      return refused;
    }
    lbm::LbmReader reader;
    const lbm::LoadResult result = reader.LoadBitmapFile(previewPath, 1);
    if (result != lbm::LoadResult::Loaded) {
      std::cerr << previewPath << ": " << (result == lbm::LoadResult::Unreadable ? reader.Error() : std::string(console::kNotValidLbm)) << '\n';
      return 1;
    }
    const lbm::Header& h = reader.FileHeader();
    const platform::Bitmap picture = lbm::PreviewBitmap(h);
    cli::OutputTarget target(previewOutput, ".png");
    try {
      platform::WritePng(target.Path(), picture);
    } catch (const std::exception& e) {
      std::cerr << e.what() << '\n';
      return 1;
    }
    if (!target.Finish()) return 1;
    // The preview is stored in file order, and the file's first row is the first plotted.
    std::cout << "Wrote " << target.Name() << " (" << picture.Width() << " x " << picture.Height()
              << " pixels): the film in file order, its first row at the top, as it will be plotted; a film "
                 "exported without --mirror shows the artwork as designed, Y up\n";
    return 0;
  }

  if (view->parsed()) {
    if (const int refused = cli::CheckOutput(cli::OutputPath(viewOutput), {cli::AbsolutePath(viewPath)}, "", viewForce)) {
      return refused;
    }
    cli::OutputTarget target(viewOutput, ".png");
    try {
      platform::Bitmap raster = console::RenderGerberView(viewPath, viewJobs);
      // The engine draws Y downward; the picture shows the artwork as Gerber viewers do, Y up.
      platform::FlipRows(raster);
      if (!target.ToStdout() && EndsWithIgnoringCase(viewOutput, ".bmp")) platform::WriteBmp(target.Path(), raster);
      else platform::WritePng(target.Path(), raster);
      if (!target.Finish()) return 1;
      std::cout << "Wrote " << target.Name() << " (" << raster.Width() << " x " << raster.Height()
                << " pixels): the artwork as designed, Y up as Gerber viewers show it, not mirrored\n";
    } catch (const std::exception& e) {
      if (cli::Terminal::Interrupted()) return cli::Terminal::CancelledExit();
      std::cerr << e.what() << '\n';
      return 1;
    }
    return 0;
  }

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
  terminal.ForgetReportedErrors();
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
  return 0;
}
