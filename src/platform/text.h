#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/colour.h"

namespace platform {

// A font as the programs ask for it: a family name and a cell height in pixels (the height of
// the character cell, internal leading included), turned by 0, 90, 180 or 270 degrees.
struct Font {
  std::string name = "Arial";
  int height = 13;       // cell height in pixels
  int orientation = 0;   // tenths of a degree, counter-clockwise: 0, 900, 1800 or 2700
  bool bold = false;
  Colour colour = kBlack;
};

// One line of text rendered upright: a one-bit ink mask whose width is the sum of the glyph
// advances and whose height is the cell height; the baseline lies `ascent` rows below the top.
struct TextMask {
  int width = 0;
  int height = 0;
  int ascent = 0;
  std::vector<std::uint8_t> ink;  // width * height bytes, 1 = ink

  bool Ink(int x, int y) const { return ink[static_cast<std::size_t>(y) * width + x] != 0; }
};

// Raised when no usable face is found for a font name.
class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text drawn through FreeType; faces are found through fontconfig ("Arial" resolves to a
// metric-compatible face such as Liberation Sans). Thread-safe.
class TextRenderer {
 public:
  // Renders 8-bit Windows ANSI text without anti-aliasing.
  static TextMask Render(const Font& font, std::string_view text);
  // The advance width of the text in pixels.
  static int Width(const Font& font, std::string_view text);
  // The file of the face that a font name resolves to.
  static std::string FaceFile(const std::string& name, bool bold);
};

}  // namespace platform
