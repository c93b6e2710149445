#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lbm/header.h"
#include "platform/files.h"

namespace lbm {

// What loading an LBM file found.
enum class LoadResult {
  Loaded,
  EmptyFile,
  NotLbm,      // shorter than 85,000 bytes or not "LP" at the start
  Unreadable,  // the file cannot be opened or read
};

// The plot-side reader of an LBM: the whole file in memory (mapped), the group index, and a
// cache of decoded row groups, least recently used first out.
//
// The reader never trusts the file: rows of groups missing from a short body read as white,
// a group that codes fewer columns than W is white to the end of the row, columns beyond W are
// dropped, and bytes after the last group are ignored. What was found is reported (Truncated(),
// DamagedGroups()) so that a caller can refuse to plot a damaged film.
class TNLBM {
 public:
  // Results of loading, as the codes of LoadResult (Unreadable: see Error()).
  static constexpr int kLoaded = static_cast<int>(LoadResult::Loaded);
  static constexpr int kEmptyFile = static_cast<int>(LoadResult::EmptyFile);
  static constexpr int kNotLbm = static_cast<int>(LoadResult::NotLbm);
  static constexpr int kUnreadable = static_cast<int>(LoadResult::Unreadable);

  TNLBM() = default;
  TNLBM(const TNLBM&) = delete;
  TNLBM& operator=(const TNLBM&) = delete;

  // Loads a file with `slots` cached row groups (at least 1).
  [[nodiscard]] int LoadBitmapFile(const std::string& path, int slots);
  // Loads an LBM held in memory.
  [[nodiscard]] int LoadBitmapStream(std::vector<std::uint8_t> stream, int slots);

  // The row's W / 8 bytes (at least W / 8 + 16 bytes are addressable), or nullptr when the row
  // is at or beyond H. Valid until the next FetchRow.
  const std::uint8_t* FetchRow(std::uint32_t row);
  // Releases the row buffers (FetchRow allocates them again when called).
  void FreeRowBuffers();

  std::uint32_t R() const { return header_.resolution; }
  std::uint32_t W() const { return width_; }                      // width rounded down to 64
  std::uint32_t H() const { return header_.height; }
  std::uint32_t StoredWidth() const { return header_.width; }     // the width the file states
  const Header& FileHeader() const { return header_; }
  std::span<const std::uint8_t> Body() const { return body_; }
  const std::string& Error() const { return error_; }

  // Complete groups in the body, counted up to H / 4.
  std::uint64_t GroupsPresent() const { return groupEnds_.size(); }
  // The body holds fewer groups than H / 4.
  bool Truncated() const { return groupEnds_.size() < header_.height / 4; }
  // Groups decoded so far that are missing, coded other than the stated width, or held
  // invalid bytes.
  std::uint64_t DamagedGroups() const { return damagedGroups_; }

 private:
  int Load(int slots);
  void Reset();
  void DecodeInto(std::uint64_t group, std::uint8_t* const rows[4]);

  bool loaded_ = false;
  platform::MappedFile file_;
  std::vector<std::uint8_t> memory_;
  std::span<const std::uint8_t> data_;
  std::span<const std::uint8_t> body_;
  Header header_;
  std::uint32_t width_ = 0;
  std::vector<std::uint64_t> groupEnds_;
  std::string error_;

  struct Slot {
    std::int64_t group = -1;  // -1 when empty
    std::uint64_t stamp = 0;
  };
  int slotCount_ = 0;
  std::vector<Slot> slots_;
  std::vector<std::uint8_t> buffers_;  // 4 rows per slot
  std::size_t rowBytes_ = 0;
  std::uint64_t useCounter_ = 0;
  std::uint64_t damagedGroups_ = 0;
  std::vector<bool> decodedOnce_;
};

}  // namespace lbm
