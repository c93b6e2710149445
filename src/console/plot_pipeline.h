#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "formats/plot_job.h"
#include "console/plot_settings.h"
#include "console/setup_table.h"
#include "platform/interaction.h"
#include "platform/error.h"

namespace console {

// A bitmap that cannot be plotted (unreadable or damaged at plot time, no resolution chosen).
class PlotError : public platform::Error {
 public:
  using platform::Error::Error;
};

// The name that marks the console's own test grid, already in drum orientation.
inline constexpr const char* kTestGridName = "grid.lbm";

// What building a job did, with its time split for measurements.
struct PlotJobResult {
  formats::JobHeader header;
  std::uint64_t lines = 0;
  std::int64_t bands = 0;
  std::uint64_t bytes = 0;
  bool transposed = false;
  double transposeSeconds = 0, mapSeconds = 0, bandSeconds = 0;
  std::shared_ptr<platform::FileHandle> job;  // the job written, still open
  // The job read back against the film before it was put in place (exact, or nothing was
  // written), and what that took.
  std::uint64_t verifiedPixels = 0;
  double verifySeconds = 0;
};

// Why the setup table cannot be used for plotting, naming the field; empty when it can. The
// pipeline's own guard of the values that reach the maps (a bound no machine passes); the
// console checks the editor's narrower limits before it starts a plot.
std::string CheckSetupForPlotting(const SetupTable& table);

// Turns the bitmap into a plot job and writes it at `outputPath` (atomically): transposition
// into drum orientation (unless Rotation is set or the bitmap is the test grid), the correction
// maps, eight rows per line with mirror, negative and the lead, the header. `fast` builds the
// hidden Fast variant. Progress goes to the interaction ("Compute data"). Before any work the
// setup table is checked, the film's body against its header, and the film against the axis,
// the drum and the job's fields: nothing is cut without a word. Throws PlotError,
// PlotGeometryError, platform::FileError and platform::CancelledError (a stop was asked for);
// nothing is left at `outputPath` then. Before the job is put in place it is decoded back into
// film coordinates and compared with the film pixel for pixel; a job that differs is a
// PlotError naming the first differing line, and is not written.
PlotJobResult BuildPlotJob(const std::string& bitmapPath, const SetupTable& table, const PlotSettings& settings,
                           bool fast, const std::string& outputPath, const std::string& text1, const std::string& text2,
                           platform::Interaction& ui);

// The Fast variant's line for band b of `bands`: -1 no line, else the line's flag.
int FastBandFlag(std::int64_t band, std::int64_t bands);

}  // namespace console
