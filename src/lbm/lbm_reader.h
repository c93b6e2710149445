#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lbm/group_cache.h"
#include "lbm/header.h"
#include "platform/files.h"

namespace lbm {

// What loading an LBM file found.
enum class LoadResult {
  Loaded,
  EmptyFile,
  NotLbm,      // shorter than 85,000 bytes or not "LP" at the start
  Unreadable,  // the file cannot be opened or read (the reader's Error() says why)
};

// The group index of a mapped film (see IndexGroups), built slice by slice; each slice's pages
// are given back once scanned, so that indexing a film larger than memory does not hold it.
// `bodyOffset` is where the body starts in the file.
std::vector<std::uint64_t> IndexMappedGroups(const platform::MappedFile& file, std::size_t bodyOffset,
                                             std::uint64_t maxGroups);

// The plot-side reader of an LBM: the whole file mapped, the group index, and a cache of decoded
// row groups, least recently used first out. The pages of the film far behind the group being
// decoded are given back as the reader walks forward, so a film larger than memory is read in
// bounded memory (a step back reads them from the file again).
//
// The reader never trusts the file: rows of groups missing from a short body read as white,
// a group that codes fewer columns than W is white to the end of the row, columns beyond W are
// dropped, and bytes after the last group are ignored. What was found is reported (Truncated(),
// DamagedGroups()) so that a caller can refuse to plot a damaged film.
class LbmReader {
 public:
  LbmReader() = default;
  LbmReader(const LbmReader&) = delete;
  LbmReader& operator=(const LbmReader&) = delete;

  // Loads a file with `slots` cached row groups (at least 1).
  [[nodiscard]] LoadResult LoadBitmapFile(const std::string& path, int slots);
  // Loads an LBM held in memory.
  [[nodiscard]] LoadResult LoadBitmapStream(std::vector<std::uint8_t> stream, int slots);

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
  // Throws platform::FileError when the mapped film could not be read whole (it was cut short
  // or its medium went away while it was read): what was read then is not the film.
  void CheckIntact() const { file_.ThrowIfDamaged(); }

  // Complete groups in the body, counted up to H / 4.
  std::uint64_t GroupsPresent() const { return groupEnds_.size(); }
  // The body holds fewer groups than H / 4.
  bool Truncated() const { return groupEnds_.size() < header_.height / 4; }
  // Groups decoded so far that are missing, coded other than the stated width, or held
  // invalid bytes.
  std::uint64_t DamagedGroups() const { return damagedGroups_; }

 private:
  LoadResult Load(int slots);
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

  GroupCache cache_;
  std::uint64_t damagedGroups_ = 0;
  std::vector<bool> decodedOnce_;
  std::uint64_t releasedTo_ = 0;  // body bytes before this were given back to the system
};

}  // namespace lbm
