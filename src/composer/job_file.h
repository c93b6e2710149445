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

// The largest position, size or origin a job file holds, inches, on either side of zero.
inline constexpr double kMaxJobCoordinate = 10000;

// Why the reader would refuse the board's record (a coordinate that is not a number or beyond
// 10,000 inches), naming the board's number and the coordinate; empty when it would take it.
std::string CheckBoardForJobFile(const TPlosnak& board, std::size_t number);

// Writes the boards (atomically). Every board is checked first, so that nothing is written that
// the reader would then refuse; the file stays as it was then. Throws JobFileError and
// platform::FileError.
void SaveJobFile(const std::string& path, const std::vector<TPlosnak>& boards);

// Reads the boards of a job file: every board comes back locked and inactive, with its caption
// the first layer path longer than four characters. A shorter tail is ignored. Throws
// platform::FileError when the file cannot be read and JobFileError when a record holds values
// no board can have (positions or sizes that are not numbers or beyond 10,000 inches). Only a
// regular file of at most platform::kMaxJobFileBytes is read.
std::vector<TPlosnak> LoadJobFile(const std::string& path);

}  // namespace composer
