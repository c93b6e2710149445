#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/colour.h"

namespace platform {

enum class PixelFormat {
  Mono1,     // one bit per pixel, most significant bit leftmost; 1 = white, 0 = black
  Indexed8,  // one byte per pixel, an index into the bitmap's palette (at most 256 colours)
  Rgb32,     // one 32-bit Colour value per pixel
};

// A raster with direct row access. Rows are stored top-down; the row stride is a multiple of
// eight bytes, so that one-bit rows can be worked a machine word at a time.
class Bitmap {
 public:
  Bitmap() = default;
  // A bitmap of the given size filled with `fill`. Throws std::length_error on sizes that
  // are negative or would not fit in memory.
  Bitmap(int width, int height, PixelFormat format, Colour fill = kWhite);

  Bitmap(const Bitmap& other);
  Bitmap& operator=(const Bitmap& other);
  Bitmap(Bitmap&&) noexcept = default;
  Bitmap& operator=(Bitmap&&) noexcept = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  PixelFormat Format() const { return format_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  std::size_t Stride() const { return stride_; }
  std::size_t SizeInBytes() const { return stride_ * static_cast<std::size_t>(height_); }

  std::uint8_t* Row(int y) { return data_.get() + stride_ * static_cast<std::size_t>(y); }
  const std::uint8_t* Row(int y) const { return data_.get() + stride_ * static_cast<std::size_t>(y); }

  // The raw pixel value a colour takes in this bitmap (bit, palette index or Colour). For an
  // indexed bitmap an unknown colour is added to the palette while there is room, otherwise
  // the nearest palette colour is used.
  std::uint32_t PixelOf(Colour colour);
  // The colour of a raw pixel value.
  Colour ColourOf(std::uint32_t pixel) const;

  std::uint32_t GetPixel(int x, int y) const;  // raw value; the caller keeps (x, y) inside
  void SetPixel(int x, int y, std::uint32_t pixel);

  // Fills the whole bitmap (padding included) with a colour; at memory speed.
  void Fill(Colour colour);
  // Fills rows [y0, y1) entirely.
  void FillRows(int y0, int y1, Colour colour);

  const std::vector<Colour>& Palette() const { return palette_; }
  void SetPalette(std::vector<Colour> palette);

  // Bytes per row for a format and width (a multiple of 8).
  static std::size_t StrideFor(PixelFormat format, int width);

 private:
  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = PixelFormat::Mono1;
  std::size_t stride_ = 0;
  std::unique_ptr<std::uint8_t[]> data_;
  std::vector<Colour> palette_;  // Indexed8 only
};

// Turns the top `rows` rows of the bitmap upside down (all of them when `rows` is below 0), in
// place: the engine draws Y downward, pictures show the artwork Y up.
void FlipRows(Bitmap& bitmap, int rows = -1);

}  // namespace platform
