/*
 * Writes the job's selected layers as a one-bit BMP at 25,400 pixels per inch. PlanClip sizes the
 * picture from the drawn extent and splits its height into bands that fit the memory budget shared
 * by the workers, and ClipHeader gives the 62 bytes in front of the rows. WriteClipBitmap writes
 * that header and then runs the band pipeline: prepare picks the drawings a band touches, work
 * draws them into the slot's reused bitmap, and deliver appends the band's rows and reports
 * progress. The file is committed only after every band is delivered, and a cancel aborts it.
 */
#include "composer/clip_bitmap.h"

#include "platform/byte_order.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "composer/export.h"
#include "engine/band_pipeline.h"
#include "platform/canvas.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace composer {

namespace {

// Rounds to whole pixels, adds 400, rounds down to a multiple of 128 and adds 2432 (also a
// multiple of 128), so every side is a multiple of 128. For example, 1 inch gives 25,400 + 400 =
// 25,800, then 201 x 128 = 25,728, then + 2432 = 28,160. A negative extent counts as 0 and gives
// 2816. The negated test also refuses NaN.
std::uint32_t ClipSide(double inches) {
  const double pixels = std::nearbyint(inches * kClipResolution);
  if (!(pixels < 2.0e9)) throw ExportError("The job is too large for a picture at 25,400 pixels per inch");
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(std::max(pixels, 0.0)) + 400) / 128 * 128 + 2432);
}

}  // namespace

ClipLayout PlanClip(const DrawnExtent& extent, std::uint64_t budget, int jobs) {
  ClipLayout layout;
  layout.width = ClipSide(extent.right);
  layout.height = ClipSide(extent.bottom);
  // The width is a multiple of 128, so a row is exactly width / 8 bytes and a multiple of 4, which
  // is the BMP row padding, so no pad bytes are ever needed.
  const std::uint64_t rowBytes = layout.width / 8;
  layout.fileSize = kClipHeaderSize + rowBytes * layout.height;
  // The BMP header holds the file size in 32 bits; a larger picture would carry a false size.
  if (layout.fileSize > 0xFFFFFFFFull || layout.width > 0x7FFFFFFF || layout.height > 0x7FFFFFFF) {
    throw ExportError("A picture of " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                      " pixels at 25,400 pixels per inch would be " + std::to_string(layout.fileSize >> 20) +
                      " MB, more than a BMP file holds (4 GB); select fewer or smaller boards");
  }
  // Each worker holds one band at a time, so each band gets an equal share of the budget. For
  // example, 64 MiB over 4 workers is 16,777,216 bytes, and at 28,160 pixels (3,520 bytes a row)
  // that is 4,766 rows.
  const std::uint64_t perBand = budget / static_cast<std::uint64_t>(std::max(jobs, 1));
  const std::uint64_t rows = perBand / rowBytes;
  if (rows == 0) {
    throw ExportError("The memory setting is too small for one row of this picture (" + std::to_string(layout.width) +
                      " pixels wide); raise it");
  }
  layout.bandHeight = static_cast<std::uint32_t>(std::min<std::uint64_t>(rows, layout.height));
  // Rounds up, and the last band may be shorter. For example, 28,160 rows in bands of 4,766 gives
  // 6 bands, the last holding 4,330 rows.
  layout.bands = (layout.height + layout.bandHeight - 1) / layout.bandHeight;
  return layout;
}

std::array<std::uint8_t, kClipHeaderSize> ClipHeader(std::uint32_t width, std::uint32_t height) {
  std::array<std::uint8_t, kClipHeaderSize> h{};
  const std::uint32_t imageSize = static_cast<std::uint32_t>(std::uint64_t{width} / 8 * height);
  h[0] = 'B';
  h[1] = 'M';
  // The 14-byte file header, the 40-byte info header and two 4-byte colour entries make 62 bytes,
  // so the pixels start at offset 62.
  platform::StoreLittleEndian<4>(&h[2], kClipHeaderSize + imageSize);
  platform::StoreLittleEndian<4>(&h[10], kClipHeaderSize);
  platform::StoreLittleEndian<4>(&h[14], 40);
  platform::StoreLittleEndian<4>(&h[18], width);
  // A positive height marks the rows as stored bottom up.
  platform::StoreLittleEndian<4>(&h[22], height);
  // One plane, one bit per pixel, no compression, and two colours used.
  platform::StoreLittleEndian<2>(&h[26], 1);
  platform::StoreLittleEndian<2>(&h[28], 1);
  platform::StoreLittleEndian<4>(&h[30], 0);
  platform::StoreLittleEndian<4>(&h[34], imageSize);
  platform::StoreLittleEndian<4>(&h[38], 1000000);  // pixels per metre: 25,400 per inch
  platform::StoreLittleEndian<4>(&h[42], 1000000);
  platform::StoreLittleEndian<4>(&h[46], 2);
  platform::StoreLittleEndian<4>(&h[50], 0);
  // Colour table: black, then white (blue, green, red, reserved).
  h[58] = h[59] = h[60] = 255;
  return h;
}

ClipLayout WriteClipBitmap(const std::string& path, const Job& job, const Settings& settings, const PreviewOptions& options,
                           platform::Interaction& interaction, std::uint64_t budget, int jobs) {
  const DrawnExtent extent = ExtentOf(job, settings, options);
  const int workers = std::max(1, jobs > 0 ? jobs : engine::DefaultJobs());
  // A budget of 0 takes the settings' band budget.
  ClipLayout layout = PlanClip(extent, budget ? budget : settings.BandBudget(), workers);
  const std::vector<JobDrawing> drawings = LoadJobDrawings(job, settings, options);
  std::vector<engine::RenderParameters> params(drawings.size());
  std::vector<platform::Rect> extents(drawings.size());
  // Each drawing keeps its placement but is forced to the clip resolution and to black. Its pixel
  // extent lets prepare skip bands it does not touch.
  for (std::size_t i = 0; i < drawings.size(); ++i) {
    params[i] = drawings[i].at;
    params[i].resolution = kClipResolution;
    params[i].colour = platform::kBlack;
    extents[i] = drawings[i].file->Extent(params[i]);
  }

  // One slot per worker. Its bitmap is allocated once and reused for every band it draws. first
  // and end are the band's job rows, half-open.
  struct Slot {
    platform::Bitmap band;
    std::vector<std::shared_ptr<const engine::DisplayList>> drawings;
    std::uint32_t first = 0, end = 0;
  };
  // There are never more slots than bands, so a small picture allocates no idle bitmaps.
  const int slotCount = static_cast<int>(std::min<std::uint32_t>(static_cast<std::uint32_t>(workers), layout.bands));
  std::vector<Slot> slots(static_cast<std::size_t>(slotCount));
  std::vector<std::shared_ptr<const engine::DisplayList>> recorded(drawings.size());
  std::vector<bool> passed(drawings.size(), false);
  const std::size_t rowBytes = layout.width / 8;

  platform::AtomicFile file(path);
  const auto header = ClipHeader(layout.width, layout.height);
  file.Write(header.data(), header.size());
  const std::string status = "Clip " + platform::FileNameOf(path);

  // A drawing is skipped when its extent ends at or above the band's first row, or starts at or
  // below its end. For example, with bands of 4,766 rows, a drawing spanning rows 100 to 9,000
  // joins band 0, then band 1 (4,766 to 9,532), where it is marked passed. Its recording is
  // released there, though the slot still holds its own pointer until delivery.
  auto prepare = [&](std::uint32_t b, int s) {
    Slot& slot = slots[static_cast<std::size_t>(s)];
    slot.first = b * layout.bandHeight;
    slot.end = std::min(layout.height, slot.first + layout.bandHeight);
    slot.drawings.clear();
    for (std::size_t i = 0; i < drawings.size(); ++i) {
      if (passed[i]) continue;
      const platform::Rect& e = extents[i];
      if (e.bottom <= std::int64_t{slot.first} || e.top >= std::int64_t{slot.end}) continue;
      if (!recorded[i]) recorded[i] = drawings[i].file->Record(params[i]);
      slot.drawings.push_back(recorded[i]);
      // Bands run top down: a drawing that ends in this band is not needed again.
      if (e.bottom <= std::int64_t{slot.end}) {
        passed[i] = true;
        recorded[i].reset();
      }
    }
  };
  auto work = [&](std::uint32_t, int s) {
    Slot& slot = slots[static_cast<std::size_t>(s)];
    // A bitmap is allocated at the full band height on first use. A shorter last band reuses it
    // and touches only its own rows.
    if (slot.band.Width() == 0) {
      slot.band = platform::Bitmap(static_cast<int>(layout.width), static_cast<int>(layout.bandHeight),
                                   platform::PixelFormat::Mono1);
    }
    // White is colour index 1, so undrawn pixels stay white. Rows below a short band keep stale
    // pixels but are never written.
    slot.band.FillRows(0, static_cast<int>(slot.end - slot.first), platform::kWhite);
    platform::Canvas canvas(slot.band);
    // Shifts the canvas so that job row slot.first lands on bitmap row 0.
    canvas.SetWindowOrigin(0, static_cast<int>(slot.first));
    for (const auto& drawing : slot.drawings) engine::Render(*drawing, canvas);
  };
  auto deliver = [&](std::uint32_t b, int s) {
    Slot& slot = slots[static_cast<std::size_t>(s)];
    const int rows = static_cast<int>(slot.end - slot.first);
    // When the bitmap has no row padding, the band goes out in one write; otherwise it is written
    // row by row without the padding.
    if (slot.band.Stride() == rowBytes) {
      file.Write(slot.band.Row(0), rowBytes * static_cast<std::size_t>(rows));
    } else {
      for (int r = 0; r < rows; ++r) file.Write(slot.band.Row(r), rowBytes);
    }
    // Drops this band's display lists so that passed drawings are freed.
    slot.drawings.clear();
    return interaction.Progress(static_cast<double>(b + 1) / layout.bands, status);
  };
  // A false return means the interaction asked to stop. The atomic file is then abandoned, so no
  // partial picture is left.
  if (!engine::RunBandPipeline(layout.bands, slotCount, prepare, work, deliver)) {
    file.Abort();
    throw platform::CancelledError("Clipboard bitmap cancelled; nothing was written");
  }
  file.Commit();
  return layout;
}

}  // namespace composer
