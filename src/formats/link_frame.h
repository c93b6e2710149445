#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The frames the console and the plotter exchange: what the link sends and the virtual plotter
// reads, in one place for both.
//
// A frame is the preamble (4 bytes) and the plotter's signature (4 bytes), the payload, and a
// 25-byte trailer: the command, the payload's byte sum most significant byte first, and the
// bytes 5, 6, ..., 24. The plotter answers each frame.
namespace formats {

inline constexpr std::size_t kFrameHeaderSize = 8;  // preamble and signature
inline constexpr std::size_t kTrailerMarkOffset = 5;
inline constexpr std::size_t kTrailerMarkSize = 20;  // trailer bytes 5..24 are 5, 6, ..., 24
inline constexpr std::uint32_t kJobUploadBlock = 262144;
inline constexpr std::uint32_t kPatternUploadBlock = 1048576;
inline constexpr std::size_t kFrameTrailerSize = 25;
inline constexpr std::uint8_t kFramePreamble[4] = {0x7B, 0xFF, 0xEA, 0xFF};
inline constexpr std::uint8_t kHandshakeByte = 0x7B;
inline constexpr std::uint32_t kHandshakeBlockSize = 64;

// A plotter that echoes answers in 20 bytes: the status, the number of the frame answered
// (counted from 1 on each connection) and the block index the plotter gave its payload (0 for an
// announcement, probe or header, then 1, 2, ... in the order of the upload), both most
// significant byte first, and the mark "ECHO". The remaining bytes are zero.
inline constexpr std::size_t kAnswerSize = 20;
inline constexpr std::size_t kEchoFrameOffset = 1;
inline constexpr std::size_t kEchoBlockOffset = 5;
inline constexpr std::size_t kEchoMarkOffset = 9;
inline constexpr std::uint8_t kEchoMark[4] = {'E', 'C', 'H', 'O'};

struct EchoedAnswer {
  std::uint8_t status = 0;
  std::uint32_t frame = 0;
  std::uint32_t block = 0;
};
std::array<std::uint8_t, kAnswerSize> EchoAnswer(const EchoedAnswer& answer);
// The echo in the first kAnswerSize bytes, when they carry its mark.
std::optional<EchoedAnswer> ReadEcho(const std::uint8_t* bytes, std::size_t n);

// The plain byte sum of a frame's payload.
std::uint32_t FrameChecksum(const std::uint8_t* payload, std::size_t length);
// The 25-byte trailer of a frame: command, checksum (most significant byte first), 5..24.
std::array<std::uint8_t, kFrameTrailerSize> FrameTrailer(std::uint8_t command, std::uint32_t checksum);

// The bytes 5, 6, ..., 24 that end every trailer.
const std::array<std::uint8_t, kTrailerMarkSize>& TrailerMark();

}  // namespace formats
