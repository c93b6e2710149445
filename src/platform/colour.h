#pragma once

#include <cstdint>

namespace platform {

// A colour value as the suite stores it in settings and job files: red in the lowest byte,
// green in the second, blue in the third (0x00BBGGRR).
using Colour = std::uint32_t;

inline constexpr Colour kBlack = 0x000000;
inline constexpr Colour kWhite = 0xFFFFFF;

constexpr Colour MakeColour(int r, int g, int b) {
  return static_cast<Colour>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(Colour c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(Colour c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(Colour c) { return static_cast<int>((c >> 16) & 0xFF); }

// The one-bit value of a colour on a monochrome bitmap: 1 (white) for light colours, 0 (black) for dark.
constexpr int MonoBitOf(Colour c) {
  return (RedOf(c) * 299 + GreenOf(c) * 587 + BlueOf(c) * 114) >= 128 * 1000 ? 1 : 0;
}

}  // namespace platform
