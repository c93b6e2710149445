// Writes a large one-bit BMP of artwork-like content, row by row (no image held in memory):
//   make_bmp OUT.bmp WIDTH HEIGHT [DPI]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_bmp OUT.bmp WIDTH HEIGHT [DPI]\n");
    return 2;
  }
  const long width = std::atol(argv[2]), height = std::atol(argv[3]);
  const long dpi = argc > 4 ? std::atol(argv[4]) : 2032;
  const long rowBytes = (width + 31) / 32 * 4;
  unsigned char head[62] = {'B', 'M'};
  auto put32 = [&](int at, unsigned long v) {
    for (int i = 0; i < 4; ++i) head[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  put32(2, static_cast<unsigned long>(62 + rowBytes * height));
  put32(10, 62);
  put32(14, 40);
  put32(18, static_cast<unsigned long>(width));
  put32(22, static_cast<unsigned long>(height));
  head[26] = 1;
  head[28] = 1;
  put32(38, static_cast<unsigned long>(dpi / 0.0254));
  put32(42, static_cast<unsigned long>(dpi / 0.0254));
  put32(46, 2);
  head[58] = head[59] = head[60] = 0xFF;  // colour 1 white, colour 0 black
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  std::fwrite(head, 1, sizeof head, out);
  std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
  for (long y = 0; y < height; ++y) {
    std::memset(row.data(), 0xFF, row.size());
    // Tracks every 400 rows, 24 rows wide; pads on a 1000-pixel grid; a diagonal bus.
    const bool track = (y % 400) < 24;
    for (long x = 0; x < width; ++x) {
      const long px = x % 1000, py = y % 1000;
      const bool pad = (px - 500) * (px - 500) + (py - 500) * (py - 500) < 120 * 120;
      const bool diagonal = ((x + y) % 2000) < 30;
      if ((track && (x / 5000) % 2 == 0) || pad || diagonal) row[static_cast<std::size_t>(x / 8)] &= static_cast<unsigned char>(~(0x80 >> (x % 8)));
    }
    std::fwrite(row.data(), 1, row.size(), out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
