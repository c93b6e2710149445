// plotdeck's plot, upload, firmware and encoder commands: each answers the console's dialogs from
// its options and runs the console's command; what is sent is the console's to check.

#include "ui/cli/plotdeck_transfer.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "ui/cli/file_kinds.h"
#include "ui/cli/lengths.h"

namespace cli {

namespace {

// Exit status for option combinations that the parser cannot reject by itself.
constexpr int kUsage = 2;

// "--start device|direct" (checked by the parser).
console::PlotAction ActionOf(const std::string& start) {
  // Any value other than "device" means direct; the parser's IsMember check keeps this to two
  // cases.
  return start == "device" ? console::PlotAction::StartOnDevice : console::PlotAction::StartDirect;
}

}  // namespace

namespace {
// File-wide flag, true by default; main sets it from --no-wait.
bool waitForPlotter = true;
}  // namespace

void SetWaitForPlotter(bool wait) { waitForPlotter = wait; }
bool WaitForPlotter() { return waitForPlotter; }

// Exit 1 unless the user stopped the command. After a stop, any interrupted-upload text is
// printed, and the cancelled exit names the kept job when keptJobPath is set.
int StoppedOrFailed(const console::ConsoleWindow& root) {
  if (!Terminal::Interrupted()) return 1;
  const std::string upload = root.InterruptedUploadText();
  if (!upload.empty()) std::cerr << upload << '\n';
  return Terminal::CancelledExit(root.keptJobPath.empty() ? std::string("nothing was written")
                                                          : "the job is kept in " + root.keptJobPath);
}

namespace {

constexpr const char* kResolutionHelp =
    "output resolution, dpi: item 0-6 or 1625, 2032, 3251, 4064, 6502, 8128, 16256 "
    "(default: the film's own resolution when the plotter has it)";

// The answers of the transfer commands' dialogs, from the options kept in the terminal.
const platform::DialogTable<const PlotAnswers&>& TransferAnswers() {
  // Built once, on first use; each handler reads the PlotAnswers that ShowModal passes to Ask.
  static const platform::DialogTable<const PlotAnswers&> table = [] {
    platform::DialogTable<const PlotAnswers&> t;
    t.On<console::PlotDialog>([](console::PlotDialog& d, const PlotAnswers& a) {
      // ResolutionChanged follows the new item, just as a change of the item in the dialog would.
      if (a.resolutionItem) {
        d.resolutionItem = *a.resolutionItem;
        d.ResolutionChanged();
      }
      // --profile counts from 1 and ChooseProfile from 0, so --profile 3 chooses index 2.
      if (a.profile) d.ChooseProfile(*a.profile - 1);
      // Set after the profile so that a given intensity overrides the profile's value.
      if (a.intensity) d.intensity[0] = *a.intensity;
      // Speed and Rotation change only the estimate: the profile's (or the given) intensity stays.
      if (a.speedItem) {
        d.speedItem = *a.speedItem;
        d.UpdateEstimate();
      }
      // These flags can only turn mirror and negative on; when they are not given, the dialog
      // keeps the value it opened with.
      if (a.mirror) d.mirror = true;
      if (a.negative) d.negative = true;
      if (a.rotation) {
        d.rotation = true;
        d.UpdateEstimate();
      }
      if (a.leftBorder) d.leftBorder = *a.leftBorder;
      // The clamps keep the array lookups in range: a resolution item of 9 would show caption 6,
      // and a negative one caption 0.
      std::cout << "Resolution "
                << console::PlotDialog::kResolutionCaptions[static_cast<std::size_t>(std::clamp(d.resolutionItem, 0, 6))]
                << ", intensity " << d.intensity[0] << ", speed "
                << console::PlotDialog::kSpeeds[static_cast<std::size_t>(std::clamp(d.speedItem, 0, 2))] << ". "
                << d.timeText << "\n";
      if (!d.resolutionNote.empty()) std::cout << d.resolutionNote << "\n";
      return d.Accept(a.action);
    });
    t.On<console::UploadStartDialog>([](console::UploadStartDialog& d, const PlotAnswers& a) {
      // A start mode that is neither OnDevice nor Direct declines the dialog.
      if (a.startMode == console::StartMode::OnDevice) return d.StartOnDevice();
      if (a.startMode == console::StartMode::Direct) return d.StartDirect();
      return false;
    });
    t.On<console::StickFileDialog>([](console::StickFileDialog& d, const PlotAnswers& a) {
      d.FileChosen(a.stickPath);
      if (a.description1Given) d.description1 = a.description1;
      if (a.description2Given) d.description2 = a.description2;
      return d.Accept();
    });
    return t;
  }();
  return table;
}

}  // namespace

bool PlotdeckTerminal::ShowModal(platform::ModalDialog& dialog) {
  // Dialogs that the transfer table answers are settled here; any other dialog falls back to the
  // plain Terminal behaviour.
  if (const std::optional<bool> answered = TransferAnswers().Ask(dialog, answers)) return *answered;
  return Terminal::ShowModal(dialog);
}

CLI::App* AddPlotCommand(CLI::App& app, PlotArgs& a) {
  CLI::App* plot = app.add_subcommand("plot", "turn a film into a plot job for the plotter");
  plot->add_option("FILM", a.film, "photoplotter bitmap (.lbm)")->required();
  plot->add_option("--resolution", a.resolution, kResolutionHelp);
  plot->add_option("--profile", a.profile, "intensity profile of the setup table, 1-20 (default: the table's initial profile)")
      ->check(CLI::Range(1, 20));
  plot->add_option("--intensity", a.intensity, "laser intensity, 30 or more (default: the profile's)");
  plot->add_option("--speed", a.speed, "plot speed (default fast)")->check(CLI::IsMember({"slow", "medium", "fast"}));
  plot->add_flag("--mirror", a.mirror, "reverse each line around the drum: the film mirrored top to bottom (default: the setup table's)");
  plot->add_flag("--negative", a.negative, "negative film (default: the setup table's)");
  plot->add_flag("--rotation", a.rotation, "the film's rows already run along the drum axis (default: off)");
  plot->add_option("--left-border", a.leftBorder, "left border, whole mm, 0 or more (default: the setup table's); also with mm, in or mil")
      ->transform(LengthIn(kMillimetre, "mm", true))
      ->check(CLI::NonNegativeNumber);
  plot->add_flag("--fast", a.fast, "the Fast variant (default: off)");
  auto* stick = plot->add_option("--stick", a.stick, "write the job to FILE for the plotter's USB-stick reader");
  auto* start = plot->add_option("--start", a.start, "upload the job (kept as lastplot.ljb) and start it on the device or directly")
                    ->check(CLI::IsMember({"device", "direct"}));
  // A job goes either to a stick file or to the plotter, never both.
  stick->excludes(start);
  AddForceFlag(plot, a.force, "replace the --stick file even when it is not a plot or pattern job");
  plot->add_option("--desc1", a.description1, "description line 1, at most 29 characters (default: the file name)")
      ->check(AtMostCharacters(29))
      ->each([&a](const std::string&) { a.description1Given = true; });
  plot->add_option("--desc2", a.description2, "description line 2, at most 29 characters (default \"Lay: top\")")
      ->check(AtMostCharacters(29))
      ->each([&a](const std::string&) { a.description2Given = true; });
  return plot;
}

CLI::App* AddUploadCommand(CLI::App& app, UploadArgs& a) {
  CLI::App* upload = app.add_subcommand("upload", "upload a plot job file (lastplot.ljb is the last generated job)");
  upload->add_option("JOB", a.job, "plot job (.ljb) or pattern job")->required()->check(CLI::ExistingFile);
  upload->add_option("--start", a.start, "start the job on the device or directly")
      ->required()
      ->check(CLI::IsMember({"device", "direct"}));
  return upload;
}

CLI::App* AddServiceImageCommand(CLI::App& app, ServiceImageArgs& a) {
  // The same function builds both commands; the kind set before the call decides which one it
  // builds.
  const bool firmware = a.kind == console::ServiceImage::Firmware;
  CLI::App* c = firmware ? app.add_subcommand("firmware", "upload a new firmware image (262144 bytes) to the plotter")
                         : app.add_subcommand("encoder", "upload a linear encoder correction table (524288 bytes) to the plotter");
  c->add_option("FILE", a.file, firmware ? "firmware image (.BIN), exactly 262144 bytes" : "encoder correction table (.ERR), exactly 524288 bytes")
      ->required()
      ->check(CLI::ExistingFile);
  AddForceFlag(c, a.force, "send an image of only zero bytes (with a warning); the size is always checked");
  c->add_flag("-y,--yes", a.yes, "send without asking (without it the command asks on a terminal, and refuses without one)");
  return c;
}

int RunPlot(const PlotArgs& args, console::ConsoleWindow& root, PlotdeckTerminal& terminal) {
  const console::ConsoleSession session(root);
  PlotAnswers& a = terminal.answers;
  if (!args.resolution.empty()) {
    static const char* kLabels[] = {"1625", "2032", "3251", "4064", "6502", "8128", "16256"};
    // The value matches either a dpi label or an item number: "4064" and "3" both give item 3.
    // Labels have four or five digits and items one, so at most one i matches.
    for (int i = 0; i < 7; ++i) {
      if (args.resolution == kLabels[i] || args.resolution == std::to_string(i)) a.resolutionItem = i;
    }
    if (!a.resolutionItem) {
      std::cerr << "--resolution takes an item 0-6 or one of 1625, 2032, 3251, 4064, 6502, 8128, 16256\n";
      return kUsage;
    }
  }
  if (args.profile) a.profile = args.profile;
  // Negative intensity and left-border values mean the option was not given, so the dialog keeps
  // its own value.
  if (args.intensity >= 0) a.intensity = args.intensity;
  // slow, medium and fast become speed items 0, 1 and 2.
  if (!args.speed.empty()) a.speedItem = args.speed == "slow" ? 0 : (args.speed == "medium" ? 1 : 2);
  if (args.leftBorder >= 0) a.leftBorder = args.leftBorder;
  a.mirror = args.mirror;
  a.negative = args.negative;
  a.rotation = args.rotation;
  a.stickPath = AbsolutePath(args.stick);
  a.description1 = args.description1;
  a.description2 = args.description2;
  a.description1Given = args.description1Given;
  a.description2Given = args.description2Given;
  // With neither --start nor --stick there is nowhere to send the job.
  if (args.start.empty() && a.stickPath.empty()) {
    std::cerr << "plot needs --start device|direct (upload to the plotter) or --stick FILE (write for its USB-stick reader)\n";
    return kUsage;
  }
  a.action = args.start.empty() ? console::PlotAction::UsbStick : ActionOf(args.start);
  const bool stick = a.action == console::PlotAction::UsbStick;
  // Checked before MayReplace, so the film being plotted can never be overwritten by its own job.
  if (stick && SameFile(a.stickPath, args.film)) {
    std::cerr << "--stick " << a.stickPath << " names the film being plotted; choose another name\n";
    return kUsage;
  }
  if (stick && !MayReplace(a.stickPath, kStickJobKind, args.force)) return 1;
  // The film is opened before the default resolution is chosen, because that choice reads
  // bitmapResolution.
  if (!root.OpenBitmap(AbsolutePath(args.film))) return 1;
  if (!a.resolutionItem) {
    // A film plotted below its own resolution silently loses its finest detail (and above it
    // takes longer for nothing); without a choice the film's own is the only safe one.
    a.resolutionItem = console::ResolutionItemFor(root.bitmapResolution);
    if (!a.resolutionItem) {
      std::cerr << console::NoResolutionForText(root.bitmapResolution) << "; choose one with --resolution\n";
      return 1;
    }
  }
  // Only after every answer is stored in terminal.answers does the plot run and the dialog get
  // answered.
  const auto result = root.PlotBitmap(args.fast);
  if (!result) return StoppedOrFailed(root);
  // A stick job is written to the named file; an uploaded job goes to the console's last-plot
  // path.
  const std::string jobPath = stick ? a.stickPath : root.LastPlotPath();
  std::cout << "Job " << jobPath << ": " << result->lines << " lines, " << result->bytes << " bytes; "
            << result->header.text3 << "\n"
            << (root.plotSettings.rotation || root.plotSettings.testGrid
                    ? "Orientation: the film's rows run along the drum axis (not turned), its first row on the first "
                      "line, its left column at the drum's first step; "
                    : "Orientation: the film's first row is exposed first around the drum, its left column on the first "
                      "line along the axis; ")
            << (result->header.mirror ? "mirrored: each line reversed around the drum, the film mirrored top to bottom\n"
                                      : "not mirrored: the film as it is read (the artwork as designed when it was "
                                        "exported without --mirror)\n");
  std::cout << "Verified: the job exposes the film exactly (" << result->verifiedPixels << " plotted pixels compared "
            << "before it was " << (stick ? "written" : "sent") << ")\n";
  // An upload that failed or was stopped fails the command even though the job was built.
  if (!stick && !root.lastUploadResult) return StoppedOrFailed(root);
  return 0;
}

int RunUpload(const UploadArgs& args, console::ConsoleWindow& root, PlotdeckTerminal& terminal) {
  const console::ConsoleSession session(root);
  const std::string path = AbsolutePath(args.job);
  // A job of the right kind whose structure looks wrong is still sent: the plotter takes any
  // file of whole blocks. What is wrong is said.
  const formats::JobInspection job = formats::InspectJob(path);
  // Structure problems are printed as warnings only; the upload goes ahead anyway.
  if (job.readable && job.header.mark == 100) {
    for (const std::string& problem : job.problems) std::cerr << "warning: " << args.job << ": " << problem << '\n';
  }
  terminal.answers.chosenFile = path;
  terminal.answers.startMode = console::StartModeOf(ActionOf(args.start));
  return root.UploadJobFromDisk() ? 0 : StoppedOrFailed(root);
}

int RunServiceImage(const ServiceImageArgs& args, console::ConsoleWindow& root, PlotdeckTerminal& terminal) {
  const console::ConsoleSession session(root);
  const bool firmware = args.kind == console::ServiceImage::Firmware;
  // The plotter's firmware (or its encoder correction) is replaced: asked for, never assumed.
  // A file that cannot be one is refused by the console without a question.
  std::error_code error;
  // The error_code overloads keep a missing file from throwing; on error file_size returns the
  // all-ones value, which never equals either size, so no question is asked.
  const bool imageSized = std::filesystem::is_regular_file(args.file, error) &&
                          std::filesystem::file_size(args.file, error) == (firmware ? 262144u : 524288u);
  // The question is asked only for a file of the right size; a wrongly sized file goes straight to
  // the console, which refuses it.
  if (!args.yes && imageSized) {
    const std::string question = std::string("Send ") + (firmware ? "the firmware image " : "the encoder correction table ") +
                                 args.file + " to the plotter? It replaces the plotter's " +
                                 (firmware ? "firmware" : "encoder correction table") + ".";
    if (!AskYesNo(question)) return 1;
  }
  // assumeYes follows --force rather than --yes: -y only skips the question above, while --force
  // answers the console's own confirmation.
  terminal.assumeYes = args.force;
  terminal.confirmFlag = "--force";
  terminal.answers.chosenFile = AbsolutePath(args.file);
  // Each console operation reads the file from answers.chosenFile, set just above.
  const bool ok = firmware ? root.UpdateFirmware() : root.UploadEncoderTable();
  return ok ? 0 : StoppedOrFailed(root);
}

}  // namespace cli
