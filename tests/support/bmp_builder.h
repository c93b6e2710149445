/*
 * Builds a Windows BMP file image in memory for tests, from a layout and a callback that says
 * which pixels are light, and can write those bytes to disk. MakeBmp lays out the 14-byte file
 * header, an info header of the given size, a two-entry palette and padded pixel rows. Every
 * number is stored little-endian through Put16 and Put32.
 */
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

inline void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A hand-made one-bit BMP: `light(x, y)` gives the picture (top row first).
struct BmpLayout {
  int width = 37;
  int height = 11;
  std::uint32_t headerSize = 40;
  bool topDown = false;
  bool whiteFirst = false;  // colour table order
  int bitsPerPixel = 1;
  std::uint32_t compression = 0;
  int ppm = 3937;
};

inline std::vector<std::uint8_t> MakeBmp(const BmpLayout& s, const std::function<bool(int, int)>& light) {
  // Rows are padded to whole 4-byte words: 37 pixels at one bit need (37 + 31) / 32 * 4 = 8 bytes.
  const std::size_t rowBytes = (static_cast<std::size_t>(s.width) * s.bitsPerPixel + 31) / 32 * 4;
  // Pixels start after both headers and two 4-byte palette entries.
  const std::uint32_t offset = 14 + s.headerSize + 8;
  std::vector<std::uint8_t> b(offset + rowBytes * s.height, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, offset);
  Put32(b, 14, s.headerSize);
  Put32(b, 18, static_cast<std::uint32_t>(s.width));
  // A negative height marks rows that are stored top row first.
  Put32(b, 22, static_cast<std::uint32_t>(s.topDown ? -s.height : s.height));
  Put16(b, 26, 1);
  Put16(b, 28, static_cast<std::uint32_t>(s.bitsPerPixel));
  Put32(b, 30, s.compression);
  Put32(b, 38, static_cast<std::uint32_t>(s.ppm));
  Put32(b, 42, static_cast<std::uint32_t>(s.ppm));
  std::uint8_t* pal = &b[14 + s.headerSize];
  const std::uint8_t first = s.whiteFirst ? 0xFF : 0x00;
  for (int i = 0; i < 3; ++i) {
    pal[i] = first;
    pal[4 + i] = static_cast<std::uint8_t>(~first);
  }
  for (int row = 0; row < s.height; ++row) {
    // Bottom-up files hold the last picture row first.
    const int y = s.topDown ? row : s.height - 1 - row;
    std::uint8_t* r = &b[offset + rowBytes * row];
    for (int x = 0; x < s.width; ++x) {
      // Index of the light colour is 0 when white comes first.
      const bool bit = light(x, y) != s.whiteFirst;
      // Pixels are packed most significant bit first, eight to a byte.
      if (bit) r[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return b;
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}


}  // namespace testing_support
