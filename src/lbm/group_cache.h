#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lbm {

// Decoded row groups of a film kept for reading it row by row: a row of a group that is held
// costs nothing; otherwise the least recently used group (an empty slot first) is decoded anew.
// The buffers are made on first use.
class GroupCache {
 public:
  // Forgets what is held and sets `slots` groups (at least 1) of four rows of `rowBytes` bytes.
  void Reset(int slots, std::size_t rowBytes) {
    Free();
    slotCount_ = slots < 1 ? 1 : slots;
    rowBytes_ = rowBytes;
    useCounter_ = 0;
  }
  // Gives the buffers back (they are made again on the next Row).
  void Free() {
    slots_.clear();
    buffers_.clear();
    buffers_.shrink_to_fit();
  }
  std::size_t RowBytes() const { return rowBytes_; }

  // Row `row`'s bytes; `decode(group, rows)` fills the four rows of a group that is not held.
  template <class Decode>
  const std::uint8_t* Row(std::uint32_t row, Decode&& decode) {
    const std::int64_t group = row / 4;
    if (slots_.empty()) {
      slots_.assign(static_cast<std::size_t>(slotCount_), Slot{});
      buffers_.assign(static_cast<std::size_t>(slotCount_) * 4 * rowBytes_, 0xFF);
    }
    std::size_t chosen = 0;
    for (std::size_t s = 0; s < slots_.size(); ++s) {
      if (slots_[s].group == group) {
        slots_[s].stamp = ++useCounter_;
        return RowOf(s, row % 4);
      }
      if (slots_[s].stamp < slots_[chosen].stamp) chosen = s;  // an empty slot has stamp 0
    }
    std::uint8_t* rows[4] = {RowOf(chosen, 0), RowOf(chosen, 1), RowOf(chosen, 2), RowOf(chosen, 3)};
    decode(static_cast<std::uint64_t>(group), rows);
    slots_[chosen] = {group, ++useCounter_};
    return RowOf(chosen, row % 4);
  }

 private:
  std::uint8_t* RowOf(std::size_t slot, unsigned k) { return buffers_.data() + (slot * 4 + k) * rowBytes_; }

  struct Slot {
    std::int64_t group = -1;  // -1 when empty
    std::uint64_t stamp = 0;
  };
  int slotCount_ = 1;
  std::size_t rowBytes_ = 0;
  std::vector<Slot> slots_;
  std::vector<std::uint8_t> buffers_;  // four rows per slot
  std::uint64_t useCounter_ = 0;
};

}  // namespace lbm
