/*
 * Turns four one-bit rows into group code bytes. EncodeGroup reads each row 64 columns at a time
 * through LoadWord and gets a column's 4-bit value from the four words with ValueAt. It carries
 * the current run's value and length across blocks and hands each finished run to AppendRun.
 * WriteRun splits a length exactly as AppendRun does, but into a caller's buffer. Zero columns
 * give the terminator alone.
 */
#include "lbm/group_coder.h"

#include <algorithm>
#include <cstring>

namespace lbm {

namespace {

// 64 pixels of a row from byte `index` on, the first pixel in the most significant bit; bytes
// past the row read as 0.
inline std::uint64_t LoadWord(const std::uint8_t* row, std::uint32_t index, std::uint32_t rowBytes) {
  std::uint64_t v = 0;
  // A short last block copies only the bytes the row still has, and the rest of v stays 0; on a
  // little-endian machine the swap puts the row's first byte in the top eight bits.
  if (index + 8 <= rowBytes) {
    std::memcpy(&v, row + index, 8);
  } else {
    std::memcpy(&v, row + index, rowBytes - index);
  }
  return __builtin_bswap64(v);
}

inline unsigned ValueAt(const std::uint64_t w[4], unsigned column) {
  const unsigned shift = 63 - column;
  return static_cast<unsigned>(((w[0] >> shift) & 1) | (((w[1] >> shift) & 1) << 1) | (((w[2] >> shift) & 1) << 2) |
                               (((w[3] >> shift) & 1) << 3));
}

}  // namespace

void AppendRun(std::vector<std::uint8_t>& out, unsigned value, std::uint64_t length) {
  value &= 0xF;
  // Example: 300 columns give two 0xE_ bytes (256), then 44 gives 0xC_ (32), 12 gives 0xA_ (10)
  // and 2 ends as 0x2_. Under 128 left, each smaller code is needed at most once and the last byte
  // holds 1..9; length 0 appends nothing.
  if (length >= 128) {
    out.insert(out.end(), static_cast<std::size_t>(length / 128), static_cast<std::uint8_t>(0xE0 | value));
    length %= 128;
  }
  if (length >= 64) { out.push_back(static_cast<std::uint8_t>(0xD0 | value)); length -= 64; }
  if (length >= 32) { out.push_back(static_cast<std::uint8_t>(0xC0 | value)); length -= 32; }
  if (length >= 16) { out.push_back(static_cast<std::uint8_t>(0xB0 | value)); length -= 16; }
  if (length >= 10) { out.push_back(static_cast<std::uint8_t>(0xA0 | value)); length -= 10; }
  if (length > 0) out.push_back(static_cast<std::uint8_t>(length * 16 + value));
}

std::uint8_t* WriteRun(std::uint8_t* out, unsigned value, std::uint64_t length) {
  value &= 0xF;
  if (length >= 128) {
    const std::size_t n = static_cast<std::size_t>(length / 128);
    std::memset(out, static_cast<int>(0xE0 | value), n);
    out += n;
    length %= 128;
  }
  if (length >= 64) { *out++ = static_cast<std::uint8_t>(0xD0 | value); length -= 64; }
  if (length >= 32) { *out++ = static_cast<std::uint8_t>(0xC0 | value); length -= 32; }
  if (length >= 16) { *out++ = static_cast<std::uint8_t>(0xB0 | value); length -= 16; }
  if (length >= 10) { *out++ = static_cast<std::uint8_t>(0xA0 | value); length -= 10; }
  if (length > 0) *out++ = static_cast<std::uint8_t>(length * 16 + value);
  return out;
}

void EncodeGroup(const std::uint8_t* const rows[4], std::uint32_t columns, std::vector<std::uint8_t>& out) {
  const std::uint32_t rowBytes = (columns + 7) / 8;
  int value = -1;           // value of the current run; -1 before the first column
  std::uint64_t run = 0;    // columns in the current run
  std::uint64_t w[4];
  for (std::uint32_t column = 0; column < columns; column += 64) {
    const unsigned count = std::min<std::uint32_t>(64, columns - column);
    // Masking drops pixels past `columns` in a row's last byte, so they never enter a value.
    const std::uint64_t mask = count == 64 ? ~std::uint64_t{0} : ~std::uint64_t{0} << (64 - count);
    const std::uint32_t index = column / 8;
    for (int k = 0; k < 4; ++k) w[k] = LoadWord(rows[k], index, rowBytes);
    // A block that is all white or all black in each row is one value throughout.
    unsigned uniform = 0;
    bool isUniform = true;
    for (int k = 0; k < 4; ++k) {
      const std::uint64_t m = w[k] & mask;
      if (m == mask) uniform |= 1u << k;
      else if (m != 0) isUniform = false;
    }
    if (isUniform) {
      // The first block has value -1, so it always starts a new run.
      if (static_cast<int>(uniform) == value) {
        run += count;
      } else {
        if (value >= 0) AppendRun(out, static_cast<unsigned>(value), run);
        value = static_cast<int>(uniform);
        run = count;
      }
      continue;
    }
    // Columns where any row differs from the column before start a new run.
    if (value < 0) {
      value = static_cast<int>(ValueAt(w, 0));
      run = 0;
    }
    std::uint64_t change = 0;
    // Bit c is set when any row's column c differs from column c-1; for column 0 the earlier
    // column is the current run's value. Example, first block with row 0 = 1100… and the other
    // rows 0: value 1, only column 2 changes, so a run of 2 of value 1 is emitted and value 0 runs
    // on for 62.
    for (int k = 0; k < 4; ++k) {
      const std::uint64_t previous = static_cast<std::uint64_t>((value >> k) & 1) << 63;
      change |= w[k] ^ ((w[k] >> 1) | previous);
    }
    change &= mask;
    unsigned position = 0;
    while (change) {
      const unsigned c = static_cast<unsigned>(__builtin_clzll(change));
      run += c - position;
      AppendRun(out, static_cast<unsigned>(value), run);
      value = static_cast<int>(ValueAt(w, c));
      run = 0;
      position = c;
      change &= ~(std::uint64_t{1} << (63 - c));
    }
    // The columns after the last change stay open and may continue into the next block.
    run += count - position;
  }
  if (value >= 0) AppendRun(out, static_cast<unsigned>(value), run);
  out.push_back(kGroupTerminator);
}

}  // namespace lbm
