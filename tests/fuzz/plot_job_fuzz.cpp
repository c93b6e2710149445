// Any bytes as a plot job: the first 348 bytes are its header, the next 8 KiB the start of its
// line table, the rest its line data. Inspection and rendering take it without a fault.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/plot_job.h"
#include "fuzz_job.h"
#include "plotsim/job_render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> job = fuzz::JobOfBytes(data, size);
  formats::InspectJobBytes(job);
  plotsim::RenderOptions options;
  options.longestSide = 512;
  try {
    plotsim::RenderJobBytes(job, options, "fuzz");
  } catch (const plotsim::JobRenderError&) {
  }
  return 0;
}
