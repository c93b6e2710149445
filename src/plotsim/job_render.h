#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "console/plot_job.h"
#include "platform/bitmap.h"

namespace plotsim {

// How a job's exposure is drawn.
struct RenderOptions {
  double drumDiameterMm = 120;  // the plotter's drum: it turns steps into length
  int scale = 0;                // output pixel = scale x scale film pixels; 0 picks one
  int longestSide = 16384;      // the automatic scale keeps the picture within this
};

struct RenderedJob {
  platform::Bitmap film;          // black where a laser was on
  console::JobHeader header;
  std::uint64_t lines = 0;
  std::int64_t widestSteps = 0;   // the longest line, in drum steps
  int scale = 1;
  double exposedFraction = 0;     // of the drawn area
};

class JobRenderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Draws what a plot job exposes, as the drum sees it: one picture row per row along the drum
// axis (eight per job line, at the header's axis resolution), and around the drum the steps of
// each line's runs turned into pixels of the same size. Throws JobRenderError for a file that
// is no plot job.
RenderedJob RenderJob(const std::string& path, const RenderOptions& options = {});
// The same for a job held in memory; `name` is used in messages.
RenderedJob RenderJobBytes(std::span<const std::uint8_t> bytes, const RenderOptions& options, const std::string& name);

}  // namespace plotsim
