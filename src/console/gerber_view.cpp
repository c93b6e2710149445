/*
 * Loads a Gerber file, sizes a one-bit raster so that its longer side is kGerberViewSide pixels,
 * and records the drawing once. It renders the drawing in 512-row bands on workers through
 * RunBandPipeline and copies the finished bands into the raster in band order. Each worker slot
 * keeps its own band bitmap and reuses it for later bands.
 */
#include "console/gerber_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/band_pipeline.h"
#include "engine/gerber_file.h"
#include "platform/canvas.h"

namespace console {

platform::Bitmap RenderGerberView(const std::string& path, int jobs, double* pixelsPerInch) {
  const auto file = engine::GerberFile::Load(path, engine::GerberFormat{}, "", engine::Variant::Console);
  const double margin = 0.1 + std::max(0.0, file->ApertureReach());
  const double w = file->MaxX() - file->MinX() + 2 * margin;
  const double h = file->MaxY() - file->MinY() + 2 * margin;
  int width, height;
  double s;
  // The longer side sets the scale s in pixels per unit. For example, w = 4 and h = 2 give 8192 x
  // 4096 pixels and s = 2048; the shorter side is never below 1 pixel.
  if (w > h) {
    width = kGerberViewSide;
    height = std::max(1, static_cast<int>(std::nearbyint(h * kGerberViewSide / w)));
    s = kGerberViewSide / w;
  } else {
    height = kGerberViewSide;
    width = std::max(1, static_cast<int>(std::nearbyint(w * kGerberViewSide / h)));
    s = kGerberViewSide / h;
  }
  platform::Bitmap raster(width, height, platform::PixelFormat::Mono1, platform::kWhite);
  engine::RenderParameters p;
  p.resolution = s;
  p.offsetX = p.offsetY = margin;
  if (pixelsPerInch) *pixelsPerInch = s;
  const std::shared_ptr<const engine::DisplayList> drawing = file->Record(p);
  // Bands of 512 rows drawn on the workers, copied into the picture in order.
  constexpr int kBandRows = 512;
  const std::uint32_t bands = static_cast<std::uint32_t>((height + kBandRows - 1) / kBandRows);
  if (jobs <= 0) jobs = engine::DefaultJobs();
  // There is one band bitmap per slot, and at least one even when jobs stays non-positive.
  std::vector<platform::Bitmap> slots(static_cast<std::size_t>(std::max(jobs, 1)));
  engine::RunBandPipeline(
      bands, jobs, [](std::uint32_t, int) {},
      [&](std::uint32_t band, int slot) {
        platform::Bitmap& b = slots[static_cast<std::size_t>(slot)];
        // The bitmap is made on the slot's first band and cleared to white before every band.
        if (b.Width() == 0) b = platform::Bitmap(width, kBandRows, platform::PixelFormat::Mono1);
        b.Fill(platform::kWhite);
        platform::Canvas canvas(b);
        // Shifting the window origin puts the band's first row at bitmap row 0, so the shared
        // drawing needs no change.
        canvas.SetWindowOrigin(0, static_cast<int>(band) * kBandRows);
        engine::Render(*drawing, canvas);
      },
      [&](std::uint32_t band, int slot) {
        const platform::Bitmap& b = slots[static_cast<std::size_t>(slot)];
        const int top = static_cast<int>(band) * kBandRows;
        // The last band may be partial, so the copy stops at the raster height.
        for (int y = 0; y < kBandRows && top + y < height; ++y) std::memcpy(raster.Row(top + y), b.Row(y), raster.Stride());
        return true;
      });
  return raster;
}

}  // namespace console
