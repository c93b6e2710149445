/*
 * Reads option values typed as lengths and rewrites them into a bare number of the option's own
 * unit before CLI11 converts them. TakeUnit only detects a unit suffix, ParseLength does the
 * reading, and the two LengthIn validators turn that into the text the option finally holds.
 * AtMostCharacters only checks a text's size.
 */
#include "ui/cli/lengths.h"

#include <cmath>
#include <optional>
#include <cstdio>
#include <sstream>
#include <utility>

namespace cli {

namespace {

// The unit `text` ends with (which is then cut off), if any.
std::optional<units::LengthUnit> TakeUnit(std::string& text) {
  constexpr std::pair<const char*, units::LengthUnit> kSuffixes[] = {
      {"mm", units::LengthUnit::Mm}, {"inch", units::LengthUnit::Inch}, {"in", units::LengthUnit::Inch}, {"mil", units::LengthUnit::Mil}};
  for (const auto& [suffix, unit] : kSuffixes) {
    const std::string s = suffix;
    // The text must be longer than the suffix, so a lone "mm" or "in" is not taken as a unit.
    if (text.size() > s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0) {
      text.resize(text.size() - s.size());
      return unit;
    }
  }
  return std::nullopt;
}

}  // namespace

bool ParseLength(std::string text, double unitInches, double& value) {
  // A bare number is in the option's own unit; counts (unitInches 0) take no unit. A number
  // with its unit is a length, given in the option's unit.
  std::string number = text;
  if (unitInches > 0 && TakeUnit(number)) {
    // The whole text, unit included, goes to units::ParseLength; `number` only served to detect
    // the unit. For "10mm" on a millimetre option: 10/25.4 inches divided by kMillimetre gives 10.
    const std::optional<units::Length> length = units::ParseLength(text, units::LengthUnit::Inch);
    if (!length) return false;
    value = length->ToInches() / unitInches;
    return true;
  }
  // stod would skip leading blanks, so they are refused here; `used` must reach the end, so
  // trailing text such as "3x" is refused.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
  try {
    std::size_t used = 0;
    value = std::stod(text, &used);
    return used == text.size() && std::isfinite(value);
  } catch (...) {
    return false;
  }
}

CLI::Validator LengthIn(double unitInches, const std::string& unitName, bool whole) {
  return CLI::Validator(
      [unitInches, unitName, whole](std::string& text) -> std::string {
        // A bare number is the option's own, read as it always was.
        std::string number = text;
        // Bare numbers stay untouched for CLI11 to convert as before; only texts with a unit are
        // rewritten.
        if (!TakeUnit(number)) return {};
        double value = 0;
        if (!ParseLength(text, unitInches, value)) {
          return "'" + text + "' is no length: give a number of " + unitName + ", or one with mm, in or mil";
        }
        if (whole) {
          // For example, "0.5in" on a whole-millimetre option is 12.7, rounded to "13".
          text = std::to_string(std::llround(value));
        } else {
          std::ostringstream out;
          // Seventeen significant digits let the rewritten text read back as the same double.
          out.precision(17);
          out << value;
          text = out.str();
        }
        return {};
      },
      "", "");
}

CLI::Validator LengthIn(double unitInches, const std::string& unitName, double low, double high) {
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        double value = 0;
        if (!ParseLength(text, unitInches, value)) {
          return "needs a length: a number in " + unitName + ", or with mm, in or mil (got \"" + text + "\")";
        }
        // The range is inclusive. "5in" on a 0 to 100 mm option is 127 and is refused.
        if (value < low || value > high) {
          char range[96];
          std::snprintf(range, sizeof range, "%.10g to %.10g %s", low, high, unitName.c_str());
          return "must be from " + std::string(range) + " (got \"" + text + "\")";
        }
        char bare[40];
        std::snprintf(bare, sizeof bare, "%.17g", value);
        text = bare;
        return {};
      },
      "");
}

CLI::Validator AtMostCharacters(std::size_t limit) {
  return CLI::Validator(
      [limit](std::string& text) -> std::string {
        // size() counts bytes, so a multibyte character uses more than one of the limit.
        if (text.size() <= limit) return {};
        return "holds at most " + std::to_string(limit) + " characters, this text has " + std::to_string(text.size());
      },
      "TEXT (at most " + std::to_string(limit) + " characters)");
}

}  // namespace cli
