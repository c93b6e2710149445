#pragma once

// Fuzz bytes laid out as a plot job: the first 348 bytes are its header, the next 8 KiB the
// start of its line table, the rest (up to a block) its line data.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/plot_job.h"

namespace fuzz {

inline std::vector<std::uint8_t> JobOfBytes(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> job(formats::kJobHeadSize + formats::kJobBlockSize, 0xFF);
  std::fill(job.begin(), job.begin() + formats::kJobHeadSize, 0);
  const std::size_t header = std::min(size, formats::kJobHeaderSize);
  std::copy(data, data + header, job.begin());
  const std::size_t table = std::min(size - header, std::size_t{8192});
  std::copy(data + header, data + header + table, job.begin() + formats::kLineTableOffset);
  const std::size_t lines = std::min(size - header - table, formats::kJobBlockSize);
  std::copy(data + header + table, data + header + table + lines, job.begin() + formats::kJobHeadSize);
  return job;
}

}  // namespace fuzz
