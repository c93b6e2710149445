#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dialog_table.h"
#include "platform/interaction.h"

namespace cli {

// The command line's side of the models' questions: messages are printed (information on
// stdout, warnings and errors on stderr), questions are answered from the options (--yes) or
// refused, progress is shown on stderr when it is a terminal, and Ctrl+C or SIGTERM asks the
// running command to stop cleanly (platform::CancelRequested). Once a stop was asked for, the
// models' failure messages are not printed: the command prints one line (CancelledExit).
class Terminal : public platform::Interaction {
 public:
  Terminal();

  bool assumeYes = false;  // answer Yes (or OK) to every question
  std::string confirmFlag = "--yes";  // the option named when a question is refused
  // Answers for the dialogs that a command fills in from its options, by the dialog's type:
  // whether the dialog was accepted.
  platform::DialogTable<> dialogAnswers;
  // The printer a command chose from its options (nothing: no printer, the reason printed).
  std::function<std::unique_ptr<platform::Printer>()> choosePrinter;

  platform::MessageAnswer ShowMessage(std::string_view text, platform::MessageStyle style,
                                      platform::MessageButtons buttons, std::string_view caption = {}) override;
  bool ShowModal(platform::ModalDialog& dialog) override;
  std::optional<std::string> ChooseFile(const platform::FileChoice& choice) override { return std::nullopt; }
  bool Progress(double fraction, std::string_view status) override;
  void Notice(std::string_view text) override;
  std::unique_ptr<platform::Printer> ChoosePrinter() override { return choosePrinter ? choosePrinter() : nullptr; }

  // True once Ctrl+C or a termination signal arrived.
  static bool Interrupted();
  // Prints the one line of a stopped command and gives its exit status (130 for SIGINT, 143
  // for SIGTERM): "Interrupted; " and what the command left (`outcome`).
  static int CancelledExit(std::string_view outcome = "nothing was written");
  // The worst message style printed so far decides the exit status.
  bool ReportedError() const { return reportedError_; }
  // What was said before the command began (a warning about the setup table at start) is not
  // the command's failure.
  void ForgetReportedErrors() { reportedError_ = false; }

 private:
  bool reportedError_ = false;
  bool progressShown_ = false;
  int lastPercent_ = -1;
  std::string lastStatus_;
};

// Asks a question on the terminal and reads the answer (y or yes confirms). Without a terminal
// on standard input and standard error it is refused, naming `confirmFlag`, which answers it
// in advance.
bool AskYesNo(const std::string& question, std::string_view confirmFlag = "--yes");

// An absolute form of a path typed on the command line (empty stays empty).
std::string AbsolutePath(const std::string& path);

// True when `output` names the same file as `input` (the same path, or one file through links).
bool SameFile(const std::string& output, const std::string& input);

}  // namespace cli
