/*
 * Bitmaps of one-bit, eight-bit indexed and 32-bit pixels, each held as rows in one owned buffer.
 * The stride is padded to a multiple of 8 bytes. Colours become pixel values through PixelOf and
 * come back through ColourOf. Fill and FillRows write whole strides. FlipRows reverses the order
 * of the rows.
 */
#include "platform/bitmap.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace platform {

// For example, Mono1 at width 100 needs 13 bytes, padded to 16.
std::size_t Bitmap::StrideFor(PixelFormat format, int width) {
  const std::size_t w = static_cast<std::size_t>(width);
  std::size_t bytes = 0;
  switch (format) {
    case PixelFormat::Mono1: bytes = (w + 7) / 8; break;
    case PixelFormat::Indexed8: bytes = w; break;
    case PixelFormat::Rgb32: bytes = w * 4; break;
  }
  return (bytes + 7) / 8 * 8;
}

Bitmap::Bitmap(int width, int height, PixelFormat format, Colour fill)
    : width_(width), height_(height), format_(format) {
  if (width < 0 || height < 0) throw std::length_error("bitmap size is negative");
  stride_ = StrideFor(format, width);
  // This keeps stride times height below half the largest size_t.
  if (height > 0 && stride_ > std::numeric_limits<std::size_t>::max() / 2 / static_cast<std::size_t>(height)) {
    throw std::length_error("bitmap is too large");
  }
  const std::size_t size = stride_ * static_cast<std::size_t>(height);
  // At least one byte is allocated, so an empty bitmap still owns a buffer.
  data_.reset(new std::uint8_t[size == 0 ? 1 : size]);
  // An indexed bitmap starts with a two-colour palette.
  if (format == PixelFormat::Indexed8) palette_ = {kBlack, kWhite};
  Fill(fill);
}

Bitmap::Bitmap(const Bitmap& other)
    : width_(other.width_),
      height_(other.height_),
      format_(other.format_),
      stride_(other.stride_),
      palette_(other.palette_) {
  const std::size_t size = other.SizeInBytes();
  data_.reset(new std::uint8_t[size == 0 ? 1 : size]);
  if (size) std::memcpy(data_.get(), other.data_.get(), size);
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
  if (this != &other) {
    // The copy is made first, so a failed allocation leaves *this unchanged.
    Bitmap copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void Bitmap::SetPalette(std::vector<Colour> palette) {
  if (palette.size() > 256) palette.resize(256);
  palette_ = std::move(palette);
}

std::uint32_t Bitmap::PixelOf(Colour colour) {
  // The top byte is dropped, leaving only the RGB part.
  colour &= 0xFFFFFF;
  switch (format_) {
    case PixelFormat::Mono1: return static_cast<std::uint32_t>(MonoBitOf(colour));
    case PixelFormat::Rgb32: return colour;
    case PixelFormat::Indexed8: break;
  }
  // An indexed bitmap looks for an exact match first. Otherwise it appends the colour while the
  // palette has room. Failing that, it picks the nearest entry by squared RGB distance, and ties
  // keep the lowest index.
  for (std::size_t i = 0; i < palette_.size(); ++i) {
    if (palette_[i] == colour) return static_cast<std::uint32_t>(i);
  }
  if (palette_.size() < 256) {
    palette_.push_back(colour);
    return static_cast<std::uint32_t>(palette_.size() - 1);
  }
  std::uint32_t best = 0;
  long bestDistance = std::numeric_limits<long>::max();
  for (std::size_t i = 0; i < palette_.size(); ++i) {
    const long dr = RedOf(palette_[i]) - RedOf(colour);
    const long dg = GreenOf(palette_[i]) - GreenOf(colour);
    const long db = BlueOf(palette_[i]) - BlueOf(colour);
    const long d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<std::uint32_t>(i);
    }
  }
  return best;
}

Colour Bitmap::ColourOf(std::uint32_t pixel) const {
  switch (format_) {
    case PixelFormat::Mono1: return pixel ? kWhite : kBlack;
    case PixelFormat::Rgb32: return pixel & 0xFFFFFF;
    case PixelFormat::Indexed8: break;
  }
  // An index past the palette reads as black.
  return pixel < palette_.size() ? palette_[pixel] : kBlack;
}

std::uint32_t Bitmap::GetPixel(int x, int y) const {
  const std::uint8_t* row = Row(y);
  switch (format_) {
    // The top bit of a byte is the leftmost pixel. For x = 10, that is byte 1 under mask 0x20.
    case PixelFormat::Mono1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case PixelFormat::Indexed8: return row[x];
    case PixelFormat::Rgb32: {
      std::uint32_t v;
      std::memcpy(&v, row + 4 * static_cast<std::size_t>(x), 4);
      return v;
    }
  }
  return 0;
}

void Bitmap::SetPixel(int x, int y, std::uint32_t pixel) {
  std::uint8_t* row = Row(y);
  switch (format_) {
    case PixelFormat::Mono1: {
      const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
      if (pixel & 1u) row[x >> 3] |= mask; else row[x >> 3] &= static_cast<std::uint8_t>(~mask);
      return;
    }
    case PixelFormat::Indexed8: row[x] = static_cast<std::uint8_t>(pixel); return;
    case PixelFormat::Rgb32: std::memcpy(row + 4 * static_cast<std::size_t>(x), &pixel, 4); return;
  }
}

void Bitmap::FillRows(int y0, int y1, Colour colour) {
  // The rows are clamped to the bitmap, and an empty range does nothing.
  y0 = std::max(y0, 0);
  y1 = std::min(y1, height_);
  if (y0 >= y1) return;
  const std::uint32_t pixel = PixelOf(colour);
  std::uint8_t* begin = Row(y0);
  const std::size_t size = stride_ * static_cast<std::size_t>(y1 - y0);
  switch (format_) {
    case PixelFormat::Mono1: std::memset(begin, pixel ? 0xFF : 0x00, size); return;
    case PixelFormat::Indexed8: std::memset(begin, static_cast<int>(pixel), size); return;
    case PixelFormat::Rgb32: {
      if (pixel == 0) {
        std::memset(begin, 0, size);
        return;
      }
      // The stride is a multiple of 8, so size is a whole number of four-byte pixels.
      for (std::size_t i = 0; i < size; i += 4) std::memcpy(begin + i, &pixel, 4);
      return;
    }
  }
}

void Bitmap::Fill(Colour colour) { FillRows(0, height_, colour); }

void FlipRows(Bitmap& bitmap, int rows) {
  // A negative count or one past the height flips every row.
  if (rows < 0 || rows > bitmap.Height()) rows = bitmap.Height();
  std::vector<std::uint8_t> swap(bitmap.Stride());
  for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
    std::memcpy(swap.data(), bitmap.Row(top), bitmap.Stride());
    std::memcpy(bitmap.Row(top), bitmap.Row(bottom), bitmap.Stride());
    std::memcpy(bitmap.Row(bottom), swap.data(), bitmap.Stride());
  }
}

}  // namespace platform
