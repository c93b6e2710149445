#pragma once

#include <memory>
#include <optional>

#include <CLI/CLI.hpp>

namespace cli {

// The calibration films on plotdeck's command line: grid, lightbar, multilightbar, align.
class CalibrationCommands;

// Adds the four subcommands to the application.
std::shared_ptr<CalibrationCommands> AddCalibrationCommands(CLI::App& app);
// Runs the one that was given: its exit status, or nothing when none of them was given.
std::optional<int> RunCalibrationCommand(CalibrationCommands& commands);

}  // namespace cli
