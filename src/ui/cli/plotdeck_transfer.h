#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "console/console_window.h"
#include "ui/cli/terminal.h"

namespace cli {

// The answers the command line gives to the console's plot and upload dialogs.
struct PlotAnswers {
  std::optional<int> resolutionItem;
  std::optional<int> profile;  // 1..20
  std::optional<int> intensity;
  std::optional<int> speedItem;
  bool mirror = false, negative = false, rotation = false;
  std::optional<int> leftBorder;
  console::PlotAction action = console::PlotAction::UsbStick;
  std::string stickPath, description1, description2;
  bool description1Given = false, description2Given = false;
  std::optional<console::StartMode> startMode;  // upload: how the job starts
  std::optional<std::string> chosenFile;  // the answer to the file dialog
};

class PlotdeckTerminal : public Terminal {
 public:
  PlotAnswers answers;
  bool ShowModal(platform::ModalDialog& dialog) override;
  std::optional<std::string> ChooseFile(const platform::FileChoice&) override { return answers.chosenFile; }
};

// The exit of a transfer command that did not succeed: 1, or for a stop 128 + the signal after
// a line saying what was kept (the job written) and what the plotter holds (an upload cut short).
int StoppedOrFailed(const console::ConsoleWindow& root);

// Whether a command waits while another one has the plotter (false with --no-wait).
void SetWaitForPlotter(bool wait);
bool WaitForPlotter();

// "plotdeck plot FILM": the film through the plot dialog into a job for the stick or the plotter.
struct PlotArgs {
  std::string film, resolution, speed, start, stick, description1, description2;
  int profile = 0, intensity = -1, leftBorder = -1;
  bool mirror = false, negative = false, rotation = false, fast = false, force = false;
  bool description1Given = false, description2Given = false;
};
// "plotdeck upload JOB --start MODE".
struct UploadArgs {
  std::string job, start;
};
// "plotdeck firmware FILE" and "plotdeck encoder FILE".
struct ServiceImageArgs {
  console::ServiceImage kind = console::ServiceImage::Firmware;
  std::string file;
  bool force = false;
  bool yes = false;
};

CLI::App* AddPlotCommand(CLI::App& app, PlotArgs& args);
CLI::App* AddUploadCommand(CLI::App& app, UploadArgs& args);
CLI::App* AddServiceImageCommand(CLI::App& app, ServiceImageArgs& args);

// Each returns the exit status: 0 only when the job was written or sent, 2 for a usage error.
int RunPlot(const PlotArgs& args, console::ConsoleWindow& root, PlotdeckTerminal& terminal);
int RunUpload(const UploadArgs& args, console::ConsoleWindow& root, PlotdeckTerminal& terminal);
int RunServiceImage(const ServiceImageArgs& args, console::ConsoleWindow& root, PlotdeckTerminal& terminal);

}  // namespace cli
