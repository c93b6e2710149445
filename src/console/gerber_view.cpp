#include "console/gerber_view.h"

#include <algorithm>
#include <cmath>

#include "engine/zobraz_gerber.h"
#include "platform/canvas.h"

namespace console {

platform::Bitmap RenderGerberView(const std::string& path) {
  engine::DrawOptions options;
  options.TransparentStamps = 1;
  engine::ZobrazGerber gerber(engine::Variant::Console, &options);
  gerber.Init(1, 512);
  gerber.SetFileName(path);
  gerber.LoadBlocks();
  gerber.ScanHeader();
  const double w = gerber.MaxX - gerber.MinX + 0.2;
  const double h = gerber.MaxY - gerber.MinY + 0.2;
  int width, height;
  double s;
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
  gerber.ParseApertureDefinitions();
  gerber.LoadApertureList("");
  gerber.PrepareStamps();
  platform::Canvas canvas(raster);
  gerber.Draw(canvas, platform::kBlack, 0.1, 0.1, s / 10);
  gerber.Release();
  return raster;
}

}  // namespace console
