#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "composer/board.h"

namespace composer {

// A job file: one 9,168-byte record per board in job order, no header, little-endian.
inline constexpr std::size_t kBoardRecordSize = 9168;

class JobFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The record of one board.
std::vector<std::uint8_t> EncodeBoard(const TPlosnak& board);

// Writes the boards (atomically). Throws platform::FileError.
void SaveJobFile(const std::string& path, const std::vector<TPlosnak>& boards);

// Reads the boards of a job file: every board comes back locked and inactive, with its caption
// the first layer path longer than four characters. A shorter tail is ignored. Throws
// platform::FileError when the file cannot be read and JobFileError when a record holds values
// no board can have (positions or sizes that are not numbers or beyond 10,000 inches).
std::vector<TPlosnak> LoadJobFile(const std::string& path);

}  // namespace composer
