#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "console/setup_table.h"
#include "formats/plot_job.h"
#include "platform/error.h"

namespace console {

inline constexpr double kAxisLengthMm = 380;
inline constexpr std::size_t kAxisMapEntries = 300000;
inline constexpr std::size_t kDrumMapEntries = 400001;

// A plot that the machine's tables cannot take (too wide for the drum, too long for the axis).
class PlotGeometryError : public platform::Error {
 public:
  using platform::Error::Error;
};


// The interpolated correction scale s(p) at position p mm of a 128-entry table: p / (p + delta(p)).
double CorrectionScale(const double* table, double p);

// A map from output positions to the (first, last) source position they take.
struct SourceRange {
  std::int32_t first = -1;
  std::int32_t last = -1;
};

// The machine's maps for one plot.
class CorrectionMaps {
 public:
  // Builds the axis map (output rows at axis resolution A), the drum map, the run table and
  // (when the bitmap is finer than the drum) the step-to-pixel table, for a bitmap of R dpi.
  CorrectionMaps(const SetupTable& table, double bitmapResolution, double axisResolution);

  double P() const { return p_; }  // drum steps per inch the maps were built with
  const std::vector<SourceRange>& AxisMap() const { return axis_; }
  const std::vector<SourceRange>& DrumMap() const { return drum_; }
  // Drum run table: (source pixel, drum steps), in drum order.
  const std::vector<std::pair<std::int32_t, std::int32_t>>& RunTable() const { return runs_; }
  const std::vector<std::int32_t>& StepToPixel() const { return stepToPixel_; }

  // Output rows the image fills: consecutive entries k = 1.. whose last is below H, up to the
  // last entry the map reaches (entries beyond the covered axis are not rows of the image).
  std::int64_t OutputRows(std::int64_t height) const;
  // Source rows the axis map reaches: the 380 mm of the axis, within the machine's 300,000
  // output rows. A longer film does not fit.
  std::int64_t AxisSourceRows() const { return axisRows_; }
  // Source pixels a line may have around the drum when drawn with `p` drum steps per inch.
  std::int64_t DrumPixels(double p) const;

  // The drum runs of one line of W values (one per source pixel column): equal neighbours
  // merged; `p` is the drum steps per inch in force. Throws PlotGeometryError when the line is
  // longer than the drum.
  void MapLine(const std::uint8_t* values, std::int32_t width, double p, bool invert,
               std::vector<std::pair<std::uint8_t, std::uint32_t>>& runs) const;

 private:
  double p_ = 0;
  double r_ = 0;
  std::int64_t axisRows_ = 0;
  std::size_t axisMapped_ = 0;  // entries up to the last one a source row maps to
  std::vector<SourceRange> axis_;
  std::vector<SourceRange> drum_;
  std::vector<std::pair<std::int32_t, std::int32_t>> runs_;
  std::vector<std::int64_t> runSteps_;  // steps of pairs 0..i-1 at index i
  std::vector<std::int32_t> stepToPixel_;
};

// The lead of band b (steps of white before its line): angle error growing along the axis, the
// guide curve as a triangle over 8 inches, plus 300 steps.
std::int64_t BandLead(const SetupTable& table, std::int64_t band, double axisResolution, double p);

}  // namespace console
