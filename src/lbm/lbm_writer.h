#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lbm/header.h"
#include "platform/files.h"

namespace lbm {

// Writes an LBM file as its groups come: a placeholder header first, the body group by group,
// then the real header once the preview and thumbnail are known. The file appears under its
// name only when Finish() succeeds; a writer destroyed before that leaves no file behind.
class LbmWriter {
 public:
  explicit LbmWriter(const std::string& path);

  // Codes four rows of `columns` pixels and appends the group.
  void AppendGroup(const std::uint8_t* const rows[4], std::uint32_t columns);
  // Appends one or more groups already coded (terminators included).
  void AppendCoded(std::span<const std::uint8_t> bytes);
  std::uint64_t GroupsWritten() const { return groups_; }

  // Writes the header and puts the file in place.
  void Finish(const Header& header);
  // Gives up: no file is left behind.
  void Abort() { file_.Abort(); }

 private:
  platform::AtomicFile file_;
  std::vector<std::uint8_t> scratch_;
  std::uint64_t groups_ = 0;
};

}  // namespace lbm
