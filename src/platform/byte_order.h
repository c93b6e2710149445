#pragma once

#include <cstddef>
#include <cstdint>

// Numbers in files and frames, byte by byte: the console's own records are little-endian, the
// film format, the frame checksum and the pattern job's header big-endian. Each format says
// which; these are the only places the bytes are put together.
namespace platform {

template <std::size_t Bytes>
inline void StoreBigEndian(std::uint8_t* p, std::uint64_t v) {
  for (std::size_t i = 0; i < Bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * (Bytes - 1 - i)));
}

template <std::size_t Bytes>
inline std::uint64_t LoadBigEndian(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < Bytes; ++i) v = (v << 8) | p[i];
  return v;
}

template <std::size_t Bytes>
inline void StoreLittleEndian(std::uint8_t* p, std::uint64_t v) {
  for (std::size_t i = 0; i < Bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

template <std::size_t Bytes>
inline std::uint64_t LoadLittleEndian(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (std::size_t i = Bytes; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

}  // namespace platform
