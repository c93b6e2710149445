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
#include "ui/cli/conventions.h"

namespace {

plotsim::Server* runningServer = nullptr;

void OnSignal(int) {
  if (runningServer) runningServer->Stop();
}

int RenderPatternJob(const std::string& path, const std::string& output, int scale, int laser) {
  const plotsim::RenderedPattern rendered = plotsim::RenderPattern(path, scale, laser);
  const platform::Bitmap picture = plotsim::FramedPicture(rendered.film, "1:" + std::to_string(rendered.scale));
  platform::WritePng(output, picture);
  const console::PatternInspection& p = rendered.inspection;
  std::cout << "Wrote " << output << " (" << picture.Width() << " x " << picture.Height() << " pixels, 1:"
            << rendered.scale << ")\n"
            << "Pattern job: " << p.lines << " lines of " << p.width << " columns at " << p.resolution << " dpi, "
            << (laser ? "laser " + std::to_string(laser) : std::string("all lasers")) << "\n";
  for (const std::string& problem : p.problems) std::cout << "Problem: " << problem << "\n";
  return p.problems.empty() ? 0 : 2;
}

int Render(const std::string& job, const std::string& output, int scale, double diameter, int laser) {
  try {
    {
      std::vector<std::uint8_t> head = platform::ReadFileBytes(job, console::kPatternHeaderSize);
      if (plotsim::LooksLikePattern(head)) return RenderPatternJob(job, output, scale, laser);
    }
    plotsim::RenderOptions options;
    options.scale = scale;
    options.drumDiameterMm = diameter;
    const plotsim::RenderedJob rendered = plotsim::RenderJob(job, options);
    const double stepsPerInch = console::DrumStepsPerInch(diameter);
    const double aroundMm = rendered.filmSteps / stepsPerInch * 25.4;
    const double alongMm = 8.0 * rendered.lines / rendered.header.resolution * 25.4;
    const platform::Bitmap picture =
        plotsim::FramedPicture(rendered.film, plotsim::PictureCaption(rendered.scale, aroundMm, alongMm));
    platform::WritePng(output, picture);
    std::cout << "Wrote " << output << " (" << picture.Width() << " x " << picture.Height() << " pixels, 1:"
              << rendered.scale << "; the film " << aroundMm << " x " << alongMm << " mm inside the outline)\n"
              << "Job: " << rendered.lines << " lines at " << rendered.header.resolution << " dpi along the drum axis, "
              << rendered.widestSteps << " drum steps (" << rendered.widestSteps / stepsPerInch * 25.4 << " mm on a "
              << diameter << " mm drum) around it\n"
              << "Header: \"" << rendered.header.text1 << "\" \"" << rendered.header.text3 << "\" \"" << rendered.header.text4
              << "\"\n"
              << "Exposed: " << rendered.exposedFraction * 100 << " % of the drawn area\n";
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
  plotsim::PlotterOptions options;
  std::string socketPath, signature, acknowledge;

  app.add_option("--socket", socketPath, "Unix socket to listen on");
  app.add_option("--store", options.storeDirectory, "directory for what the plotter receives");
  app.add_option("--serial", options.serial, "the serial number it reports")->capture_default_str();
  app.add_option("--signature", signature, "four letters of the frame preamble (default MX7L)");
  app.add_option("--ack", acknowledge, "the two handshake acknowledgement bytes in hex (default 7B06)");
  app.add_flag("--no-ack", options.noAcknowledge, "never acknowledge the job handshake");
  app.add_option("--silent-after", options.silentAfter, "answer this many frames of a connection, then fall silent")->check(CLI::NonNegativeNumber);
  app.add_option("--refuse-block", options.refuseBlock, "refuse job block K (1-based)")->check(CLI::PositiveNumber);
  app.add_option("--refuse-times", options.refuseTimes, "refuse it this many times (default: always)")->check(CLI::NonNegativeNumber);
  app.add_flag("--refuse-announcement", options.refuseAnnouncement, "refuse job announcements and upload probes");
  app.add_option("--answer-delay", options.answerDelayMs, "answer every frame this many ms late")->check(CLI::Range(0, 600000));
  app.add_option("--console-wait", options.consoleWaitMs, "how long the console waits for an answer, ms (to know a re-sent block)")
      ->capture_default_str()->check(CLI::Range(1, 600000));
  app.add_option("--disconnect-after", options.disconnectAfter, "hang up on receiving frame N of a connection")->check(CLI::PositiveNumber);
  app.add_option("--answer-bytes", options.answerBytes, "length of an answer (the console wants 20)")->check(CLI::Range(1, 4096));
  bool noEcho = false;
  app.add_flag("--no-echo", noEcho, "answers do not echo the frame number and block index (as a plotter without it)");
  app.add_option("--idle-timeout", options.idleTimeoutMs, "drop a connection that sends nothing for this many ms (0: never)")
      ->capture_default_str()->check(CLI::Range(0, 86400000));

  CLI::App* render = app.add_subcommand("render", "draw the film that a plot job or a pattern job exposes, as a PNG picture");
  std::string job, output;
  int scale = 0;
  double diameter = 120;
  render->add_option("JOB", job, "plot job (.ljb) or pattern job")->required()->check(CLI::ExistingFile);
  int laser = 0;
  render->add_option("--laser", laser, "a pattern job: draw only this laser's lines (1-4)")->check(CLI::Range(1, 4));
  render->add_option("-o,--output", output, "picture to write (.png)")->required();
  render->add_option("--scale", scale, "film pixels per picture pixel, written on the picture (default: fit 16384 pixels)")->check(CLI::Range(1, 65536));
  render->add_option("--diameter", diameter, "drum diameter in mm")->capture_default_str()->check(CLI::Range(10.0, 1000.0));

  if (const auto exit = cli::Parse(app, argc, argv, "plotsim")) return *exit;
  options.echo = !noEcho;
  if (render->parsed()) return Render(job, output, scale, diameter, laser);

  if (socketPath.empty()) {
    std::cerr << "plotsim: --socket is required (or use the render command)\n";
    return 1;
  }
  if (!signature.empty()) {
    if (signature.size() != 4) {
      std::cerr << "plotsim: --signature takes four characters\n";
      return 1;
    }
    std::copy(signature.begin(), signature.end(), options.signature.begin());
  }
  if (!acknowledge.empty()) {
    unsigned value = 0;
    if (acknowledge.size() != 4 || std::sscanf(acknowledge.c_str(), "%4x", &value) != 1 ||
        acknowledge.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      std::cerr << "plotsim: --ack takes four hex digits\n";
      return 1;
    }
    options.acknowledge = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  }
  std::error_code error;
  std::filesystem::create_directories(options.storeDirectory, error);
  if (!std::filesystem::is_directory(options.storeDirectory)) {
    std::cerr << "plotsim: cannot use " << options.storeDirectory << " as the store\n";
    return 1;
  }
  try {
    plotsim::Server server(options, std::cout, std::cerr);
    server.Listen(socketPath);
    runningServer = &server;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::cout << "plotsim: listening on " << socketPath << " as " << options.serial << ", storing in "
              << options.storeDirectory << std::endl;
    server.Run();
    runningServer = nullptr;
    std::cout << "plotsim: stopped; " << server.Plotter().Stored().size() << " file(s) received, "
              << server.Plotter().ProblemCount() << " problem(s) reported" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "plotsim: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
