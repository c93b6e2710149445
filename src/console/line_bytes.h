#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Eight film rows become the bytes of one job line: the plot pipeline and the lightbar build
// their lines the same way.
namespace console {

namespace line_bytes_detail {

// Byte b spread over eight bytes: byte k of the result holds bit 7 - k of b (column k of the
// row, most significant bit first) in its lowest bit.
struct SpreadTable {
  std::uint64_t value[256];
  constexpr SpreadTable() : value() {
    for (int b = 0; b < 256; ++b) {
      std::uint64_t v = 0;
      for (int k = 0; k < 8; ++k) v |= std::uint64_t((b >> (7 - k)) & 1) << (8 * k);
      value[b] = v;
    }
  }
};
inline constexpr SpreadTable kSpread;

}  // namespace line_bytes_detail

static_assert(std::endian::native == std::endian::little, "the line bytes are stored from a little-endian word");

// Eight rows of eight pixels become eight line bytes: byte k has bit j set when pixel k of row
// j is set.
inline void Transpose8(const std::uint8_t in[8], std::uint8_t out[8]) {
  std::uint64_t x = 0;
  for (int j = 0; j < 8; ++j) x |= line_bytes_detail::kSpread.value[in[j]] << j;
  std::memcpy(out, &x, 8);  // byte k of x is the line byte of pixel k (little-endian host)
}

}  // namespace console
