/*
 * Draws a pattern job's exposure into a 1-bit bitmap in drum orientation. RenderPattern maps a
 * file and passes its bytes to RenderPatternBytes, which takes the header, width and line table
 * from formats::InspectPatternBytes and sizes the picture by a scale. It then decodes each line
 * into runs and clears the output columns of every run whose value shares a bit with the chosen
 * laser mask. LooksLikePattern tells the two job kinds apart by their first two bytes.
 */
#include "plotsim/pattern_render.h"

#include <algorithm>

#include "platform/files.h"
#include "plotsim/job_render.h"

namespace plotsim {

bool LooksLikePattern(std::span<const std::uint8_t> bytes) {
  // A byte 0 of 100 would be a plot job's mark, so it is excluded even when byte 1 is 5.
  return bytes.size() >= formats::kPatternHeaderSize && bytes[1] == 5 && bytes[0] != 100;
}

RenderedPattern RenderPattern(const std::string& path, int scale, int laser) {
  platform::MappedFile file;
  try {
    file = platform::MappedFile(path);
  } catch (const std::exception& e) {
    throw JobRenderError(e.what());
  }
  return RenderPatternBytes(file.Bytes(), scale, laser, path);
}

RenderedPattern RenderPatternBytes(std::span<const std::uint8_t> bytes, int scale, int laser, const std::string& name) {
  RenderedPattern result;
  result.inspection = formats::InspectPatternBytes(bytes);
  const formats::PatternInspection& p = result.inspection;
  if (!p.readable) throw JobRenderError(name + ": " + p.error);
  if (p.lineOffsets.empty()) throw JobRenderError(name + ": the pattern job lists no lines");
  if (p.width == 0 || p.width > 10000000) throw JobRenderError(name + ": the pattern's width of " + std::to_string(p.width) + " columns cannot be drawn");
  const std::int64_t width = p.width, rows = static_cast<std::int64_t>(p.lineOffsets.size());
  // Rounds up toward a longest side of 16384, e.g. 40000 columns give scale 3.
  if (scale <= 0) scale = static_cast<int>(std::max<std::int64_t>(1, (std::max(width, rows) + 16383) / 16384));
  const std::int64_t outWidth = (width + scale - 1) / scale, outHeight = (rows + scale - 1) / scale;
  if (outWidth * outHeight > (std::int64_t{1} << 33)) throw JobRenderError("the picture would be too large; choose a larger --scale");
  result.scale = scale;
  result.film = platform::Bitmap(static_cast<int>(outWidth), static_cast<int>(outHeight), platform::PixelFormat::Mono1);
  // Laser 3 gives mask 0x4; any value outside 1 to 4 gives 0xF, all four lasers.
  const std::uint8_t mask = laser >= 1 && laser <= 4 ? static_cast<std::uint8_t>(1 << (laser - 1)) : 0xF;
  // Line data follows the header and records blocks of 10240 bytes each.
  const std::uint8_t* data = bytes.data() + formats::kPatternHeaderSize + std::uint64_t{p.records} * 10240;
  std::vector<formats::PatternRun> runs;
  for (std::size_t i = 0; i < p.lineOffsets.size(); ++i) {
    // Line lengths count 4-byte words; a line that fails to decode leaves its row untouched.
    if (!formats::DecodePatternLine(data + p.lineOffsets[i], 4 * std::size_t{p.lineLengths[i]}, runs)) continue;
    // With a scale above 1, several lines share one output row and their columns combine.
    std::uint8_t* row = result.film.Row(static_cast<int>(static_cast<std::int64_t>(i) / scale));
    std::int64_t x = 0;
    for (const formats::PatternRun& run : runs) {
      if (x >= width) break;
      if (run.value & mask) {
        const std::int64_t x0 = x / scale, x1 = std::min<std::int64_t>(x + run.length - 1, width - 1) / scale;
        for (std::int64_t c = x0; c <= x1; ++c) row[c >> 3] &= static_cast<std::uint8_t>(~(0x80u >> (c & 7)));
      }
      x += run.length;
    }
  }
  return result;
}

}  // namespace plotsim
