/*
 * Converts between Windows code page 1252 and UTF-8, and measures and draws such text through
 * FreeType. A process-wide FontLibrary resolves a family name and weight to a font file through
 * fontconfig and caches both the file paths and FreeType faces sized so that the cell (win ascent
 * plus win descent) is the requested pixel height. Each TextRenderer method takes the library's
 * mutex before touching it, because the caches and faces are shared. Width and Render map bytes
 * through code page 1252 and sum the same rounded advances, so a mask is exactly as wide as Width
 * reports.
 */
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

// Appends a code point as UTF-8.
void AppendUtf8(std::string& out, char32_t c) {
  // Only CodePointOf results reach this, all below 0x10000, so one to three bytes suffice; e.g.
  // 0x20AC gives E2 82 AC.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t CodePointOf(unsigned char c) {
  // Only bytes 0x80..0x9F go through the table (0x80 reads index 0); every other byte is its own
  // code point.
  if (c >= 0x80 && c < 0xA0) return kCp1252High[c - 0x80];
  return c;
}

// The cell of a Windows font is the OS/2 table's win ascent plus win descent.
void CellUnits(FT_Face face, double& ascentUnits, double& descentUnits) {
  // FreeType's descender is negative, so it is negated to get a positive depth.
  ascentUnits = face->ascender;
  descentUnits = -face->descender;
  // A face without an OS/2 table gives null here and keeps the values above; a zero win sum is
  // ignored too.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      ascentUnits = os2->usWinAscent;
      descentUnits = os2->usWinDescent;
    }
  }
}

struct SizedFace {
  FT_Face face = nullptr;
  int ascent = 0;  // pixels from the cell top to the baseline
};

// Not locked itself: callers take Mutex() first. The faces cache owns every FT_Face it holds and
// frees them in the destructor.
class FontLibrary {
 public:
  static FontLibrary& Instance() {
    static FontLibrary library;
    return library;
  }

  std::mutex& Mutex() { return mutex_; }

  // Opens an unsized face just to read ratios and closes it again. E.g. 1000 units per em, ascent
  // 900, descent 250: cell 1150, emPerCell 0.870, ascentPerCell 0.783.
  FaceMetrics Metrics(const std::string& name, bool bold) {
    if (!library_) throw FontError("FreeType could not be initialised");
    FaceMetrics metrics;
    metrics.file = FaceFile(name, bold);
    FT_Face face = nullptr;
    if (FT_New_Face(library_, metrics.file.c_str(), 0, &face) != 0) throw FontError("cannot load font file " + metrics.file);
    double ascentUnits = 0, descentUnits = 0;
    CellUnits(face, ascentUnits, descentUnits);
    // The floors of 1 keep a face with zero metrics from dividing by zero.
    const double cellUnits = std::max(1.0, ascentUnits + descentUnits);
    const double em = std::max<double>(1, face->units_per_EM);
    metrics.emPerCell = em / cellUnits;
    metrics.ascentPerCell = ascentUnits / cellUnits;
    // Underline values are stored only when the face has a thickness; otherwise FaceMetrics'
    // defaults stay. The position is negated to give a distance below the baseline.
    if (face->underline_thickness > 0) {
      metrics.underlinePosition = -face->underline_position / em;
      metrics.underlineThickness = face->underline_thickness / em;
    }
    FT_Done_Face(face);
    return metrics;
  }

  // Only successful lookups are cached; a failed name throws and is looked up again on the next
  // call.
  std::string FaceFile(const std::string& name, bool bold) {
    auto key = std::make_pair(name, bold);
    auto it = files_.find(key);
    if (it != files_.end()) return it->second;
    std::string file;
    if (FcInit()) {
      // Recorded so that the destructor calls FcFini only after fontconfig was initialised.
      fontconfigUsed_ = true;
      FcPattern* pattern = FcPatternCreate();
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
      FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
      FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
      FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
      // Configuration and default substitutions must be applied before FcFontMatch, which returns
      // its best match even when the family differs.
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
    double ascentUnits = 0, descentUnits = 0;
    CellUnits(face, ascentUnits, descentUnits);
    const double cellUnits = std::max(1.0, ascentUnits + descentUnits);
    // The em size in pixels; at 72 dpi one point is one pixel. E.g. cellHeight 13 with the face
    // above: em 11.30, char size lround(723.5) in 26.6 units, ascent lround(10.17) = 10.
    const double em = cellHeight * face->units_per_EM / cellUnits;
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72);
    SizedFace sized{face, static_cast<int>(std::lround(ascentUnits * em / face->units_per_EM))};
    // Past 64 cached faces the whole cache is freed and cleared; the new face was opened
    // separately, so it is kept.
    if (faces_.size() > 64) {
      for (auto& [k, f] : faces_) FT_Done_Face(f.face);
      faces_.clear();
    }
    faces_[key] = sized;
    return sized;
  }

 private:
  FontLibrary() {
    // A failed init leaves library_ null, which Metrics and Face report as FontError on each call.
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

// Advances are 26.6 fixed point, rounded to the nearest pixel: 7.5 px is 480, (480 + 32) >> 6 = 8.
// A glyph that fails to load counts as 0.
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

FaceMetrics TextRenderer::Metrics(const std::string& name, bool bold) {
  auto& library = FontLibrary::Instance();
  std::lock_guard lock(library.Mutex());
  return library.Metrics(name, bold);
}

// One code point per input byte, so the input size is a lower bound for the UTF-8 length.
std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (unsigned char c : ansi) AppendUtf8(out, CodePointOf(c));
  return out;
}

std::optional<std::string> Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    char32_t c = 0;
    std::size_t length = 0;
    // The lead byte fixes the sequence length; a truncated sequence or a byte without the 10xxxxxx
    // continuation form gives nullopt.
    if (lead < 0x80) c = lead, length = 1;
    else if ((lead & 0xE0) == 0xC0) c = lead & 0x1F, length = 2;
    else if ((lead & 0xF0) == 0xE0) c = lead & 0x0F, length = 3;
    else if ((lead & 0xF8) == 0xF0) c = lead & 0x07, length = 4;
    else return std::nullopt;
    if (i + length > utf8.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    i += length;
    int byte = -1;
    // Searches every byte for one whose code point matches; e.g. 0x20AC finds byte 0x80.
    for (int b = 0; b < 256 && byte < 0; ++b) {
      if (CodePointOf(static_cast<unsigned char>(b)) == c) byte = b;
    }
    if (byte < 0) return std::nullopt;
    out += static_cast<char>(byte);
  }
  return out;
}

int TextRenderer::Width(const Font& font, std::string_view text) {
  // A non-positive height yields 0 without loading any font.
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
  // The mask starts all zero; only lit glyph pixels are set.
  mask.ink.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(font.height), 0);
  int penX = 0;
  for (unsigned char c : text) {
    FT_Face face = sized.face;
    // A glyph that fails to load is skipped without moving the pen, matching the 0 advance counted
    // in the width.
    if (FT_Load_Char(face, CodePointOf(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
    const FT_GlyphSlot glyph = face->glyph;
    // A glyph already in bitmap form but not one bit per pixel is rendered to mono; anything still
    // grey is thresholded at 128 below.
    if (glyph->format == FT_GLYPH_FORMAT_BITMAP && glyph->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
      FT_Render_Glyph(glyph, FT_RENDER_MODE_MONO);
    }
    const FT_Bitmap& bm = glyph->bitmap;
    const int left = penX + glyph->bitmap_left;
    // bitmap_top is the height above the baseline, which sits at row ascent: ascent 10 and
    // bitmap_top 9 start at row 1.
    const int top = sized.ascent - glyph->bitmap_top;
    for (unsigned row = 0; row < bm.rows; ++row) {
      const int y = top + static_cast<int>(row);
      // Ink above the cell or below it is dropped, as are columns outside the mask below.
      if (y < 0 || y >= mask.height) continue;
      const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
      for (unsigned col = 0; col < bm.width; ++col) {
        const int x = left + static_cast<int>(col);
        if (x < 0 || x >= mask.width) continue;
        bool on;
        // Mono rows pack eight pixels per byte, leftmost in the high bit: column 10 is byte 1, bit
        // 5.
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO) on = (src[col >> 3] >> (7 - (col & 7))) & 1;
        else on = src[col] >= 128;
        if (on) mask.ink[static_cast<std::size_t>(y) * mask.width + x] = 1;
      }
    }
    // Rounded like AdvanceOf so the pen stays in step with the mask width.
    penX += static_cast<int>((glyph->advance.x + 32) >> 6);
  }
  return mask;
}

}  // namespace platform
