#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/colour.h"
#include "platform/error.h"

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

// A face's proportions relative to its character cell (the Windows cell: win ascent plus win
// descent): the em size and the ascent for a cell of height 1, the underline's distance below
// the baseline and its thickness per em.
struct FaceMetrics {
  std::string file;
  double emPerCell = 1;
  double ascentPerCell = 0.8;
  double underlinePosition = 0.1;
  double underlineThickness = 0.05;
};

// Raised when no usable face is found for a font name.
class FontError : public platform::Error {
 public:
  using platform::Error::Error;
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
  // The proportions of that face, for drawing it through other libraries at the same cell height.
  static FaceMetrics Metrics(const std::string& name, bool bold);
};

// 8-bit Windows ANSI (code page 1252) text as UTF-8, and back. The way back gives nothing when
// the text is not valid UTF-8 or holds a character that code page 1252 cannot store.
std::string AnsiToUtf8(std::string_view ansi);
std::optional<std::string> Utf8ToAnsi(std::string_view utf8);

}  // namespace platform
