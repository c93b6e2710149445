// plotsim: the virtual photoplotter. It listens on a Unix socket where the console's link
// finds it (DRUMPLOT_DEVICE=sim:SOCKET), speaks the plotter's side of the USB protocol, and
// keeps what it receives; `plotsim render` draws what a plot job would expose.

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "console/correction_maps.h"
#include "platform/files.h"
#include "plotsim/job_render.h"
#include "plotsim/pattern_render.h"
#include "plotsim/virtual_plotter.h"
#include "platform/png_file.h"
#include "platform/printable.h"
#include "ui/cli/conventions.h"
#include "ui/cli/lengths.h"
#include "ui/cli/file_guard.h"
#include "ui/cli/output_guard.h"
#include "ui/cli/output_target.h"
#include "ui/cli/terminal.h"
#include "units/length.h"

namespace {

// The server that OnSignal stops. It is set only after Listen has succeeded and cleared once Run
// returns, so a signal outside that window does nothing.
plotsim::Server* runningServer = nullptr;

// Installed for SIGINT and SIGTERM. It asks the server to stop, so that Run returns and main can
// still print its summary instead of the process ending at once.
void OnSignal(int) {
  if (runningServer) runningServer->Stop();
}

// Both pictures are drawn in file order: the drum's first step at the top, the first line along
// the drum axis at the left.
int RenderPatternJob(const std::string& path, cli::OutputTarget& output, int scale, int laser) {
  // When scale is 0 (no --scale), the renderer chooses one. The caption and the message therefore
  // use rendered.scale, not the argument.
  const plotsim::RenderedPattern rendered = plotsim::RenderPattern(path, scale, laser);
  const platform::Bitmap picture =
      plotsim::FramedPicture(plotsim::InFileOrder(rendered.film), "1:" + std::to_string(rendered.scale));
  platform::WritePng(output.Path(), picture);
  // When Finish fails, the picture did not reach its destination, so the report is skipped and the
  // exit is 1.
  if (!output.Finish()) return 1;
  const formats::PatternInspection& p = rendered.inspection;
  std::cout << "Wrote " << output.Name() << " (" << picture.Width() << " x " << picture.Height() << " pixels, 1:"
            << rendered.scale << "): the drum's first step at the top, the pattern's first line at the left\n"
            << "Pattern job: " << p.lines << " lines of " << p.width << " columns at " << p.resolution << " dpi, "
            << (laser ? "laser " + std::to_string(laser) : std::string("all lasers")) << "\n";
  for (const std::string& problem : p.problems) std::cout << "Problem: " << problem << "\n";
  // The exit is 2 when the inspection found any problem, even though the picture was written.
  return p.problems.empty() ? 0 : 2;
}

// Pattern jobs are told apart from plot jobs by their first bytes. For a plot job the film size in
// millimetres is worked out from the drum diameter. Any exception from reading or rendering
// becomes a message on standard error and exit 1.
int Render(const std::string& job, cli::OutputTarget& output, int scale, double diameter, int laser) {
  try {
    {
      // Only a header-sized head is read for the test. The inner block frees that buffer before
      // the full render starts.
      std::vector<std::uint8_t> head = platform::ReadFileBytes(job, formats::kPatternHeaderSize);
      if (plotsim::LooksLikePattern(head)) return RenderPatternJob(job, output, scale, laser);
    }
    plotsim::RenderOptions options;
    options.scale = scale;
    options.drumDiameterMm = diameter;
    const plotsim::RenderedJob rendered = plotsim::RenderJob(job, options);
    // Around the drum, lengths are counted in drum steps, whose size per inch depends on the
    // diameter given with --diameter.
    const double stepsPerInch = formats::DrumStepsPerInch(diameter);
    const double aroundMm = units::InchesToMm(rendered.filmSteps / stepsPerInch);
    // The length along the axis is 8 × lines / resolution inches: 1200 lines at 2400 dpi give 4
    // inches, which is 101.6 mm.
    const double alongMm = units::InchesToMm(8.0 * rendered.lines / rendered.header.resolution);
    // The label says what the picture shows: the film in file order (the artwork as designed when
    // it was exported without mirror), or the job's own mirror.
    const std::string label = std::string(rendered.header.mirror ? "plotted mirrored" : "file order") + "  " +
                              std::to_string(rendered.header.resolution) + " dpi  " +
                              plotsim::PictureCaption(rendered.scale, alongMm, aroundMm);
    // InFileOrder puts the drum's first step at the top. FramedPicture draws the outline with the
    // label.
    const platform::Bitmap picture = plotsim::FramedPicture(plotsim::InFileOrder(rendered.film), label);
    platform::WritePng(output.Path(), picture);
    if (!output.Finish()) return 1;
    std::cout << "Wrote " << output.Name() << " (" << picture.Width() << " x " << picture.Height() << " pixels, 1:"
              << rendered.scale << "; the film " << alongMm << " x " << aroundMm << " mm inside the outline)\n"
              << "Orientation: the drum's first step at the top, the first line along the axis at the left, as the "
              << (rendered.header.mirror ? "film is read in file order but mirrored top to bottom (a job plotted with --mirror)"
                                         : "film is read in file order, not mirrored (a film exported without --mirror: "
                                           "the artwork as designed, Y up)")
              << "\n"
              << "Job: " << rendered.lines << " lines at " << rendered.header.resolution << " dpi along the drum axis, "
              << rendered.widestSteps << " drum steps (" << units::InchesToMm(rendered.widestSteps / stepsPerInch) << " mm on a "
              << diameter << " mm drum) around it\n"
              << "Header: \"" << platform::Printable(rendered.header.text1) << "\" \"" << platform::Printable(rendered.header.text3)
              << "\" \"" << platform::Printable(rendered.header.text4)
              << "\"\n"
              << "Exposed: " << rendered.exposedFraction * 100 << " % of the drawn area\n";
    // A plot job has no problem list here, so a written picture always exits 0.
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"plotsim: the virtual photoplotter. It serves the console's USB link on a Unix socket "
               "(give plotdeck DRUMPLOT_DEVICE=sim:SOCKET) and stores every job, pattern job, firmware image "
               "and encoder table it receives."};
  // CLI11 fills most server settings straight into options. --signature, --ack and --no-echo go
  // through locals and are checked or converted after parsing.
  plotsim::PlotterOptions options;
  std::string socketPath, signature, acknowledge;

  app.add_option("--socket", socketPath, "Unix socket to listen on (required unless rendering)");
  app.add_option("--store", options.storeDirectory, "directory for what the plotter receives (default: the current one)");
  app.add_option("--serial", options.serial, "the serial number it reports")->capture_default_str();
  app.add_option("--signature", signature, "four letters of the frame preamble (default MX7L)");
  app.add_option("--ack", acknowledge, "the two handshake acknowledgement bytes, four hex digits (default 7B06)");
  app.add_flag("--no-ack", options.noAcknowledge, "never acknowledge the job handshake");
  // From here to --idle-timeout, each option makes the virtual plotter stray from normal
  // answering: silence, refusals, delays, withheld or shifted echoes, or hang-ups. Each option has
  // a CLI11 check, so an out-of-range value fails during parsing.
  app.add_option("--silent-after", options.silentAfter,
                 "answer this many frames of a connection, then fall silent (frames, 0 or more; default: always answer)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--refuse-block", options.refuseBlock, "refuse job block K (1-based, 1 or more; default: none)")
      ->check(CLI::PositiveNumber);
  app.add_option("--refuse-times", options.refuseTimes, "refuse it this many times (0 or more; default: always)")
      ->check(CLI::NonNegativeNumber);
  app.add_flag("--refuse-announcement", options.refuseAnnouncement, "refuse job announcements and upload probes");
  app.add_option("--answer-delay", options.answerDelayMs, "answer every frame this late, ms (0-600000; default 0)")
      ->check(CLI::Range(0, 600000));
  app.add_option("--withhold-answer", options.withholdAnswer,
                 "never answer frame N of a connection (1 or more; default: none)")
      ->check(CLI::PositiveNumber);
  app.add_option("--echo-frame-shift", options.echoFrameShift,
                 "echo frame numbers off by this much: answers for the wrong frame (default 0)")
      ->check(CLI::Range(-1000, 1000));
  app.add_option("--disconnect-after", options.disconnectAfter,
                 "hang up on receiving frame N of a connection (1 or more; default: never)")
      ->check(CLI::PositiveNumber);
  app.add_option("--answer-bytes", options.answerBytes, "length of an answer, bytes (1-4096; the console wants 20)")
      ->capture_default_str()->check(CLI::Range(1, 4096));
  // The flag is negative but options.echo is positive, so the flag is read into a local and
  // inverted after parsing.
  bool noEcho = false;
  app.add_flag("--no-echo", noEcho, "answers do not echo the frame number and block index (as a plotter without it)");
  app.add_option("--idle-timeout", options.idleTimeoutMs, "drop a connection that sends nothing for this long, ms (0-86400000; 0: never)")
      ->capture_default_str()->check(CLI::Range(0, 86400000));

  CLI::App* render = app.add_subcommand(
      "render", "draw the film that a plot job or a pattern job exposes, as a PNG picture in file order: the drum's "
                "first step at the top, the first line along the axis at the left");
  std::string job, output;
  int scale = 0;
  double diameter = 120;
  render->add_option("JOB", job, "plot job (.ljb) or pattern job")->required()->check(CLI::ExistingFile);
  int laser = 0;
  // Without --laser the value stays 0, meaning all lasers. Range(1, 4) applies only to a given
  // value.
  render->add_option("--laser", laser, "a pattern job: draw only this laser's lines (1-4; default: all)")->check(CLI::Range(1, 4));
  render->add_option("-o,--output", output, "picture to write (.png); - writes it to standard output")->required();
  render->add_option("--scale", scale,
                     "film pixels per picture pixel, 1-65536, written on the picture (default: fit 16384 pixels)")
      ->check(CLI::Range(1, 65536));
  render->add_option("--diameter", diameter, "drum diameter, mm (10-1000; default 120); also with mm, in or mil")
      ->transform(cli::LengthIn(cli::kMillimetre, "mm", false))
      ->check(CLI::Range(10.0, 1000.0));
  bool force = false;
  cli::AddForceFlag(render, force, "replace a job, film, plot job, setup table, Gerber or Excellon file given as -o");

  // Parse returns an exit status when the program should end here, for example after help or a
  // parse error.
  if (const auto exit = cli::Parse(app, argc, argv, "plotsim")) return *exit;
  options.echo = !noEcho;
  // Rendering needs no socket and returns before any server setting is checked.
  if (render->parsed()) {
    // The job is passed as an input so that CheckOutput can refuse to write the picture over the
    // job itself. A non-zero answer is the exit status.
    if (const int refused = cli::CheckOutput(cli::OutputPath(output), {cli::AbsolutePath(job)}, "", force)) return refused;
    cli::OutputTarget target(output, ".png");
    return Render(job, target, scale, diameter, laser);
  }

  if (socketPath.empty()) {
    std::cerr << "plotsim: --socket is required (or use the render command)\n";
    return 1;
  }
  // An empty string keeps the default preamble. Otherwise exactly four characters are required,
  // because std::copy writes into the fixed array without a bound.
  if (!signature.empty()) {
    if (signature.size() != 4) {
      std::cerr << "plotsim: --signature takes four characters\n";
      return 1;
    }
    std::copy(signature.begin(), signature.end(), options.signature.begin());
  }
  if (!acknowledge.empty()) {
    unsigned value = 0;
    // sscanf alone stops at the first non-hex character ("7Bzz" yields 0x7B), so the character
    // scan rejects any such input.
    if (acknowledge.size() != 4 || std::sscanf(acknowledge.c_str(), "%4x", &value) != 1 ||
        acknowledge.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      std::cerr << "plotsim: --ack takes four hex digits\n";
      return 1;
    }
    // The high byte goes first: "7B06" gives 0x7B06 and then the bytes {0x7B, 0x06}.
    options.acknowledge = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  }
  std::error_code error;
  // The error_code overload does not throw when creation fails or the directory already exists.
  // The is_directory check below is the real test.
  std::filesystem::create_directories(options.storeDirectory, error);
  if (!std::filesystem::is_directory(options.storeDirectory)) {
    std::cerr << "plotsim: cannot use " << options.storeDirectory << " as the store\n";
    return 1;
  }
  try {
    plotsim::Server server(options, std::cout, std::cerr);
    server.Listen(socketPath);
    // The handlers are installed only after Listen, so a Listen that throws leaves no handler that
    // could reach the server.
    runningServer = &server;
    // With sa_flags value-initialised to zero there is no SA_RESTART. A blocking call that the
    // signal interrupts therefore fails with EINTR instead of restarting.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::cout << "plotsim: listening on " << socketPath << " as " << options.serial << ", storing in "
              << options.storeDirectory << std::endl;
    server.Run();
    // The pointer is cleared while server is still alive, before it leaves scope.
    runningServer = nullptr;
    std::cout << "plotsim: stopped; " << server.Plotter().Stored().size() << " file(s) received, "
              << server.Plotter().ProblemCount() << " problem(s) reported" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "plotsim: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
