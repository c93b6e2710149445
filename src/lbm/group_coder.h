#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lbm {

// Group coding: four rows become one sequence of column values (bit k of a column's value is
// the pixel of row k, 1 = white), written as runs of equal values and ended by 0xFF. A code
// byte holds the value in its low nibble and the run length in its high nibble: 1..9 columns,
// 0xA = 10, 0xB = 16, 0xC = 32, 0xD = 64, 0xE = 128.
inline constexpr std::uint8_t kGroupTerminator = 0xFF;

// Appends the code bytes of a run of `length` columns of `value` (0..15): 0xE0 + v for every
// 128 columns, then at most one each of 0xD_, 0xC_, 0xB_, 0xA_, then n * 16 + v for 1..9.
void AppendRun(std::vector<std::uint8_t>& out, unsigned value, std::uint64_t length);

// Writes the code bytes of a run at `out`, returning the end; the caller provides room for
// length / 128 + 5 bytes.
std::uint8_t* WriteRun(std::uint8_t* out, unsigned value, std::uint64_t length);

// Codes columns 0 .. columns-1 of four rows (most significant bit leftmost, each row at least
// (columns + 7) / 8 bytes) and appends the code bytes and the terminator. Reads whole machine
// words: a block of 64 columns that is uniform in each row extends the current run at once.
void EncodeGroup(const std::uint8_t* const rows[4], std::uint32_t columns, std::vector<std::uint8_t>& out);

// The two coders of the composer. Both give the same bytes; they differ only in the columns they
// code: the per-pixel coder all W columns, the 32-pixel coder (W div 32) x 32 columns.
inline void EncodeGroupPerPixel(const std::uint8_t* const rows[4], std::uint32_t width,
                                std::vector<std::uint8_t>& out) {
  EncodeGroup(rows, width, out);
}
inline void EncodeGroup32(const std::uint8_t* const rows[4], std::uint32_t width, std::vector<std::uint8_t>& out) {
  EncodeGroup(rows, width / 32 * 32, out);
}

// Columns covered by a code byte (0 for a byte whose high nibble is 0 or 0xF).
inline constexpr std::uint8_t kColumnsOfNibble[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 32, 64, 128, 0};

}  // namespace lbm
