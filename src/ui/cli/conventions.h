#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace cli {

// What every program's command line has in common: --version, --help-all, -q/--quiet and
// -v/--verbose (on every subcommand too), usage errors that exit 2 with the parser's message,
// and the hidden --bash-completion and --man-commands that print the completion script and the
// manual page's command section for the whole command tree.
//
// Call it in place of parsing: nothing (carry on) or the exit status (0 after --help, --version
// or --bash-completion; 2 after a usage error).
std::optional<int> Parse(CLI::App& app, int argc, char** argv, const std::string& program);

// -q: nothing on standard output (errors and warnings still go to standard error) and no
// progress; the exit status tells the outcome.
bool Quiet();
// -v: more detail on what is happening.
bool Verbose();

// The subcommands with their options as a help2man include section ("[COMMANDS]", roff), for
// the manual page: hidden --man-commands prints it.
std::string ManCommands(const CLI::App& app);

// The bash completion script for a program's command tree.
std::string BashCompletion(const CLI::App& app, const std::string& program);

}  // namespace cli
