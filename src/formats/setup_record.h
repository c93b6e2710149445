#pragma once

#include <cstddef>
#include <cstdint>

namespace formats {

// The console's setup table file: one record of 5,044 bytes, known by its size alone.
inline constexpr std::size_t kSetupTableSize = 5044;
inline constexpr const char* kSetupFileName = "MX700.phs";
inline bool LooksLikeSetupTable(std::uint64_t fileSize) { return fileSize == kSetupTableSize; }

}  // namespace formats
