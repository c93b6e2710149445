// Any bytes as an aperture list: each line parsed, the file loaded into the aperture table, and a
// small layer drawn with those apertures (flashes and strokes of D10..D16) without a fault, a hang
// or unbounded memory.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/apertures.h"
#include "engine/gerber_file.h"
#include "fuzz_file.h"
#include "platform/canvas.h"

namespace {

// Selects each of D10 to D16 in turn and flashes it at its own spot, then strokes D16 from
// (100,500) to (500,500). In 2.3 format in inches, X100 is 0.100 inch.
constexpr std::string_view kLayer =
    "%FSLAX23Y23*%\n%MOIN*%\nD10*\nX100Y100D03*\nD11*\nX300Y100D03*\nD12*\nX500Y100D03*\nD13*\n"
    "X100Y300D03*\nD14*\nX300Y300D03*\nD15*\nX500Y300D03*\nD16*\nX100Y500D02*\nX500Y500D01*\nM02*\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Inputs over 64 KiB return -1, which libFuzzer takes as a sign not to add them to the corpus.
  if (size > 65536) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  double divisor = 1.0;
  // The <= lets the text after the last newline, or an empty input, be parsed as one line. When no
  // newline is left, find gives npos, min clamps end to the size, and start then passes the size
  // so the loop ends.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    try {
      (void)engine::ParseListLine(text.substr(start, end - start), divisor);
    } catch (const engine::ApertureListError&) {
    }
    start = end + 1;
  }

  // The loader takes a path, so the same bytes go to a file; a list it refuses ends the run.
  const std::string list = fuzz::WriteFile("layer.apr", data, size);
  std::array<engine::ApertureRecord, engine::kLastDCode + 1> table{};
  try {
    engine::LoadApertureListFile(list, table);
  } catch (const engine::ApertureListError&) {
    return 0;
  }
  // Static because the layer never changes, so it is written once per process.
  static const std::string layer =
      fuzz::WriteFile("layer.gbr", reinterpret_cast<const std::uint8_t*>(kLayer.data()), kLayer.size());
  std::shared_ptr<engine::GerberFile> file;
  try {
    file = engine::GerberFile::Load(layer, engine::GerberFormat{}, list);
  } catch (const engine::ApertureListError&) {
    return 0;
  }
  engine::RenderParameters p;
  p.resolution = 1000;
  p.offsetX = p.offsetY = 0.01;
  std::shared_ptr<const engine::DisplayList> drawing;
  try {
    drawing = file->Record(p);
  } catch (const engine::GerberError&) {
    return 0;
  }
  platform::Bitmap band(256, 128, platform::PixelFormat::Mono1);
  // Draws into the same one-bit band twice, with the window origin at row 64 and then at row 0.
  for (const int top : {64, 0}) {
    platform::Canvas canvas(band);
    canvas.SetWindowOrigin(0, top);
    engine::Render(*drawing, canvas);
  }
  (void)file->Extent(p);
  return 0;
}
