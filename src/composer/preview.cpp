/*
 * Builds the screen preview, the drill panelization picture and the printed page of a job's
 * selected layers. LoadJobDrawings places each board's files at the board's position, shifted by
 * the technological frame when it is on. ExtentOf gives the boards' box and the extent the picture
 * must hold, and WidenToDrawings stretches that extent by what the files' apertures reach.
 * PlanPreview and PlanPrint scale the extent to a window or a page. Each renderer then draws the
 * files, paints the frame when it is on, and turns the whole picture with the chosen orientation
 * last.
 */
#include "composer/preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

#include "composer/export.h"
#include "composer/layer_files.h"
#include "platform/picture_orientation.h"

namespace composer {

namespace {

using platform::Bitmap;
using platform::Canvas;
using platform::PixelFormat;

// Rounds to the nearest whole number in the current rounding mode, which breaks ties to even by
// default.
long Round(double v) { return static_cast<long>(std::nearbyint(v)); }

// Draws every file in its layer colour at `pixelsPerInch` into an 8-bit picture.
void DrawInColours(Bitmap& picture, const std::vector<JobDrawing>& drawings, const Settings& settings,
                   double pixelsPerInch) {
  Canvas canvas(picture);
  for (const JobDrawing& d : drawings) {
    // Each drawing keeps its placement; only the resolution and the colour are set here, and slot
    // n takes layerColours[n-1].
    engine::RenderParameters p = d.at;
    p.resolution = pixelsPerInch;
    p.colour = settings.layerColours[static_cast<std::size_t>(d.slot - 1)];
    engine::Render(*d.file->Record(p), canvas);
  }
}

// The boards' boxes come from the files' coordinates; pads and strokes reach beyond them by up to
// the widest aperture. The picture holds what is drawn, whole.
void WidenToDrawings(DrawnExtent& e, const std::vector<JobDrawing>& drawings) {
  for (const JobDrawing& d : drawings) {
    const double reach = std::max(0.0, d.file->ApertureReach());
    // The right edge is the board offset plus the file's span from its origin (the file's MinX
    // when no origin is given) plus the aperture reach. For example, offset 1, MaxX 3, origin 0.5
    // and reach 0.05 give 3.55. Only the right and bottom edges grow.
    e.right = std::max(e.right, d.at.offsetX + d.file->MaxX() - d.at.originX.value_or(d.file->MinX()) + reach);
    e.bottom = std::max(e.bottom, d.at.offsetY + d.file->MaxY() - d.at.originY.value_or(d.file->MinY()) + reach);
  }
}

TechFrame FrameOf(const DrawnExtent& e, const TechArea& tech) {
  // The frame is built around the boards' box, not around the widened extent.
  return FrameAround({e.minX, e.minY, e.maxRight, e.maxBottom}, tech);
}

}  // namespace

std::vector<JobDrawing> LoadJobDrawings(const Job& job, const Settings& settings, const PreviewOptions& options) {
  // A frame around an all-zero box is used only for its shift, which depends on the tech settings
  // alone: distance plus the left or top strip.
  const TechFrame frame = FrameAround({}, settings.tech);
  const double dx = options.techArea ? frame.shiftX : 0;
  const double dy = options.techArea ? frame.shiftY : 0;
  LayerFiles files;
  std::vector<JobDrawing> drawings;
  // With slots in the outer loop, the drawings come out in slot order and then in job order.
  for (int slot = 1; slot <= kLayerSlots; ++slot) {
    if (!options.layers[static_cast<std::size_t>(slot - 1)]) continue;
    for (const Board& board : job.boards) {
      if (!board.HasFile(slot)) continue;
      const std::shared_ptr<engine::GerberFile> file = files.Get(board, slot);
      JobDrawing d;
      d.file = file;
      d.slot = slot;
      d.at.offsetX = board.posX + dx;
      d.at.offsetY = board.posY + dy;
      d.at.originX = board.originX;
      d.at.originY = board.originY;
      drawings.push_back(std::move(d));
    }
  }
  return drawings;
}

DrawnExtent ExtentOf(const Job& job, const Settings& settings, const PreviewOptions& options) {
  DrawnExtent e;
  const std::optional<BoardsBox> box = SelectedBoardsBox(job.boards, options.layers);
  // Thrown when no board holds a file in any selected slot.
  if (!box) throw ExportError("Nothing to draw: no board has a file in the selected layers");
  const double minX = box->minX, minY = box->minY, maxRight = box->maxRight, maxBottom = box->maxBottom;
  e.minX = minX;
  e.minY = minY;
  e.maxRight = e.right = maxRight;
  e.maxBottom = e.bottom = maxBottom;
  // With the technological area on, the picture must hold the frame's outer right and bottom
  // edges.
  if (options.techArea) {
    const TechFrame frame = FrameAround(*box, settings.tech);
    e.right = frame.outerRight;
    e.bottom = frame.outerBottom;
  }
  // Written as !(x > 0) so that NaN is rejected as well as zero and negative edges, such as boards
  // lying wholly at negative coordinates.
  if (!(e.right > 0) || !(e.bottom > 0)) throw ExportError("The boards lie outside the plotting area; nothing to draw");
  return e;
}

DrawnExtent DrawnExtentOf(const Job& job, const Settings& settings, const PreviewOptions& options) {
  DrawnExtent extent = ExtentOf(job, settings, options);
  WidenToDrawings(extent, LoadJobDrawings(job, settings, options));
  return extent;
}

PreviewSize PlanPreview(const DrawnExtent& extent, int clientWidth, int clientHeight, int zoom) {
  PreviewSize s;
  const int z = std::clamp(zoom, 1, 3);
  // Six pixels of the client area are kept free, and at least 2 are left in each direction.
  const double w = std::max(clientWidth - 6, 2), h = std::max(clientHeight - 6, 2);
  const double ratio = extent.right / extent.bottom;
  // When the job is wider than the window, the width fills the window and the height follows the
  // ratio, rounded to an even number. For example, a client area of 806 × 606 and an extent of 10
  // × 5 give 800 × 400 and 78.4 pixels per inch.
  if (ratio > w / h) {
    s.width = static_cast<int>(z * w);
    s.height = static_cast<int>(Round(w / ratio) * z / 2 * 2);
  } else {
    // Otherwise the height fills the window, rounded down to an even number, and the width follows
    // the ratio.
    s.height = static_cast<int>(static_cast<long>(h * z) / 2 * 2);
    s.width = static_cast<int>(Round(h * ratio) * z);
  }
  s.width = std::max(s.width, 2);
  s.height = std::max(s.height, 2);
  // The scale comes from the height alone, leaving 2% spare.
  s.pixelsPerInch = s.height / extent.bottom * 0.98;
  return s;
}

Bitmap RenderPreview(const Job& job, const Settings& settings, const PreviewOptions& options, int clientWidth,
                     int clientHeight, std::string* label) {
  DrawnExtent extent = ExtentOf(job, settings, options);
  const std::vector<JobDrawing> drawings = LoadJobDrawings(job, settings, options);
  WidenToDrawings(extent, drawings);
  const PreviewSize size = PlanPreview(extent, clientWidth, clientHeight, options.zoom);
  if (label) {
    static constexpr const char* kZoom[] = {"fit page", "2:1", "3:1"};
    *label = platform::PictureLabel(platform::PictureOrientation::Of(options.mirror), size.pixelsPerInch,
                                    kZoom[std::clamp(options.zoom, 1, 3) - 1]);
  }
  // A white 8-bit picture, drawn on before it is turned.
  Bitmap picture(size.width, size.height, PixelFormat::Indexed8, platform::kWhite);
  DrawInColours(picture, drawings, settings, size.pixelsPerInch);
  // The frame is painted after the files, so it lies on top of them.
  if (options.techArea) {
    Canvas canvas(picture);
    DrawTechFrame(canvas, FrameOf(extent, settings.tech), size.pixelsPerInch);
  }
  // The orientation is applied to the whole picture, frame included.
  platform::PictureOrientation::Of(options.mirror).FromCanvas(picture);
  return picture;
}

Bitmap RenderDrillPicture(const Job& job, const Settings& settings, const PreviewOptions& options) {
  // The width follows the area width and is clamped to between 1 and 20000 pixels; the height is
  // fixed at 2700.
  const int width = static_cast<int>(std::clamp<long>(Round(settings.areaWidth / 13.3 * 2500), 1, 20000));
  Bitmap picture(width, 2700, PixelFormat::Indexed8, platform::kWhite);
  const std::vector<JobDrawing> drawings = LoadJobDrawings(job, settings, options);
  DrawInColours(picture, drawings, settings, 180.0);
  // The check that drawings is not empty keeps ExtentOf from throwing when no board holds a
  // selected file.
  if (options.techArea && !drawings.empty()) {
    Canvas canvas(picture);
    DrawTechFrame(canvas, FrameOf(ExtentOf(job, settings, options), settings.tech), 180.0);
  }
  // The drill picture is always shown as designed, whatever the mirror option says.
  platform::PictureOrientation::AsDesigned().FromCanvas(picture);
  return picture;
}

PrintPlan PlanPrint(const DrawnExtent& extent, int pageWidth, int pageHeight, int dpiX, int dpiY) {
  PrintPlan plan;
  // Thirty pixels are kept off each page dimension, with at least 1 left.
  plan.pageWidth = std::max(pageWidth - 30, 1);
  plan.pageHeight = std::max(pageHeight - 30, 1);
  plan.neededWidth = extent.right * dpiX;
  plan.neededHeight = extent.bottom * dpiY;
  // k is never below 1, so the raster is only ever reduced. For example, 10 × 8 inches at 600 dpi
  // on a page of 4770 × 6570 gives k ≈ 1.258.
  plan.k = std::max({1.0, plan.neededWidth / plan.pageWidth, plan.neededHeight / plan.pageHeight});
  // Two spare pixels are added to each raster dimension.
  plan.rasterWidth = static_cast<int>(plan.neededWidth / plan.k) + 2;
  plan.rasterHeight = static_cast<int>(plan.neededHeight / plan.k) + 2;
  return plan;
}

PrintPlan PrintPreview(platform::Printer& printer, int dpi, const Job& job, const Settings& settings,
                       const PreviewOptions& options) {
  DrawnExtent extent = ExtentOf(job, settings, options);
  const std::vector<JobDrawing> drawings = LoadJobDrawings(job, settings, options);
  WidenToDrawings(extent, drawings);
  printer.BeginDoc("filmsetter");
  platform::PrintCanvas& page = printer.Canvas();
  // A strip at the foot of the page says what the page shows, below the artwork.
  const int labelStrip = std::max(dpi / 6, 12);
  // The page height passed on excludes the label strip, so the raster leaves room for it.
  const PrintPlan plan = PlanPrint(extent, page.PageWidth(), std::max(page.PageHeight() - labelStrip, 1), dpi, dpi);
  Bitmap raster(plan.rasterWidth, plan.rasterHeight, PixelFormat::Mono1);
  {
    Canvas canvas(raster);
    // The reduction lowers the resolution the files are drawn at, rather than scaling the bitmap
    // afterwards.
    const double ppi = dpi / plan.k;
    for (const JobDrawing& d : drawings) {
      engine::RenderParameters p = d.at;
      p.resolution = ppi;
      // No colour is set here, because the raster is one-bit.
      engine::Render(*d.file->Record(p), canvas);
    }
    if (options.techArea) DrawTechFrame(canvas, FrameOf(extent, settings.tech), ppi);
  }
  // The page shows what the preview shows.
  platform::PictureOrientation::Of(options.mirror).FromCanvas(raster);
  // The raster is sent row by row from row 0, using its stride, with its top-left corner at (5,
  // 5).
  page.DrawMonochrome(5, 5, raster.Row(0), raster.Width(), raster.Height(), raster.Stride());
  platform::PrintFont font;
  font.name = "Arial";
  // The font is dpi / 10 high, but at least 8.
  font.height = std::max(dpi / 10, 8);
  page.SetFont(font);
  char scale[48];
  std::snprintf(scale, sizeof scale, "reduction %.3f", plan.k);
  // The label sits a quarter of the strip below the raster and gives the effective resolution dpi
  // / k.
  page.TextOut(5, 5 + plan.rasterHeight + labelStrip / 4,
               platform::PictureLabel(platform::PictureOrientation::Of(options.mirror), dpi / plan.k, scale));
  printer.EndDoc();
  return plan;
}

}  // namespace composer
