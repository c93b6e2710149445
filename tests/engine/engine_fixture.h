// Shared helpers of the engine tests: a Gerber file written into a temporary directory and
// taken through the callers' sequence, and pixel checks on one-bit pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/gerber_interpreter.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "support/temp_dir.h"

namespace engine_test {

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// "X1000Y2000" for the pixel (100, 200) in format 2.4 at 1000 pixels per inch.
inline std::string At(int x, int y) {
  std::string text = "X";
  text += std::to_string(x * 10);
  text += 'Y';
  text += std::to_string(y * 10);
  return text;
}

// The usual head of the fixtures: inches, leading zeros omitted, format 2.4, so that a
// coordinate of 1000 is 0.1 inch, 100 pixels at 1000 pixels per inch.
inline const std::string kHead = "%FSLAX24Y24*%\n%MOIN*%\n";

// One Gerber file through Init, LoadBlocks and ScanHeader; Prepare defines the apertures and
// puts the board origin at 0, Render draws onto a fresh one-bit bitmap.
class Gerber {
 public:
  explicit Gerber(const std::string& text, engine::Variant variant = engine::Variant::Composer,
                  std::int16_t stampHalf = 512, const std::function<void(engine::GerberInterpreter&)>& configure = nullptr)
      : engine_(std::make_unique<engine::GerberInterpreter>(variant, &options)) {
    path_ = dir_.File("layer.gbr");
    WriteText(path_, text);
    g().Init(1, stampHalf);
    g().integerDigits = 2;
    g().decimalDigits = 4;
    if (configure) configure(g());
    g().SetFileName(path_);
    g().LoadBlocks();
    g().ScanHeader();
  }

  engine::GerberInterpreter& g() { return *engine_; }
  engine::GerberInterpreter* operator->() { return engine_.get(); }

  // The file's apertures, then those of an aperture list given as text; board origin (0, 0).
  void Prepare(const std::string& apertureList = "") {
    g().ParseApertureDefinitions();
    std::string list;
    if (!apertureList.empty()) {
      list = dir_.File("layer.lst");
      WriteText(list, apertureList);
    }
    g().LoadApertureList(list);
    g().PrepareStamps();
    g().minX = 0;
    g().minY = 0;
    prepared_ = true;
  }

  // Draws at `ppi` pixels per inch onto a `width` x `height` bitmap filled with `fill`.
  platform::Bitmap Render(int width, int height, double ppi = 1000, double offsetX = 0, double offsetY = 0,
                          platform::Colour fill = platform::kWhite) {
    if (!prepared_) Prepare();
    platform::Bitmap bitmap(width, height, platform::PixelFormat::Mono1, fill);
    DrawOn(bitmap, ppi, offsetX, offsetY);
    return bitmap;
  }

  void DrawOn(platform::Bitmap& bitmap, double ppi = 1000, double offsetX = 0, double offsetY = 0) {
    if (!prepared_) Prepare();
    platform::Canvas canvas(bitmap);
    g().Draw(canvas, platform::kBlack, offsetX, offsetY, ppi / 10);
  }

  std::string Dir() const { return dir_.Path(); }

  engine::DrawOptions options;

 private:
  testing_support::TempDir dir_;
  std::string path_;
  std::unique_ptr<engine::GerberInterpreter> engine_;
  bool prepared_ = false;
};

// Blocks of a list as text, each step-and-repeat marker written as the "%SR_" line.
inline std::vector<std::string> BlockTexts(const engine::BlockList& list) {
  std::vector<std::string> texts;
  list.ForEach([&](const engine::Block& b) {
    texts.push_back(b.repeatMarker ? engine::BlockList::RepeatMarkerText(b.repeatX, b.repeatY) : std::string(b.text));
    return true;
  });
  return texts;
}

// --- pixels -------------------------------------------------------------------------------

inline bool Black(const platform::Bitmap& b, int x, int y) {
  if (x < 0 || y < 0 || x >= b.Width() || y >= b.Height()) return false;
  return b.GetPixel(x, y) == 0;
}

inline int CountBlack(const platform::Bitmap& b) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) n += Black(b, x, y) ? 1 : 0;
  }
  return n;
}

// Black pixels in column x.
inline int ColumnBlack(const platform::Bitmap& b, int x) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y) n += Black(b, x, y) ? 1 : 0;
  return n;
}

// The picture the canvas draws for `draw` with a black pen of width 1 and a black brush.
inline platform::Bitmap Expected(int width, int height, const std::function<void(platform::Canvas&)>& draw,
                                 platform::Colour fill = platform::kWhite) {
  platform::Bitmap bitmap(width, height, platform::PixelFormat::Mono1, fill);
  platform::Canvas canvas(bitmap);
  canvas.pen.colour = platform::kBlack;
  canvas.pen.width = 1;
  canvas.brush.colour = platform::kBlack;
  draw(canvas);
  return bitmap;
}

// Empty when the pictures are alike, otherwise the count and the first few differing pixels.
inline std::string Differences(const platform::Bitmap& actual, const platform::Bitmap& expected) {
  if (actual.Width() != expected.Width() || actual.Height() != expected.Height()) return "sizes differ";
  int count = 0;
  std::ostringstream where;
  for (int y = 0; y < actual.Height(); ++y) {
    for (int x = 0; x < actual.Width(); ++x) {
      if (Black(actual, x, y) == Black(expected, x, y)) continue;
      if (count < 8) where << " (" << x << "," << y << (Black(actual, x, y) ? " black" : " white") << ")";
      ++count;
    }
  }
  if (count == 0) return "";
  return std::to_string(count) + " pixels differ:" + where.str();
}

// Rows [top, top + band.Height()) of `whole` against the band bitmap, byte for byte.
inline bool BandMatches(const platform::Bitmap& whole, const platform::Bitmap& band, int top) {
  for (int y = 0; y < band.Height() && top + y < whole.Height(); ++y) {
    if (std::memcmp(whole.Row(top + y), band.Row(y), band.Stride()) != 0) return false;
  }
  return true;
}

}  // namespace engine_test
