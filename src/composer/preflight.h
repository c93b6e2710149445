#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "composer/export.h"
#include "composer/job.h"
#include "composer/settings.h"

namespace composer {

// The drum's axis along which the film's columns are plotted, mm: a wider film does not fit.
inline constexpr double kPlotterAxisMm = 380;

// One thing the check found, for a board's layer (board 1-based, slot 1..18) or for the job
// (board 0).
struct PreflightFinding {
  int board = 0;
  int copies = 0;  // further boards that show the same file in the same slot
  int slot = 0;
  std::string text;
};

// What the film would be.
struct PreflightFilm {
  std::uint32_t width = 0, height = 0;  // pixels
  double widthMm = 0, heightMm = 0;
  std::uint64_t rawBytes = 0;           // one bit a pixel, before the LBM's run coding
};

// The check before film is spent: what would make a film other than the one meant.
struct PreflightReport {
  int resolution = 0;
  std::vector<PreflightFinding> warnings;
  PreflightFilm film;  // width 0: no film can be made (a warning says why)
  bool Clean() const { return warnings.empty(); }
};

// Checks the selected layers of every board at the export's resolution: apertures the files
// select that are thinner than 2 pixels (their lines and flashes thin or vanish), D-codes
// selected but never defined, layers that draw nothing, layers whose drawing lies well outside
// the board's master (another unit or coordinate format), boards outside the plotting area or
// overlapping, a job without registration marks, a film wider than the plotter's axis; and the
// film's size. Files are read, not drawn.
PreflightReport Preflight(const Job& job, const Settings& settings, const ExportParameters& parameters);

// The smallest width an aperture table row draws, mils (0 when its shape does not tell).
double NarrowestWidth(const engine::ApertureTableRow& row);

}  // namespace composer
