/*
 * Reads and writes uncompressed Windows BMP files. ParseBmpHeaders checks the file header, a 40-,
 * 108- or 124-byte information header and any colour table against the file's real size, and
 * returns a BmpInfo. BmpReader opens a file or takes a stream, reads its first bytes into a fixed
 * buffer, parses them and leaves the stream at the pixel data; rows are then read in stored order
 * or fetched by seeking. ReadBmp turns those rows into a top-down Mono1 or Rgb32 Bitmap. WriteBmp
 * does the reverse: a bottom-up 1-, 8- or 24-bit file, written through AtomicFile and committed
 * only after the last row.
 */
#include "platform/bmp_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/files.h"

namespace platform {

namespace {

// Size of the "BM" file header that precedes the information header; the information header's own
// size field sits right after it, at offset 14.
constexpr std::size_t kFileHeaderSize = 14;
// Enough bytes for the largest accepted information header (124) plus the largest colour table
// (256 entries of four bytes), so the one read in Start holds everything ParseBmpHeaders looks at.
constexpr std::size_t kMaxHeadBytes = kFileHeaderSize + 124 + 256 * 4;

// Unaligned little-endian readers and writers over raw header bytes, since BMP stores all its
// numbers that way.
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(LoadLittleEndian<2>(p)); }
std::uint32_t Le32(const std::uint8_t* p) { return static_cast<std::uint32_t>(LoadLittleEndian<4>(p)); }
void PutLe16(std::uint8_t* p, std::uint32_t v) { StoreLittleEndian<2>(p, v); }
void PutLe32(std::uint8_t* p, std::uint32_t v) { StoreLittleEndian<4>(p, v); }

// Names refused header sizes in error messages so the operator learns what kind of file it is;
// only 40, 108 and 124 get past the size check.
std::string HeaderName(std::uint32_t size) {
  switch (size) {
    case 12: return "an OS/2 1.x bitmap (12-byte header)";
    case 16: case 64: return "an OS/2 2.x bitmap (" + std::to_string(size) + "-byte header)";
    case 52: return "a BMP with the 52-byte version-2 information header";
    case 56: return "a BMP with the 56-byte version-3 information header";
    default: return "a BMP with an unknown " + std::to_string(size) + "-byte information header";
  }
}

// Words for the nonzero compression codes in the refusal message; 0 (none) is the only value
// accepted.
std::string CompressionName(std::uint32_t c) {
  switch (c) {
    case 1: return "RLE8-compressed";
    case 2: return "RLE4-compressed";
    case 3: return "bit-field";
    case 4: return "JPEG-compressed";
    case 5: return "PNG-compressed";
    case 6: return "alpha bit-field";
    default: return "compression " + std::to_string(c);
  }
}

}  // namespace

// Checks run cheapest first, and every offset is tested against both `size` (bytes held in `data`)
// and `fileSize` before it is read, so a short buffer is never indexed past its end. Sums are done
// in 64 bits, so a huge dataOffset or width cannot wrap around the checks.
BmpInfo ParseBmpHeaders(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize, BmpAccept accept) {
  // Eighteen bytes: the file header plus the four-byte size of the information header, the least
  // needed to tell which header follows.
  if (fileSize < kFileHeaderSize + 4 || size < kFileHeaderSize + 4) throw BmpError("the file is too short to be a BMP");
  if (data[0] != 'B' || data[1] != 'M') throw BmpError("not a BMP file (no \"BM\" signature)");
  BmpInfo info;
  info.fileSize = fileSize;
  info.dataOffset = Le32(data + 10);
  info.headerSize = Le32(data + 14);
  if (info.headerSize != 40 && info.headerSize != 108 && info.headerSize != 124) {
    throw BmpError(HeaderName(info.headerSize) + " is not supported; save it as a Windows BMP");
  }
  if (size < kFileHeaderSize + info.headerSize || fileSize < kFileHeaderSize + info.headerSize) {
    throw BmpError("the file ends inside its BMP header");
  }
  const std::uint8_t* h = data + kFileHeaderSize;
  // Width, height and the resolution fields are signed in the file; a negative height marks rows
  // stored top row first.
  const std::int32_t width = static_cast<std::int32_t>(Le32(h + 4));
  const std::int32_t height = static_cast<std::int32_t>(Le32(h + 8));
  const std::uint16_t planes = Le16(h + 12);
  info.bitsPerPixel = Le16(h + 14);
  const std::uint32_t compression = Le32(h + 16);
  info.pixelsPerMetreX = static_cast<std::int32_t>(Le32(h + 24));
  info.pixelsPerMetreY = static_cast<std::int32_t>(Le32(h + 28));
  const std::uint32_t coloursUsed = Le32(h + 32);
  // Done before any other pixel check, so a colour file met where only monochrome is accepted is
  // reported as BmpNotMonochrome rather than as some other BmpError.
  if (accept == BmpAccept::MonochromeOnly && info.bitsPerPixel != 1) {
    throw BmpNotMonochrome("the BMP has " + std::to_string(info.bitsPerPixel) + " bits per pixel, not 1");
  }
  if (planes != 1) throw BmpError("the BMP header states " + std::to_string(planes) + " colour planes instead of 1");
  switch (info.bitsPerPixel) {
    case 1: case 4: case 8: case 24: case 32: break;
    default: throw BmpError(std::to_string(info.bitsPerPixel) + "-bit BMP files are not supported");
  }
  if (compression != 0) throw BmpError(CompressionName(compression) + " BMP files are not supported");
  if (width <= 0) throw BmpError("the BMP header states a width of " + std::to_string(width) + " pixels");
  // INT32_MIN is refused because its negation below would not fit in 32 bits.
  if (height == 0 || height == INT32_MIN) throw BmpError("the BMP header states a height of " + std::to_string(height) + " pixels");
  info.width = width;
  info.topDown = height < 0;
  info.height = height < 0 ? -height : height;
  // Rows are padded to whole 32-bit words: a 100-pixel one-bit row needs (100 + 31) / 32 * 4 = 16
  // bytes, a 3-pixel 24-bit row (72 + 31) / 32 * 4 = 12.
  info.rowBytes = (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(info.bitsPerPixel) + 31) / 32 * 4;

  const std::uint64_t paletteOffset = kFileHeaderSize + info.headerSize;
  if (info.bitsPerPixel <= 8) {
    const std::uint32_t maxColours = 1u << info.bitsPerPixel;
    // A colours-used count of 0, or one above what the depth can index, means a full table: an
    // 8-bit file stating 16 gets 16 entries, one stating 0 or 300 gets 256.
    const std::uint32_t count = (coloursUsed == 0 || coloursUsed > maxColours) ? maxColours : coloursUsed;
    // The table must end before the pixel data starts and inside the bytes read; kMaxHeadBytes is
    // large enough that a valid table always fits.
    if (paletteOffset + 4ull * count > info.dataOffset) {
      throw BmpError("the BMP colour table runs into the pixel data (pixel data offset " + std::to_string(info.dataOffset) + ")");
    }
    if (paletteOffset + 4ull * count > size) throw BmpError("the file ends inside its BMP colour table");
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* e = data + paletteOffset + 4 * i;
      // Entries are stored blue, green, red and a fourth byte that is not read.
      info.palette.push_back(MakeColour(e[2], e[1], e[0]));
    }
  } else if (info.dataOffset < paletteOffset) {
    throw BmpError("the BMP pixel data offset " + std::to_string(info.dataOffset) + " lies inside the header");
  }
  const std::uint64_t needed = info.rowBytes * static_cast<std::uint64_t>(info.height);
  // Written as a subtraction from fileSize so that dataOffset plus a large `needed` cannot
  // overflow; the first test keeps that subtraction from wrapping.
  if (info.dataOffset > fileSize || needed > fileSize - info.dataOffset) {
    throw BmpError("the file is shorter than its BMP header says: " + std::to_string(info.width) + " x " +
                   std::to_string(info.height) + " pixels need " + std::to_string(needed) +
                   " bytes of pixel data from offset " + std::to_string(info.dataOffset) + ", the file has " +
                   std::to_string(fileSize) + " bytes");
  }
  return info;
}

// Wraps the descriptor from OpenRegularFile in a stdio stream; if fdopen fails, the descriptor is
// closed here because no FILE owns it yet.
BmpReader::BmpReader(const std::string& path, BmpAccept accept) : path_(path) {
  // Regular files only: opening a FIFO would wait for a writer, a device never ends.
  std::uint64_t size = 0;
  const int fd = OpenRegularFile(path, "", &size);
  file_ = ::fdopen(fd, "rb");
  if (!file_) {
    ::close(fd);
    ThrowFileError("open", path);
  }
  Start(size, accept);
}

// Owns `stream` from here on, so the destructor closes it once construction finishes; a null
// stream is refused before any read.
BmpReader::BmpReader(std::FILE* stream, std::uint64_t size, std::string name, BmpAccept accept)
    : path_(std::move(name)), file_(stream) {
  if (!file_) throw FileError("cannot read " + path_);
  Start(size, accept);
}

// Leaves the stream at the first stored row, which ReadRow depends on. A file shorter than
// kMaxHeadBytes gives a short read, and `got` tells ParseBmpHeaders how many bytes are real.
void BmpReader::Start(std::uint64_t size, BmpAccept accept) {
  std::uint8_t head[kMaxHeadBytes];
  const std::size_t got = std::fread(head, 1, sizeof head, file_);
  try {
    info_ = ParseBmpHeaders(head, got, size, accept);
  } catch (...) {
    std::fclose(file_);
    file_ = nullptr;
    throw;
  }
  // Skips whatever lies between the colour table and the pixel data; on failure the stream is
  // closed for the same reason as above.
  if (std::fseek(file_, static_cast<long>(info_.dataOffset), SEEK_SET) != 0) {
    std::fclose(file_);
    file_ = nullptr;
    ThrowFileError("read", path_);
  }
}

BmpReader::~BmpReader() {
  if (file_) std::fclose(file_);
}

// Reads exactly rowBytes bytes, padding included. The header check already proved the file long
// enough, so a short read that is not a stream error means the file shrank after it was opened.
bool BmpReader::ReadRow(std::uint8_t* row) {
  if (rowsRead_ >= info_.height) return false;
  const std::size_t n = static_cast<std::size_t>(info_.rowBytes);
  if (std::fread(row, 1, n, file_) != n) {
    if (std::ferror(file_)) ThrowFileError("read", path_);
    throw BmpError("the file " + path_ + " ended early (it changed while being read)");
  }
  ++rowsRead_;
  return true;
}

void BmpReader::ReadRowsAt(int first, int count, std::uint8_t* rows) {
  // Written as count > height - first so that first + count cannot overflow. This method seeks
  // with fseeko and a 64-bit offset and does not change RowsRead().
  if (first < 0 || count < 0 || count > info_.height - first) {
    throw BmpError("rows " + std::to_string(first) + " to " + std::to_string(first + count - 1) + " are not in " + path_);
  }
  // Byte offset of stored row `first`: dataOffset 62, rowBytes 16 and first 10 give 222.
  const std::uint64_t at = info_.dataOffset + static_cast<std::uint64_t>(first) * info_.rowBytes;
  if (at > static_cast<std::uint64_t>(INT64_MAX) || fseeko(file_, static_cast<off_t>(at), SEEK_SET) != 0) {
    throw BmpError("the rows of " + path_ + " cannot be read in another order (it is not a file one can seek in)");
  }
  const std::size_t n = static_cast<std::size_t>(info_.rowBytes) * static_cast<std::size_t>(count);
  if (std::fread(rows, 1, n, file_) != n) {
    if (std::ferror(file_)) ThrowFileError("read", path_);
    throw BmpError("the file " + path_ + " ended early (it changed while being read)");
  }
}

Bitmap ReadBmp(const std::string& path) {
  // The reader closes its file when it leaves scope, whether ReadBmp returns or throws.
  BmpReader reader(path);
  return ReadBmp(reader);
}

// Makes exactly Info().height ReadRow calls and puts each row at its top-down place in a new
// bitmap, so the reader must not have read any rows yet.
Bitmap ReadBmp(BmpReader& reader) {
  const BmpInfo& info = reader.Info();
  const bool mono = info.bitsPerPixel == 1;
  Bitmap bitmap(info.width, info.height, mono ? PixelFormat::Mono1 : PixelFormat::Rgb32);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(info.rowBytes));
  // A one-bit file's first colour is light when its blue byte is above 100; the other one is
  // then dark, and the reverse.
  const bool firstIsLight = mono && !info.palette.empty() && BlueOf(info.palette[0]) > 100;
  for (int stored = 0; stored < info.height; ++stored) {
    reader.ReadRow(row.data());
    // Bottom-up files store the last row first: with height 4, stored row 0 goes to y = 3 and
    // stored row 3 to y = 0.
    const int y = info.topDown ? stored : info.height - 1 - stored;
    std::uint8_t* out = bitmap.Row(y);
    if (mono) {
      // Only the bytes holding pixels are copied; the rest of the bitmap's wider stride keeps its
      // constructed fill.
      const std::size_t bytes = (static_cast<std::size_t>(info.width) + 7) / 8;
      // Inverting makes a light first table entry read as 1: with the table white, black, a 0 bit
      // (white) becomes 1, matching Mono1's 1 = white.
      for (std::size_t i = 0; i < bytes; ++i) out[i] = firstIsLight ? static_cast<std::uint8_t>(~row[i]) : row[i];
      continue;
    }
    for (int x = 0; x < info.width; ++x) {
      Colour c = kBlack;
      switch (info.bitsPerPixel) {
        case 4: {
          // Two pixels per byte, the left one in the high nibble: x = 5 takes the low nibble of
          // byte 2.
          const unsigned index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
          // Indexes past the stored table read as black, here and for 8-bit files.
          c = index < info.palette.size() ? info.palette[index] : kBlack;
          break;
        }
        case 8: c = row[x] < info.palette.size() ? info.palette[row[x]] : kBlack; break;
        case 24: c = MakeColour(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
        // The fourth byte of each 32-bit pixel is ignored.
        case 32: c = MakeColour(row[4 * x + 2], row[4 * x + 1], row[4 * x]); break;
      }
      // For an Rgb32 bitmap the raw pixel value is the Colour itself.
      bitmap.SetPixel(x, y, c);
    }
  }
  return bitmap;
}

// Writes a positive height, so rows go out bottom row first, each padded to four bytes. Indexed8
// bitmaps become 8-bit files with a 256-entry table, padded with black past the bitmap's own
// palette.
void WriteBmp(const std::string& path, const Bitmap& bitmap, int dotsPerInch) {
  const bool mono = bitmap.Format() == PixelFormat::Mono1;
  const bool indexed = bitmap.Format() == PixelFormat::Indexed8;
  const int bpp = mono ? 1 : (indexed ? 8 : 24);
  const std::uint32_t paletteCount = mono ? 2 : (indexed ? 256 : 0);
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(bitmap.Width()) * bpp + 31) / 32 * 4;
  // Pixel data follows the headers and table directly: at offset 62 for one-bit files, 1078 for
  // 8-bit and 54 for 24-bit.
  const std::uint32_t dataOffset = static_cast<std::uint32_t>(kFileHeaderSize + 40 + 4 * paletteCount);
  const std::uint64_t fileSize = dataOffset + rowBytes * static_cast<std::uint64_t>(bitmap.Height());
  std::vector<std::uint8_t> head(dataOffset, 0);
  head[0] = 'B';
  head[1] = 'M';
  // Sizes that do not fit the 32-bit fields are written as 0, here and for the image size below.
  PutLe32(&head[2], fileSize > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(fileSize));
  PutLe32(&head[10], dataOffset);
  std::uint8_t* h = &head[kFileHeaderSize];
  PutLe32(h, 40);
  PutLe32(h + 4, static_cast<std::uint32_t>(bitmap.Width()));
  PutLe32(h + 8, static_cast<std::uint32_t>(bitmap.Height()));
  PutLe16(h + 12, 1);
  PutLe16(h + 14, static_cast<std::uint32_t>(bpp));
  const std::uint64_t imageSize = rowBytes * static_cast<std::uint64_t>(bitmap.Height());
  PutLe32(h + 20, imageSize > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(imageSize));
  // Dots per inch to pixels per metre, rounded: 300 dpi gives 11811; zero or negative leaves both
  // fields 0.
  const std::uint32_t ppm = dotsPerInch > 0 ? static_cast<std::uint32_t>(std::lround(dotsPerInch / 0.0254)) : 0;
  PutLe32(h + 24, ppm);
  PutLe32(h + 28, ppm);
  PutLe32(h + 32, paletteCount);
  std::uint8_t* pal = h + 40;
  for (std::uint32_t i = 0; i < paletteCount; ++i) {
    // The one-bit table is index 0 black, index 1 white, so Mono1 bits are written unchanged.
    Colour c = mono ? (i ? kWhite : kBlack) : (i < bitmap.Palette().size() ? bitmap.Palette()[i] : kBlack);
    pal[4 * i] = static_cast<std::uint8_t>(BlueOf(c));
    pal[4 * i + 1] = static_cast<std::uint8_t>(GreenOf(c));
    pal[4 * i + 2] = static_cast<std::uint8_t>(RedOf(c));
  }
  AtomicFile file(path);
  file.Write(head.data(), head.size());
  std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes), 0);
  for (int y = bitmap.Height() - 1; y >= 0; --y) {
    const std::uint8_t* src = bitmap.Row(y);
    if (mono || indexed) {
      // Copies whichever is shorter, the file row or the bitmap stride.
      std::memcpy(row.data(), src, std::min<std::size_t>(row.size(), bitmap.Stride()));
      if (mono && (bitmap.Width() & 7)) {
        // Keep the padding bits of the last byte white, as other writers do.
        const std::size_t last = static_cast<std::size_t>(bitmap.Width()) / 8;
        // Width 10: last = 1 and the mask 0xFF >> 2 = 0x3F sets the bits for x = 10 to 15, which
        // read as white under the black, white table.
        row[last] |= static_cast<std::uint8_t>(0xFFu >> (bitmap.Width() & 7));
      }
    } else {
      for (int x = 0; x < bitmap.Width(); ++x) {
        // Rgb32 pixels go through ColourOf and out as blue, green, red bytes.
        const Colour c = bitmap.ColourOf(bitmap.GetPixel(x, y));
        row[3 * x] = static_cast<std::uint8_t>(BlueOf(c));
        row[3 * x + 1] = static_cast<std::uint8_t>(GreenOf(c));
        row[3 * x + 2] = static_cast<std::uint8_t>(RedOf(c));
      }
    }
    file.Write(row.data(), row.size());
  }
  // Called only after every row has been written.
  file.Commit();
}

}  // namespace platform
