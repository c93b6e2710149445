// Any bytes as an LBM: the header fields come from the first seven bytes (W, H, form), the rest
// is the body; the reader loads, indexes and decodes rows without a fault.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lbm/header.h"
#include "lbm/lbm_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lbm::DecodeHeader({data, size});
  if (size < 7) return 0;
  lbm::Header header;
  header.width = (std::uint32_t{data[0]} << 16) | (std::uint32_t{data[1]} << 8) | data[2];
  header.height = (std::uint32_t{data[3]} << 16) | (std::uint32_t{data[4]} << 8) | data[5];
  header.form = (data[6] & 1) || header.width > 0xFFFF || header.height > 0xFFFF ? lbm::Form::Version2 : lbm::Form::Short;
  // Keep one decoded row within a few megabytes so that the fuzzer stays fast.
  if (header.width > (1u << 22)) header.width &= (1u << 22) - 1;
  std::vector<std::uint8_t> file = lbm::EncodeHeader(header);
  file.insert(file.end(), data + 7, data + size);
  lbm::LbmReader reader;
  if (reader.LoadBitmapStream(std::move(file), 2) != lbm::LoadResult::Loaded) return 0;
  const std::uint32_t h = reader.H();
  for (std::uint32_t y = 0; y < h && y < 24; ++y) reader.FetchRow(y);
  if (h > 0) {
    reader.FetchRow(h - 1);
    reader.FetchRow(h / 2);
  }
  reader.FetchRow(h);
  return 0;
}
