#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace lbm {

// The photoplotter bitmap: an 85,077-byte header (signature, ten-byte block, 64-byte block,
// 200 x 200 thumbnail, up to 800 x 800 preview) and a body of run-length coded groups of four
// rows. Numbers are big-endian; a pixel bit of 1 is white (nothing drawn), 0 is black.
inline constexpr std::size_t kTenByteBlockOffset = 3;
inline constexpr std::size_t kNotesBlockOffset = 13;
inline constexpr std::size_t kThumbnailOffset = 77;
inline constexpr std::size_t kPreviewOffset = 5077;
inline constexpr std::size_t kHeaderSize = 85077;  // the body starts here
inline constexpr std::size_t kThumbnailSize = 5000;   // 200 rows of 25 bytes
inline constexpr std::size_t kPreviewSize = 80000;    // 800 rows of 100 bytes
inline constexpr std::size_t kMinFileSize = 85000;    // readers refuse anything shorter
inline constexpr std::size_t kMaxNotes = 50;
inline constexpr std::uint32_t kShortFormLimit = 65000;       // larger sizes need the version-2 form
inline constexpr std::uint32_t kVersion2Limit = (1u << 24) - 1;

enum class Form {
  Short,     // "LPS": W and H in the ten-byte block
  Version2,  // "LP2": W and H as 24-bit numbers in the 64-byte block
};

// True when a file of `fileSize` bytes that begins with `head` (at least 3 bytes of it) is a
// photoplotter bitmap by its signature ("LPS" or "LP2") and its size.
bool LooksLikeLbm(std::span<const std::uint8_t> head, std::uint64_t fileSize);

// The form a writer uses for an image: short unless W or H exceeds 65,000.
Form FormFor(std::uint32_t width, std::uint32_t height);

// The preview size for an image: the longer side 800 pixels, the other in proportion,
// PW a multiple of 8.
void PreviewSizeFor(std::uint32_t width, std::uint32_t height, std::uint16_t& previewWidth,
                    std::uint16_t& previewHeight);

struct Header {
  Form form = Form::Short;
  std::uint32_t width = 0;           // W, pixels per row
  std::uint32_t height = 0;          // H, rows
  std::uint16_t resolution = 0;      // R, dpi
  std::uint16_t previewWidth = 0;    // PW, preview pixels in use per row
  std::uint16_t previewHeight = 0;   // PH, preview rows in use
  std::string notes;                 // at most 50 characters are stored
  std::vector<std::uint8_t> thumbnail = std::vector<std::uint8_t>(kThumbnailSize, 0xFF);
  std::vector<std::uint8_t> preview = std::vector<std::uint8_t>(kPreviewSize, 0xFF);
};

// The preview and thumbnail as pictures, and back: the header keeps them as rows of 100 and
// 25 bytes (1 = white), and no other code needs to know that.
// The preview, previewWidth x previewHeight pixels (at least 1 x 1).
platform::Bitmap PreviewBitmap(const Header& header);
// Stores the top-left 800 x 800 pixels of a one-bit picture as the preview, whole bytes of
// each row (the rest white).
void SetPreview(Header& header, const platform::Bitmap& picture);
// The thumbnail, 200 x 200 pixels.
platform::Bitmap ThumbnailBitmap(const Header& header);
// Stores the top-left 200 x 200 pixels of a one-bit picture as the thumbnail, as the preview.
void SetThumbnail(Header& header, const platform::Bitmap& picture);

// The 85,077 header bytes in the header's form. Bytes without meaning are zero. Throws
// std::invalid_argument when W or H does not fit the form.
std::vector<std::uint8_t> EncodeHeader(const Header& header);

enum class HeaderStatus {
  Ok,
  Empty,   // the file has no bytes
  NotLbm,  // shorter than 85,000 bytes, or not "LP" at the start
};

struct ParsedHeader {
  HeaderStatus status = HeaderStatus::NotLbm;
  Header header;
  std::uint64_t bodyLength = 0;  // file size minus 85,077, never negative
};

// Reads the header of a file held in memory. A file of 85,000 bytes or more is read even when
// it ends inside the header: the missing thumbnail and preview bytes read as white and the
// body is empty.
ParsedHeader DecodeHeader(std::span<const std::uint8_t> file);

}  // namespace lbm
