// Renders one Gerber file with the composer's engine at a given resolution into a one-bit PNG
// in the Gerber orientation (Y up), cropped to the file's extents plus a margin for the apertures; for comparing
// with other renderers (bench/fidelity.py).
//   gerber_render FILE --dpi DPI -o OUT.png [--aperture-list LIST] [--format I:D]
//                 [--zeros leading|trailing] [--metric]
// With --band-mb N the image is drawn band by band into one band bitmap of N megabytes, as the
// export does, and the time, pixel rate and peak memory are printed instead of a picture.

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <fstream>
#include <cstring>
#include <iostream>

#include "engine/zobraz_gerber.h"
#include "platform/canvas.h"
#include "platform/png_file.h"

int main(int argc, char** argv) {
  CLI::App app{"gerber_render: renders a Gerber file with the engine (Y up) into a one-bit PNG."};
  std::string file, output, apertureList, format = "2:3", zeros = "leading";
  double dpi = 300;
  bool metric = false;
  double bandMegabytes = 0;
  app.add_option("FILE", file)->required();
  app.add_option("--dpi", dpi)->check(CLI::Range(1.0, 100000.0));
  app.add_option("-o,--output", output);
  app.add_option("--band-mb", bandMegabytes, "draw in bands of this many megabytes and report speed");
  app.add_option("--aperture-list", apertureList);
  app.add_option("--format", format, "integer:decimal digits when the file does not say");
  app.add_option("--zeros", zeros)->check(CLI::IsMember({"leading", "trailing", "none"}));
  app.add_flag("--metric", metric);
  CLI11_PARSE(app, argc, argv);
  try {
    engine::DrawOptions options;
    engine::ZobrazGerber gerber(engine::Variant::Composer, &options);
    gerber.Init(1, 16000);
    const auto colon = format.find(':');
    gerber.IntegerDigits = static_cast<std::uint8_t>(std::stoi(format.substr(0, colon)));
    gerber.DecimalDigits = static_cast<std::uint8_t>(colon == std::string::npos ? 3 : std::stoi(format.substr(colon + 1)));
    gerber.TrailingZeros = zeros == "trailing" ? 1 : (zeros == "none" ? 2 : 0);
    gerber.Metric = metric ? 1 : 0;
    gerber.SetFileName(file);
    gerber.LoadBlocks();
    gerber.ScanHeader();
    gerber.ParseApertureDefinitions();
    gerber.LoadApertureList(apertureList);
    // The extents are those of the coordinates; flashes reach beyond them by up to the largest
    // aperture, so the margin takes that in (at most two inches).
    double largest = 0;
    for (const engine::ApertureRecord& a : gerber.Apertures) {
      if (!a.Defined) continue;
      if (a.Kind == engine::ApertureKind::Standard) {
        for (double p : engine::StandardParameters(a.ParamText)) largest = std::max(largest, std::fabs(p) * gerber.UnitScale);
      } else if (a.Kind == engine::ApertureKind::List) {
        largest = std::max({largest, a.SizeX, a.SizeY});
      } else {
        for (const engine::PrimitiveRow& row : a.Primitives) {
          auto m = [&](std::size_t k) { return k < row.size() ? std::fabs(double(row[k])) : 0.0; };
          double reach = 0;
          switch (static_cast<int>(row.empty() ? 0 : row[0])) {
            case 1: reach = std::hypot(m(3), m(4)) + m(2) / 2; break;
            case 2: case 20: reach = std::max(std::hypot(m(3), m(4)), std::hypot(m(5), m(6))) + m(2) / 2; break;
            case 4: for (std::size_t k = 3; k + 1 < row.size(); k += 2) reach = std::max(reach, std::hypot(m(k), m(k + 1))); break;
            case 5: reach = std::hypot(m(3), m(4)) + m(5) / 2; break;
            case 6: case 7: reach = std::hypot(m(1), m(2)) + m(3) / 2 + (row[0] == 6 ? m(8) / 2 : 0); break;
            case 21: reach = std::hypot(m(4), m(5)) + std::hypot(m(2), m(3)) / 2; break;
            case 22: reach = std::hypot(m(4), m(5)) + std::hypot(m(2), m(3)); break;
            default: break;
          }
          largest = std::max(largest, reach * gerber.UnitScale);
        }
      }
    }
    const double margin = 0.1 + std::min(largest, 2.0);
    const double w = gerber.MaxX - gerber.MinX + 2 * margin, h = gerber.MaxY - gerber.MinY + 2 * margin;
    const double pixels = w * dpi * h * dpi;
    if (bandMegabytes > 0) {
      const auto start = std::chrono::steady_clock::now();
      const int width = static_cast<int>(std::ceil(w * dpi)), height = static_cast<int>(std::ceil(h * dpi));
      const std::size_t rowBytes = platform::Bitmap::StrideFor(platform::PixelFormat::Mono1, width);
      const int bandHeight = std::max(32, static_cast<int>(bandMegabytes * 1048576 / rowBytes) / 32 * 32);
      platform::Bitmap band(width, std::min(bandHeight, height), platform::PixelFormat::Mono1);
      platform::Canvas canvas(band);
      std::uint64_t dark = 0;
      int bands = 0;
      for (int top = 0; top < height; top += band.Height(), ++bands) {
        band.Fill(platform::kWhite);
        options.BandTop = top;
        gerber.ResetDrawState();
        gerber.Draw(canvas, platform::kBlack, margin, margin, dpi / 10);
        const int rows = std::min(band.Height(), height - top);
        for (int y = 0; y < rows; ++y) {
          const std::uint8_t* row = band.Row(y);
          for (int x = 0; x < width / 8; ++x) dark += 8 - __builtin_popcount(row[x]);
        }
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::ifstream status("/proc/self/status");
      std::string line, peak = "?";
      while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) peak = line.substr(6);
      }
      std::printf("%d x %d pixels (%.1f gigapixels) in %d bands of %d rows: %.2f s, %.2f gigapixels/s, "
                  "%d interpretation(s), dark %llu, peak memory%s\n",
                  width, height, double(width) * height / 1e9, bands, band.Height(), seconds,
                  double(width) * height / 1e9 / seconds, static_cast<int>(gerber.Interpretations()),
                  static_cast<unsigned long long>(dark), peak.c_str());
      return 0;
    }
    if (output.empty()) {
      std::cerr << "give -o OUT.png (or --band-mb)\n";
      return 2;
    }
    if (pixels > 4e9) {
      std::cerr << "the picture would be too large (" << pixels / 1e6 << " megapixels)\n";
      return 1;
    }
    platform::Bitmap raster(static_cast<int>(std::ceil(w * dpi)), static_cast<int>(std::ceil(h * dpi)),
                            platform::PixelFormat::Mono1);
    gerber.PrepareStamps();
    platform::Canvas canvas(raster);
    gerber.Draw(canvas, platform::kBlack, margin, margin, dpi / 10);
    // The engine draws Y downward; turn the picture the Gerber way up.
    std::vector<std::uint8_t> swap(raster.Stride());
    for (int top = 0, bottom = raster.Height() - 1; top < bottom; ++top, --bottom) {
      std::memcpy(swap.data(), raster.Row(top), raster.Stride());
      std::memcpy(raster.Row(top), raster.Row(bottom), raster.Stride());
      std::memcpy(raster.Row(bottom), swap.data(), raster.Stride());
    }
    platform::WritePng(output, raster);
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
