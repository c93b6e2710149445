#include "ui/cli/plotdeck_status.h"

#include <iostream>

#include "platform/paths.h"
#include "ui/cli/terminal.h"

namespace cli {

namespace {

constexpr int kMeasuredFrames = 5;

}  // namespace

CLI::App* AddStatusCommand(CLI::App& app, StatusArgs& args) {
  CLI::App* status = app.add_subcommand("status", "check whether the photoplotter is connected");
  status->add_flag("-v,--verbose", args.verbose,
                   "also measure how long the plotter takes to answer a frame, and advise on AnswerWait in plotter.ini");
  return status;
}

int RunStatus(const StatusArgs& args, console::ConsoleWindow& root) {
  root.Show();
  // No plotter is the command's failure: said where failures are.
  const bool connected = root.statusText == console::kConnected;
  (connected ? std::cout : std::cerr) << root.statusText << '\n';
  if (!args.verbose) {
    const console::ConsoleSession session(root);
    return connected ? 0 : 1;
  }
  // Transfers also find a plotter whose serial number only begins with the plotter's, so the
  // measurement is tried whatever the status line says.
  const std::optional<console::AnswerTiming> timing =
      console::InConsoleSession(root, [&] { return root.MeasureAnswerTime(kMeasuredFrames); });
  // A stop ends the measurement: its exit says so (130 or 143), not a failure.
  if (Terminal::Interrupted()) return Terminal::CancelledExit("nothing was measured");
  if (!timing) return 1;
  std::string configPath = formats::kLinkConfigName;
  try {
    configPath = platform::JoinPath(platform::SettingsDirectory(), formats::kLinkConfigName);
  } catch (const std::exception&) {
  }
  for (std::size_t i = 0; i < timing->answerMs.size(); ++i) {
    std::cout << "Frame " << i + 1 << ": answered in " << static_cast<long>(timing->answerMs[i] + 0.5) << " ms\n";
  }
  if (timing->unanswered > 0) {
    std::cout << "Frame " << timing->answerMs.size() + 1 << ": no answer within " << 4 * root.linkConfig.answerWaitMs << " ms\n";
  }
  std::cout << console::AnswerWaitAdvice(*timing, root.linkConfig.answerWaitMs, configPath) << '\n';
  return timing->answerMs.empty() ? 1 : 0;
}

}  // namespace cli
