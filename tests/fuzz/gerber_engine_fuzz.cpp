// Any bytes as a Gerber file: loaded and drawn by both engine variants into two bands of a
// small image, without a fault, a hang or unbounded memory.

#include <cstdint>
#include <exception>

#include "engine/gerber_file.h"
#include "platform/canvas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  engine::BlockList::SetExpansionLimit(200000);
  for (const engine::Variant variant : {engine::Variant::Composer, engine::Variant::Console}) {
    std::shared_ptr<engine::GerberFile> file;
    try {
      file = engine::GerberFile::FromBytes({data, size}, engine::GerberFormat{}, variant);
    } catch (const engine::GerberError&) {
      continue;  // refused: too many copies
    }
    engine::RenderParameters p;
    p.resolution = 1000;
    p.offsetX = p.offsetY = 0.01;
    p.originX = p.originY = 0.0;
    p.padHoleSize = size > 0 ? data[0] : 0;
    p.lineWidthChange = size > 1 ? (data[1] - 128) / 8.0 : 0;
    std::shared_ptr<const engine::DisplayList> drawing;
    try {
      drawing = file->Record(p);
    } catch (const engine::GerberError&) {
      continue;  // refused: too many shapes
    }
    platform::Bitmap band(256, 128, platform::PixelFormat::Mono1);
    for (const int top : {64, 0}) {
      platform::Canvas canvas(band);
      canvas.SetWindowOrigin(0, top);
      engine::Render(*drawing, canvas);
    }
    (void)file->Extent(p);
  }
  return 0;
}
