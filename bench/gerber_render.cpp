// Renders one Gerber file with the composer's engine at a given resolution into a one-bit PNG
// in the Gerber orientation (Y up), cropped to the file's extents plus a margin for the apertures; for comparing
// with other renderers (bench/fidelity.py).
//   gerber_render FILE --dpi DPI -o OUT.png [--aperture-list LIST] [--format I:D]
//                 [--zeros leading|trailing] [--metric]
// With --band-mb N the image is drawn band by band into band bitmaps of N megabytes on --jobs
// workers, as the export does, and the time, pixel rate and peak memory are printed instead of
// a picture.

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>

#include "engine/band_pipeline.h"
#include "engine/gerber_file.h"
#include "platform/canvas.h"
#include "platform/png_file.h"

// The dark pixels of the first `rows` rows, whole bytes of `width` pixels: a machine word at a
// time, so that checking the picture costs a small part of drawing it.
__attribute__((target_clones("popcnt", "default"))) std::uint64_t DarkPixels(const platform::Bitmap& band, int rows,
                                                                              int width) {
  std::uint64_t light = 0;
  const std::size_t bytes = static_cast<std::size_t>(width / 8);
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* row = band.Row(y);
    std::size_t x = 0;
    for (; x + 8 <= bytes; x += 8) {
      std::uint64_t word;
      std::memcpy(&word, row + x, 8);
      light += static_cast<std::uint64_t>(__builtin_popcountll(word));
    }
    for (; x < bytes; ++x) light += static_cast<std::uint64_t>(__builtin_popcount(row[x]));
  }
  return static_cast<std::uint64_t>(rows) * bytes * 8 - light;
}

int main(int argc, char** argv) {
  CLI::App app{"gerber_render: renders a Gerber file with the engine (Y up) into a one-bit PNG."};
  std::string file, output, apertureList, format = "2:3", zeros = "leading";
  double dpi = 300;
  bool metric = false;
  double bandMegabytes = 0;
  int jobs = 0;
  app.add_option("FILE", file)->required();
  app.add_option("--dpi", dpi)->check(CLI::Range(1.0, 100000.0));
  app.add_option("-o,--output", output);
  app.add_option("--band-mb", bandMegabytes, "draw in bands of this many megabytes and report speed");
  app.add_option("--jobs", jobs, "bands drawn at once with --band-mb (0: every core)")->check(CLI::Range(0, 256));
  app.add_option("--aperture-list", apertureList);
  app.add_option("--format", format, "integer:decimal digits when the file does not say");
  app.add_option("--zeros", zeros)->check(CLI::IsMember({"leading", "trailing", "none"}));
  app.add_flag("--metric", metric);
  bool hashOnly = false;
  app.add_flag("--hash", hashOnly, "print a hash of the picture's pixels instead of writing it");
  CLI11_PARSE(app, argc, argv);
  try {
    const auto colon = format.find(':');
    engine::GerberFormat f;
    f.integerDigits = static_cast<std::uint8_t>(std::stoi(format.substr(0, colon)));
    f.decimalDigits = static_cast<std::uint8_t>(colon == std::string::npos ? 3 : std::stoi(format.substr(colon + 1)));
    f.trailingZeros = zeros == "trailing" ? 1 : (zeros == "none" ? 2 : 0);
    f.metric = metric;
    const auto gerber = engine::GerberFile::Load(file, f, apertureList);
    // The extents are those of the coordinates; flashes reach beyond them by up to the largest
    // aperture, so the margin takes that in (at most two inches).
    const double largest = gerber->ApertureReach();
    const double margin = 0.1 + std::min(largest, 2.0);
    const double w = gerber->MaxX() - gerber->MinX() + 2 * margin, h = gerber->MaxY() - gerber->MinY() + 2 * margin;
    engine::RenderParameters parameters;
    parameters.resolution = dpi;
    parameters.offsetX = parameters.offsetY = margin;
    const double pixels = w * dpi * h * dpi;
    if (bandMegabytes > 0) {
      const auto start = std::chrono::steady_clock::now();
      const int width = static_cast<int>(std::ceil(w * dpi)), height = static_cast<int>(std::ceil(h * dpi));
      const std::size_t rowBytes = platform::Bitmap::StrideFor(platform::PixelFormat::Mono1, width);
      const int bandHeight = std::min(height, std::max(32, static_cast<int>(bandMegabytes * 1048576 / rowBytes) / 32 * 32));
      const auto drawing = gerber->Record(parameters);
      const double recorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (jobs <= 0) jobs = engine::DefaultJobs();
      std::vector<platform::Bitmap> slots(static_cast<std::size_t>(jobs));
      std::vector<std::uint64_t> darkOf(static_cast<std::size_t>(jobs));
      std::uint64_t dark = 0;
      const std::uint32_t bands = static_cast<std::uint32_t>((height + bandHeight - 1) / bandHeight);
      engine::RunBandPipeline(
          bands, jobs, [](std::uint32_t, int) {},
          [&](std::uint32_t b, int slot) {
            platform::Bitmap& band = slots[static_cast<std::size_t>(slot)];
            if (band.Width() == 0) band = platform::Bitmap(width, bandHeight, platform::PixelFormat::Mono1);
            band.Fill(platform::kWhite);
            platform::Canvas canvas(band);
            const int top = static_cast<int>(b) * bandHeight;
            canvas.SetWindowOrigin(0, top);
            engine::Render(*drawing, canvas);
            const int rows = std::min(bandHeight, height - top);
            darkOf[static_cast<std::size_t>(slot)] = DarkPixels(band, rows, width);
          },
          [&](std::uint32_t, int slot) {
            dark += darkOf[static_cast<std::size_t>(slot)];
            return true;
          });
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::ifstream status("/proc/self/status");
      std::string line, peak = "?";
      while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) peak = line.substr(6);
      }
      std::printf("%d x %d pixels (%.1f gigapixels) in %u bands of %d rows on %d worker(s): %.2f s (%.2f s recording), "
                  "%.2f gigapixels/s, %d interpretation(s), dark %llu, peak memory%s\n",
                  width, height, double(width) * height / 1e9, bands, bandHeight, jobs, seconds, recorded,
                  double(width) * height / 1e9 / seconds, static_cast<int>(gerber->Interpretations()),
                  static_cast<unsigned long long>(dark), peak.c_str());
      return 0;
    }
    if (output.empty() && !hashOnly) {
      std::cerr << "give -o OUT.png, --hash or --band-mb\n";
      return 2;
    }
    if (pixels > 4e9) {
      std::cerr << "the picture would be too large (" << pixels / 1e6 << " megapixels)\n";
      return 1;
    }
    platform::Bitmap raster(static_cast<int>(std::ceil(w * dpi)), static_cast<int>(std::ceil(h * dpi)),
                            platform::PixelFormat::Mono1);
    platform::Canvas canvas(raster);
    engine::Render(*gerber->Record(parameters), canvas);
    // The engine draws Y downward; turn the picture the Gerber way up.
    platform::FlipRows(raster);
    if (hashOnly) {
      // FNV-1a over the picture's pixels, row by row (the row padding left out): a change of one
      // pixel changes it, whatever the picture file's coding.
      std::uint64_t hash = 1469598103934665603ull;
      const std::size_t bytes = (static_cast<std::size_t>(raster.Width()) + 7) / 8;
      for (int y = 0; y < raster.Height(); ++y) {
        const std::uint8_t* row = raster.Row(y);
        for (std::size_t x = 0; x < bytes; ++x) hash = (hash ^ row[x]) * 1099511628211ull;
      }
      std::printf("pixels %016llx %d x %d\n", static_cast<unsigned long long>(hash), raster.Width(), raster.Height());
      return 0;
    }
    platform::WritePng(output, raster);
    // The window the picture shows (inches: lower left corner, width, height), so that another
    // renderer can be asked for exactly the same area.
    std::printf("window %.6f %.6f %.6f %.6f\n", gerber->MinX() - margin, gerber->MinY() - margin,
                raster.Width() / dpi, raster.Height() / dpi);
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
