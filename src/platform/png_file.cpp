/*
 * Encodes a Bitmap as PNG through libpng into an AtomicFile that is committed only after the whole
 * image is written. WritePng prepares a PngJob holding the file, the bitmap, a converted palette
 * or an RGB row buffer. It then creates the libpng structures and calls WriteImage, which arms the
 * jump buffer, writes the header for the pixel format and then every row. A write failure is
 * caught in the callback, its message is kept in the job, and png_error jumps back so that
 * WriteImage returns false; WritePng then throws FileError with that message.
 */
#include "platform/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "platform/files.h"

namespace platform {

namespace {

// Everything the libpng callbacks touch. libpng reports errors by longjmp, so the function
// that calls it keeps no objects with destructors of its own, and callbacks never throw.
struct PngJob {
  AtomicFile* file = nullptr;
  const Bitmap* bitmap = nullptr;
  std::string error;
  // RGB bytes of one row, three per pixel; this buffer is sized only for Rgb32 bitmaps.
  std::vector<std::uint8_t> row;
  // The bitmap's palette as libpng colours, padded to 256 entries for Indexed8.
  std::vector<png_color> palette;
};

void WriteCallback(png_structp png, png_bytep data, png_size_t length) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    job->file->Write(data, length);
  } catch (const std::exception& e) {
    job->error = e.what();
    failed = true;
  }
  // Outside the handler: png_error does not return.
  if (failed) png_error(png, "write failed");
}

void FlushCallback(png_structp) {}

// Warnings are dropped; only errors stop the encoding.
void WarningCallback(png_structp, png_const_charp) {}

bool WriteImage(png_structp png, png_infop info, PngJob& job) {
  // setjmp returns nonzero when png_error or a libpng failure jumps back here, and the function
  // then reports failure so that WritePng can destroy the structures.
  if (setjmp(png_jmpbuf(png))) return false;
  const Bitmap& bitmap = *job.bitmap;
  png_set_write_fn(png, &job, WriteCallback, FlushCallback);
  const auto width = static_cast<png_uint_32>(bitmap.Width());
  const auto height = static_cast<png_uint_32>(bitmap.Height());
  switch (bitmap.Format()) {
    case PixelFormat::Mono1:
      png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                   PNG_FILTER_TYPE_DEFAULT);
      // One-bit artwork is long runs of equal bytes: unfiltered rows and zlib's fastest level
      // write it in a third less time than the default (the file a little larger).
      png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
      png_set_compression_level(png, 1);
      break;
    case PixelFormat::Indexed8:
      png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      // All 256 entries are written, so every 8-bit index in a row refers to a defined colour;
      // entries past the bitmap's own palette are black.
      png_set_PLTE(png, info, job.palette.data(), static_cast<int>(job.palette.size()));
      break;
    case PixelFormat::Rgb32:
      png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                   PNG_FILTER_TYPE_DEFAULT);
      break;
  }
  png_write_info(png, info);
  for (int y = 0; y < bitmap.Height(); ++y) {
    if (bitmap.Format() == PixelFormat::Rgb32) {
      for (int x = 0; x < bitmap.Width(); ++x) {
        const Colour c = bitmap.ColourOf(bitmap.GetPixel(x, y));
        job.row[3 * x] = static_cast<std::uint8_t>(RedOf(c));
        job.row[3 * x + 1] = static_cast<std::uint8_t>(GreenOf(c));
        job.row[3 * x + 2] = static_cast<std::uint8_t>(BlueOf(c));
      }
      png_write_row(png, job.row.data());
    } else {
      // Mono1 and Indexed8 rows go to libpng in their stored layout, one bit or one byte per
      // pixel.
      png_write_row(png, const_cast<png_bytep>(bitmap.Row(y)));
    }
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

void WritePng(const std::string& path, const Bitmap& bitmap) {
  if (bitmap.Empty()) throw FileError("cannot write " + path + ": the picture is empty");
  AtomicFile file(path);
  PngJob job;
  job.file = &file;
  job.bitmap = &bitmap;
  if (bitmap.Format() == PixelFormat::Rgb32) job.row.resize(static_cast<std::size_t>(bitmap.Width()) * 3);
  if (bitmap.Format() == PixelFormat::Indexed8) {
    job.palette.assign(256, png_color{0, 0, 0});
    for (std::size_t i = 0; i < bitmap.Palette().size() && i < 256; ++i) {
      const Colour c = bitmap.Palette()[i];
      job.palette[i] = png_color{static_cast<png_byte>(RedOf(c)), static_cast<png_byte>(GreenOf(c)),
                                 static_cast<png_byte>(BlueOf(c))};
    }
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, WarningCallback);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    // The structures are freed whichever of the two creations failed, and the error is thrown
    // before any byte reaches the file.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    throw FileError("cannot write " + path + ": out of memory");
  }
  const bool ok = WriteImage(png, info, job);
  png_destroy_write_struct(&png, &info);
  // An empty error means libpng failed on its own rather than through the write callback.
  if (!ok) throw FileError(job.error.empty() ? "cannot write " + path + ": PNG encoding failed" : job.error);
  // Commit comes only after png_write_end and the freeing of the structures, so any throw before
  // it leaves the target as it was.
  file.Commit();
}

}  // namespace platform
