/*
 * Builds the fixed parts of link frames and the echoed answer, and reads an echoed answer back.
 * FrameTrailer joins a command byte, the checksum from FrameChecksum and the constant bytes from
 * TrailerMark. EchoAnswer and ReadEcho write and parse the same 20-byte layout.
 */
#include "formats/link_frame.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/byte_order.h"

namespace formats {

const std::array<std::uint8_t, kTrailerMarkSize>& TrailerMark() {
  // Built once on first use: m[i] = i + 5 gives 5, 6, ..., 24 for trailer bytes 5..24.
  static const std::array<std::uint8_t, kTrailerMarkSize> mark = [] {
    std::array<std::uint8_t, kTrailerMarkSize> m{};
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(i + kTrailerMarkOffset);
    return m;
  }();
  return mark;
}

std::uint32_t FrameChecksum(const std::uint8_t* payload, std::size_t length) {
  std::uint32_t sum = 0;
  // Unsigned addition wraps modulo 2^32 when the byte sum exceeds 32 bits.
  for (std::size_t i = 0; i < length; ++i) sum += payload[i];
  return sum;
}

std::array<std::uint8_t, kFrameTrailerSize> FrameTrailer(std::uint8_t command, std::uint32_t checksum) {
  std::array<std::uint8_t, kFrameTrailerSize> trailer{};
  trailer[0] = command;
  // The checksum goes in bytes 1..4; a checksum of 0x00000102 is stored as 00 00 01 02.
  platform::StoreBigEndian<4>(&trailer[1], checksum);
  std::copy(TrailerMark().begin(), TrailerMark().end(), trailer.begin() + kTrailerMarkOffset);
  return trailer;
}

std::array<std::uint8_t, kAnswerSize> EchoAnswer(const EchoedAnswer& answer) {
  // Zero-initialised, so bytes 13..19 after the mark stay zero.
  std::array<std::uint8_t, kAnswerSize> bytes{};
  bytes[0] = answer.status;
  platform::StoreBigEndian<4>(&bytes[kEchoFrameOffset], answer.frame);
  platform::StoreBigEndian<4>(&bytes[kEchoBlockOffset], answer.block);
  std::copy(std::begin(kEchoMark), std::end(kEchoMark), bytes.begin() + kEchoMarkOffset);
  return bytes;
}

std::optional<EchoedAnswer> ReadEcho(const std::uint8_t* bytes, std::size_t n) {
  // Only the length and the mark are checked; the zero bytes after the mark are not.
  if (n < kAnswerSize || std::memcmp(bytes + kEchoMarkOffset, kEchoMark, sizeof kEchoMark) != 0) return std::nullopt;
  EchoedAnswer answer;
  answer.status = bytes[0];
  answer.frame = static_cast<std::uint32_t>(platform::LoadBigEndian<4>(bytes + kEchoFrameOffset));
  answer.block = static_cast<std::uint32_t>(platform::LoadBigEndian<4>(bytes + kEchoBlockOffset));
  return answer;
}

}  // namespace formats
