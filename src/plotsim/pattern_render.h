#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "formats/pattern_job.h"
#include "platform/bitmap.h"

namespace plotsim {

struct RenderedPattern {
  platform::Bitmap film;  // black where any laser draws (or the chosen laser)
  formats::PatternInspection inspection;
  int scale = 1;
};

// Draws what a pattern job exposes, in drum orientation: one picture row per line, the nibble
// columns of a line around the drum. `laser` 1..4 draws only that laser's bits, 0 all of them.
// Throws JobRenderError for a file that is no pattern job.
RenderedPattern RenderPatternBytes(std::span<const std::uint8_t> bytes, int scale, int laser, const std::string& name);
RenderedPattern RenderPattern(const std::string& path, int scale = 0, int laser = 0);

// A pattern job starts with 1 or 4 and then 5; a plot job with its mark 100.
bool LooksLikePattern(std::span<const std::uint8_t> bytes);

}  // namespace plotsim
