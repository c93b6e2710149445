#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lbm {

// What decoding one group found.
struct GroupDecodeResult {
  std::size_t bytesUsed = 0;        // code bytes read, the terminator included when found
  std::uint64_t columnsCoded = 0;   // columns the code bytes cover
  bool terminated = false;          // the group ended with 0xFF inside the data
  bool invalidBytes = false;        // code bytes whose high nibble is 0 or 0xF (they cover nothing)

  // The group codes exactly `width` columns with valid bytes and a terminator.
  bool Sound(std::uint64_t width) const { return terminated && !invalidBytes && columnsCoded == width; }
};

// Bytes a decoded row needs: whole 64-bit words, so that rows are written a word at a time.
inline std::size_t DecodedRowBytes(std::uint32_t columns) { return (std::size_t{columns} + 63) / 64 * 8; }

// Decodes one group starting at data[0] into four rows of `columns` pixels (most significant
// bit leftmost; bit k of a column value goes to row k). Never reads past `data` and never
// writes past DecodedRowBytes(columns) bytes of a row: columns coded beyond `columns` are
// dropped, and columns the group does not reach are white.
GroupDecodeResult DecodeGroup(std::span<const std::uint8_t> data, std::uint32_t columns, std::uint8_t* const rows[4]);

// The fewest body bytes that can hold H / 4 sound groups of W columns: each group codes at least
// W div 32 x 32 columns (both writers' coders) at 128 columns a byte, and ends with 0xFF. A
// body shorter than this cannot be a whole film; a reader refuses it before any work on it.
inline std::uint64_t MinimumBodyBytes(std::uint32_t width, std::uint32_t height) {
  return (std::uint64_t{width} / 128 + 1) * (std::uint64_t{height} / 4);
}

// The group index: the offset of each group's terminator in the body, found with one scan for
// 0xFF (no code byte reaches 0xF0). Group g runs from (g == 0 ? 0 : end[g - 1] + 1) to end[g].
// At most `maxGroups` are listed.
std::vector<std::uint64_t> IndexGroups(std::span<const std::uint8_t> body, std::uint64_t maxGroups);

}  // namespace lbm
