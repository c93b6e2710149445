#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Text read from a file, made safe to show: control characters (C0, DEL, and C1 as UTF-8 encodes
// it) become "\xNN", so that a film's notes or a job's texts cannot move the cursor, clear the
// screen or retitle a terminal. With `keepLines`, line feeds and tabs stay (a message of several
// lines); everything else passes unchanged.
inline std::string Printable(std::string_view text, bool keepLines = false) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  auto escape = [&](std::uint8_t b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (keepLines && (b == '\n' || b == '\t')) {
      out += static_cast<char>(b);
    } else if (b < 0x20 || b == 0x7F) {
      escape(b);
    } else if (b == 0xC2 && i + 1 < text.size() && static_cast<std::uint8_t>(text[i + 1]) >= 0x80 &&
               static_cast<std::uint8_t>(text[i + 1]) <= 0x9F) {
      escape(b);
      escape(static_cast<std::uint8_t>(text[++i]));
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

}  // namespace platform
