/*
 * The constructor writes a zeroed header of full size, so the body lands at its final offset.
 * Groups are then appended. Finish overwrites the placeholder with the real header and commits the
 * file.
 */
#include "lbm/lbm_writer.h"

#include <algorithm>

#include "lbm/group_coder.h"

namespace lbm {

LbmWriter::LbmWriter(const std::string& path) : file_(path) {
  const std::vector<std::uint8_t> placeholder(kHeaderSize, 0);
  file_.Write(placeholder.data(), placeholder.size());
}

void LbmWriter::AppendGroup(const std::uint8_t* const rows[4], std::uint32_t columns) {
  scratch_.clear();
  EncodeGroup(rows, columns, scratch_);
  file_.Write(scratch_.data(), scratch_.size());
  ++groups_;
}

void LbmWriter::AppendCoded(std::span<const std::uint8_t> bytes) {
  file_.Write(bytes.data(), bytes.size());
  // Each 0xFF byte is counted as the end of one group.
  groups_ += static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), std::uint8_t{0xFF}));
}

void LbmWriter::Finish(const Header& header) {
  const std::vector<std::uint8_t> bytes = EncodeHeader(header);
  file_.WriteAt(0, bytes.data(), bytes.size());
  file_.Commit();
}

}  // namespace lbm
