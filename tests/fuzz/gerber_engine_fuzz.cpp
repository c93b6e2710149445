// Any bytes as a Gerber file: split, scanned, apertures defined and drawn by both engine variants
// onto a small band, without a fault, a hang or unbounded memory.

#include <cstdint>
#include <exception>

#include "engine/zobraz_gerber.h"
#include "platform/canvas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  engine::MujList::SetExpansionLimit(200000);
  for (const engine::Variant variant : {engine::Variant::Composer, engine::Variant::Console}) {
    engine::DrawOptions options;
    options.PadHoleSize = size > 0 ? data[0] : 0;
    options.LineWidthChange = size > 1 ? (data[1] - 128) / 8.0 : 0;
    options.BandTop = 64;
    engine::ZobrazGerber gerber(variant, &options);
    gerber.Init(1, 512);
    gerber.SplitBlocks({data, size});
    gerber.ScanHeader();
    gerber.ParseApertureDefinitions();
    gerber.PrepareStamps();
    platform::Bitmap band(256, 128, platform::PixelFormat::Mono1);
    platform::Canvas canvas(band);
    gerber.MinX = gerber.MinY = 0;
    gerber.Draw(canvas, platform::kBlack, 0.01, 0.01, 100.0);  // 1000 pixels per inch
    gerber.ResetDrawState();
    options.BandTop = 0;
    gerber.Draw(canvas, platform::kBlack, 0.01, 0.01, 100.0);
    gerber.Release();
  }
  return 0;
}
