#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "composer/job.h"
#include "composer/settings.h"
#include "engine/gerber_file.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/print_page.h"

namespace composer {

// What the preview form of "Select export layer" hands to the preview, the print and
// "Clip.Bmp".
struct PreviewOptions {
  std::array<bool, kLayerSlots> layers{true};
  bool techArea = false;
  bool mirror = false;  // "Mirror horizontal": the screen preview is not turned over
  int zoom = 1;         // 1 fit page, 2 = 2:1, 3 = 3:1
};

// One file of the job to draw: the loaded file and where and how it lands.
struct JobDrawing {
  std::shared_ptr<engine::GerberFile> file;
  engine::RenderParameters at;  // resolution and colour are set by each use
  int slot = 1;
};

// The files of the selected layer slots of every board that holds one, in slot order and job
// order, each distinct file loaded once; placed at the board's position, shifted by the
// technological area when it is used. Throws platform::FileError, engine::ApertureListError and
// engine::GerberError naming the file.
std::vector<JobDrawing> LoadJobDrawings(const Job& job, const Settings& settings, const PreviewOptions& options);

// The extents that a drawing of the selected layers covers from the plotting area's top-left
// corner, inches: the farthest board edges, and with the technological area the frame around
// them. Throws ExportError when no board holds a file in a selected slot.
struct DrawnExtent {
  double minX = 0, minY = 0, maxRight = 0, maxBottom = 0;  // the boards' bounding box
  double right = 0, bottom = 0;                            // what the picture must hold
};
DrawnExtent ExtentOf(const Job& job, const Settings& settings, const PreviewOptions& options);
// The same widened to what the files draw (pads and strokes reach beyond the boards' boxes by up
// to their widest aperture): what the preview and the printout hold.
DrawnExtent DrawnExtentOf(const Job& job, const Settings& settings, const PreviewOptions& options);

// The size of the screen picture for a window whose client area is clientWidth x clientHeight:
// the job fills 98 % of the picture's height.
struct PreviewSize {
  int width = 0, height = 0;
  double pixelsPerInch = 0;
};
PreviewSize PlanPreview(const DrawnExtent& extent, int clientWidth, int clientHeight, int zoom);

// The screen preview: an 8-bit picture of the selected layers in their layer colours, turned
// over unless mirrored (PictureOrientation).
// The picture holds every pad and stroke whole; `label`, when given, receives what it shows
// ("as designed  78.4 dpi  fit page").
platform::Bitmap RenderPreview(const Job& job, const Settings& settings, const PreviewOptions& options,
                               int clientWidth, int clientHeight, std::string* label = nullptr);

// The picture of the drill panelization: the whole plotting area at 180 pixels per inch
// (round(circumference / 13.3 x 2500) x 2700 pixels), in layer colours, as designed.
platform::Bitmap RenderDrillPicture(const Job& job, const Settings& settings, const PreviewOptions& options);

// The printout's raster: needed size = extent x printer dpi; reduction k = the largest of 1,
// needed width / page width and needed height / page height (page less 30 pixels each way).
struct PrintPlan {
  int pageWidth = 0, pageHeight = 0;
  double neededWidth = 0, neededHeight = 0;
  double k = 1;
  int rasterWidth = 0, rasterHeight = 0;
};
PrintPlan PlanPrint(const DrawnExtent& extent, int pageWidth, int pageHeight, int dpiX, int dpiY);

// Prints the selected layers in black on one page of the printer at (5, 5). `dpi` is the
// printer's resolution. Returns the plan used. Throws platform::PrintError and what loading
// the files throws.
PrintPlan PrintPreview(platform::Printer& printer, int dpi, const Job& job, const Settings& settings,
                       const PreviewOptions& options);

}  // namespace composer
