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
#include "console/plot_job.h"
#include "lbm/lbm_reader.h"
#include "platform/bmp_file.h"
#include "platform/cancel.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/png_file.h"
#include "ui/cli/plotdeck_setup.h"
#include "ui/cli/plotdeck_status.h"
#include "ui/cli/plotdeck_calibration.h"
#include "ui/cli/conventions.h"
#include "ui/cli/terminal.h"
#include "ui/cli/window_start.h"

#ifdef DRUMPLOT_QT
#include "ui/qt/window_mains.h"
constexpr cli::WindowMain kWindow = &ui_qt::PlotdeckMain;
#else
constexpr cli::WindowMain kWindow = nullptr;
#endif

namespace {

// The answers the command line gives to the console's dialogs.
struct PlotAnswers {
  std::optional<int> resolutionItem;
  std::optional<int> profile;  // 1..20
  std::optional<int> intensity;
  std::optional<int> speedItem;
  bool mirror = false, negative = false, rotation = false;
  std::optional<int> leftBorder;
  int action = 3;
  std::string stickPath, description1, description2;
  bool description1Given = false, description2Given = false;
  int startMode = 0;                    // upload: 1 start on device, 2 start direct
  std::optional<std::string> chosenFile;  // the answer to the file dialog
};

class PlotdeckTerminal : public cli::Terminal {
 public:
  PlotAnswers answers;

  bool ShowModal(platform::ModalDialog& dialog) override {
    if (auto* d = dynamic_cast<console::TOutSet*>(&dialog)) {
      if (answers.resolutionItem) {
        d->resolutionItem = *answers.resolutionItem;
        d->RozliseniLClick();
      }
      if (answers.profile) d->IntProfChange(*answers.profile - 1);
      if (answers.intensity) d->intensity[0] = *answers.intensity;
      if (answers.speedItem) {
        d->speedItem = *answers.speedItem;
        d->RozliseniLClick();
        if (answers.intensity) d->intensity[0] = *answers.intensity;
      }
      if (answers.mirror) d->mirror = true;
      if (answers.negative) d->negative = true;
      if (answers.rotation) {
        d->rotation = true;
        d->RozliseniLClick();
        if (answers.intensity) d->intensity[0] = *answers.intensity;
      }
      if (answers.leftBorder) d->leftBorder = *answers.leftBorder;
      std::cout << "Resolution " << console::TOutSet::kResolutionCaptions[static_cast<std::size_t>(std::clamp(d->resolutionItem, 0, 6))]
                << ", intensity " << d->intensity[0] << ", speed "
                << console::TOutSet::kSpeeds[static_cast<std::size_t>(std::clamp(d->speedItem, 0, 2))] << ". "
                << d->timeText << "\n";
      return d->ActionClick(answers.action);
    }
    if (auto* d = dynamic_cast<console::TFormOut*>(&dialog)) {
      if (answers.startMode == 1) return d->DeviceClick();
      if (answers.startMode == 2) return d->DirectClick();
      return false;
    }
    if (auto* d = dynamic_cast<console::TExterSet*>(&dialog)) {
      d->FileChosen(answers.stickPath);
      if (answers.description1Given) d->description1 = answers.description1;
      if (answers.description2Given) d->description2 = answers.description2;
      return d->OkkClick();
    }
    return Terminal::ShowModal(dialog);
  }

  std::optional<std::string> ChooseFile(const platform::FileChoice&) override { return answers.chosenFile; }
};

int StartModeOf(const std::string& start) { return start == "device" ? 1 : start == "direct" ? 2 : 0; }

bool EndsWithIgnoringCase(const std::string& s, const std::string& suffix) {
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.rbegin(), suffix.rend(), s.rbegin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

void DescribeJob(const std::string& path, const console::JobInspection& job) {
  const console::JobHeader& h = job.header;
  std::cout << "File:        " << path << " (plot job, " << job.fileSize << " bytes)\n"
            << "Image:       " << h.widthMm << " x " << h.heightMm << " mm, resolution " << h.resolution << " dpi, "
            << h.drumSteps << " drum steps\n"
            << "Lines:       " << job.lines << " (" << (job.longTable ? "long" : "short") << " offset table), row count "
            << h.rowCount << "\n"
            << "Speed:       code " << h.speedCode << ", parameter " << h.speedParameter << "; intensity " << h.intensity
            << "; left border " << h.leftBorder << " mm\n"
            << "Flags:       mirror " << h.mirror << ", negative " << h.negative << ", pattern 0x" << std::hex << h.pattern
            << std::dec << "\n"
            << "Texts:       \"" << h.text1 << "\" \"" << h.text2 << "\" \"" << h.text3 << "\" \"" << h.text4 << "\"\n"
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
  previewCommand->add_option("-o,--output", previewOutput, "picture to write (.png)")->required();

  std::string viewPath, viewOutput;
  CLI::App* view = app.add_subcommand("view", "render a Gerber file directly (8192 pixels on the longer side)");
  view->add_option("GERBER", viewPath, "Gerber RS-274X file")->required();
  view->add_option("-o,--output", viewOutput, "picture to write: .bmp (monochrome) or .png")->required();
  int viewJobs = 0;
  view->add_option("--jobs", viewJobs, "bands drawn at once (0: every core; default 0)")->check(CLI::Range(0, 256));

  std::string film, resolution, speed;
  int profile = 0, intensity = -1, leftBorder = -1;
  bool fast = false;
  CLI::App* plot = app.add_subcommand("plot", "turn a film into a plot job for the plotter");
  plot->add_option("FILM", film, "photoplotter bitmap (.lbm)")->required();
  plot->add_option("--resolution", resolution, "output resolution: item 0-6 or 1625, 2032, 3251, 4064, 6502, 8128, 16256");
  plot->add_option("--profile", profile, "intensity profile 1-20")->check(CLI::Range(1, 20));
  plot->add_option("--intensity", intensity, "laser intensity (30 or more)");
  plot->add_option("--speed", speed, "plot speed")->check(CLI::IsMember({"slow", "medium", "fast"}));
  plot->add_flag("--mirror", terminal.answers.mirror, "mirror the film");
  plot->add_flag("--negative", terminal.answers.negative, "negative film");
  plot->add_flag("--rotation", terminal.answers.rotation, "the film's rows already run along the drum axis");
  plot->add_option("--left-border", leftBorder, "left border, mm");
  plot->add_flag("--fast", fast, "the Fast variant");
  std::string plotStart;
  auto* stick = plot->add_option("--stick", terminal.answers.stickPath, "write the job for the plotter's USB-stick reader");
  auto* start = plot->add_option("--start", plotStart, "upload the job (kept as lastplot.ljb) and start it on the device or directly")
                    ->check(CLI::IsMember({"device", "direct"}));
  stick->excludes(start);
  auto* d1 = plot->add_option("--desc1", terminal.answers.description1, "description line 1 (29 characters)");
  auto* d2 = plot->add_option("--desc2", terminal.answers.description2, "description line 2 (29 characters)");

  CLI::App* upload = app.add_subcommand("upload", "upload a plot job file (lastplot.ljb is the last generated job)");
  std::string uploadPath, uploadStart;
  upload->add_option("JOB", uploadPath, "plot job (.ljb)")->required()->check(CLI::ExistingFile);
  upload->add_option("--start", uploadStart, "start the job on the device or directly")->required()->check(CLI::IsMember({"device", "direct"}));

  CLI::App* firmware = app.add_subcommand("firmware", "upload a new firmware image (262144 bytes) to the plotter");
  std::string firmwarePath;
  firmware->add_option("FILE", firmwarePath, "firmware image (.BIN)")->required()->check(CLI::ExistingFile);
  CLI::App* encoder = app.add_subcommand("encoder", "upload a linear encoder correction table (524288 bytes) to the plotter");
  std::string encoderPath;
  encoder->add_option("FILE", encoderPath, "encoder correction table (.ERR)")->required()->check(CLI::ExistingFile);

  cli::StatusArgs statusArgs;
  CLI::App* status = cli::AddStatusCommand(app, statusArgs);

  cli::SetupCommands setup(app);

  const auto calibration = cli::AddCalibrationCommands(app);

  // A lone argument that names a file is a film for the window; anything else is a command.
  const bool filmGiven = argc == 2 && std::filesystem::is_regular_file(argv[1]);
  if (const auto window = cli::StartWindow(app, argc, argv, kWindow, filmGiven)) return *window;
  if (const auto exit = cli::Parse(app, argc, argv, "plotdeck")) return *exit;
  statusArgs.verbose = statusArgs.verbose || cli::Verbose();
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
        const console::JobInspection inspection = console::InspectJob(infoPath);
        if (!inspection.readable) {
          std::cerr << infoPath << ": " << inspection.error << '\n';
          return 1;
        }
        DescribeJob(infoPath, inspection);
        return inspection.problems.empty() ? 0 : 2;
      }
      const console::LbmInspection inspection = console::InspectLbm(infoPath);
      const std::string text = console::DescribeLbm(infoPath, inspection);
      if (inspection.loadResult != 0) {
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
    if (cli::SameFile(previewOutput, previewPath)) {
      std::cerr << "-o " << previewOutput << " names the film being read; choose another name\n";
      return 2;
    }
    lbm::TNLBM reader;
    const int result = reader.LoadBitmapFile(previewPath, 1);
    if (result != lbm::TNLBM::kLoaded) {
      std::cerr << previewPath << ": " << (result == lbm::TNLBM::kUnreadable ? reader.Error() : std::string(console::kNotValidLbm)) << '\n';
      return 1;
    }
    const lbm::Header& h = reader.FileHeader();
    const platform::Bitmap picture = lbm::PreviewBitmap(h);
    try {
      platform::WritePng(previewOutput, picture);
    } catch (const std::exception& e) {
      std::cerr << e.what() << '\n';
      return 1;
    }
    std::cout << "Wrote " << previewOutput << " (" << picture.Width() << " x " << picture.Height() << " pixels)\n";
    return 0;
  }

  if (view->parsed()) {
    if (cli::SameFile(viewOutput, viewPath)) {
      std::cerr << "-o " << viewOutput << " names the Gerber file being read; choose another name\n";
      return 2;
    }
    try {
      const platform::Bitmap raster = console::RenderGerberView(viewPath, viewJobs);
      if (EndsWithIgnoringCase(viewOutput, ".bmp")) platform::WriteBmp(viewOutput, raster);
      else platform::WritePng(viewOutput, raster);
      std::cout << "Wrote " << viewOutput << " (" << raster.Width() << " x " << raster.Height() << " pixels)\n";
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
  console::TRoot root(terminal, programDirectory);
  root.FormCreate();
  if (!setup.Parsed()) {
    std::vector<std::string> problems;
    try {
      root.linkConfig = console::LoadLinkConfig(platform::JoinPath(platform::SettingsDirectory(), console::kLinkConfigName), &problems);
    } catch (const std::exception& e) {
      problems.push_back(e.what());
    }
    for (const std::string& p : problems) std::cerr << "warning: " << p << '\n';
    root.UseDevice(platform::OpenFtdiDevice());
  }
  // A command that stopped on request ends with one line and 128 + the signal.
  auto failed = [] { return cli::Terminal::Interrupted() ? cli::Terminal::CancelledExit() : 1; };

  if (setup.Parsed()) return setup.Run(root, terminal);

  if (plot->parsed()) {
    PlotAnswers& a = terminal.answers;
    if (!resolution.empty()) {
      static const char* kLabels[] = {"1625", "2032", "3251", "4064", "6502", "8128", "16256"};
      for (int i = 0; i < 7; ++i) {
        if (resolution == kLabels[i] || resolution == std::to_string(i)) a.resolutionItem = i;
      }
      if (!a.resolutionItem) {
        std::cerr << "--resolution takes an item 0-6 or one of 1625, 2032, 3251, 4064, 6502, 8128, 16256\n";
        return 1;
      }
    }
    if (profile) a.profile = profile;
    if (intensity >= 0) a.intensity = intensity;
    if (!speed.empty()) a.speedItem = speed == "slow" ? 0 : (speed == "medium" ? 1 : 2);
    if (leftBorder >= 0) a.leftBorder = leftBorder;
    a.stickPath = cli::AbsolutePath(a.stickPath);
    a.description1Given = d1->count() > 0;
    a.description2Given = d2->count() > 0;
    if (plotStart.empty() && a.stickPath.empty()) {
      std::cerr << "plot needs --start device|direct (upload to the plotter) or --stick FILE (write for its USB-stick reader)\n";
      root.FormClose();
      return 1;
    }
    a.action = plotStart.empty() ? 3 : StartModeOf(plotStart);
    if (a.action == 3 && cli::SameFile(a.stickPath, film)) {
      std::cerr << "--stick " << a.stickPath << " names the film being plotted; choose another name\n";
      root.FormClose();
      return 2;
    }
    if (!root.OpenBitmap(cli::AbsolutePath(film))) {
      root.FormClose();
      return 1;
    }
    const auto result = root.PlotBitmap(fast);
    root.FormClose();
    if (!result) return failed();
    const std::string jobPath = a.action == 3 ? a.stickPath : root.LastPlotPath();
    std::cout << "Job " << jobPath << ": " << result->lines << " lines, " << result->bytes << " bytes; "
              << result->header.text3 << "\n";
    if (a.action != 3 && !root.lastUploadResult) return failed();
    return 0;
  }

  if (upload->parsed()) {
    const std::string path = cli::AbsolutePath(uploadPath);
    const console::JobInspection job = console::InspectJob(path);
    // The plotter takes any file of whole blocks; what looks wrong is said, not refused.
    if (!job.readable) std::cerr << "warning: " << uploadPath << ": " << job.error << '\n';
    for (const std::string& problem : job.problems) std::cerr << "warning: " << uploadPath << ": " << problem << '\n';
    terminal.answers.chosenFile = path;
    terminal.answers.startMode = StartModeOf(uploadStart);
    const bool ok = root.SpeedButton4Click();
    root.FormClose();
    return ok ? 0 : failed();
  }

  if (firmware->parsed() || encoder->parsed()) {
    terminal.answers.chosenFile = cli::AbsolutePath(firmware->parsed() ? firmwarePath : encoderPath);
    const bool ok = firmware->parsed() ? root.Updatefirmware1Click() : root.Uploadencodertable1Click();
    root.FormClose();
    return ok ? 0 : failed();
  }

  if (status->parsed()) return cli::RunStatus(statusArgs, root);
  return 0;
}
