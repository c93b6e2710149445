// Any bytes as a BMP file: refused with a message or read whole, never a fault.

#include <cstdint>
#include <cstdio>
#include <exception>

#include "platform/bmp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::FILE* stream = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (!stream) return 0;
  try {
    platform::BmpReader reader(stream, size, "fuzz.bmp");
    platform::Bitmap bitmap = platform::ReadBmp(reader);
    (void)bitmap;
  } catch (const std::exception&) {
  }
  return 0;
}
