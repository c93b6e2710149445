/*
 * Checks the console's calibration outputs: test-grid geometry, dialog and file, lightbar jobs,
 * and alignment-pattern files. Each test writes into a temporary directory and reads the result
 * back through the LBM reader, the job and pattern inspectors, or raw header bytes. `Drum` builds
 * the setup table the builders take, and `Black` reads one pixel of a packed 1-bit row.
 * `ScriptedInteraction` answers each modal dialog through `onModal`, can cancel through
 * `onProgress`, and keeps every message shown so tests can match the text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "console/align_patterns.h"
#include "console/console_window.h"
#include "console/lightbar.h"
#include "console/test_grid.h"
#include "lbm/header.h"
#include "lbm/lbm_reader.h"
#include "platform/bmp_file.h"
#include "platform/files.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace console {
namespace {

using testing_support::ScriptedInteraction;
using testing_support::TempDir;

// Starts from the startup defaults and overwrites only diameter entry 1, so the builders see that
// drum and default values elsewhere.
SetupTable Drum(double diameter) {
  SetupTable t;
  t.ApplyStartupDefaults();
  t.SetDiameter(1, diameter);
  return t;
}

// Rows are packed eight pixels to a byte, leftmost in bit 7, and a 0 bit is black. For x = 10 this
// reads byte 1, shifted right by 7 - 2 = 5.
bool Black(const std::uint8_t* row, std::uint32_t x) { return ((row[x / 8] >> (7 - x % 8)) & 1) == 0; }

// ---- test grid ----

TEST(TestGrid, SizesBandsAndSizeText) {
  // a is the drum axis and c the circumference in cm; w and h are the expected grid size in
  // pixels. The widths fit 2000 c + 1024, e.g. 2000 * 30 + 1024 = 61024, and the table makes only
  // the height grow.
  struct Case { int a, c; bool table; std::uint32_t w, h; };
  const Case cases[] = {
      {1, 1, false, 3024, 2176}, {2, 30, false, 61024, 4096}, {2, 30, true, 61024, 6528}, {40, 45, false, 91024, 80128},
      {3, 7, true, 15024, 8448},  // odd C: W is no multiple of 32
  };
  // Whatever the size, the height is a whole number of 128-row blocks, so each of the 32 bands is
  // a multiple of 4 rows (128 / 32 = 4).
  for (const Case& c : cases) {
    const GridGeometry g = GridGeometry::For(c.a, c.c, c.table);
    EXPECT_EQ(c.w, g.width) << c.a << "x" << c.c;
    EXPECT_EQ(c.h, g.height) << c.a << "x" << c.c;
    EXPECT_EQ(0u, g.height % 128);
    EXPECT_EQ(g.height / 32, g.bandHeight);
    EXPECT_EQ(0u, g.bandHeight % 4);
  }
  EXPECT_EQ(128u, GridGeometry::For(2, 30, false).bandHeight);
  // The size text names the circumference first: 30 cm around gives 300 mm and 2 cm along the axis
  // gives 20 mm.
  EXPECT_EQ("300 mm x 20 mm", GridSizeText(2, 30));
}

TEST(TestGrid, DialogKeepsItsValuesCutsTheSerialAndRefusesValuesOutOfRange) {
  ScriptedInteraction ui;
  TestGridDialog d(ui);
  d.Show();
  EXPECT_TRUE(d.includeTable);
  d.includeTable = false;
  d.serial = std::string(70, 's');
  d.lineWidthItem = 4;
  // The 70-character serial is cut to 64 and line-width item 4 becomes pen width 10 in the result.
  ASSERT_TRUE(d.Accept());
  EXPECT_TRUE(d.accepted);
  EXPECT_EQ(64u, d.result.serial.size());
  EXPECT_EQ(10, d.result.penWidth);
  EXPECT_FALSE(d.result.includeTable);
  d.Show();  // include-table is checked again, accepted cleared; the rest stays
  EXPECT_TRUE(d.includeTable);
  EXPECT_FALSE(d.accepted);
  EXPECT_EQ(4, d.lineWidthItem);
  d.lineWidthItem = -1;  // nothing selected keeps the pen
  ASSERT_TRUE(d.Accept());
  EXPECT_EQ(10, d.result.penWidth);

  // Each tuple puts exactly one field out of range. `accepted` is cleared first so that a refused
  // `Accept` is seen not to set it.
  for (auto [axis, drum, width] : {std::tuple{0, 30, 2}, std::tuple{41, 30, 2}, std::tuple{2, 46, 2}, std::tuple{2, 30, 11}}) {
    d.axisCm = axis;
    d.circumferenceCm = drum;
    d.lineWidthItem = width;
    d.accepted = false;
    EXPECT_FALSE(d.Accept());
    EXPECT_FALSE(d.accepted);
  }
  // Each refusal adds one message: indexes 0 and 1 are the two axis values, 2 is the
  // circumference, and the last is the line width.
  EXPECT_EQ("Line width must be item 0 to 10, not 11", ui.messages.back());
  EXPECT_EQ("Drum axis must be 1 to 40 cm, not 0", ui.messages[0]);
  EXPECT_EQ("Drum circumference must be 1 to 45 cm, not 46", ui.messages[2]);
}

TEST(TestGrid, FileDecodesToTheGridLinesAndHeader) {
  TempDir dir;
  ScriptedInteraction ui;
  GridRequest r;
  r.axisCm = 1;
  r.circumferenceCm = 1;  // W = 3024, no multiple of 32
  r.includeTable = false;
  r.penWidth = 3;
  // Drum(120) supplies the table and "date" is passed as the text the writer takes with it.
  ASSERT_TRUE(WriteTestGrid(dir.File("grid.lbm"), r, Drum(120), "date", ui));
  const auto bytes = platform::ReadFileBytes(dir.File("grid.lbm"));
  // The file opens with the six-byte tag, a zero byte, then the resolution in two big-endian
  // bytes: 0x13 * 256 + 0xD8 = 5080.
  EXPECT_EQ(std::string("LP2LP2"), std::string(bytes.begin(), bytes.begin() + 6));
  EXPECT_EQ(0, bytes[6]);
  EXPECT_EQ(5080, bytes[7] * 256 + bytes[8]);
  EXPECT_EQ(' ', bytes[13]);  // the text's leading blank is the notes length (32)
  // The notes text ends at the first zero byte after it, which is where this string stops.
  EXPECT_EQ("Test grid  10 mm  x  10 mm  ", std::string(reinterpret_cast<const char*>(&bytes[14])));

  lbm::LbmReader reader;
  ASSERT_EQ(lbm::LoadResult::Loaded, reader.LoadBitmapFile(dir.File("grid.lbm"), 4));
  // 2176 rows is the height the geometry test expects for 1 x 1 cm without a table, read back here
  // at 5080 dpi.
  EXPECT_EQ(2176u, reader.H());
  EXPECT_EQ(5080u, reader.R());
  // Lines of three pixels along the pixel corners: columns 102..104 around 103 + 2000 i.
  for (std::uint32_t y : {300u, 1000u, 1900u}) {
    const std::uint8_t* row = reader.FetchRow(y);
    ASSERT_NE(nullptr, row);
    // At 5080 dpi, 2000 pixels are 2000 / 5080 in = 10 mm, the square size named in the header
    // text.
    for (std::uint32_t x : {103u, 2103u}) EXPECT_TRUE(Black(row, x)) << x << "," << y;
    for (std::uint32_t x : {98u, 108u, 1000u, 2098u, 2108u}) EXPECT_FALSE(Black(row, x)) << x << "," << y;
  }
  // Rows 59 and 2059 are the lines that run along the rows, also 2000 pixels apart, and are black
  // across the whole width.
  for (std::uint32_t y : {59u, 2059u}) {
    const std::uint8_t* row = reader.FetchRow(y);
    for (std::uint32_t x : {400u, 1000u, 2000u}) EXPECT_TRUE(Black(row, x)) << x << "," << y;
  }
  // Pixel (1400, 1200) lies inside a square, away from every line, so it stays white.
  EXPECT_FALSE(Black(reader.FetchRow(1200), 1400));
  // The labels "0" of the first axis line: some ink in its cells on the left and right.
  int ink = 0;
  for (std::uint32_t y = 105; y < 605; ++y) {
    const std::uint8_t* row = reader.FetchRow(y);
    for (std::uint32_t x = 150; x < 500; ++x) ink += Black(row, x);
  }
  // More than 1000 black pixels in that 500 x 350 area show that a label was drawn, without
  // depending on the glyph's shape.
  EXPECT_GT(ink, 1000);
  // Zero damaged groups means every group of the body decoded.
  EXPECT_EQ(0u, reader.DamagedGroups());
}

TEST(TestGrid, CommandPlotsTheGridUntransposedAndRefusesWhatItCannotDraw) {
  TempDir dir;
  ScriptedInteraction ui;
  ConsoleWindow root(ui, dir.Path());
  root.LoadTable();
  // The first dialog is the grid dialog, set to 1 cm along the axis and 3 cm around. Any other
  // dialog is taken as the plot dialog and started with intensity 100 on laser 0.
  ui.onModal = [&](platform::ModalDialog& d) {
    if (auto* g = dynamic_cast<TestGridDialog*>(&d)) {
      g->axisCm = 1;
      g->circumferenceCm = 3;
      return g->Accept();
    }
    auto& out = dynamic_cast<PlotDialog&>(d);
    out.intensity[0] = 100;
    return out.Accept(PlotAction::StartOnDevice);
  };
  ASSERT_TRUE(root.GenerateTestGrid());
  // Generating the grid also selects it as the bitmap to plot, so `PlotBitmap` needs no further
  // file choice.
  EXPECT_EQ(root.GridPath(), root.bitmapPath);
  EXPECT_EQ("30 mm x 10 mm", root.gridSizeText);
  const auto result = root.PlotBitmap();
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->transposed);
  // A job holds 11 lines before its bands and 15 after them, the same split `DecodeJob` in the
  // pipeline tests uses.
  EXPECT_EQ(11 + result->bands + 15, static_cast<std::int64_t>(result->lines));

  // The job's lines against the grid: the axis line at row 59 (5080 dpi) is black across the
  // grid; a line from the middle of the squares is black only at the three circumference lines.
  const auto bytes = platform::ReadFileBytes(root.LastPlotPath());
  const std::vector<std::uint32_t> offsets = formats::ListJobLines(bytes.data(), bytes.size());
  // Walks a job line as (value, code) byte pairs up to the next line's offset. It returns the
  // longest stretch of consecutive black drum steps and counts, in `blackRuns`, each change from
  // white to black.
  auto longestBlack = [&](std::size_t line, int* blackRuns) {
    std::int64_t longest = 0, run = 0;
    *blackRuns = 0;
    bool inBlack = false;
    for (std::size_t p = formats::kJobHeadSize + offsets[line]; p + 1 < formats::kJobHeadSize + offsets[line + 1]; p += 2) {
      const std::uint8_t value = bytes[p], code = bytes[p + 1];
      // A code below 0x80 counts single steps and one at or above it counts steps in units of 128;
      // for example, 0x83 gives 3 * 128 = 384 steps.
      const std::int64_t steps = code >= 0x80 ? (code - 0x80) * 128 : code;
      // Only 0xFF, all eight rows white, counts as white, so a pair is black if any of its eight
      // rows is black.
      const bool black = value != 0xFF;
      if (black) {
        run += steps;
        if (!inBlack) ++*blackRuns;
      } else {
        run = 0;
      }
      inBlack = black;
      longest = std::max(longest, run);
    }
    return longest;
  };
  int runs = 0;
  std::int64_t across = 0;
  // Row 59 at 5080 dpi falls near row 59 * 2032 / 5080 = 23.6 of the 2032 dpi plot, which is band
  // 2 or 3 of eight rows each. The longer run of those two lines is taken.
  for (std::size_t band = 2; band <= 3; ++band) across = std::max(across, longestBlack(11 + band, &runs));
  // Three squares are 6000 pixels, or 6000 / 5080 in; at 25400 steps per inch that is 30000 drum
  // steps, and nine tenths of it gives a bound of 27000.
  EXPECT_GT(across, 3 * 2000 * 25400 / 5080 * 9 / 10);  // 30 mm of drum steps, near enough
  const std::size_t middle = 11 + static_cast<std::size_t>(1000 * 2032 / 5080 / 8);
  // A line three pixels wide at 5080 dpi covers only about 15 drum steps, well under 40, so no
  // black run there may be long.
  EXPECT_LT(longestBlack(middle, &runs), 40);
  EXPECT_EQ(4, runs);

  // What cannot be drawn is refused before anything is written; the earlier grid stays.
  const auto before = platform::ReadFileBytes(root.GridPath());
  ui.onModal = [&](platform::ModalDialog& d) {
    auto& g = dynamic_cast<TestGridDialog&>(d);
    g.circumferenceCm = 45;  // 450 mm: longer than a 120 mm drum
    return g.Accept();
  };
  // A 120 mm drum is about 377 mm around, which is why the message offers at most 37 cm.
  EXPECT_FALSE(root.GenerateTestGrid());
  EXPECT_NE(std::string::npos, ui.LastMessage().find("choose at most 37 cm"));
  // Active entry 0 is refused as having no active diameter, and an active entry holding 0 mm is
  // refused with that value in the message.
  root.table.SetActiveDiameter(0);
  EXPECT_FALSE(root.GenerateTestGrid());
  EXPECT_NE(std::string::npos, ui.LastMessage().find("no active drum diameter"));
  root.table.SetActiveDiameter(2);  // entry 2 is 0 mm
  EXPECT_FALSE(root.GenerateTestGrid());
  EXPECT_NE(std::string::npos, ui.LastMessage().find("0 mm"));
  // A run cancelled half way leaves the previous file and no temporary file.
  root.table.SetActiveDiameter(1);
  ui.onModal = [&](platform::ModalDialog& d) { return dynamic_cast<TestGridDialog&>(d).Accept(); };
  // The dialog kept the refused 45 from the earlier attempt, so it is set back to 3 cm. The
  // handler then only accepts it.
  root.testGridDialog.circumferenceCm = 3;
  // Progress answers true until half way, then false, which cancels the run in the middle of
  // writing.
  ui.onProgress = [](double f) { return f < 0.5; };
  EXPECT_FALSE(root.GenerateTestGrid());
  EXPECT_EQ(before, platform::ReadFileBytes(root.GridPath()));
  int files = 0;
  // Only the earlier grid file may hold "grid" in its name; a second match would be a left-over
  // temporary file.
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.path().filename().string().find("grid") != std::string::npos;
  EXPECT_EQ(1, files);
}

// ---- lightbars ----

TEST(Lightbar, ScalesSpeedsAndTheStockImage) {
  // The arguments are image width, image height, drum diameter and resolution.
  LightbarScale s = LightbarScaleFor(35000, 14976, 128, 2032);
  EXPECT_NEAR(0.994718, s.sC, 1e-6);
  EXPECT_EQ(34808, s.testWidth);
  EXPECT_EQ(1198, s.testHeight);
  EXPECT_EQ(5968, s.labelWidth);
  EXPECT_EQ(360, s.labelHeight);
  // Four times the resolution gives four times the test height (1198 * 4 = 4792) and the label
  // height (360 * 4 = 1440).
  s = LightbarScaleFor(35000, 14976, 128, 8128);
  EXPECT_EQ(4792, s.testHeight);
  EXPECT_EQ(1440, s.labelHeight);
  // sC is the drum's steps per inch over 25400 when a turn is 400000 steps. For 120 mm that is
  // 400000 / (pi * 120 * 1000) ≈ 1.0610, and for 128 mm it is ≈ 0.9947.
  EXPECT_NEAR(25.4 / (M_PI * 120 / 400000) / 25400, LightbarScaleFor(35000, 14976, 120, 2032).sC, 1e-12);
  EXPECT_NEAR(1.061033, LightbarScaleFor(35000, 14976, 120, 2032).sC, 1e-6);
  // With item 2, the code changes between 130.0 and 130.1 in the second argument. Item -1 gives
  // yet another code.
  EXPECT_EQ(108, LightbarSpeedOf(2, 130.0).code);
  EXPECT_EQ(104, LightbarSpeedOf(2, 130.1).code);
  EXPECT_EQ(92, LightbarSpeedOf(-1, 130.1).code);
  EXPECT_DOUBLE_EQ(8.819, LightbarSpeedOf(2, 120).divisor);
}

// A test image of the stock height but narrow: stripes of 64 columns, white and black.
std::string WriteTestImage(const TempDir& dir, const std::string& name = "testbitmap25400.BMP") {
  // Pixel value 0 is set on every odd 64-column stripe and on every row below 14000; all other
  // pixels keep the bitmap's starting value.
  platform::Bitmap image(4000, 14976, platform::PixelFormat::Mono1);
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      if ((x / 64) % 2 == 1 || y > 14000) image.SetPixel(x, y, 0);
    }
  }
  platform::WriteBmp(dir.File(name), image);
  return dir.File(name);
}

// The byte of every drum step of a job line.
std::vector<std::uint8_t> LineSteps(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint32_t>& offsets, std::size_t i) {
  std::vector<std::uint8_t> steps;
  // The line runs to the next one, less its 26 terminator words (a word 0xFFFF inside it is a
  // run of 16256 white steps).
  const std::size_t end = formats::kJobHeadSize + offsets.at(i + 1) - 2 * formats::kTerminatorWords;
  for (std::size_t p = formats::kJobHeadSize + offsets[i]; p + 1 < end; p += 2) {
    // Each pair is expanded into n copies of its value byte, so the result is indexed by drum
    // step.
    const std::uint32_t n = bytes[p + 1] >= 0x80 ? (bytes[p + 1] - 0x80u) * 128 : bytes[p + 1];
    steps.insert(steps.end(), n, bytes[p]);
  }
  return steps;
}

TEST(Lightbar, StripesLabelsAndHeader) {
  TempDir dir;
  const std::string image = WriteTestImage(dir);
  EXPECT_EQ(image, FindTestImage(dir.Path()));
  const SetupTable table = Drum(128);
  LightbarRequest request;
  request.blocks = {{1, 210}};
  request.increment = 25;
  request.speedItem = 2;
  ScriptedInteraction ui;
  // `std::nullopt` and 0 fill the two slots that the multi-resolution test uses for header
  // intensity 77.
  const LightbarJobResult result = BuildLightbarJob(request, table, image, dir.File("lb.ljb"), std::nullopt, 0, ui);
  const LightbarScale s = LightbarScaleFor(4000, 14976, 128, 2032);
  // One block: 11 lines before, one line per 8-row group after the first, and 11 after.
  EXPECT_EQ(static_cast<std::uint64_t>(11 + (s.testHeight / 8 - 1) + 11), result.lines);

  const auto bytes = platform::ReadFileBytes(dir.File("lb.ljb"));
  EXPECT_TRUE(formats::InspectJobBytes(bytes).problems.empty());
  const formats::JobHeader h = formats::JobHeader::Decode(bytes.data());
  EXPECT_EQ("LIGHTBAR 2032 Dpi", h.text1);
  EXPECT_EQ("Light: 210 Step: 25", h.text2);
  EXPECT_EQ(0, h.text3.find("348x25mm T-0:"));
  EXPECT_EQ(static_cast<std::int32_t>(8 * result.lines), h.rowCount);
  EXPECT_EQ(210, h.intensity);
  EXPECT_EQ(25, h.reserved52);
  EXPECT_EQ(1, h.reserved40);
  EXPECT_EQ(375000, h.drumSteps);
  EXPECT_EQ(0x2e2e2e2eu, h.pattern);
  EXPECT_EQ(std::lround(8.0 * result.lines / 8.819), h.plotTime);
  // The byte at 0xC0000 + i is line i's flag; a single block leaves every flag at 0.
  for (std::size_t i = 0; i < result.lines; ++i) EXPECT_EQ(0, bytes[0xC0000 + i]);  // no flags

  const std::vector<std::uint32_t> offsets = formats::ListJobLines(bytes.data(), bytes.size());
  ASSERT_EQ(result.lines, offsets.size());
  const platform::Bitmap test = ScaleTestImage(image, s.testWidth, s.testHeight);
  // Only whole 32-pixel words of the scaled image are copied, so the compared width is rounded
  // down.
  const int copied = s.testWidth / 32 * 32;
  // A group below the labels: every stripe carries the test rows at its column, white around.
  const int g = 100;
  const std::vector<std::uint8_t> steps = LineSteps(bytes, offsets, 11 + g);
  ASSERT_EQ(375001u, steps.size());
  for (int k = 0; k < 8; ++k) {
    // Stripe k of the eight begins at drum step 46848 k + 3072, and the label sits at the same
    // place.
    const int start = 46848 * k + 3072;
    for (int x = 0; x < copied; x += 7) {
      for (int r = 0; r < 8; ++r) {
        // Bit r of a step's byte carries row 8 g + r of the scaled image and is set where that
        // pixel is white. Every seventh column is sampled.
        ASSERT_EQ(!Black(test.Row(8 * g + r), x), ((steps[start + x] >> r) & 1) != 0) << k << " " << x << " " << r;
      }
    }
    // The step before each stripe and the step past the wider of image and label are all-white
    // bytes.
    EXPECT_EQ(0xFF, steps[start - 1]);
    // (the labels, wider than this narrow image, stay in the row buffers beside it)
    EXPECT_EQ(0xFF, steps[start + std::max(copied, s.labelWidth / 32 * 32)]);
  }
  // The top rows carry the stripe's label: white text on black, the light growing by stripe.
  const std::vector<std::uint8_t> top = LineSteps(bytes, offsets, 11 + 10);
  for (int k : {0, 7}) {
    const platform::Bitmap label = LightbarLabel("2032 Dpi", 210 + 25 * k, s.labelWidth, s.labelHeight);
    int white = 0;
    for (int x = 0; x < s.labelWidth / 32 * 32; ++x) {
      const bool bit = (top[46848 * k + 3072 + x] & 1) != 0;
      ASSERT_EQ(!Black(label.Row(80), x), bit) << k << " " << x;
      white += bit;
    }
    // At least one white bit proves the label text is not empty.
    EXPECT_GT(white, 0);
  }
  EXPECT_NE(LineSteps(bytes, offsets, 11 + 20).size(), 0u);
}

TEST(Lightbar, MultiResolutionBlocksFlagsAndTexts) {
  TempDir dir;
  const std::string image = WriteTestImage(dir);
  ScriptedInteraction ui;
  LightbarRequest request;
  request.multi = true;
  // Each block pairs a resolution index with a first light; index 0, 1 and 2 give 1625, 2032 and
  // 3251 dpi in the header text.
  request.blocks = {{0, 190}, {1, 170}, {2, 160}, {1, 155}};
  request.increment = 4;
  request.speedItem = 0;
  const LightbarJobResult result = BuildLightbarJob(request, Drum(128), image, dir.File("m.ljb"), std::nullopt, 77, ui);
  const auto bytes = platform::ReadFileBytes(dir.File("m.ljb"));
  const formats::JobHeader h = formats::JobHeader::Decode(bytes.data());
  EXPECT_EQ("MULTILIGHTBAR", h.text1);
  EXPECT_EQ("1625 2032 3251 2032 dpi", h.text2);
  EXPECT_EQ(0, h.text3.find("348x102mm T-"));
  EXPECT_EQ(2032, h.resolution);
  EXPECT_EQ(0x2e2e2e2eu, h.pattern);
  EXPECT_EQ(77, h.intensity);
  EXPECT_EQ(1, bytes[44]);
  // The first lights sit four bytes apart from byte 76: the first block's 190 at 76 and the fourth
  // block's 155 at 76 + 3 * 4 = 88.
  EXPECT_EQ(190, bytes[76]);
  EXPECT_EQ(155, bytes[88]);
  EXPECT_EQ(0x6e, bytes[143]);
  // Every line of block b, its empty lines included, carries the flag b.
  std::size_t line = 0;
  for (int b = 0; b < 4; ++b) {
    const double r = kLightbarResolutions[static_cast<std::size_t>(request.blocks[static_cast<std::size_t>(b)].resolutionIndex)].r;
    // A block takes 22 lines around its groups, and its group count depends on the test height at
    // that block's resolution.
    const int lines = 22 + LightbarScaleFor(4000, 14976, 128, r).testHeight / 8 - 1;
    for (int i = 0; i < lines; ++i, ++line) ASSERT_EQ(b + 1, bytes[0xC0000 + line]) << line;
  }
  // The total equals the job's line count, so the blocks follow each other with no line between or
  // after them.
  EXPECT_EQ(result.lines, line);
}

TEST(Lightbar, BadImageOrDrumIsRefusedBeforeAnyJobIsBuilt) {
  TempDir dir;
  ScriptedInteraction ui;
  ConsoleWindow root(ui, dir.Path());
  root.LoadTable();
  ui.onModal = [](platform::ModalDialog& d) { return dynamic_cast<LightbarDialog&>(d).Accept(PlotAction::StartOnDevice); };
  // No test image exists yet in the directory, so the plot is refused and no job file appears.
  EXPECT_FALSE(root.PlotLightbar());
  EXPECT_NE(std::string::npos, ui.LastMessage().find("run stripemaker"));
  EXPECT_FALSE(std::filesystem::exists(root.LastPlotPath()));

  // A damaged image: cut short.
  auto bmp = platform::ReadFileBytes(WriteTestImage(dir, "TestBitmap25400.bmp"));
  // Halving the file keeps a valid-looking start but loses the pixel data.
  bmp.resize(bmp.size() / 2);
  platform::WriteFileAtomically(dir.File("TestBitmap25400.bmp"), bmp);
  EXPECT_FALSE(root.PlotLightbar());
  EXPECT_NE(std::string::npos, ui.LastMessage().find("run stripemaker"));
  EXPECT_FALSE(std::filesystem::exists(root.LastPlotPath()));

  WriteTestImage(dir, "TestBitmap25400.bmp");
  // These change diameter entry 1 of the window's table; 0 asks for the diameter to be entered and
  // 0.5 is refused as too small.
  root.table.SetDiameter(1, 0);
  EXPECT_FALSE(root.PlotLightbar());
  EXPECT_NE(std::string::npos, ui.LastMessage().find("enter the drum's diameter"));
  root.table.SetDiameter(1, 0.5);  // the stripes would not fit the row buffers
  EXPECT_FALSE(root.PlotLightbar());
  EXPECT_NE(std::string::npos, ui.LastMessage().find("too small"));
  EXPECT_FALSE(std::filesystem::exists(root.LastPlotPath()));

  // Values out of range are refused with their range.
  LightbarDialog bar(ui);
  // 211 is one above the 10 to 210 range that the message states.
  bar.firstLight = 211;
  EXPECT_FALSE(bar.Accept(PlotAction::StartOnDevice));
  EXPECT_EQ("First light must be 10 to 210, not 211", ui.LastMessage());
  MultiLightbarDialog multi(ui);
  multi.Show();
  // `Show` fills in the four first lights that the multi-resolution test also passes as its
  // blocks.
  EXPECT_EQ((std::array<int, 4>{190, 170, 160, 155}), multi.firstLights);
  multi.increment = 26;
  EXPECT_FALSE(multi.Accept(PlotAction::UsbStick));
  EXPECT_EQ("Increment must be 1 to 25, not 26", ui.LastMessage());
}

// ---- alignment patterns ----

TEST(AlignPatterns, LineCountsWidthsHeadersAndFiles) {
  TempDir dir;
  ScriptedInteraction ui;
  SetupTable table = Drum(120);
  // Laser 3 gets a light correction of 10, and the header check below expects it added to that
  // laser's intensity.
  table.SetLightCorrection(3, 10);
  AlignRequest request;
  request.action = PlotAction::StartOnDevice;
  request.intensity = {101, 102, 103, 104};
  request.lineWidth = 4;
  AlignHeaderExtras extras;
  extras.lastFirstLight = 160;
  extras.lastIncrement = 4;
  // Lines and widths are listed in `kAlignPatterns` order; the writer's return value and the
  // inspector must both match them.
  const std::uint32_t expectedLines[] = {8112, 11072, 5864, 15598, 5622, 8871};
  const std::uint32_t expectedWidth[] = {170000, 170000, 180000, 136000, 160000, 48000};
  for (std::size_t i = 0; i < kAlignPatterns.size(); ++i) {
    const AlignPatternInfo& info = kAlignPatterns[i];
    const std::string path = dir.File(std::string(info.shortName) + ".lpj");
    // Each pattern goes to its own file named after the pattern's short name.
    EXPECT_EQ(expectedLines[i], WriteAlignPattern(info.pattern, request, table, extras, path, ui)) << info.shortName;
    const formats::PatternInspection p = formats::InspectPattern(path);
    ASSERT_TRUE(p.readable) << info.shortName;
    EXPECT_TRUE(p.problems.empty()) << info.shortName << ": " << (p.problems.empty() ? "" : p.problems[0]);
    EXPECT_EQ(expectedLines[i], p.lines);
    EXPECT_EQ(expectedWidth[i], p.width);
    EXPECT_EQ(info.resolution, p.resolution);
    const auto h = platform::ReadFileBytes(path, 4096);
    const bool fine = info.resolution == 8128;
    EXPECT_EQ(fine ? 4 : 1, h[0]);
    // Byte 275 holds laser 0's 101 untouched. Byte 280 and byte 0 depend only on whether the
    // pattern is at 8128 dpi.
    EXPECT_EQ(101, h[275]);
    EXPECT_EQ(113, h[277]);  // laser 3 with its light correction
    EXPECT_EQ(fine ? 12 : 5, h[280]);
    EXPECT_EQ(0, h[19]);
    EXPECT_EQ(255, h[274]);
    // Byte 3755 carries `lastFirstLight` from the extras.
    EXPECT_EQ(160, h[3755]);
    EXPECT_EQ(fine ? 1 : 0, h[3763]);
    EXPECT_EQ(0xFC, h[3655]);
  }
}

}  // namespace
}  // namespace console
