#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "composer/job.h"
#include "composer/preview.h"
#include "composer/settings.h"
#include "platform/interaction.h"

namespace composer {

inline constexpr const char* kClipName = "Clip.Bmp";
inline constexpr int kClipResolution = 25400;  // one pixel per micrometre
inline constexpr std::uint32_t kClipHeaderSize = 62;

// The size of "Clip.Bmp" for the drawn extent: ((round(extent x 25400) + 400) div 128) x 128
// + 2432 pixels each way, and the rows of one band within the memory budget.
struct ClipLayout {
  std::uint32_t width = 0, height = 0;
  std::uint32_t bandHeight = 0;
  std::uint32_t bands = 0;
  std::uint64_t fileSize = 0;  // 62 + width x height / 8
};
// Throws ExportError when the picture cannot be held by a BMP file (more than 4 GB or more
// than 2^31 pixels a side) or the budget holds no row.
ClipLayout PlanClip(const DrawnExtent& extent, std::uint64_t budget, int jobs);

// The 62 bytes in front of the rows: a bottom-up monochrome BMP header, colour table black then
// white, 1,000,000 pixels per metre.
std::array<std::uint8_t, kClipHeaderSize> ClipHeader(std::uint32_t width, std::uint32_t height);

// Writes the selected layers at 25,400 pixels per inch as a one-bit BMP, band by band from the
// top of the image down, each band's rows from its top row: the job's top row comes first in
// the file. As the header says the rows are stored bottom up, a BMP viewer shows the canvas
// turned over: the artwork as designed, whatever the mirror option. Bands are drawn on `jobs` workers (0: every core) within the memory budget
// together. Progress goes to the interaction; false there stops and leaves nothing. Throws
// ExportError, platform::FileError and what loading the files throws.
ClipLayout WriteClipBitmap(const std::string& path, const Job& job, const Settings& settings, const PreviewOptions& options,
                           platform::Interaction& interaction, std::uint64_t budget = 0, int jobs = 0);

}  // namespace composer
