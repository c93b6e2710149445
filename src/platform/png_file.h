#pragma once

#include <string>

#include "platform/bitmap.h"

namespace platform {

// Writes a bitmap as a PNG picture (one-bit grey for Mono1, palette for Indexed8, RGB for
// Rgb32). Atomic: the target is replaced only when the whole picture was written.
void WritePng(const std::string& path, const Bitmap& bitmap);

}  // namespace platform
