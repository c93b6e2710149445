#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/setup_table.h"
#include "lbm/header.h"
#include "lbm/lbm_writer.h"

namespace testing_support {

// Fine artwork with diagonals: no two neighbouring rows or columns alike for long. True: white.
inline bool Artwork(std::uint32_t x, std::uint32_t y) { return ((x / 3 + y / 5) % 4 != 0) && !((x + 2 * y) % 37 < 3); }

// Writes a film of w x h pixels at r dpi; `white(x, y)` gives each pixel.
inline void WriteFilm(const std::string& path, std::uint32_t w, std::uint32_t h, std::uint16_t r,
                      const std::function<bool(std::uint32_t, std::uint32_t)>& white = Artwork) {
  lbm::LbmWriter writer(path);
  std::vector<std::vector<std::uint8_t>> rows(4, std::vector<std::uint8_t>((w + 7) / 8));
  for (std::uint32_t g = 0; g < h / 4; ++g) {
    for (int k = 0; k < 4; ++k) {
      std::fill(rows[k].begin(), rows[k].end(), 0);
      for (std::uint32_t x = 0; x < w; ++x) {
        if (white(x, 4 * g + static_cast<std::uint32_t>(k))) rows[k][x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    const std::uint8_t* four[4] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()};
    writer.AppendGroup(four, w);
  }
  lbm::Header header;
  header.form = lbm::FormFor(w, h);
  header.width = w;
  header.height = h;
  header.resolution = r;
  writer.Finish(header);
}

// A machine without corrections whose drum is about 400 mm around: close to 25,400 steps per inch.
inline console::SetupTable MachineWithoutErrors() {
  console::SetupTable t;
  t.ApplyStartupDefaults();
  t.SetDiameter(1, 127.324);
  return t;
}

}  // namespace testing_support
