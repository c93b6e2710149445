#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/error.h"

namespace formats {

// The pattern job: a 4,096-byte header, three per-line tables (length, step, flag) and the
// coded lines in whole MiB blocks; numbers big-endian.
inline constexpr std::size_t kPatternHeaderSize = 4096;
inline constexpr std::size_t kPatternBlock = 1048576;
inline constexpr std::size_t kPatternLineCapacity = 786432;

using PatternHeader = std::array<std::uint8_t, kPatternHeaderSize>;

// The header object.
struct PatternHeaderFields {
  // Bytes 0, 1, 3..10, 17..18 and R (15..16) from the width value and the line count L.
  static void SetSize(PatternHeader& header, std::uint32_t widthValue, std::uint32_t lines);
  // The three marks at 3655, 3671 and 3687.
  static void SetMarks(PatternHeader& header);
  // Bytes 2, 11, 12, 13..14 (line data in MiB, rounded up) and 15..16 (R).
  static void SetCounts(PatternHeader& header, std::uint64_t streamSize, std::uint32_t lines);
};

class PatternCapacityError : public platform::Error {
 public:
  using platform::Error::Error;
};

// The line store.
class PatternLineStore {
 public:
  void InitStore();
  // Appends a coded line of `length` bytes with its flag. Throws PatternCapacityError past the
  // table capacity of 786,432 lines.
  void AddLine(const std::vector<std::uint8_t>& line, std::uint32_t length, std::uint8_t flag);
  void FreeStore() { InitStore(); }

  std::uint32_t Count() const { return count_; }
  std::uint64_t Total() const { return total_; }
  const std::vector<std::uint8_t>& Stream() const { return stream_; }
  const std::vector<std::uint16_t>& Lengths() const { return lengths_; }
  const std::vector<std::uint8_t>& Flags() const { return flags_; }

 private:
  std::uint32_t count_ = 0;
  std::uint64_t total_ = 0;
  std::vector<std::uint8_t> stream_;
  std::vector<std::uint16_t> lengths_;
  std::vector<std::uint8_t> flags_;
};

// Codes count + 1 values (low four bits each) into `out`: 0x30, the runs, 16 terminator runs.
// Returns the number of bytes written.
std::uint32_t CodePatternLine(const std::uint8_t* values, std::uint32_t count, std::vector<std::uint8_t>& out);

// The light corrections of lasers 2, 3 and 4 (the setup table's), added to their intensities.
using LightCorrections = std::array<std::int32_t, 3>;

// Writes the pattern job (atomically): header with B and the corrected laser intensities,
// the three tables, the line data padded to whole MiB.
// The file stays open in the handle returned, for an upload of exactly what was written.
platform::FileHandle WritePatternFile(const std::string& path, PatternHeader header, const PatternLineStore& store, std::uint32_t r,
                                      std::uint32_t lines, const LightCorrections& corrections);

// One run of a decoded pattern line.
struct PatternRun {
  std::uint8_t value = 0;   // laser bits (bit k - 1: laser k)
  std::uint32_t length = 0;  // nibble columns
};

// Decodes a coded line (0x30, the runs, the terminator runs) of at most `size` bytes into its
// runs up to the first terminator run (value 0, 65536 columns). False when the line does not
// start with 0x30 or holds a code that no line holds (a two-byte code of length 12..15).
bool DecodePatternLine(const std::uint8_t* bytes, std::size_t size, std::vector<PatternRun>& runs);

// What a check of a pattern job found.
struct PatternInspection {
  bool readable = false;
  std::string error;
  std::uint64_t fileSize = 0;
  std::uint32_t lines = 0;        // L from the header
  std::uint32_t width = 0;        // nibble columns per line, from the header
  std::uint32_t resolution = 0;   // bytes 539..542
  std::uint32_t blocks = 0;       // B, MiB of line data
  std::uint32_t records = 0;      // R
  std::vector<std::uint32_t> lineOffsets;  // of each line in the line data
  std::vector<std::uint16_t> lineLengths;  // in units of 4 bytes
  std::vector<std::uint8_t> flags;
  std::vector<std::string> problems;
};

// True when a file of `fileSize` bytes beginning with `head` (its 4096-byte header) is a
// pattern job by the header's fixed bytes and marks.
bool LooksLikePatternJob(std::span<const std::uint8_t> head, std::uint64_t fileSize);
// The bytes of the pattern job whose header (at least 17 bytes) is `head` that an upload sends:
// the header, the three tables and B MiB of line data. The file may hold one MiB more (line
// data of whole MiB is padded by a further MiB, which is not sent).
std::uint64_t PatternUploadSize(std::span<const std::uint8_t> head);
// True when a file of `fileSize` bytes holds the whole pattern job its header describes.
bool PatternJobIsWhole(std::span<const std::uint8_t> head, std::uint64_t fileSize);

// Reads a pattern job held in memory and checks its structure: the header's fixed bytes and
// marks, R from L, the size from R and B, the line data within B MiB, every line's code. The
// offsets listed are only those of lines inside the data.
PatternInspection InspectPatternBytes(std::span<const std::uint8_t> bytes);
PatternInspection InspectPattern(const std::string& path);

}  // namespace formats
