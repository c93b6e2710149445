/*
 * Loads an LBM either from a mapped file or from a buffer the reader owns, then records where each
 * four-row group ends in the body. Rows are served through the group cache, which calls DecodeInto
 * when it has to decode a group. Every load starts with Reset, so nothing from a previous film
 * remains. Load then parses the header, rounds the width down to a multiple of 64, builds the
 * index and sizes the cache. While a mapped film is decoded, pages far behind the current group
 * are given back to the system.
 */
#include "lbm/lbm_reader.h"

#include <algorithm>
#include <cstring>

#include "lbm/group_decoder.h"

namespace lbm {

namespace {

// Films are indexed in slices of this size, and the pages behind the decoded group are given
// back in steps of this size, keeping as much behind it for the cache's steps back.
constexpr std::size_t kReleaseStep = 8u << 20;

}  // namespace

// The body is scanned in 8 MiB slices. Ends found in a slice are relative to that slice, so adding
// `from` makes them body-relative: an end at 5 in the second slice becomes 8,388,613. Each slice's
// pages are released once the slice is scanned.
std::vector<std::uint64_t> IndexMappedGroups(const platform::MappedFile& file, std::size_t bodyOffset,
                                             std::uint64_t maxGroups) {
  const std::span<const std::uint8_t> data = file.Bytes();
  std::vector<std::uint64_t> ends;
  // A file that ends at or inside the header has no body, and its index is empty.
  if (data.size() <= bodyOffset) return ends;
  const std::span<const std::uint8_t> body = data.subspan(bodyOffset);
  for (std::size_t from = 0; from < body.size() && ends.size() < maxGroups; from += kReleaseStep) {
    const std::size_t size = std::min(kReleaseStep, body.size() - from);
    for (const std::uint64_t end : IndexGroups(body.subspan(from, size), maxGroups - ends.size())) ends.push_back(from + end);
    file.Release(bodyOffset + from, bodyOffset + from + size);
  }
  return ends;
}

LoadResult LbmReader::LoadBitmapFile(const std::string& path, int slots) {
  Reset();
  // An empty memory_ is what makes Load index the mapped file.
  memory_.clear();
  try {
    file_ = platform::MappedFile(path);
  } catch (const platform::FileError& e) {
    // The message is kept for Error(), and data_ is emptied so it views nothing.
    error_ = e.what();
    data_ = {};
    return LoadResult::Unreadable;
  }
  data_ = file_.Bytes();
  return Load(slots);
}

LoadResult LbmReader::LoadBitmapStream(std::vector<std::uint8_t> stream, int slots) {
  Reset();
  // The previous mapping is replaced. A non-empty memory_ selects the in-memory index in Load.
  file_ = platform::MappedFile();
  memory_ = std::move(stream);
  data_ = memory_;
  return Load(slots);
}

// After this, FetchRow returns nullptr until a load succeeds.
void LbmReader::Reset() {
  FreeRowBuffers();
  loaded_ = false;
  header_ = Header{};
  width_ = 0;
  body_ = {};
  groupEnds_.clear();
  decodedOnce_.clear();
  damagedGroups_ = 0;
  releasedTo_ = 0;
  error_.clear();
}

LoadResult LbmReader::Load(int slots) {
  ParsedHeader parsed = DecodeHeader(data_);
  if (parsed.status == HeaderStatus::Empty) return LoadResult::EmptyFile;
  if (parsed.status == HeaderStatus::NotLbm) return LoadResult::NotLbm;
  header_ = std::move(parsed.header);
  // For example, a stored width of 1000 is served as 960. StoredWidth still reports 1000.
  width_ = header_.width / 64 * 64;
  body_ = data_.size() > kHeaderSize ? data_.subspan(kHeaderSize) : std::span<const std::uint8_t>();
  // At most H / 4 groups are indexed, so groups beyond that are ignored.
  groupEnds_ = memory_.empty() ? IndexMappedGroups(file_, kHeaderSize, header_.height / 4)
                               : IndexGroups(body_, header_.height / 4);
  // Each row buffer is W / 8 + 16 bytes, which is 136 bytes for W = 960.
  cache_.Reset(slots, width_ / 8 + 16);
  // There is one flag per group, so damage is counted only once even when an evicted group is
  // decoded again.
  decodedOnce_.assign(header_.height / 4, false);
  loaded_ = true;
  return LoadResult::Loaded;
}

void LbmReader::FreeRowBuffers() {
  cache_.Free();
}

void LbmReader::DecodeInto(std::uint64_t group, std::uint8_t* const rows[4]) {
  std::span<const std::uint8_t> data;
  if (group >= header_.height / 4) {
    // Rows after the last whole group (H not a multiple of 4) have no data: white.
    for (int k = 0; k < 4; ++k) std::memset(rows[k], 0xFF, cache_.RowBytes());
    return;
  }
  if (group < groupEnds_.size()) {
    // Each entry holds the offset of its group's last byte. With ends {10, 25}, group 1 is bytes
    // 11 to 25.
    const std::uint64_t start = group == 0 ? 0 : groupEnds_[group - 1] + 1;
    data = body_.subspan(start, groupEnds_[group] + 1 - start);
    // Once start is two steps past releasedTo_, everything up to one step behind start is
    // released. For example, with releasedTo_ at 0 and start at 16 MiB, body bytes [0, 8 MiB) are
    // released. One step stays mapped for steps back.
    if (start >= releasedTo_ + 2 * kReleaseStep) {
      file_.Release(kHeaderSize + releasedTo_, kHeaderSize + start - kReleaseStep);
      releasedTo_ = start - kReleaseStep;
    }
  } else if (group == groupEnds_.size()) {
    // The unterminated tail of a truncated body, if any.
    const std::uint64_t start = group == 0 ? 0 : groupEnds_[group - 1] + 1;
    if (start < body_.size()) data = body_.subspan(start);
  }
  const GroupDecodeResult result = DecodeGroup(data, width_, rows);
  // Soundness is judged against the stated width, not the rounded one.
  if (group < decodedOnce_.size() && !decodedOnce_[group]) {
    decodedOnce_[group] = true;
    if (!result.Sound(header_.width)) ++damagedGroups_;
  }
}

const std::uint8_t* LbmReader::FetchRow(std::uint32_t row) {
  if (!loaded_ || row >= header_.height) return nullptr;
  return cache_.Row(row, [this](std::uint64_t group, std::uint8_t* const rows[4]) { DecodeInto(group, rows); });
}

}  // namespace lbm
