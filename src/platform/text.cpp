#include "platform/text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>

namespace platform {

namespace {

// Windows-1252 code points for the bytes 0x80..0x9F; the other bytes are Latin-1.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t CodePointOf(unsigned char c) {
  if (c >= 0x80 && c < 0xA0) return kCp1252High[c - 0x80];
  return c;
}

struct SizedFace {
  FT_Face face = nullptr;
  int ascent = 0;  // pixels from the cell top to the baseline
};

class FontLibrary {
 public:
  static FontLibrary& Instance() {
    static FontLibrary library;
    return library;
  }

  std::mutex& Mutex() { return mutex_; }

  std::string FaceFile(const std::string& name, bool bold) {
    auto key = std::make_pair(name, bold);
    auto it = files_.find(key);
    if (it != files_.end()) return it->second;
    std::string file;
    if (FcInit()) {
      fontconfigUsed_ = true;
      FcPattern* pattern = FcPatternCreate();
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
      FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
      FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
      FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
      FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result;
      FcPattern* match = FcFontMatch(nullptr, pattern, &result);
      if (match) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
          file = reinterpret_cast<const char*>(path);
        }
        FcPatternDestroy(match);
      }
      FcPatternDestroy(pattern);
    }
    if (file.empty()) throw FontError("no font face found for \"" + name + "\" (install fonts-liberation2)");
    files_[key] = file;
    return file;
  }

  // A face sized so that its character cell is `cellHeight` pixels high.
  SizedFace Face(const std::string& name, bool bold, int cellHeight) {
    auto key = std::make_tuple(name, bold, cellHeight);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second;
    if (!library_) throw FontError("FreeType could not be initialised");
    const std::string file = FaceFile(name, bold);
    FT_Face face = nullptr;
    if (FT_New_Face(library_, file.c_str(), 0, &face) != 0) throw FontError("cannot load font file " + file);
    // The cell of a Windows font is the OS/2 table's win ascent plus win descent.
    double ascentUnits = face->ascender, descentUnits = -face->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
      if (os2->usWinAscent + os2->usWinDescent > 0) {
        ascentUnits = os2->usWinAscent;
        descentUnits = os2->usWinDescent;
      }
    }
    const double cellUnits = std::max(1.0, ascentUnits + descentUnits);
    const double em = cellHeight * face->units_per_EM / cellUnits;
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72);
    SizedFace sized{face, static_cast<int>(std::lround(ascentUnits * em / face->units_per_EM))};
    if (faces_.size() > 64) {
      for (auto& [k, f] : faces_) FT_Done_Face(f.face);
      faces_.clear();
    }
    faces_[key] = sized;
    return sized;
  }

 private:
  FontLibrary() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  ~FontLibrary() {
    for (auto& [k, f] : faces_) FT_Done_Face(f.face);
    if (library_) FT_Done_FreeType(library_);
    if (fontconfigUsed_) FcFini();
  }

  std::mutex mutex_;
  FT_Library library_ = nullptr;
  bool fontconfigUsed_ = false;
  std::map<std::pair<std::string, bool>, std::string> files_;
  std::map<std::tuple<std::string, bool, int>, SizedFace> faces_;
};

int AdvanceOf(FT_Face face, char32_t code) {
  if (FT_Load_Char(face, code, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return 0;
  return static_cast<int>((face->glyph->advance.x + 32) >> 6);
}

}  // namespace

std::string TextRenderer::FaceFile(const std::string& name, bool bold) {
  auto& library = FontLibrary::Instance();
  std::lock_guard lock(library.Mutex());
  return library.FaceFile(name, bold);
}

int TextRenderer::Width(const Font& font, std::string_view text) {
  if (font.height <= 0) return 0;
  auto& library = FontLibrary::Instance();
  std::lock_guard lock(library.Mutex());
  SizedFace sized = library.Face(font.name, font.bold, font.height);
  int width = 0;
  for (unsigned char c : text) width += AdvanceOf(sized.face, CodePointOf(c));
  return width;
}

TextMask TextRenderer::Render(const Font& font, std::string_view text) {
  TextMask mask;
  if (font.height <= 0) return mask;
  auto& library = FontLibrary::Instance();
  std::lock_guard lock(library.Mutex());
  SizedFace sized = library.Face(font.name, font.bold, font.height);
  int width = 0;
  for (unsigned char c : text) width += AdvanceOf(sized.face, CodePointOf(c));
  mask.width = width;
  mask.height = font.height;
  mask.ascent = sized.ascent;
  mask.ink.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(font.height), 0);
  int penX = 0;
  for (unsigned char c : text) {
    FT_Face face = sized.face;
    if (FT_Load_Char(face, CodePointOf(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
    const FT_GlyphSlot glyph = face->glyph;
    if (glyph->format == FT_GLYPH_FORMAT_BITMAP && glyph->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
      FT_Render_Glyph(glyph, FT_RENDER_MODE_MONO);
    }
    const FT_Bitmap& bm = glyph->bitmap;
    const int left = penX + glyph->bitmap_left;
    const int top = sized.ascent - glyph->bitmap_top;
    for (unsigned row = 0; row < bm.rows; ++row) {
      const int y = top + static_cast<int>(row);
      if (y < 0 || y >= mask.height) continue;
      const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
      for (unsigned col = 0; col < bm.width; ++col) {
        const int x = left + static_cast<int>(col);
        if (x < 0 || x >= mask.width) continue;
        bool on;
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO) on = (src[col >> 3] >> (7 - (col & 7))) & 1;
        else on = src[col] >= 128;
        if (on) mask.ink[static_cast<std::size_t>(y) * mask.width + x] = 1;
      }
    }
    penX += static_cast<int>((glyph->advance.x + 32) >> 6);
  }
  return mask;
}

}  // namespace platform
