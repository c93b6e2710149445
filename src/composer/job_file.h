#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "composer/board.h"
#include "platform/error.h"

namespace composer {

// A job file: one 9,168-byte record per board in job order, no header, little-endian.
inline constexpr std::size_t kBoardRecordSize = 9168;

class JobFileError : public platform::Error {
 public:
  using platform::Error::Error;
};

// The record of one board.
std::vector<std::uint8_t> EncodeBoard(const Board& board);

// The largest position, size or origin a job file holds, inches, on either side of zero.
inline constexpr double kMaxJobCoordinate = 10000;

// Why the reader would refuse the board's record (a coordinate that is not a number or beyond
// 10,000 inches), naming the board's number and the coordinate; empty when it would take it.
std::string CheckBoardForJobFile(const Board& board, std::size_t number);

// Writes the boards (atomically). Every board is checked first, so that nothing is written that
// the reader would then refuse; the file stays as it was then. Throws JobFileError and
// platform::FileError.
void SaveJobFile(const std::string& path, const std::vector<Board>& boards);

// True when a file of `fileSize` bytes beginning with `head` (its first record, or all of a
// shorter file) is a job file: empty, or a first record whose flags, digits, string lengths and
// coordinates are ones a board can have. Text, pictures and films fail it.
bool LooksLikeJobFile(std::span<const std::uint8_t> head, std::uint64_t fileSize);

// How loading treats the boards' lock. The format has no field for it and the window locks
// every board it loads; this writer also keeps the lock in reserved bytes of the record (a tag
// and the flag, which other readers ignore), so that a command line that opens the job, changes
// one thing and saves keeps the lock of every board.
enum class LockOnLoad {
  All,      // every board comes back locked
  AsSaved,  // as its record keeps it; a record without the tag (written elsewhere) is locked
};

// Reads the boards of a job file: every board comes back locked (or as saved) and inactive,
// with its caption the first layer path longer than four characters. A shorter tail is ignored. Throws
// platform::FileError when the file cannot be read and JobFileError when a record holds values
// no board can have (positions or sizes that are not numbers or beyond 10,000 inches). Only a
// regular file of at most platform::kMaxJobFileBytes is read.
std::vector<Board> LoadJobFile(const std::string& path, LockOnLoad locks = LockOnLoad::All);

}  // namespace composer
