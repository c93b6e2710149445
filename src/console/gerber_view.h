#pragma once

#include <string>

#include "platform/bitmap.h"

namespace console {

// The longer side of the direct Gerber view, in pixels.
inline constexpr int kGerberViewSide = 8192;

// Renders a Gerber file directly into a one-bit raster whose longer side is 8,192 pixels, with a
// margin of 0.1 inch around the file's drawn extents (the coordinates widened by the farthest
// reach of its apertures, so that no pad or stroke is cut; the console's own engine, no aperture
// list). `pixelsPerInch`, when given, receives the scale.
// The raster shows the file with its Y axis pointing down, as the engine draws it. Throws
// platform::FileError when the file cannot be read. The picture is drawn in bands on `jobs`
// workers (0: every core); the result is the same for any number.
platform::Bitmap RenderGerberView(const std::string& path, int jobs = 0, double* pixelsPerInch = nullptr);

}  // namespace console
