// Shared helpers of the engine tests: a Gerber file written into a temporary directory and
// loaded, and pixel checks on one-bit pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/gerber_file.h"
#include "engine/interpreter.h"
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

// One Gerber file loaded through GerberFile in format 2.4 (unless given), drawn with the board
// origin at (0, 0); Prepare reloads it with an aperture list given as text, Render draws onto
// a fresh one-bit bitmap, Walk reports the state a walk over the file ends in.
class Gerber {
 public:
  explicit Gerber(const std::string& text, engine::Variant variant = engine::Variant::Composer,
                  engine::GerberFormat format = {2, 4, 0, false})
      : variant_(variant), format_(format) {
    path_ = dir_.File("layer.gbr");
    WriteText(path_, text);
    file_ = engine::GerberFile::Load(path_, format_, "", variant_);
    parameters.originX = 0;
    parameters.originY = 0;
  }

  const engine::GerberFile& file() const { return *file_; }
  const engine::GerberFile* operator->() const { return file_.get(); }
  const engine::GerberLayer& layer() const { return file_->Layer(); }

  // Loads the file again with the aperture list given as text (none for an empty text).
  void Prepare(const std::string& apertureList = "") {
    std::string list;
    if (!apertureList.empty()) {
      list = dir_.File("layer.lst");
      WriteText(list, apertureList);
    }
    LoadWithList(list);
  }
  // Loads the file again with the aperture list at `path`.
  void LoadWithList(const std::string& path) { file_ = engine::GerberFile::Load(path_, format_, path, variant_); }

  // Draws at `ppi` pixels per inch onto a `width` x `height` bitmap filled with `fill`.
  platform::Bitmap Render(int width, int height, double ppi = 1000, double offsetX = 0, double offsetY = 0,
                          platform::Colour fill = platform::kWhite) {
    platform::Bitmap bitmap(width, height, platform::PixelFormat::Mono1, fill);
    DrawOn(bitmap, ppi, offsetX, offsetY);
    return bitmap;
  }

  // Draws onto the bitmap, which holds the image from row `bandTop` on.
  void DrawOn(platform::Bitmap& bitmap, double ppi = 1000, double offsetX = 0, double offsetY = 0, int bandTop = 0) {
    platform::Canvas canvas(bitmap);
    canvas.SetWindowOrigin(0, bandTop);
    engine::Render(*file_->Record(At(ppi, offsetX, offsetY)), canvas);
  }

  // The state a walk over the file ends in, drawing at `ppi` with the offset.
  engine::WalkState Walk(double ppi = 1000, double offsetX = 0, double offsetY = 0) const {
    engine::DisplayList list;
    const engine::RenderParameters p = At(ppi, offsetX, offsetY);
    engine::Interpreter interpreter(file_->Layer(), p, list);
    interpreter.Run();
    return interpreter.State();
  }

  std::string Dir() const { return dir_.Path(); }

  // What every drawing is made with besides resolution and offset.
  engine::RenderParameters parameters;

 private:
  engine::RenderParameters At(double ppi, double offsetX, double offsetY) const {
    engine::RenderParameters p = parameters;
    p.resolution = ppi;
    p.offsetX = offsetX;
    p.offsetY = offsetY;
    return p;
  }

  testing_support::TempDir dir_;
  std::string path_;
  engine::Variant variant_;
  engine::GerberFormat format_;
  std::shared_ptr<engine::GerberFile> file_;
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
