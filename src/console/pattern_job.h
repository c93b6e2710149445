#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/setup_table.h"

namespace console {

// The pattern job: a 4,096-byte header, three per-line tables (length, step, flag) and the
// coded lines in whole MiB blocks; numbers big-endian.
inline constexpr std::size_t kPatternHeaderSize = 4096;
inline constexpr std::size_t kPatternBlock = 1048576;
inline constexpr std::size_t kPatternLineCapacity = 786432;

using PatternHeader = std::array<std::uint8_t, kPatternHeaderSize>;

// The header object.
struct tHlavicka {
  // Bytes 0, 1, 3..10, 17..18 and R (15..16) from the width value and the line count L.
  static void SetSize(PatternHeader& header, std::uint32_t widthValue, std::uint32_t lines);
  // The three marks at 3655, 3671 and 3687.
  static void SetMarks(PatternHeader& header);
  // Bytes 2, 11, 12, 13..14 (line data in MiB, rounded up) and 15..16 (R).
  static void SetCounts(PatternHeader& header, std::uint64_t streamSize, std::uint32_t lines);
};

class PatternCapacityError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The line store.
class tSoubor {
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

// Writes the pattern job (atomically): header with B and the corrected laser intensities,
// the three tables, the line data padded to whole MiB.
void WritePatternFile(const std::string& path, PatternHeader header, const tSoubor& store, std::uint32_t r,
                      std::uint32_t lines, const SetupTable& table);

}  // namespace console
