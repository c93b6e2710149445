#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "console/console_window.h"
#include "ui/cli/terminal.h"

namespace cli {

struct SetupShowArgs {
  bool all = false;
  bool json = false;
};

struct SetupSetArgs {
  std::vector<std::string> assignments;  // NAME=VALUE
  bool service = false;                  // "Make editable"
};

struct SetupPrintArgs {
  bool force = false;
  std::string serial;
  bool diameters = false;
  bool lightProfile = false;
  std::string printer;  // empty: the default printer
  std::string output;   // a PDF file instead of a printer
};

// plotdeck's "setup" command: show, set, clear, print, export and import of the machine's setup
// table. Each subcommand runs through the setup table editor or the table's own operations.
class SetupCommands {
 public:
  explicit SetupCommands(CLI::App& app);

  bool Parsed() const { return setup_->parsed(); }
  // Runs the parsed subcommand on the console's live table; the exit status.
  int Run(console::ConsoleWindow& root, Terminal& terminal);

 private:
  CLI::App* setup_;
  CLI::App *show_, *set_, *clear_, *print_, *export_, *import_;
  SetupShowArgs showArgs_;
  SetupSetArgs setArgs_;
  bool clearYes_ = false;
  SetupPrintArgs printArgs_;
  std::string exportFile_, importFile_;
  bool exportForce_ = false;
};

int RunSetupShow(const SetupShowArgs& args, console::ConsoleWindow& root);
int RunSetupSet(const SetupSetArgs& args, console::ConsoleWindow& root, Terminal& terminal);
int RunSetupClear(bool yes, console::ConsoleWindow& root, Terminal& terminal);
int RunSetupPrint(const SetupPrintArgs& args, console::ConsoleWindow& root, Terminal& terminal);
// Refuses to replace a file that is not a setup table unless `force`.
int RunSetupExport(const std::string& file, bool force, console::ConsoleWindow& root, Terminal& terminal);
int RunSetupImport(const std::string& file, console::ConsoleWindow& root, Terminal& terminal);

}  // namespace cli
