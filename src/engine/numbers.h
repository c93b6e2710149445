#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

// A number that is missing reads as 1e9 inches; every consumer ignores values of 1e6 or more.
inline constexpr double kAbsent = 1e9;
inline constexpr double kIgnoredFrom = 1e6;

inline constexpr double kMillimetre = 0.03937007874015748;  // inches per millimetre

// How the file writes coordinates: digits before and after the implied decimal point, zero
// suppression (1 = trailing zeros omitted, anything else = leading), and file units to inches.
struct NumberFormat {
  std::uint8_t integerDigits = 2;
  std::uint8_t decimalDigits = 3;
  std::uint8_t trailingZeros = 0;
  double unitScale = 1.0;
};

// The coordinate after the address letter at `letter` (its index in the block), in inches;
// kAbsent when nothing number-like follows or it does not convert. A number written with an
// explicit decimal point is taken as written, in file units.
double ReadNumber(std::string_view block, std::size_t letter, const NumberFormat& format);

// The number of the digits right after the first "D" (or "G") of the block; -1 when there is
// none, no digit follows, the digits overflow, or the letter lies beyond the 255th character.
std::int32_t FindDCode(std::string_view block);
std::int32_t FindGCode(std::string_view block);

// Rounds to the nearest integer, halves to even, held within +-2^30 so that pixel arithmetic
// on absurd coordinates stays defined.
std::int32_t RoundPixel(double value);

}  // namespace engine
