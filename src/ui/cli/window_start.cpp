/*
 * Decides whether a program run without a command opens its window instead. StartWindow accepts
 * either no arguments, or (when `takesFile` is set) one word that is neither an option nor a
 * subcommand; that word becomes an absolute file path. It then names the app from argv[0] if it
 * has no name, so the usage text has one. It checks that a window function exists and that
 * HasDisplay finds a display, and hands over to the window. Any other command line gives nothing
 * back, so the caller goes on parsing it.
 */
#include "ui/cli/window_start.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "ui/cli/terminal.h"

namespace cli {

namespace {

// An exported but empty variable counts as unset.
bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

bool IsCommand(CLI::App& app, const std::string& word) {
  // The predicate keeps every subcommand. check_name also matches a subcommand's aliases.
  for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
    if (command->check_name(word)) return true;
  }
  return false;
}

}  // namespace

bool HasDisplay() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM"); }

std::optional<int> StartWindow(CLI::App& app, int argc, char** argv, WindowMain window, bool takesFile) {
  std::string file;
  if (argc == 2 && takesFile) {
    const std::string word = argv[1];
    // "prog -v" or "prog export" go back to the command line. "prog job.wpr" opens the window on
    // the absolute path of job.wpr.
    if (word.empty() || word[0] == '-' || IsCommand(app, word)) return std::nullopt;
    file = AbsolutePath(word);
  } else if (argc != 1) {
    return std::nullopt;
  }
  if (app.get_name().empty()) app.name(std::filesystem::path(argv[0]).filename().string());
  if (!window) {
    std::cerr << app.help() << "\nThis " << app.get_name()
              << " was built without its window (Qt 6); use one of the commands above.\n";
    return 2;
  }
  if (!HasDisplay()) {
    std::cerr << app.help() << "\nThe window needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set); the "
              << "commands above work without one.\n";
    return 2;
  }
  return window(argc, argv, file.c_str());
}

}  // namespace cli
