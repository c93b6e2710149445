#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "units/length.h"

namespace cli {

// A length as typed: a bare number in the option's own unit (`unitInches` inches each), or a
// number with its unit: "10mm", "0.4in", "20mil". False for anything else. Counts (unitInches 0)
// take no unit.
bool ParseLength(std::string text, double unitInches, double& value);

// Turns a typed length into a number in the option's unit before the option reads it; `whole`
// rounds it to a whole number for options that take one. `unitName` ("mm", "cm", ...) goes into
// the message for a text that is no length.
CLI::Validator LengthIn(double unitInches, const std::string& unitName, bool whole);
// The same, checked against [low, high] of the option's unit; the option then holds the bare number.
CLI::Validator LengthIn(double unitInches, const std::string& unitName, double low, double high);

// A text option that a file stores in a field of at most `limit` characters: a longer text is
// refused (a usage error naming the limit), never cut.
CLI::Validator AtMostCharacters(std::size_t limit);

inline constexpr double kMillimetre = units::MmToInches(1), kCentimetre = 1 / 2.54, kMicrometre = 1 / 25400.0,
                        kQuarterMil = 0.00025;

}  // namespace cli
