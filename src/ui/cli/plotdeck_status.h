#pragma once

#include <CLI/CLI.hpp>

#include "console/console_window.h"

namespace cli {

struct StatusArgs {
  bool verbose = false;  // also measure the plotter's answer time
};

// "plotdeck status [-v]".
CLI::App* AddStatusCommand(CLI::App& app, StatusArgs& args);
// Exit 0 when the plotter is connected (and, with -v, answered).
int RunStatus(const StatusArgs& args, console::ConsoleWindow& root);

}  // namespace cli
