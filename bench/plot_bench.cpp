// The console's plot pipeline on films of real size: writes a film of the given size and
// resolution (fine artwork: tracks, pads and a ground grid), turns it into a plot job and
// reports the time of each stage, the job's size and rate, and the peak memory.
//   plot_bench WIDTH_MM HEIGHT_MM DPI [RESOLUTION_ITEM]
//   plot_bench FILM.lbm RESOLUTION_ITEM          (a film made elsewhere, e.g. by filmsetter export)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console/plot_pipeline.h"
#include "lbm/header.h"
#include "lbm/lbm_writer.h"
#include "bench_support.h"

namespace {

// Builds a plot job from a film with the startup setup table, the given resolution item and
// intensity[0] at 120. The job goes to BENCH_DIR, or to /tmp when that is unset, as
// plot-bench.ljb. The time of each stage is then printed.
int PlotFilm(const std::string& film, int item) {
  console::SetupTable table;
  table.ApplyStartupDefaults();
  console::PlotSettings settings;
  settings.resolutionItem = item;
  settings.intensity[0] = 120;
  bench::Quiet quiet;
  const std::string dir = std::getenv("BENCH_DIR") ? std::getenv("BENCH_DIR") : "/tmp";
  const auto start = std::chrono::steady_clock::now();
  const console::PlotJobResult result =
      console::BuildPlotJob(film, table, settings, false, dir + "/plot-bench.ljb", "bench", "", quiet);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Megabytes here are decimal (1e6 bytes).
  const double mb = result.bytes / 1e6;
  std::printf("plot job of %s at %s: %llu lines, %.1f MB\n", film.c_str(), console::ResolutionOf(item).label,
              static_cast<unsigned long long>(result.lines), mb);
  // The verification share is measured against the time spent on everything else. The 1e-9 floor
  // avoids dividing by zero when verification takes all the time.
  std::printf("  transposition %.2f s, maps %.2f s, band loop and writing %.2f s (of it the job read back against "
              "the film %.2f s: %.1f %% of the rest); total %.2f s\n",
              result.transposeSeconds, result.mapSeconds, result.bandSeconds, result.verifySeconds,
              100.0 * result.verifySeconds / std::max(1e-9, seconds - result.verifySeconds), seconds);
  // The rate divides by the total time, stages and verification included.
  std::printf("  %.1f MB/s of job written (USB 2.0 carries about 40 MB/s); peak memory%s\n", mb / seconds,
              bench::PeakMemory().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // With two arguments, the first is an existing film and the second a resolution item; nothing is
  // generated.
  if (argc == 3) return PlotFilm(argv[1], std::atoi(argv[2]));
  if (argc < 4) {
    std::fprintf(stderr, "usage: plot_bench WIDTH_MM HEIGHT_MM DPI [RESOLUTION_ITEM]\n");
    return 2;
  }
  const double wmm = std::atof(argv[1]), hmm = std::atof(argv[2]);
  const int dpi = std::atoi(argv[3]);
  // Without an item, resolutions of 8128 dpi and above get item 5 and lower ones item 1.
  const int item = argc > 4 ? std::atoi(argv[4]) : (dpi >= 8128 ? 5 : 1);
  // Sizes round down to a multiple of 32 pixels, so a row is a whole number of bytes and the
  // height a whole number of four-row groups. For example, 33 mm at 2032 dpi is 2640 pixels, which
  // becomes 2624.
  const std::uint32_t w = static_cast<std::uint32_t>(wmm / 25.4 * dpi) / 32 * 32;
  const std::uint32_t h = static_cast<std::uint32_t>(hmm / 25.4 * dpi) / 32 * 32;
  const std::string dir = std::getenv("BENCH_DIR") ? std::getenv("BENCH_DIR") : "/tmp";
  const std::string film = dir + "/plot-bench.lbm";

  auto start = std::chrono::steady_clock::now();
  {
    lbm::LbmWriter writer(film);
    std::vector<std::vector<std::uint8_t>> rows(4, std::vector<std::uint8_t>(w / 8));
    // Grid pitch in pixels, e.g. 40 at 2032 dpi.
    const std::uint32_t pitch = static_cast<std::uint32_t>(dpi / 25.4 * 0.5);  // 0.5 mm grid
    for (std::uint32_t g = 0; g < h / 4; ++g) {
      for (int k = 0; k < 4; ++k) {
        const std::uint32_t y = 4 * g + static_cast<std::uint32_t>(k);
        std::fill(rows[k].begin(), rows[k].end(), 0xFF);
        for (std::uint32_t x = 0; x < w; ++x) {
          // At pitch 40, rows 0–12 of every 160 are a track: every fourth pitch band, its first
          // third dark.
          const bool track = (y / pitch) % 4 == 0 && (y % pitch) < pitch / 3;
          // At pitch 40, columns 0–9 of every 280 are a bus: every seventh pitch band, its first
          // quarter dark.
          const bool bus = (x / pitch) % 7 == 0 && (x % pitch) < pitch / 4;
          if (track || bus) rows[k][x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
        }
      }
      const std::uint8_t* four[4] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()};
      writer.AppendGroup(four, w);
    }
    // The header is filled in only after all groups are appended; Finish takes it at the end.
    lbm::Header header;
    header.form = lbm::FormFor(w, h);
    header.width = w;
    header.height = h;
    header.resolution = static_cast<std::uint16_t>(dpi);
    writer.Finish(header);
  }
  const double filmSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // Film writing is timed and printed separately, so PlotFilm's total covers only building the
  // job.
  std::printf("film %.0f x %.0f mm at %d dpi: %u x %u pixels (written in %.2f s)\n", wmm, hmm, dpi, w, h, filmSeconds);
  return PlotFilm(film, item);
}
