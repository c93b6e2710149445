#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/print_page.h"

namespace platform {

// What the programs' window models ask of the person at the screen. The front end supplies
// it: the command line answers from its options and prints the messages, tests script it, a
// desktop front end shows real boxes. Models never talk to a terminal or a window directly.

enum class MessageStyle { Information, Warning, Error, Confirmation };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// A dialog model that is shown modally; the front end knows its concrete type.
class ModalDialog {
 public:
  virtual ~ModalDialog() = default;
  virtual std::string_view Caption() const = 0;
};

// A file dialog: title, the filter text in the form "Name|*.ext|Name|*.*", default extension.
struct FileChoice {
  std::string title;
  std::string filter;
  std::string defaultExtension;
  bool save = false;
  bool mustExist = false;
  bool overwritePrompt = false;
  std::string initialDirectory;
};

class Interaction {
 public:
  virtual ~Interaction() = default;

  // A message box with the given text (used verbatim) and buttons; returns the answer.
  virtual MessageAnswer ShowMessage(std::string_view text, MessageStyle style, MessageButtons buttons,
                                    std::string_view caption = {}) = 0;
  // Shows a dialog modally; true when the person confirmed it.
  virtual bool ShowModal(ModalDialog& dialog) = 0;
  // A file chosen in a file dialog, or nothing when cancelled.
  virtual std::optional<std::string> ChooseFile(const FileChoice& choice) = 0;
  // The printer dialog: the printer to print on, or nothing when cancelled (or when the chosen
  // printer cannot be reached; the front end has then said why).
  virtual std::unique_ptr<Printer> ChoosePrinter() { return nullptr; }
  // Long work reports its progress (0..1) with a short status text; false asks it to stop.
  virtual bool Progress(double fraction, std::string_view status) { return true; }
  // A passing note that asks nothing (the command line prints it on standard error, a window
  // shows it in its status bar).
  virtual void Notice(std::string_view text) {}
};

// An interaction that shows nothing, for work run without a person: every message is answered
// Ok, no dialog is shown (ShowModal returns false), no file is chosen.
class SilentInteraction : public Interaction {
 public:
  MessageAnswer ShowMessage(std::string_view, MessageStyle, MessageButtons, std::string_view) override {
    return MessageAnswer::Ok;
  }
  bool ShowModal(ModalDialog&) override { return false; }
  std::optional<std::string> ChooseFile(const FileChoice&) override { return std::nullopt; }
};

}  // namespace platform
