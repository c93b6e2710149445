/*
 * Builds the per-plot tables that link machine positions to source bitmap positions, and uses them
 * to lay one bitmap line onto drum steps. The constructor fills the axis map from the screw
 * linearity table plus the spread screw error, and the drum map from the drum linearity table,
 * both through CorrectionScale. From the drum map it then derives the run table, its running step
 * sums and, when the bitmap is finer than the drum, the step-to-pixel table. OutputRows,
 * DrumPixels and MapLine only read these tables once construction is done. BandLead stands apart
 * and computes a band's white lead from the setup table alone.
 */
#include "console/correction_maps.h"
#include "units/length.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace console {

namespace {

// Under the default rounding mode, std::nearbyint sends ties to the even neighbour, so 2.5 gives 2
// and 3.5 gives 4. Infinities and NaN become a quarter of the int64 range instead of reaching the
// cast; NaN fails v > 0 and so goes negative. The clamp to ±1e15 keeps every finite cast in range.
std::int64_t RoundHalfEven(double v) {
  if (!std::isfinite(v)) return v > 0 ? INT64_MAX / 4 : INT64_MIN / 4;
  return static_cast<std::int64_t>(std::nearbyint(std::clamp(v, -1e15, 1e15)));
}

// Fills unset entries (first -1) from the entry before, for k = 1 .. count - 1.
void FillGaps(std::vector<SourceRange>& map, std::size_t count) {
  // Each unset entry copies the whole entry before it, so a run of unset entries repeats the last
  // set one. Entry 0 is never filled, and a count of 0 or 1 changes nothing.
  for (std::size_t k = 1; k < count && k < map.size(); ++k) {
    if (map[k].first == -1) map[k] = map[k - 1];
  }
}

}  // namespace

double CorrectionScale(const double* table, double p) {
  // Returning 1 at p = 0 avoids the 0 / 0 of p / (p + delta).
  if (p == 0) return 1.0;
  // Each table entry covers a 10 mm segment. Clamping h to 0..126 keeps table[h + 1] inside the
  // 128 entries. Beyond the last segment, f grows past 10 and the last slope is extrapolated.
  const std::int64_t h = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::trunc(p)) / 10, 0, 126);
  const double f = p - 10.0 * static_cast<double>(h);
  // Linear interpolation between entries h and h + 1. For example, p = 25 gives h = 2 and f = 5,
  // so delta = t[2] + (t[3] - t[2]) / 2 and the scale is 25 / (25 + delta).
  const double delta = table[h] + (table[h + 1] - table[h]) * f / 10;
  return p / (p + delta);
}

CorrectionMaps::CorrectionMaps(const SetupTable& table, double bitmapResolution, double axisResolution)
    : r_(bitmapResolution) {
  const double d = table.ActiveDiameterMm();
  // The negated comparisons also reject NaN, which every ordinary comparison lets through.
  if (!(d > 0) || !std::isfinite(d) || !(bitmapResolution > 0) || !(axisResolution > 0)) {
    throw PlotGeometryError("The setup table gives no usable drum diameter (" + std::to_string(d) + " mm)");
  }
  p_ = formats::DrumStepsPerInch(d);
  const double r = bitmapResolution, a = axisResolution;

  // Axis map: the screw table with the screw error spread over 300 mm.
  double screw[128];
  for (int i = 0; i < 128; ++i) screw[i] = table.ScrewLinearity(i);
  // Entry i sits at 10·i mm, so the screw error grows linearly: it reaches its full value at entry
  // 30 (300 mm) and 38/30 of it at entry 38 (380 mm).
  for (int i = 1; i <= 38; ++i) screw[i] += table.ScrewErrorPer300mm() / 30 * i;
  // n is the last source row on the axis at r dpi. For example, r = 1000 gives 380 mm ≈ 14.96 in,
  // so n = 14961.
  const std::int64_t n = RoundHalfEven(units::MmToInches(r * kAxisLengthMm));
  // The map is sized by the axis resolution so that no resolution writes past it.
  const std::size_t axisEntries = std::max<std::size_t>(kAxisMapEntries, static_cast<std::size_t>(std::ceil(units::MmToInches(kAxisLengthMm) * a * 1.1)) + 2);
  axis_.assign(axisEntries, SourceRange{});
  for (std::int64_t e = 0; e <= n; ++e) {
    const double p = units::InchesToMm(static_cast<double>(e) / r);
    // Source row e sits at p mm; its output row is e scaled to the axis resolution and corrected
    // by the screw scale at that position.
    const std::int64_t k = RoundHalfEven(static_cast<double>(e) * (a / r) * CorrectionScale(screw, p));
    if (k < 0 || k >= static_cast<std::int64_t>(axisEntries)) continue;
    SourceRange& entry = axis_[static_cast<std::size_t>(k)];
    // An entry keeps the first and the last source row that land on it; rows arrive in increasing
    // order, so first is set only once.
    if (entry.first == -1) entry.first = static_cast<std::int32_t>(e);
    entry.last = static_cast<std::int32_t>(e);
    // Only hits inside the machine's kAxisMapEntries window count towards the source rows and the
    // mapped extent.
    if (k < static_cast<std::int64_t>(kAxisMapEntries)) {
      axisRows_ = std::max<std::int64_t>(axisRows_, e + 1);
      axisMapped_ = std::max(axisMapped_, static_cast<std::size_t>(k) + 1);
    }
  }
  // Output rows that no source row reached repeat the previous row's range.
  FillGaps(axis_, axisEntries);

  // Drum map.
  double drum[128];
  for (int i = 0; i < 128; ++i) drum[i] = table.DrumLinearity(i);
  // q is drum steps per source pixel; q < 1 means the bitmap is finer than the drum.
  const double q = p_ / r;
  const std::int64_t pixels = std::min<std::int64_t>(RoundHalfEven(399800 / q), 399800);
  drum_.assign(kDrumMapEntries, SourceRange{});
  // Source column c is mapped to drum step k with the drum correction applied, in the same way as
  // the axis rows.
  for (std::int64_t c = 0; c <= pixels; ++c) {
    const double p = units::InchesToMm(static_cast<double>(c) / r);
    const std::int64_t k = RoundHalfEven(static_cast<double>(c) * q * CorrectionScale(drum, p));
    if (k < 0 || k >= static_cast<std::int64_t>(kDrumMapEntries)) continue;
    SourceRange& entry = drum_[static_cast<std::size_t>(k)];
    if (entry.first == -1) entry.first = static_cast<std::int32_t>(c);
    entry.last = static_cast<std::int32_t>(c);
  }
  // A count of kDrumMapEntries - 1 leaves the final entry as it was built.
  FillGaps(drum_, kDrumMapEntries - 1);

  // Run table and step-to-pixel table.
  runs_.clear();
  // Step 0 is its own run. Steps 1 .. kDrumMapEntries - 2 then extend the last run while their
  // first source pixel stays the same, and start a new run when it changes.
  runs_.emplace_back(0, 1);
  for (std::size_t k = 1; k < kDrumMapEntries - 1; ++k) {
    if (drum_[k].first == runs_.back().first) {
      ++runs_.back().second;
    } else {
      runs_.emplace_back(drum_[k].first, 1);
    }
  }
  // runSteps_[i] is the sum of the steps of runs 0..i-1, so runs i..j-1 take runSteps_[j] -
  // runSteps_[i] steps.
  runSteps_.assign(runs_.size() + 1, 0);
  for (std::size_t i = 0; i < runs_.size(); ++i) runSteps_[i + 1] = runSteps_[i] + runs_[i].second;
  // Only a bitmap finer than the drum needs a per-step lookup; step k takes the first source pixel
  // that maps to it.
  if (q < 1) {
    stepToPixel_.assign(kDrumMapEntries - 1, 0);
    for (std::size_t k = 1; k < kDrumMapEntries - 1; ++k) stepToPixel_[k] = drum_[k].first;
  }
}

std::int64_t CorrectionMaps::OutputRows(std::int64_t height) const {
  std::int64_t o = 0;
  // The loop never reads past the vector, past the machine window or past the last entry a source
  // row reached.
  const std::size_t limit = std::min({axis_.size(), kAxisMapEntries, axisMapped_});
  for (std::size_t k = 1; k < limit; ++k) {
    // Counting stops at the first entry that needs a source row at or beyond the image height, or
    // that was never set. With height 100, for example, only entries whose last row is 99 or less
    // count.
    if (axis_[k].last >= height || axis_[k].last < 0) break;
    ++o;
  }
  return o;
}

std::int64_t CorrectionMaps::DrumPixels(double p) const {
  // At or coarser than the bitmap resolution, each source pixel is one run of the run table.
  if (p >= r_) return static_cast<std::int64_t>(runs_.size());
  // m = W x p / r steps must fit the step-to-pixel table.
  return static_cast<std::int64_t>(std::floor((static_cast<double>(stepToPixel_.size()) + 0.5) * r_ / p));
}

// Both paths hand each value to add, which drops zero-step runs, inverts the value when asked and
// merges it with the previous run when the values match. Merging compares inverted values, so the
// output stays merged.
void CorrectionMaps::MapLine(const std::uint8_t* values, std::int32_t width, double p, bool invert,
                             std::vector<std::pair<std::uint8_t, std::uint32_t>>& runs) const {
  runs.clear();
  auto add = [&](std::uint8_t v, std::uint32_t steps) {
    if (steps == 0) return;
    if (invert) v = static_cast<std::uint8_t>(255 - v);
    if (!runs.empty() && runs.back().first == v) {
      runs.back().second += steps;
    } else {
      runs.emplace_back(v, steps);
    }
  };
  if (p >= r_) {
    // Index j can reach width, and runSteps_ has runs_.size() + 1 entries, so a wider line cannot
    // be summed.
    if (static_cast<std::size_t>(width) > runs_.size()) {
      throw PlotGeometryError("The film is " + std::to_string(width) + " pixels around the drum, more than the drum holds at " +
                              std::to_string(static_cast<long>(r_)) + " dpi (" + std::to_string(runs_.size()) + " pixels)");
    }
    // Pixels of equal value are taken together; their steps come from the running sums.
    std::int32_t i = 0;
    while (i < width) {
      const std::uint8_t v = values[i];
      std::int32_t j = i + 1;
      // The pattern repeats v in all 8 bytes, so eight pixels are compared at once. memcpy reads
      // the word without an alignment requirement.
      const std::uint64_t pattern = 0x0101010101010101ull * v;
      while (j + 8 <= width) {
        std::uint64_t word;
        std::memcpy(&word, values + j, 8);
        if (word != pattern) break;
        j += 8;
      }
      while (j < width && values[j] == v) ++j;
      add(v, static_cast<std::uint32_t>(runSteps_[static_cast<std::size_t>(j)] - runSteps_[static_cast<std::size_t>(i)]));
      i = j;
    }
    return;
  }
  // m is the number of drum steps the line fills, rounded the same way as DrumPixels allows for.
  const std::int64_t m = RoundHalfEven(static_cast<double>(width) * p / r_);
  if (m > static_cast<std::int64_t>(stepToPixel_.size())) {
    throw PlotGeometryError("The film is " + std::to_string(width) + " pixels around the drum, longer than the drum");
  }
  if (m <= 0 || width <= 0) return;
  // Step 0 and its run take the first pixel. Every later step takes the pixel from the
  // step-to-pixel table, and an unset or out-of-line entry falls back to the last pixel.
  add(values[0], static_cast<std::uint32_t>(runs_[0].second));
  for (std::int64_t k = 1; k < m; ++k) {
    const std::int32_t pixel = stepToPixel_[static_cast<std::size_t>(k)];
    add(pixel >= 0 && pixel < width ? values[pixel] : values[width - 1], 1);
  }
}

std::int64_t BandLead(const SetupTable& table, std::int64_t band, double axisResolution, double p) {
  // Each band is 8 rows at axisResolution, so x is the band's start along the axis.
  const double x = 8.0 * static_cast<double>(band) / axisResolution;
  // The angle error grows linearly to its full value at x = 8 and is converted from mm to drum
  // steps at p steps per inch.
  const std::int64_t e = RoundHalfEven(units::MmToInches(x / 8 * table.AngleError()) * p);
  const double guide = table.GuideCurve();
  // The guide curve forms a triangle that peaks at x = 4 and returns to 0 at x = 8. For example, x
  // = 2 gives half the guide value.
  const std::int64_t g = x < 4 ? RoundHalfEven(units::MmToInches(x / 4 * guide) * p)
                               : RoundHalfEven(units::MmToInches((8 - x) / 4 * guide) * p);
  return e + g + 300;
}

}  // namespace console
