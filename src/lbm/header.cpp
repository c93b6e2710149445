/*
 * Writes and reads the fixed-size LBM header. EncodeHeader lays out the magic, dimensions,
 * resolution, preview size, notes, thumbnail and preview in a zeroed block, and DecodeHeader reads
 * the same places back from a whole file. The short form keeps 16-bit dimensions in the ten-byte
 * block, the version-2 form 24-bit ones inside the notes block. The thumbnail and preview are
 * one-bit rows of 25 and 100 bytes, turned into and from bitmaps by BlockToBitmap and
 * BitmapToBlock.
 */
#include "lbm/header.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/byte_order.h"

namespace lbm {

namespace {

// All multi-byte header fields are big-endian.
void Put16(std::uint8_t* p, std::uint32_t v) { platform::StoreBigEndian<2>(p, v); }
void Put24(std::uint8_t* p, std::uint32_t v) { platform::StoreBigEndian<3>(p, v); }
std::uint32_t Get16(const std::uint8_t* p) { return static_cast<std::uint32_t>(platform::LoadBigEndian<2>(p)); }
std::uint32_t Get24(const std::uint8_t* p) { return static_cast<std::uint32_t>(platform::LoadBigEndian<3>(p)); }

}  // namespace

Form FormFor(std::uint32_t width, std::uint32_t height) {
  return (width > kShortFormLimit || height > kShortFormLimit) ? Form::Version2 : Form::Short;
}

void PreviewSizeFor(std::uint32_t width, std::uint32_t height, std::uint16_t& previewWidth,
                    std::uint16_t& previewHeight) {
  previewWidth = previewHeight = 0;
  if (width == 0 || height == 0) return;
  double pw, ph;
  // The longer side becomes 800. Example: 1000 x 3000 gives 800 x 0.333 = 266.67, rounded to 267
  // and floored to a multiple of 8 as 264; 4000 x 3000 gives 800 x 600, with no flooring for a
  // landscape height.
  if (height >= width) {
    ph = 800;
    pw = std::nearbyint(static_cast<double>(width) / height * 800);
    pw = std::floor(pw / 8) * 8;
  } else {
    pw = 800;
    ph = std::nearbyint(static_cast<double>(height) / width * 800);
  }
  previewWidth = static_cast<std::uint16_t>(std::min(pw, 800.0));
  previewHeight = static_cast<std::uint16_t>(std::min(ph, 800.0));
}

std::vector<std::uint8_t> EncodeHeader(const Header& header) {
  std::vector<std::uint8_t> out(kHeaderSize, 0);
  out[0] = 'L';
  out[1] = 'P';
  out[2] = header.form == Form::Short ? 'S' : '2';
  std::uint8_t* ten = out.data() + kTenByteBlockOffset;
  std::uint8_t* notes = out.data() + kNotesBlockOffset;
  if (header.form == Form::Short) {
    // The form comes from the caller, not from FormFor, so each form checks that the sides fit its
    // fields.
    if (header.width > 0xFFFF || header.height > 0xFFFF) {
      throw std::invalid_argument("image too large for the short LBM form");
    }
    Put16(ten, header.height);
    Put16(ten + 2, header.width);
  } else {
    if (header.width > kVersion2Limit || header.height > kVersion2Limit) {
      throw std::invalid_argument("image too large for an LBM file (at most 16,777,215 pixels a side)");
    }
    Put24(notes + 51, header.width);
    Put24(notes + 54, header.height);
  }
  // Both forms keep the resolution and the preview size in the ten-byte block.
  Put16(ten + 4, header.resolution);
  Put16(ten + 6, header.previewHeight);
  Put16(ten + 8, header.previewWidth);
  // The length byte says how many note bytes follow; longer notes are cut to kMaxNotes.
  const std::size_t n = std::min(header.notes.size(), kMaxNotes);
  notes[0] = static_cast<std::uint8_t>(n);
  std::memcpy(notes + 1, header.notes.data(), n);
  // A shorter thumbnail or preview leaves the rest of its block 0; a longer one is cut to the
  // block.
  std::memcpy(out.data() + kThumbnailOffset, header.thumbnail.data(), std::min(header.thumbnail.size(), kThumbnailSize));
  std::memcpy(out.data() + kPreviewOffset, header.preview.data(), std::min(header.preview.size(), kPreviewSize));
  return out;
}

bool LooksLikeLbm(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
  return fileSize >= kMinFileSize && head.size() >= 3 && head[0] == 'L' && head[1] == 'P' && (head[2] == 'S' || head[2] == '2');
}

ParsedHeader DecodeHeader(std::span<const std::uint8_t> file) {
  ParsedHeader parsed;
  if (file.empty()) {
    parsed.status = HeaderStatus::Empty;
    return parsed;
  }
  // A third byte other than '2' is read as the short form here, while LooksLikeLbm also requires
  // it to be 'S' or '2'.
  if (file.size() < kMinFileSize || file[0] != 'L' || file[1] != 'P') {
    parsed.status = HeaderStatus::NotLbm;
    return parsed;
  }
  parsed.status = HeaderStatus::Ok;
  Header& h = parsed.header;
  const std::uint8_t* ten = file.data() + kTenByteBlockOffset;
  const std::uint8_t* notes = file.data() + kNotesBlockOffset;
  h.form = file[2] == '2' ? Form::Version2 : Form::Short;
  if (h.form == Form::Short) {
    h.height = Get16(ten);
    h.width = Get16(ten + 2);
  } else {
    h.width = Get24(notes + 51);
    h.height = Get24(notes + 54);
  }
  h.resolution = static_cast<std::uint16_t>(Get16(ten + 4));
  // The preview is at most 800 x 800; a larger claim is held to the block.
  h.previewHeight = static_cast<std::uint16_t>(std::min<std::uint32_t>(Get16(ten + 6), 800));
  h.previewWidth = static_cast<std::uint16_t>(std::min<std::uint32_t>(Get16(ten + 8), 800));
  const std::size_t n = std::min<std::size_t>(notes[0], kMaxNotes);
  h.notes.assign(reinterpret_cast<const char*>(notes + 1), n);
  auto copyBlock = [&](std::vector<std::uint8_t>& block, std::size_t offset, std::size_t size) {
    // Filling with 0xFF first leaves the part of a block that a cut-off file lacks white.
    block.assign(size, 0xFF);
    if (file.size() > offset) std::memcpy(block.data(), file.data() + offset, std::min(size, file.size() - offset));
  };
  copyBlock(h.thumbnail, kThumbnailOffset, kThumbnailSize);
  copyBlock(h.preview, kPreviewOffset, kPreviewSize);
  // Everything after the header block is body; a file no longer than the header has none.
  parsed.bodyLength = file.size() > kHeaderSize ? file.size() - kHeaderSize : 0;
  return parsed;
}

namespace {

// Rows of `rowBytes` bytes in `block`, to and from the top-left of a one-bit picture.
platform::Bitmap BlockToBitmap(const std::vector<std::uint8_t>& block, std::size_t rowBytes, int width, int height) {
  platform::Bitmap picture(std::max(width, 1), std::max(height, 1), platform::PixelFormat::Mono1, platform::kWhite);
  const int rows = std::min<int>(picture.Height(), static_cast<int>(block.size() / rowBytes));
  // A partly used last byte is copied whole; a zero size still gives a 1 x 1 white picture.
  const std::size_t bytes = std::min<std::size_t>((static_cast<std::size_t>(picture.Width()) + 7) / 8, rowBytes);
  for (int row = 0; row < rows; ++row) std::memcpy(picture.Row(row), block.data() + row * rowBytes, bytes);
  return picture;
}

// Whole bytes only: the pixels of a last, partly used byte stay white, as the writers always
// stored them.
void BitmapToBlock(const platform::Bitmap& picture, std::size_t rowBytes, std::vector<std::uint8_t>& block) {
  std::fill(block.begin(), block.end(), 0xFF);
  const int rows = std::min<int>(picture.Height(), static_cast<int>(block.size() / rowBytes));
  // Example: a 604-pixel-wide picture stores 75 bytes (600 pixels); its last 4 pixels stay white.
  const std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(picture.Width()) / 8, rowBytes);
  for (int row = 0; row < rows; ++row) std::memcpy(block.data() + row * rowBytes, picture.Row(row), bytes);
}

}  // namespace

platform::Bitmap PreviewBitmap(const Header& header) {
  // Rows of 100 bytes hold the 800 pixels of the widest preview.
  return BlockToBitmap(header.preview, 100, std::min<int>(header.previewWidth, 800), std::min<int>(header.previewHeight, 800));
}

void SetPreview(Header& header, const platform::Bitmap& picture) {
  header.preview.assign(kPreviewSize, 0xFF);
  BitmapToBlock(picture, 100, header.preview);
}

// Rows of 25 bytes hold exactly the thumbnail's 200 pixels.
platform::Bitmap ThumbnailBitmap(const Header& header) { return BlockToBitmap(header.thumbnail, 25, 200, 200); }

void SetThumbnail(Header& header, const platform::Bitmap& picture) {
  header.thumbnail.assign(kThumbnailSize, 0xFF);
  BitmapToBlock(picture, 25, header.thumbnail);
}

}  // namespace lbm
