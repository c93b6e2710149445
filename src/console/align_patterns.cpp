/*
 * Builds the six laser alignment patterns as coded pattern lines and a pattern header, and serves
 * the light dialog that sets their intensities and line width. Each pattern is a sequence of
 * drawings, each with a laser bit mask. Builder renders those drawings into 1-bit bands of 256
 * rows, ORs the masks of the black pixels into one value per column, and codes each row into a
 * PatternLineStore together with a flag. BuildAlignPattern chooses the sequence, then fills the
 * header from the line count, the table and the request. WriteAlignPattern then hands the store
 * and header to the pattern file writer.
 */
#include "console/align_patterns.h"

#include "platform/error.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "console/plot_settings.h"
#include "console/setup_editor.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/text.h"

namespace console {

namespace {

using platform::Canvas;
using DrawFn = std::function<void(Canvas&)>;

// Rows rendered per drawing call; a larger band costs width x 256 bits per layer but fewer redraws
// of every drawing.
constexpr int kBandRows = 256;

// Text only where its cell can reach the band: rendering a glyph costs far more than the test.
// A text turned by 90 degrees runs upwards from y; no glyph is wider than the cell height.
void Text(Canvas& c, int x, int y, const std::string& text) {
  // The band covers raster rows [top, bottom) because Rows shifts the window origin to the band's
  // first row. For example, a band at top 256 with 256 rows covers rows 256 to 511.
  const std::int64_t top = c.WindowOrigin().y, bottom = top + c.Target().Height();
  // A text's extent is its height times one more than its character count. For "12" at height 100
  // that is 300.
  const std::int64_t h = c.font.height, extent = h * static_cast<std::int64_t>(text.size() + 1);
  const bool up = c.font.orientation == 900;
  const std::int64_t t = up ? y - extent : y, b = up ? y : y + h;
  // Worked case in the band 256..511: an upright text at y=500 spans 500..600 and is drawn. A
  // turned text "12" at y=200 spans -100..200, so it is skipped.
  if (b <= top || t >= bottom) return;
  c.TextOut(x, y, text);
}

void Line(Canvas& c, int x1, int y1, int x2, int y2) {
  c.MoveTo(x1, y1);
  c.LineTo(x2, y2);
}

void Font(Canvas& c, int height, int orientation = 0) {
  c.font.height = height;
  c.font.orientation = orientation;
}

// One raster's drawing and the laser bits its black pixels set.
struct Layer {
  DrawFn draw;
  std::uint8_t lasers;
};

// Turns raster rows into coded pattern lines.
class Builder {
 public:
  // The 80 extra columns are part of every coded line but not of the reported width. For the
  // horizontal pattern this gives 2 x 85000 + 80 = 170080 columns, and Columns() reports 170000.
  Builder(const AlignPatternInfo& info, formats::PatternLineStore& store, platform::Interaction& ui, std::uint32_t expectedLines)
      : info_(info), store_(store), ui_(ui), expected_(expectedLines) {
    columns_ = (info.twoColumnsPerPixel ? 2 : 1) * info.rasterWidth + 80;
    // One value more than columns_, so the wide coding of columns_ values stays inside the buffer.
    values_.assign(columns_ + 1, 0);
  }

  std::uint32_t Columns() const { return columns_ - 80; }

  // Lines of one value throughout; `wide` codes them over B + 1 columns instead of B - 9.
  void Uniform(int count, std::uint8_t value, std::uint8_t flag, bool wide = false) {
    std::fill(values_.begin(), values_.end(), value);
    coded_.clear();
    const std::uint32_t length = formats::CodePatternLine(values_.data(), wide ? columns_ : columns_ - 10, coded_);
    for (int i = 0; i < count; ++i) Add(length, flag);
  }
  void Blank(int count, std::uint8_t flag, bool wide = false) { Uniform(count, 0, flag, wide); }

  // The first `rows` rows of the layers' rasters, drawn a band at a time.
  void Rows(const std::vector<Layer>& layers, int rows, std::uint8_t flag) {
    const int width = static_cast<int>(info_.rasterWidth);
    std::vector<platform::Bitmap> bands;
    for (std::size_t i = 0; i < layers.size(); ++i) bands.emplace_back(width, kBandRows, platform::PixelFormat::Mono1);
    // The last band is partial. For 6000 rows there are 24 bands, and the band at 5888 codes only
    // 112 rows because of the check in the inner loop.
    for (int top = 0; top < rows; top += kBandRows) {
      for (std::size_t i = 0; i < layers.size(); ++i) {
        bands[i].Fill(platform::kWhite);
        Canvas canvas(bands[i]);
        canvas.font.name = "Arial";
        canvas.font.colour = platform::kBlack;
        canvas.textBackground = platform::TextBackground::Transparent;
        canvas.SetWindowOrigin(0, top);
        layers[i].draw(canvas);
      }
      for (int r = 0; r < kBandRows && top + r < rows; ++r) {
        // Clearing before each row lets layers with different masks combine by OR in Spread; a
        // pixel black in two layers gets both lasers.
        std::fill(values_.begin(), values_.end(), 0);
        for (std::size_t i = 0; i < layers.size(); ++i) Spread(bands[i].Row(r), width, layers[i].lasers);
        coded_.clear();
        const std::uint32_t length = formats::CodePatternLine(values_.data(), columns_ - 10, coded_);
        Add(length, flag);
      }
    }
  }

 private:
  // Black pixels of a raster row set the laser bits of their nibble columns.
  void Spread(const std::uint8_t* row, int width, std::uint8_t lasers) {
    const bool two = info_.twoColumnsPerPixel;
    const int bytes = (width + 7) / 8;
    for (int k = 0; k < bytes; ++k) {
      // Fast path: eight white bytes (64 pixels) are skipped at once, k += 7 plus the loop's ++k.
      if (k + 8 <= bytes) {
        std::uint64_t word;
        std::memcpy(&word, row + k, 8);
        if (word == ~std::uint64_t{0}) {
          k += 7;
          continue;
        }
      }
      const std::uint8_t b = row[k];
      if (b == 0xFF) continue;
      for (int bit = 0; bit < 8; ++bit) {
        const int x = 8 * k + bit;
        // Padding bits past `width` in the last byte are ignored whatever their value.
        if (x >= width || ((b >> (7 - bit)) & 1)) continue;
        // In two-column mode pixel x feeds columns 2x and 2x+1. Pixel 10, for example, sets
        // columns 20 and 21.
        if (two) {
          values_[2 * static_cast<std::size_t>(x)] |= lasers;
          values_[2 * static_cast<std::size_t>(x) + 1] |= lasers;
        } else {
          values_[static_cast<std::size_t>(x)] |= lasers;
        }
      }
    }
  }

  void Add(std::uint32_t length, std::uint8_t flag) {
    store_.AddLine(coded_, length, flag);
    const std::uint32_t n = store_.Count();
    // Progress is reported every 32 stored lines as the stored count over the expected count,
    // capped at 1. The max with 1 prevents a division by zero.
    if (n % 32 == 0 && !ui_.Progress(std::min(1.0, static_cast<double>(n) / std::max<std::uint32_t>(expected_, 1)), "Row " + std::to_string(n))) {
      // The exception leaves the build before WriteAlignPattern reaches the file writer; the store
      // keeps the lines added so far.
      throw platform::CancelledError("Pattern cancelled; nothing was written");
    }
  }

  const AlignPatternInfo& info_;
  formats::PatternLineStore& store_;
  platform::Interaction& ui_;
  std::uint32_t expected_;
  std::uint32_t columns_ = 0;
  std::vector<std::uint8_t> values_, coded_;
};

std::string N(int v) { return std::to_string(v); }

// Mask 8 is the fourth laser bit and mask 7 the lowest three bits. Both blocks are preceded by 32
// blank lines with flag 2.
void BuildHorizontal(Builder& b) {
  const DrawFn a = [](Canvas& c) {
    c.pen.width = 3;
    Font(c, 400);
    const char* labels[] = {"Las1-4(+)", "Las1-4(-)", "Las2-4(+)", "Las2-4(-)", "Las3-4(+)", "Las3-4(-)"};
    const int ys[] = {100, 1180, 2260, 3340, 4420, 5500};
    for (int i = 0; i < 6; ++i) Text(c, 800, ys[i], labels[i]);
    Font(c, 600, 900);
    Text(c, -100, 4000, "Horizontal allign.");
    // The reference comb: 100 full-height lines at an 800-pixel pitch starting at x = 2500.
    for (int i = 0; i <= 99; ++i) Line(c, 2500 + 800 * i, 0, 2500 + 800 * i, 6000);
  };
  const DrawFn bRaster = [](Canvas& c) {
    c.pen.width = 3;
    Font(c, 100, 900);
    for (int i = 0; i <= 99; ++i) {
      for (int s = 0; s <= 2; ++s) {
        // Vernier lines run at pitches of 803 and 797 plus s pixels, against the comb's 800. The
        // label is twice the pixel difference: for i=2, s=1 the plus line sits at 4107 against the
        // comb's 4100, 7 pixels off, and is labelled 14.
        const int plus = 2500 + 803 * i + s, minus = 2500 + 797 * i - s;
        Line(c, plus, 100 + 300 * s, plus, 400 + 300 * s);
        Text(c, 2520 + 803 * i + s, 280 + 300 * s, N(6 * i + 2 * s));
        Line(c, minus, 1100 + 300 * s, minus, 1400 + 300 * s);
        Text(c, 2520 + 797 * i - s, 1280 + 300 * s, N(-(6 * i + 2 * s)));
      }
    }
  };
  b.Blank(32, 2);
  b.Rows({{a, 8}}, 6000, 0);
  b.Rows({{bRaster, 7}}, 2080, 0);
}

// Emits 32 + 5200 + 1600 + 520 + 1600 + 520 + 1600 = 11072 lines, the count kExpectedLines holds
// for this pattern.
void BuildVertical(Builder& b, int lineWidth) {
  const DrawFn a = [lineWidth](Canvas& c) {
    c.pen.width = lineWidth;
    for (int i = 0; i < 6; ++i) Line(c, 800, 400 + 800 * i, 92000, 400 + 800 * i);
    Font(c, 400);
    const char* labels[] = {"Las3-4(-)", "Las3-4(+)", "Las2-4(-)", "Las2-4(+)", "Las1-4(-)", "Las1-4(+)"};
    for (int i = 0; i < 6; ++i) Text(c, 800, 230 + 800 * i, labels[i]);
    Font(c, 600, 900);
    Text(c, -100, 4000, "Vertical allign.");
  };
  // Drawn 2500 pixels to the right.
  const DrawFn stairs = [lineWidth](Canvas& c) {
    c.pen.width = lineWidth;
    Font(c, 100, 900);
    for (int r = 0; r <= 400; ++r) {
      const int x = 2500 + 200 * r;
      Line(c, x, 400 - r, x + 200, 400 - r);
      Text(c, x + 50, 395 - r, N(-r));
      Line(c, x, 1200 + r, x + 200, 1200 + r);
      Text(c, x + 50, 1195 + r, N(r));
    }
  };
  b.Blank(32, 2);
  b.Rows({{a, 8}}, 5200, 3);
  // The same staircase is drawn three times, with masks 4, 2 and 1, separated by 520 blank lines
  // with flag 64.
  b.Rows({{stairs, 4}}, 1600, 3);
  b.Blank(520, 64);
  b.Rows({{stairs, 2}}, 1600, 3);
  b.Blank(520, 64);
  b.Rows({{stairs, 1}}, 1600, 3);
}

// A reference line at row 200 and a staircase of 301 steps, 300 pixels wide and one row apart,
// labelled -150 to 150.
void BuildVertical2(Builder& b) {
  const DrawFn a = [](Canvas& c) {
    c.pen.width = 2;
    Line(c, 0, 200, 90000, 200);
    Font(c, 100, 900);
    for (int i = 0; i <= 300; ++i) {
      Line(c, 300 * i, 5250 + i, 300 * i + 300, 5250 + i);
      Text(c, 300 * i, 5230 + i, N(i - 150));
    }
  };
  b.Blank(32, 2);
  b.Rows({{a, 15}}, 5800, 3);
  b.Blank(32, 2);
}

// offset[k] adds up the table's AlignHor values of the lasers from k+1 to 3, so that laser k+1's
// drawing is shifted by them; offset[3] is 0.
void BuildVertical3(Builder& b, const std::array<int, 4>& offset) {
  platform::Font font;
  font.name = "Arial";
  font.height = 600;
  // w4 is the label width, so the dashed line starts right after the label text. w5 adds two
  // spaces of margin for the second group.
  const int w4 = platform::TextRenderer::Width(font, "Laser 4-4_A");
  const int w5 = platform::TextRenderer::Width(font, "Laser 4-4_A  ");
  const int h = font.height;
  std::array<int, 4> x{};
  for (int k = 0; k < 4; ++k) x[static_cast<std::size_t>(k)] = offset[static_cast<std::size_t>(k)] + 300;
  const char* names[] = {"", "Laser 1-2_", "Laser 2-3_", "Laser 3-4_"};
  // Per letter: 96 + 1200 + 1690 + 1200 lines, plus 1520 separating lines after A and B only,
  // giving 15598 lines in total.
  for (const char letter : {'A', 'B', 'C'}) {
    std::vector<Layer> first;
    // The first group uses laser bits 1 to 3 (masks 2, 4, 8), each at its own offset.
    for (int k = 1; k < 4; ++k) {
      const int xk = x[static_cast<std::size_t>(k)];
      const std::string label = std::string(names[k]) + letter;
      first.push_back({[=](Canvas& c) {
                         Font(c, 600);
                         Text(c, xk, 224 - h / 2, label);
                         c.pen.width = 3;
                         Line(c, xk + w4, 224, 136000, 224);
                         for (int i = 0; i <= 210; ++i) {
                           const int bx = xk + w4 + 640 * i;
                           // Each 640-pixel period blanks 320 pixels of the thin line with a
                           // 27-wide white stroke, then draws 16 thick 31-wide strokes 62 rows
                           // apart under it.
                           c.pen.width = 27;
                           c.pen.colour = platform::kWhite;
                           Line(c, bx, 224, bx + 320, 224);
                           c.pen.width = 31;
                           c.pen.colour = platform::kBlack;
                           for (int d = 0; d <= 15; ++d) Line(c, bx, 255 + 62 * d, bx + 320, 255 + 62 * d);
                         }
                       },
                       static_cast<std::uint8_t>(1 << k)});
    }
    b.Blank(96, 1, true);
    b.Rows(first, 1200, 6);
    b.Blank(1690, 0);
    std::vector<Layer> second;
    // The second group uses laser bits 0 to 2 (masks 1, 2, 4), placed at x[k] for k = 0..2, one
    // position left of the first group's lasers.
    for (int k = 0; k < 3; ++k) {
      const int u = w5 + x[static_cast<std::size_t>(k)];
      second.push_back({[u](Canvas& c) {
                          for (int n = 0; n <= 100; ++n) {
                            const int base = u + 1280 * n;
                            c.pen.width = 3;
                            Font(c, 300, 900);
                            // Tick pair n sits 2n rows below and above row 974, so the pairs drift
                            // apart by 4 rows per step of n.
                            Line(c, base + 320, 974 + 2 * n, base + 640, 974 + 2 * n);
                            Text(c, base + 270, 954 + 2 * n, N(n));
                            Line(c, base + 960, 974 - 2 * n, base + 1280, 974 - 2 * n);
                            Text(c, base + 910, 954 - 2 * n, N(-n));
                            c.pen.width = 31;
                            for (int k2 = 1; k2 <= 15; ++k2) {
                              Line(c, base + 50, 1005 + 2 * n - 62 * k2, base + 270, 1005 + 2 * n - 62 * k2);
                              Line(c, base + 690, 1005 - 2 * n - 62 * k2, base + 910, 1005 - 2 * n - 62 * k2);
                            }
                          }
                        },
                        static_cast<std::uint8_t>(1 << k)});
    }
    b.Rows(second, 1200, 6);
    if (letter != 'C') b.Blank(1520, 64, true);
  }
}

// Emits 2600 + 390 + 2600 + 32 = 5622 lines.
void BuildHorizontalBasic(Builder& b) {
  platform::Font font;
  font.name = "Arial";
  font.height = 500;
  const int w = platform::TextRenderer::Width(font, "Block allign 2  ");
  std::vector<Layer> comb;
  const char* labels[] = {"", "Laser 1-2", "Laser 2-3", "Laser 3-4"};
  for (int k = 1; k < 4; ++k) {
    // Only the comb of laser bit 1 gets the 201st line (i = 200); the other two combs stop at 200
    // lines.
    const int last = k == 1 ? 200 : 199;
    const std::string label = labels[k];
    comb.push_back({[=](Canvas& c) {
                      c.pen.width = 3;
                      Font(c, 500);
                      Text(c, 0, 1000, label);
                      for (int i = 0; i <= last; ++i) Line(c, w + 800 * i, 0, w + 800 * i, 2591);
                    },
                    static_cast<std::uint8_t>(1 << k)});
  }
  b.Rows(comb, 2600, 6);
  b.Blank(390, 64);
  const DrawFn vernier = [w](Canvas& c) {
    c.pen.width = 3;
    Font(c, 300);
    // Four vernier rows: pitches 802 and 798 against the comb's 800, with the odd-labelled rows
    // shifted one further pixel. For i=3 the lines sit 6, 7, -6 and -7 pixels from the comb line,
    // labelled 6, 7, -6 and -7.
    for (int i = 0; i <= 200; ++i) {
      Line(c, w + 802 * i, 256, w + 802 * i, 656);
      Text(c, w + 802 * i + 10, 406, N(2 * i));
      Line(c, w + 802 * i + 1, 816, w + 802 * i + 1, 1216);
      Text(c, w + 802 * i + 11, 966, N(2 * i + 1));
      Line(c, w + 798 * i, 1376, w + 798 * i, 1776);
      Text(c, w + 798 * i + 10, 1526, N(-2 * i));
      Line(c, w + 798 * i - 1, 1936, w + 798 * i - 1, 2336);
      Text(c, w + 798 * i + 9, 2086, N(-2 * i - 1));
    }
  };
  b.Rows({{vernier, 7}}, 2600, 6);
  b.Blank(32, 2);
}

// All pattern lines are centred about x = 24000 + w0 plus each laser's offset. w0 leaves room for
// the caption text on the left.
void BuildHorizontalPrecision(Builder& b, const std::array<int, 4>& offset) {
  platform::Font font;
  font.name = "Arial";
  font.height = 250;
  const int w0 = platform::TextRenderer::Width(font, "130.00 mm     ");
  auto scale = [w0](std::string caption, int o) -> DrawFn {
    return [=](Canvas& c) {
      c.pen.width = 5;
      Font(c, 250);
      Text(c, 0, 300, caption);
      // Scale ticks a = -30..30 at an 800-pixel pitch. The vernier's 801 pitch puts tick a exactly
      // a pixels off, so tick -30 is 30 pixels left of its scale mark.
      for (int a = -30; a <= 30; ++a) {
        Line(c, 24000 + w0 + o + 800 * a, 0, 24000 + w0 + o + 800 * a, 960);
        Text(c, 24010 + w0 + o + 800 * a, 480, N(a));
      }
    };
  };
  auto vernier = [w0](int o) -> DrawFn {
    return [=](Canvas& c) {
      c.pen.width = 5;
      for (int a = -30; a <= 30; ++a) Line(c, 24000 + w0 + o + 801 * a, 0, 24000 + w0 + o + 801 * a, 960);
    };
  };
  std::vector<Layer> verniers;
  for (int k = 0; k < 4; ++k) verniers.push_back({vernier(offset[static_cast<std::size_t>(k)]), static_cast<std::uint8_t>(1 << k)});
  // Ninety-six lines with all four laser bits set (value 15) lead the pattern, followed by 520
  // blank lines.
  b.Uniform(96, 15, 6);
  b.Blank(520, 64);
  b.Rows({{scale("130 mm", 0), 8}}, 960, 3);
  b.Blank(1464, 64);
  b.Rows(verniers, 960, 3);
  b.Blank(424, 64);
  // The second scale block gives every laser its own caption and offset; the third block gives
  // only lasers 0..2 theirs.
  const char* second[] = {"162.5 mm", "195 mm", "227.5 mm", "260 mm"};
  std::vector<Layer> scales;
  for (int k = 0; k < 4; ++k) scales.push_back({scale(second[k], offset[static_cast<std::size_t>(k)]), static_cast<std::uint8_t>(1 << k)});
  b.Rows(scales, 960, 3);
  b.Blank(1464, 64);
  b.Rows(verniers, 960, 3);
  b.Blank(424, 64);
  const char* third[] = {"292.5 mm", "325 mm", "357.5 mm"};
  scales.clear();
  for (int k = 0; k < 3; ++k) scales.push_back({scale(third[k], offset[static_cast<std::size_t>(k)]), static_cast<std::uint8_t>(1 << k)});
  b.Rows(scales, 639, 3);
}

// Writes v big-endian: 8128 becomes the bytes 00 00 1F C0.
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Line counts per pattern in enum order, each the sum of the lines its builder emits; only used
// for the progress fraction.
constexpr std::uint32_t kExpectedLines[] = {8112, 11072, 5864, 15598, 5622, 8871};

}  // namespace

// An enum value that is not in the table gets the first entry.
const AlignPatternInfo& InfoOf(AlignPattern pattern) {
  for (const AlignPatternInfo& info : kAlignPatterns) {
    if (info.pattern == pattern) return info;
  }
  return kAlignPatterns[0];
}

void AlignmentLightDialog::Show() {
  request.action = PlotAction::None;
  // An initial profile outside 0..kProfiles-1 falls back to item 0.
  const int item = table_.InitialProfile();
  ChooseProfile(item >= 0 && item < kProfiles ? item : 0);
}

void AlignmentLightDialog::ChooseProfile(int item) {
  if (item < 0 || item >= kProfiles) return;
  profileItem = item;
  // The table numbers its profiles from 1, so item 0 reads profile 1.
  for (int laser = 1; laser <= 4; ++laser) intensity[static_cast<std::size_t>(laser - 1)] = table_.ProfileValue(laser, item + 1);
}

// Returns the first problem found: intensities of lasers 1 to 4 in order, then the line width,
// then the all-dark case. An empty string means the values are acceptable.
std::string AlignmentLightDialog::RangeProblem() const {
  for (int laser = 1; laser <= 4; ++laser) {
    const int v = intensity[static_cast<std::size_t>(laser - 1)];
    if (v < kIntensityMin || v > kIntensityMax) {
      return "Laser" + N(laser) + " intensity must be " + N(kIntensityMin) + " to " + N(kIntensityMax) + ", not " + N(v);
    }
  }
  if (lineWidth < kLineWidthMin || lineWidth > kLineWidthMax) {
    return "Line width must be " + N(kLineWidthMin) + " to " + N(kLineWidthMax) + " x 1/4 mil, not " + N(lineWidth);
  }
  // A pattern with every laser dark exposes nothing: a film spent for a blank sheet.
  if (std::all_of(intensity.begin(), intensity.end(), [](int v) { return v == 0; })) {
    const int profile = (profileItem >= 0 && profileItem < kProfiles ? profileItem : 0) + 1;
    return std::string(kIncorrectLight) + "\nEvery laser's intensity is 0 (profile " + N(profile) + ", \"" +
           table_.ProfileName(profile) + "\"): the pattern would expose nothing. Set the profile with plotdeck setup set 'profile[" +
           N(profile) + "].intensity=150' (and intensity2..4 for the other lasers), or give the intensities here (--intensity).";
  }
  return {};
}

bool AlignmentLightDialog::Accept(PlotAction action) {
  // The request changes only on success, so a refused Accept leaves the previous request and its
  // action untouched.
  if (const std::string problem = RangeProblem(); !problem.empty()) {
    ui_.ShowMessage(problem, platform::MessageStyle::Warning, platform::MessageButtons::Ok);
    return false;
  }
  request.intensity = intensity;
  request.lineWidth = lineWidth;
  request.action = action;
  return true;
}

std::uint32_t BuildAlignPattern(AlignPattern pattern, const AlignRequest& request, const SetupTable& table,
                                const AlignHeaderExtras& extras, formats::PatternLineStore& store, formats::PatternHeader& header,
                                platform::Interaction& ui) {
  const AlignPatternInfo& info = InfoOf(pattern);
  // A table the editor would refuse never reaches the plotter (nor this arithmetic).
  if (const auto bad = FindUnplottableField(table)) throw formats::PatternCapacityError(InvalidFieldMessage(table, *bad));
  // For example, AlignHor values 3, 5 and 7 give the offsets {15, 12, 7, 0}.
  const std::array<int, 4> offset = {table.AlignHor(1) + table.AlignHor(2) + table.AlignHor(3), table.AlignHor(2) + table.AlignHor(3),
                                     table.AlignHor(3), 0};
  store.InitStore();
  // The expected line count is indexed by the enum's numeric value, so the enum and kExpectedLines
  // must keep the same order.
  Builder builder(info, store, ui, kExpectedLines[static_cast<int>(pattern)]);
  switch (pattern) {
    case AlignPattern::Horizontal: BuildHorizontal(builder); break;
    case AlignPattern::Vertical: BuildVertical(builder, request.lineWidth); break;
    case AlignPattern::Vertical2: BuildVertical2(builder); break;
    case AlignPattern::Vertical3: BuildVertical3(builder, offset); break;
    case AlignPattern::HorizontalBasic: BuildHorizontalBasic(builder); break;
    case AlignPattern::HorizontalPrecision: BuildHorizontalPrecision(builder, offset); break;
  }
  const std::uint32_t lines = store.Count();
  const bool fine = info.resolution == 8128;
  // Zeroing first leaves every byte not set below at 0, including the unused tail of each
  // description.
  header.fill(0);
  formats::PatternHeaderFields::SetSize(header, builder.Columns(), lines);
  if (fine) header[0] = 4;
  formats::PatternHeaderFields::SetMarks(header);
  formats::PatternHeaderFields::SetCounts(header, store.Stream().size(), lines);
  // Both 256-byte ranges are filled with 0..255 before some of their bytes are overwritten below.
  for (int i = 0; i < 256; ++i) {
    header[static_cast<std::size_t>(19 + i)] = static_cast<std::uint8_t>(i);
    header[static_cast<std::size_t>(275 + i)] = static_cast<std::uint8_t>(i);
  }
  // The first four bytes of the second range take the requested intensities of lasers 1 to 4, each
  // cast to one byte.
  for (int laser = 0; laser < 4; ++laser) header[static_cast<std::size_t>(275 + laser)] = static_cast<std::uint8_t>(request.intensity[static_cast<std::size_t>(laser)]);
  if (fine) {
    header[279] = 0;
    header[280] = 12;
    header[3763] = table.UseLinearEncoder() ? 1 : 0;
  }
  Put32(&header[539], info.resolution);
  if (request.action == PlotAction::UsbStick) {
    // Each description is copied up to 15 bytes with no terminator; the bytes after it are already
    // zero.
    std::memcpy(&header[547], extras.description1.data(), std::min<std::size_t>(extras.description1.size(), 15));
    std::memcpy(&header[565], extras.description2.data(), std::min<std::size_t>(extras.description2.size(), 15));
  }
  header[3755] = static_cast<std::uint8_t>(extras.lastFirstLight);
  header[3756] = static_cast<std::uint8_t>(extras.lastIncrement);
  return lines;
}

std::uint32_t WriteAlignPattern(AlignPattern pattern, const AlignRequest& request, const SetupTable& table,
                                const AlignHeaderExtras& extras, const std::string& path, platform::Interaction& ui,
                                platform::FileHandle* written) {
  formats::PatternLineStore store;
  formats::PatternHeader header{};
  const std::uint32_t lines = BuildAlignPattern(pattern, request, table, extras, store, header, ui);
  // The fourth argument is lines / 2048 + 2, which is 5 for the horizontal pattern's 8112 lines.
  platform::FileHandle file = formats::WritePatternFile(path, header, store, lines / 2048 + 2, lines, table.LightCorrections());
  if (written) *written = std::move(file);
  return lines;
}

}  // namespace console
