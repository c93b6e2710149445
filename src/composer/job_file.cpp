/*
 * Turns boards into fixed-size job-file records and back. EncodeBoard lays each field at a fixed
 * offset, with strings stored as a length byte followed by their characters and doubles stored as
 * eight little-endian bytes. SaveJobFile checks every board with CheckBoardForJobFile before it
 * writes anything. LooksLikeJobFile tests only the first record to decide whether a file is a job
 * at all. LoadJobFile decodes the file record by record and applies the lock rule chosen by
 * LockOnLoad.
 */
#include "composer/job_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace composer {

namespace {

// A length byte followed by up to 250 characters. With 18 slots, the 251-byte Gerber path fields
// fill bytes 0..4517, and the aperture-list fields start right after them.
constexpr std::size_t kPathField = 251;
constexpr std::size_t kApertureFiles = 4518;
constexpr std::size_t kPosX = 9040, kPosY = 9048, kSizeX = 9056, kSizeY = 9064;
constexpr std::size_t kActive = 9072, kIntDigits = 9073, kDecDigits = 9074, kZeros = 9075, kAbsolute = 9076,
                      kInch = 9077;
constexpr std::size_t kOriginX = 9080, kOriginY = 9088, kIsMark = 9096, kMarkName = 9097;
// Reserved bytes that keep the lock: "LK" and the flag.
constexpr std::size_t kLockTag = 9162, kLockFlag = 9164;

// Writes the length byte and then the bytes of `s`. A string longer than `maxLength` keeps only
// its first `maxLength` bytes, and a length of up to 250 still fits in the one length byte.
void PutString(std::uint8_t* at, const std::string& s, std::size_t maxLength) {
  const std::size_t n = std::min(s.size(), maxLength);
  at[0] = static_cast<std::uint8_t>(n);
  std::memcpy(at + 1, s.data(), n);
}

// The stored length is capped at `maxLength`, so a damaged length byte such as 255 still reads
// only 250 bytes and stays inside its own field.
std::string GetString(const std::uint8_t* at, std::size_t maxLength) {
  const std::size_t n = std::min<std::size_t>(at[0], maxLength);
  return std::string(reinterpret_cast<const char*>(at + 1), n);
}

// Stores the IEEE bits one byte at a time, lowest byte first, so the file is little-endian
// whatever the host's byte order.
void PutDouble(std::uint8_t* at, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

double GetDouble(const std::uint8_t* at) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= std::uint64_t{at[i]} << (8 * i);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

}  // namespace

// The record starts zero-filled, so the gaps between fields, the unused string bytes and empty
// slots are all zero.
std::vector<std::uint8_t> EncodeBoard(const Board& board) {
  std::vector<std::uint8_t> r(kBoardRecordSize, 0);
  for (std::size_t i = 0; i < kLayerSlots; ++i) {
    PutString(&r[i * kPathField], board.gerberFile[i], 250);
    PutString(&r[kApertureFiles + i * kPathField], board.apertureFile[i], 250);
  }
  PutDouble(&r[kPosX], board.posX);
  PutDouble(&r[kPosY], board.posY);
  PutDouble(&r[kSizeX], board.sizeX);
  PutDouble(&r[kSizeY], board.sizeY);
  r[kActive] = board.active ? 1 : 0;
  r[kIntDigits] = board.format.intDigits;
  r[kDecDigits] = board.format.decDigits;
  r[kZeros] = board.format.zeroSuppression;
  r[kAbsolute] = board.format.absolute ? 1 : 0;
  r[kInch] = board.format.inchUnits ? 1 : 0;
  PutDouble(&r[kOriginX], board.originX);
  PutDouble(&r[kOriginY], board.originY);
  r[kIsMark] = board.isMark ? 1 : 0;
  PutString(&r[kMarkName], board.markName, 64);
  // The "LK" tag tells the loader that the lock flag after it was written by this code. A record
  // without the tag loads locked.
  r[kLockTag] = 'L';
  r[kLockTag + 1] = 'K';
  r[kLockFlag] = board.locked ? 1 : 0;
  return r;
}

// NaN and infinities fail isfinite. For example, board 3 with posX 12000.5 returns "Board 3: its
// position X of 12000.5000 inches lies beyond the 10,000 inches a job file holds; the job was not
// saved".
std::string CheckBoardForJobFile(const Board& board, std::size_t number) {
  const std::pair<const char*, double> coordinates[] = {{"position X", board.posX}, {"position Y", board.posY},
                                                        {"width", board.sizeX},     {"height", board.sizeY},
                                                        {"origin X", board.originX}, {"origin Y", board.originY}};
  for (const auto& [name, v] : coordinates) {
    if (std::isfinite(v) && std::fabs(v) <= kMaxJobCoordinate) continue;
    char value[64];
    std::snprintf(value, sizeof value, "%.4f", v);
    return "Board " + std::to_string(number) + ": its " + name + " of " + value + " inches lies beyond the " +
           "10,000 inches a job file holds; the job was not saved";
  }
  return {};
}

// Every board is checked before the AtomicFile is opened, so a refused board leaves the file on
// disk as it was.
void SaveJobFile(const std::string& path, const std::vector<Board>& boards) {
  for (std::size_t k = 0; k < boards.size(); ++k) {
    if (std::string problem = CheckBoardForJobFile(boards[k], k + 1); !problem.empty()) throw JobFileError(problem);
  }
  // Record by record: a panel of thousands of boards is never a second time in memory.
  platform::AtomicFile file(path);
  for (const Board& b : boards) file.Write(EncodeBoard(b));
  file.Commit();
}

namespace {

// The record's position, size and origin.
void ReadPlacement(const std::uint8_t* r, Board& b) {
  b.posX = GetDouble(r + kPosX);
  b.posY = GetDouble(r + kPosY);
  b.sizeX = GetDouble(r + kSizeX);
  b.sizeY = GetDouble(r + kSizeY);
  b.originX = GetDouble(r + kOriginX);
  b.originY = GetDouble(r + kOriginY);
}

}  // namespace

// A zero-byte file counts as an empty job. Any other file must hold at least one whole record, and
// only that first record is checked: string lengths at most 250 (mark name 64), flags 0 or 1,
// digits at most 9, zero suppression at most 2, and coordinates accepted by CheckBoardForJobFile.
bool LooksLikeJobFile(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
  if (fileSize == 0) return true;
  if (fileSize < kBoardRecordSize || head.size() < kBoardRecordSize) return false;
  const std::uint8_t* r = head.data();
  for (std::size_t i = 0; i < kLayerSlots; ++i) {
    if (r[i * kPathField] > 250 || r[kApertureFiles + i * kPathField] > 250) return false;
  }
  for (std::size_t flag : {kActive, kAbsolute, kInch, kIsMark}) {
    if (r[flag] > 1) return false;
  }
  if (r[kIntDigits] > 9 || r[kDecDigits] > 9 || r[kZeros] > 2 || r[kMarkName] > 64) return false;
  Board b;
  ReadPlacement(r, b);
  return CheckBoardForJobFile(b, 1).empty();
}

namespace {

// `number` is the 1-based board number used in the error message. Coordinates are checked before
// the remaining fields are decoded, so a damaged record throws and no board is returned for it.
Board DecodeBoard(const std::uint8_t* r, std::size_t number, LockOnLoad locks, const std::string& path) {
  Board b;
  for (std::size_t i = 0; i < kLayerSlots; ++i) {
    b.gerberFile[i] = GetString(r + i * kPathField, 250);
    b.apertureFile[i] = GetString(r + kApertureFiles + i * kPathField, 250);
  }
  ReadPlacement(r, b);
  if (!CheckBoardForJobFile(b, number).empty()) {
    throw JobFileError(path + ": board " + std::to_string(number) +
                       " holds a position or size that no board can have; the job file is damaged");
  }
  b.format.intDigits = r[kIntDigits];
  b.format.decDigits = r[kDecDigits];
  b.format.zeroSuppression = r[kZeros];
  b.format.absolute = r[kAbsolute] != 0;
  b.format.inchUnits = r[kInch] != 0;
  b.isMark = r[kIsMark] != 0;
  b.markName = GetString(r + kMarkName, 64);
  // Stays unlocked only under AsSaved when the tag is present and the flag is 0; every other case
  // loads locked.
  b.locked = locks == LockOnLoad::All || r[kLockTag] != 'L' || r[kLockTag + 1] != 'K' || r[kLockFlag] != 0;
  b.active = false;
  // The caption comes from the first slot whose path is longer than four characters. When no slot
  // has one, the caption keeps its default.
  for (const std::string& file : b.gerberFile) {
    if (file.size() > 4) {
      b.caption = file;
      break;
    }
  }
  return b;
}

}  // namespace

// Each piece holds 64 records, that is 586,752 bytes. A record that throws aborts the whole load,
// so the caller receives either every board or an exception.
std::vector<Board> LoadJobFile(const std::string& path, LockOnLoad locks) {
  // Read in pieces of whole records: a panel of thousands of boards is not held twice.
  constexpr std::size_t kRecordsPerPiece = 64;
  std::vector<Board> boards;
  platform::ReadRegularFileInPieces(path, platform::kMaxJobFileBytes, "job file", kRecordsPerPiece * kBoardRecordSize,
                                    [&](std::span<const std::uint8_t> piece) {
                                      // Bytes after the last whole record are ignored.
                                      for (std::size_t at = 0; at + kBoardRecordSize <= piece.size(); at += kBoardRecordSize) {
                                        // boards.size() + 1 is the running 1-based board number,
                                        // which keeps counting across pieces.
                                        boards.push_back(DecodeBoard(piece.data() + at, boards.size() + 1, locks, path));
                                      }
                                    });
  return boards;
}

}  // namespace composer
