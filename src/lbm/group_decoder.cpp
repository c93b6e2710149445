#include "lbm/group_decoder.h"

#include <algorithm>
#include <cstring>

#include "lbm/group_coder.h"

namespace lbm {

namespace {

// Collects the bits of the four rows a word at a time.
class RowAssembler {
 public:
  RowAssembler(std::uint8_t* const rows[4], std::uint32_t columns) : rows_(rows), columns_(columns) {}

  std::uint64_t Filled() const { return filled_; }

  // Appends a run that fits into the word being assembled without filling it and without
  // reaching the end of the row; the common case of fine artwork.
  bool AppendShort(unsigned value, unsigned n) {
    if (n >= 64 - bits_ || filled_ + n > columns_) return false;
    const std::uint64_t ones = ((std::uint64_t{1} << n) - 1) << (64 - bits_ - n);
    acc_[0] |= ones & (std::uint64_t{0} - (value & 1));
    acc_[1] |= ones & (std::uint64_t{0} - ((value >> 1) & 1));
    acc_[2] |= ones & (std::uint64_t{0} - ((value >> 2) & 1));
    acc_[3] |= ones & (std::uint64_t{0} - ((value >> 3) & 1));
    bits_ += n;
    filled_ += n;
    return true;
  }

  // Appends `n` columns of `value`, dropping what lies beyond the row.
  void Append(unsigned value, std::uint64_t n) {
    n = std::min<std::uint64_t>(n, columns_ - filled_);
    while (n > 0) {
      if (bits_ == 0 && n >= 64) {
        // Whole words straight into the rows.
        const std::uint64_t words = n / 64;
        for (int k = 0; k < 4; ++k) {
          std::memset(rows_[k] + (filled_ / 8), ((value >> k) & 1) ? 0xFF : 0x00, static_cast<std::size_t>(words * 8));
        }
        filled_ += words * 64;
        n -= words * 64;
        continue;
      }
      const unsigned take = static_cast<unsigned>(std::min<std::uint64_t>(n, 64 - bits_));
      const std::uint64_t ones = take == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << take) - 1);
      const unsigned shift = 64 - bits_ - take;
      for (int k = 0; k < 4; ++k) {
        if ((value >> k) & 1) acc_[k] |= ones << shift;
      }
      bits_ += take;
      filled_ += take;
      n -= take;
      if (bits_ == 64) Store(8);
    }
  }

  // Writes the partly filled word.
  void Finish() {
    if (bits_ > 0) Store((bits_ + 7) / 8);
  }

 private:
  void Store(unsigned bytes) {
    const std::uint64_t wordStart = (filled_ - bits_) / 8;
    for (int k = 0; k < 4; ++k) {
      const std::uint64_t be = __builtin_bswap64(acc_[k]);
      std::memcpy(rows_[k] + wordStart, &be, bytes);
      acc_[k] = 0;
    }
    bits_ = 0;
  }

  std::uint8_t* const* rows_;
  std::uint64_t columns_;
  std::uint64_t filled_ = 0;
  unsigned bits_ = 0;
  std::uint64_t acc_[4] = {0, 0, 0, 0};
};

}  // namespace

GroupDecodeResult DecodeGroup(std::span<const std::uint8_t> data, std::uint32_t columns, std::uint8_t* const rows[4]) {
  GroupDecodeResult result;
  RowAssembler rowsOut(rows, columns);
  // Consecutive bytes of one value (long runs) are merged before they reach the rows.
  unsigned pendingValue = 0;
  std::uint64_t pending = 0;
  auto flush = [&] {
    if (pending > 0 && !(pending < 64 && rowsOut.AppendShort(pendingValue, static_cast<unsigned>(pending)))) {
      rowsOut.Append(pendingValue, pending);
    }
  };
  std::size_t i = 0;
  for (; i < data.size(); ++i) {
    const std::uint8_t b = data[i];
    if (b == kGroupTerminator) {
      result.terminated = true;
      ++i;
      break;
    }
    const unsigned n = kColumnsOfNibble[b >> 4];
    if (n == 0) {
      result.invalidBytes = true;
      continue;
    }
    result.columnsCoded += n;
    const unsigned v = b & 0xF;
    if (pending > 0 && v == pendingValue) {
      pending += n;
      continue;
    }
    flush();
    pendingValue = v;
    pending = n;
  }
  flush();
  if (rowsOut.Filled() < columns) rowsOut.Append(0xF, columns - rowsOut.Filled());
  rowsOut.Finish();
  result.bytesUsed = i;
  return result;
}

std::vector<std::uint64_t> IndexGroups(std::span<const std::uint8_t> body, std::uint64_t maxGroups) {
  std::vector<std::uint64_t> ends;
  const std::uint8_t* begin = body.data();
  const std::uint8_t* p = begin;
  const std::uint8_t* end = begin + body.size();
  while (p < end && ends.size() < maxGroups) {
    const void* hit = std::memchr(p, kGroupTerminator, static_cast<std::size_t>(end - p));
    if (!hit) break;
    const auto* q = static_cast<const std::uint8_t*>(hit);
    ends.push_back(static_cast<std::uint64_t>(q - begin));
    p = q + 1;
  }
  return ends;
}

}  // namespace lbm
