#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/colour.h"
#include "platform/error.h"

namespace platform {

// A BMP file that cannot be read; the message says why, in words an operator can act on.
class BmpError : public platform::Error {
 public:
  using platform::Error::Error;
};

// A BMP whose pixels are not one bit each, met where only monochrome files are accepted.
class BmpNotMonochrome : public BmpError {
 public:
  using BmpError::BmpError;
};

enum class BmpAccept { Any, MonochromeOnly };

// What the headers of a BMP file say, checked against the file.
struct BmpInfo {
  std::uint64_t fileSize = 0;
  std::uint32_t dataOffset = 0;    // offset of the pixel data
  std::uint32_t headerSize = 0;    // 40, 108 or 124
  int width = 0;
  int height = 0;                  // absolute value of the stored height
  bool topDown = false;            // rows stored top row first (negative stored height)
  int bitsPerPixel = 0;            // 1, 8 or 24
  std::int32_t pixelsPerMetreX = 0;
  std::int32_t pixelsPerMetreY = 0;
  std::vector<Colour> palette;     // 1- and 8-bit files
  std::uint64_t rowBytes = 0;      // bytes per stored row, padded to four bytes
};

// Reads an uncompressed BMP row by row in the order the rows are stored, holding one row at a
// time. Accepts 1-, 8- and 24-bit files with the 40-, 108- or 124-byte information header;
// anything else, and any header that disagrees with the file, is refused with a BmpError.
class BmpReader {
 public:
  explicit BmpReader(const std::string& path, BmpAccept accept = BmpAccept::Any);
  // Reads from an open stream of `size` bytes, which the reader then owns; `name` is used in
  // messages.
  BmpReader(std::FILE* stream, std::uint64_t size, std::string name, BmpAccept accept = BmpAccept::Any);
  ~BmpReader();
  BmpReader(const BmpReader&) = delete;
  BmpReader& operator=(const BmpReader&) = delete;

  const BmpInfo& Info() const { return info_; }
  // Reads the next stored row (Info().rowBytes bytes) into `row`; false after the last row.
  bool ReadRow(std::uint8_t* row);
  // Stored rows read so far.
  int RowsRead() const { return rowsRead_; }
  // Reads `count` stored rows from stored row `first` on (0 = the first stored) into `rows`,
  // Info().rowBytes bytes each, wherever the reading stands; the file must be seekable (a pipe
  // is refused with a BmpError).
  void ReadRowsAt(int first, int count, std::uint8_t* rows);

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  BmpInfo info_;
  int rowsRead_ = 0;

  void Start(std::uint64_t size, BmpAccept accept);
};

// Checks the headers of a BMP held in memory (the first bytes of a file of `fileSize` bytes).
// With MonochromeOnly, a file of another depth is refused with BmpNotMonochrome before
// anything else about its pixels is judged.
BmpInfo ParseBmpHeaders(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize,
                        BmpAccept accept = BmpAccept::Any);

// A whole BMP as a bitmap, top row first: one-bit files become Mono1 bitmaps in which 1 is a
// light pixel (whatever the order of the colour table), others become Rgb32 bitmaps.
Bitmap ReadBmp(const std::string& path);
Bitmap ReadBmp(BmpReader& reader);

// Writes a bitmap as a BMP (bottom-up rows, 40-byte information header): a Mono1 bitmap as a
// one-bit file with the colour table black, white; others as 24-bit files. Atomic.
void WriteBmp(const std::string& path, const Bitmap& bitmap, int dotsPerInch = 0);

}  // namespace platform
