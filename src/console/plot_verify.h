#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "console/plot_settings.h"
#include "console/setup_table.h"
#include "formats/plot_job.h"
#include "platform/bitmap.h"
#include "platform/error.h"

namespace console {

// A job or film that cannot be compared (damaged, unreadable, a setup table the maps cannot
// use): no verdict.
class VerifyError : public platform::Error {
 public:
  using platform::Error::Error;
};

// How the job was asked to be built. The standalone check takes mirror, negative, the
// resolution item and the Fast variant from the job's header; the rotation is not stored there.
struct VerifyOptions {
  bool rotation = false;
  // When set, the header must say what was asked (mirror, negative, resolution, intensity).
  std::optional<PlotSettings> asked;
  bool fast = false;
  // The longest side of the picture of the differences, pixels; 0: no picture.
  int pictureSize = 0;
  // The expected runs kept at once (8 bytes each; 0: 16 Mi, 128 MB). The film is read once per
  // slice of bands that fits.
  std::uint64_t maxExpectedRuns = 0;
};

// What the comparison found.
struct VerifyResult {
  formats::JobHeader header;
  bool transposed = false;
  std::uint64_t lines = 0;            // job lines the film gives
  std::uint64_t comparedPixels = 0;   // plotted pixels (8 per band and drum pixel) compared
  std::uint64_t differingPixels = 0;  // ... of them that the job exposes otherwise than the film
  std::int64_t firstLine = -1;        // the first job line that differs (0-based), or -1
  std::string firstDifference;        // what differs there, in words
  // The film's outline with the differing places in red, at most pictureSize on its longer side.
  platform::Bitmap picture;
  bool Exact() const { return firstLine < 0; }
};

// Decodes the plot job back into film coordinates and compares it with the film, pixel for pixel:
// for every job line (a band of eight rows along the axis), the lead of white steps, then for
// each drum pixel the steps the correction maps give it, each exposed exactly where the film's
// rows that the axis map gives that band row are all black (their AND, as the plotter draws a
// line), mirrored and negated as the header says; the blank lines before and after, the flags
// and the number of lines. The film is read once, in its own row order. Throws VerifyError.
VerifyResult VerifyPlotJob(std::span<const std::uint8_t> job, const std::string& filmPath, const SetupTable& table,
                           const VerifyOptions& options);

// The resolution item a job header names by its pattern word and resolution, or -1.
int ResolutionItemOfHeader(const formats::JobHeader& header);

}  // namespace console
