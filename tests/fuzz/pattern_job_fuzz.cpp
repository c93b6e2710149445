// Any bytes as a pattern job: inspection and rendering take it without a fault. Small inputs
// are laid over a sound pattern's header and tables so that the line code is reached too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/pattern_job.h"
#include "plotsim/job_render.h"
#include "plotsim/pattern_render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> raw(data, data + size);
  formats::InspectPatternBytes(raw);
  // A pattern of two records and one MiB of line data with the input over its first bytes
  // after the header's first 19 (the counts stay those of a small pattern).
  std::vector<std::uint8_t> pattern(formats::kPatternHeaderSize + 2 * 10240 + formats::kPatternBlock, 0);
  formats::PatternHeader header{};
  formats::PatternHeaderFields::SetSize(header, 64, 10);
  formats::PatternHeaderFields::SetMarks(header);
  formats::PatternHeaderFields::SetCounts(header, 1, 10);
  std::copy(header.begin(), header.end(), pattern.begin());
  std::copy(data, data + std::min(size, pattern.size() - 19), pattern.begin() + 19);
  try {
    plotsim::RenderPatternBytes(pattern, 0, 0, "fuzz");
    plotsim::RenderPatternBytes(raw, 4, 2, "fuzz");
  } catch (const plotsim::JobRenderError&) {
  }
  return 0;
}
