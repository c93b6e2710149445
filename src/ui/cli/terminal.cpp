/*
 * Implements the command-line Terminal, which sends messages, questions and progress to the
 * standard streams instead of windows. ShowMessage never asks interactively: a question succeeds
 * only with assumeYes and is otherwise refused with a note naming confirmFlag. AskYesNo is the one
 * prompt that reads standard input. Progress, Notice and ShowMessage share progressShown_, so any
 * line printed after a "\r" progress line first ends that line. Stops come from the handlers
 * installed by the constructor and are polled by Progress, AskYesNo and ShowMessage.
 */
#include "ui/cli/terminal.h"

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "ui/cli/conventions.h"
#include "platform/cancel.h"
#include "platform/files.h"
#include "platform/printable.h"

namespace cli {

Terminal::Terminal() {
  platform::InstallCancelHandlers();
  platform::SetStaleFileReporter([](const std::string& text) { std::cerr << text << '\n'; });
}

bool Terminal::Interrupted() { return platform::CancelRequested(); }

bool AskYesNo(const std::string& question, std::string_view confirmFlag) {
  // The question goes to standard error and the answer comes from standard input, so both must be
  // terminals. A pipe gets an automatic refusal.
  if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO)) {
    std::cerr << question << "\n(refused: no terminal to ask on; give " << confirmFlag << " to confirm)\n";
    return false;
  }
  std::cerr << question << " [y/N] " << std::flush;
  std::string answer;
  // End of input or a stop while waiting counts as no. The newline finishes the prompt line.
  if (!std::getline(std::cin, answer) || platform::CancelRequested()) {
    std::cerr << "\n";
    return false;
  }
  for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Only "y" or "yes", in any letter case, counts as yes. An empty answer, or " y" with a leading
  // blank, is the default no.
  return answer == "y" || answer == "yes";
}

int Terminal::CancelledExit(std::string_view outcome) {
  std::cerr << (platform::CancelSignal() == SIGTERM ? "Terminated" : "Interrupted") << "; " << outcome << "\n";
  return platform::CancelExitStatus();
}

void Terminal::Notice(std::string_view text) {
  if (Quiet()) return;
  if (progressShown_) {
    std::cerr << '\n';
    progressShown_ = false;
  }
  std::cerr << text << '\n';
}

platform::MessageAnswer Terminal::ShowMessage(std::string_view text, platform::MessageStyle style,
                                              platform::MessageButtons buttons, std::string_view caption) {
  if (progressShown_) {
    std::cerr << '\n';
    progressShown_ = false;
  }
  const bool failure = style == platform::MessageStyle::Error || style == platform::MessageStyle::Warning;
  // During a stop, errors and warnings are not printed and Cancel is returned.
  if (failure && platform::CancelRequested()) return platform::MessageAnswer::Cancel;  // the stop says it
  const bool question = buttons != platform::MessageButtons::Ok;
  // A question without assumeYes goes to standard error, next to the refusal printed below.
  const bool toError = style == platform::MessageStyle::Error || style == platform::MessageStyle::Warning ||
                       (question && !assumeYes);
  std::ostream& out = toError ? std::cerr : std::cout;
  // Messages carry names and texts from files: shown, never obeyed by the terminal.
  if (!caption.empty() && caption != "Information") out << platform::Printable(caption) << ": ";
  out << platform::Printable(text, true) << '\n';
  out.flush();
  if (style == platform::MessageStyle::Error || style == platform::MessageStyle::Warning) reportedError_ = true;
  switch (buttons) {
    case platform::MessageButtons::Ok: return platform::MessageAnswer::Ok;
    case platform::MessageButtons::OkCancel:
      if (assumeYes) return platform::MessageAnswer::Ok;
      std::cerr << "(refused: give " << confirmFlag << " to confirm)\n";
      return platform::MessageAnswer::Cancel;
    case platform::MessageButtons::YesNo:
    case platform::MessageButtons::YesNoCancel:
      if (assumeYes) return platform::MessageAnswer::Yes;
      std::cerr << "(refused: give " << confirmFlag << " to confirm)\n";
      // A refused YesNo answers No, and a refused YesNoCancel answers Cancel.
      return buttons == platform::MessageButtons::YesNo ? platform::MessageAnswer::No : platform::MessageAnswer::Cancel;
  }
  return platform::MessageAnswer::Ok;
}

bool Terminal::ShowModal(platform::ModalDialog& dialog) {
  if (const std::optional<bool> answered = dialogAnswers.Ask(dialog)) return *answered;
  std::cerr << "no answers for the dialog \"" << dialog.Caption() << "\"\n";
  return false;
}

bool Terminal::Progress(double fraction, std::string_view status) {
  if (platform::CancelRequested()) return false;
  if (Quiet()) return true;
  // For example, 0.456 becomes 46.
  const int percent = static_cast<int>(std::lround(fraction * 100));
  if (!::isatty(STDERR_FILENO)) {
    // Not a terminal (a log, a pipe): -v still shows the stages and every tenth, as lines.
    if (Verbose() && (percent / 10 != lastPercent_ / 10 || status != lastStatus_)) {
      std::fprintf(stderr, "%.*s %3d%%\n", static_cast<int>(status.size()), status.data(), percent);
      lastPercent_ = percent;
      lastStatus_ = std::string(status);
    }
    return true;
  }
  if (percent != lastPercent_) {
    lastPercent_ = percent;
    std::fprintf(stderr, "\r%.*s %3d%%", static_cast<int>(status.size()), status.data(), percent);
    std::fflush(stderr);
    progressShown_ = true;
  }
  // At completion the line is ended and lastPercent_ is reset, so that the next task's first value
  // prints.
  if (fraction >= 1.0 && progressShown_) {
    std::fputc('\n', stderr);
    progressShown_ = false;
    lastPercent_ = -1;
  }
  return true;
}

bool SameFile(const std::string& output, const std::string& input) {
  if (output.empty() || input.empty()) return false;
  if (AbsolutePath(output) == AbsolutePath(input)) return true;
  std::error_code ec;
  // equivalent also matches hard links and symlinks to the same file. It sets ec when either path
  // does not exist, which gives false.
  return std::filesystem::equivalent(output, input, ec) && !ec;
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  // On an error the path comes back unchanged.
  return ec ? path : absolute.lexically_normal().string();
}

}  // namespace cli
