#pragma once

#include <cstdint>
#include <string>

#include "lbm/header.h"
#include "lbm/lbm_reader.h"

namespace console {

// What a full check of an LBM file found: its header, and whether every row group of the
// body is present and codes exactly the stated width.
struct LbmInspection {
  lbm::LoadResult loadResult = lbm::LoadResult::Loaded;
  std::string error;               // why the file could not be read
  lbm::Header header;
  std::uint64_t bodyBytes = 0;
  std::uint64_t groupsExpected = 0;  // H / 4
  std::uint64_t groupsPresent = 0;
  std::uint64_t damagedGroups = 0;   // missing, too short, too long or with invalid bytes

  bool Sound() const { return loadResult == lbm::LoadResult::Loaded && groupsPresent == groupsExpected && damagedGroups == 0; }
};

// Reads the header and decodes every row group.
LbmInspection InspectLbm(const std::string& path);

// The inspection in a few lines for the operator.
std::string DescribeLbm(const std::string& path, const LbmInspection& inspection);

}  // namespace console
