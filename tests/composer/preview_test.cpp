/*
 * Tests the clip bitmap export, the on-screen preview and printing. PlanClip sizes a 1-bit BMP at
 * the clip resolution and refuses a budget or size it cannot meet. WriteClipBitmap writes the file
 * in bands, and every stored row is compared with a single-pass Reference drawing of the same job.
 * The preview is sized to a window and a zoom, and its colours and mirroring are checked. A fake
 * printer, PicturePrinter, records where the printed picture goes and how large it is. JobFixture
 * supplies two overlapping copies of a small board.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "composer/clip_bitmap.h"
#include "composer/export.h"
#include "composer/main_window.h"
#include "composer/preview.h"
#include "platform/bmp_file.h"
#include "platform/canvas.h"
#include "platform/files.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace composer {
namespace {

using testing_support::ScriptedInteraction;
using testing_support::TempDir;

// A small board: a stroke, flashes, an arc and a clear line; inches, 2.4 format.
constexpr const char* kBoard = R"(%FSLAX24Y24*%
%MOIN*%
%ADD10C,0.0050*%
%ADD11R,0.0200X0.0100*%
G54D10*
X0Y0D02*
G01X1500Y0D01*
X1500Y800D01*
G75*
G03X500Y800I-500J0D01*
D11*
X300Y300D03*
X1200Y500D03*
%LPC*%
D10*
X0Y400D02*
X1500Y400D01*
%LPD*%
M02*
)";

// Two copies of kBoard, read from the same file, placed so that they overlap.
struct JobFixture {
  TempDir dir;
  Job job;
  Settings settings;
  ScriptedInteraction ui;
  JobFixture() {
    std::ofstream(dir.File("b.gbr")) << kBoard;
    job.InsertBoard(dir.File("b.gbr"), units::Length::FromInch(0.05), units::Length::FromInch(0.03));
    job.InsertBoard(dir.File("b.gbr"), units::Length::FromInch(0.12), units::Length::FromInch(0.09));  // overlapping the first
  }
};

TEST(ClipBitmap, SizeAndHeaderBytes) {
  DrawnExtent e;
  e.right = 1.0;
  e.bottom = 0.5;
  // At the clip resolution, the drawn extent of 1 x 0.5 inches is 25,400 x 12,700 pixels, planned
  // here with 64 MiB and one job.
  const ClipLayout layout = PlanClip(e, 64ull << 20, 1);
  // Width: (25,400 + 400) / 128 = 201 whole blocks, which is 25,728 pixels; adding 2,432 gives
  // 28,160.
  EXPECT_EQ((25400u + 400) / 128 * 128 + 2432, layout.width);  // 28160
  EXPECT_EQ(28160u, layout.width);
  // Height is worked out the same way: 13,100 / 128 = 102, times 128 is 13,056, plus 2,432 is
  // 15,488.
  EXPECT_EQ(((12700u + 400) / 128) * 128 + 2432, layout.height);
  // 62 header bytes come first, then rows of 28,160 / 8 = 3,520 bytes at one bit per pixel.
  EXPECT_EQ(62 + 28160ull / 8 * layout.height, layout.fileSize);
  // The expected bytes include file and image sizes computed from image, so the header for this
  // width and height is compared byte for byte.
  const auto h = ClipHeader(28032, 15232);
  const std::uint32_t image = 28032 / 8 * 15232;
  const std::uint8_t expected[62] = {
      'B', 'M', static_cast<std::uint8_t>(62 + image), static_cast<std::uint8_t>((62 + image) >> 8),
      static_cast<std::uint8_t>((62 + image) >> 16), static_cast<std::uint8_t>((62 + image) >> 24), 0, 0, 0, 0, 62, 0, 0, 0,
      40, 0, 0, 0, 0x80, 0x6D, 0, 0, 0x80, 0x3B, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0,
      static_cast<std::uint8_t>(image), static_cast<std::uint8_t>(image >> 8), static_cast<std::uint8_t>(image >> 16),
      static_cast<std::uint8_t>(image >> 24), 0x40, 0x42, 0x0F, 0, 0x40, 0x42, 0x0F, 0, 2, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 255, 255, 255, 0};
  EXPECT_EQ(0, std::memcmp(expected, h.data(), 62));
  // A budget too small for a row, or a picture beyond what BMP holds, is refused.
  EXPECT_THROW(PlanClip(e, 100, 1), ExportError);
  e.right = e.bottom = 20;
  // 20 x 20 inches is over 500,000 pixels each way, which comes to tens of gigabytes at one bit
  // per pixel.
  EXPECT_THROW(PlanClip(e, 64ull << 20, 1), ExportError);
}

// The job drawn at once at 25,400 pixels per inch, as the export draws it.
platform::Bitmap Reference(const Job& job, std::uint32_t width, std::uint32_t height) {
  ExportParameters p;
  p.resolution = kClipResolution;
  platform::Bitmap image(static_cast<int>(width), static_cast<int>(height), platform::PixelFormat::Mono1);
  platform::Canvas canvas(image);
  for (const Board& b : job.boards) {
    auto file = engine::GerberFile::Load(b.File(1), engine::GerberFormat{});
    engine::RenderParameters r;
    r.resolution = kClipResolution;
    r.offsetX = b.posX;
    r.offsetY = b.posY;
    r.originX = b.originX;
    r.originY = b.originY;
    engine::Render(*file->Record(r), canvas);
  }
  return image;
}

TEST(ClipBitmap, RowsAgreeWithTheExportTopRowFirstInAnyBands) {
  JobFixture f;
  const std::string path = f.dir.File("Clip.Bmp");
  // Three memory budgets with 1, 2 and 3 jobs, ranging from one where the picture fits whole to
  // ones that force it into bands.
  for (const auto& [budget, jobs] : {std::pair<std::uint64_t, int>{64ull << 20, 1}, {3000 * 1000, 2}, {20 * 1000, 3}}) {
    const ClipLayout layout = WriteClipBitmap(path, f.job, f.settings, PreviewOptions{}, f.ui, budget, jobs);
    // The 20,000-byte budget must split the picture into more than three bands.
    if (budget < (1u << 20)) {
      EXPECT_GT(layout.bands, 3u);
    }
    const platform::Bitmap reference = Reference(f.job, layout.width, layout.height);
    const std::vector<std::uint8_t> bytes = platform::ReadFileBytes(path);
    ASSERT_EQ(layout.fileSize, bytes.size());
    const std::size_t rowBytes = layout.width / 8;
    std::size_t black = 0;
    for (std::uint32_t row = 0; row < layout.height; ++row) {
      // Rows start after the 62-byte header, and each must match the reference row with the same
      // index, so the first stored row is the job's top.
      const std::uint8_t* stored = bytes.data() + 62 + rowBytes * row;  // the job's top row first
      ASSERT_EQ(0, std::memcmp(stored, reference.Row(static_cast<int>(row)), rowBytes)) << "row " << row;
      // Counts bytes that are not all-white 0xFF, so a blank file cannot pass.
      for (std::size_t i = 0; i < rowBytes; ++i) black += stored[i] != 0xFF;
    }
    EXPECT_GT(black, 1000u);
  }
  // A BMP reader takes the first stored row as the picture's bottom row.
  platform::BmpReader reader(path);
  EXPECT_FALSE(reader.Info().topDown);
  EXPECT_EQ(1, reader.Info().bitsPerPixel);

  // Stopped: nothing is left at the target.
  std::filesystem::remove(path);
  // A progress callback that returns false stops the write, and the partly written file must be
  // removed.
  f.ui.onProgress = [](double) { return false; };
  EXPECT_THROW(WriteClipBitmap(path, f.job, f.settings, PreviewOptions{}, f.ui, 20 * 1000, 2), platform::CancelledError);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ClipBitmap, CommandWritesIntoTheProgramDirectory) {
  JobFixture f;
  // The temporary directory is passed as the program directory, so Clip.Bmp lands there.
  MainWindow w(f.ui, f.dir.File("derevov.ini"), f.dir.Path());
  w.Show();
  w.job = f.job;
  ClipLayout layout;
  ASSERT_TRUE(w.SaveClipBitmap(&layout));
  EXPECT_EQ("Data is transferred into " + f.dir.File("Clip.Bmp"), f.ui.LastMessage());
  EXPECT_TRUE(std::filesystem::exists(f.dir.File("Clip.Bmp")));
}

TEST(Preview, SizedToTheWindowAndZoom) {
  DrawnExtent wide;
  wide.right = 4;
  wide.bottom = 1;
  // A 4 x 1 extent in an 806 x 606 window is limited by its width, giving 800 x 200 pixels and 196
  // pixels per inch, which is 200 times 0.98.
  PreviewSize s = PlanPreview(wide, 806, 606, 1);
  EXPECT_EQ(800, s.width);
  EXPECT_EQ(200, s.height);
  EXPECT_DOUBLE_EQ(200 * 0.98, s.pixelsPerInch);
  // Zoom 2 doubles both sides.
  s = PlanPreview(wide, 806, 606, 2);
  EXPECT_EQ(1600, s.width);
  EXPECT_EQ(400, s.height);
  DrawnExtent tall;
  tall.right = 1;
  tall.bottom = 2;
  s = PlanPreview(tall, 806, 607, 3);
  EXPECT_EQ(1802, s.height);  // 601 x 3, down to an even number
  EXPECT_EQ(300 * 3, s.width);  // round(300.5) is 300: halves to even
}

TEST(Preview, LayerColoursTurnedOverUnlessMirrored) {
  JobFixture f;
  // Only the first layer's colour is set, so the picture may hold just white and this colour.
  f.settings.layerColours[0] = 0x0000FF;  // red
  PreviewOptions o;
  const platform::Bitmap picture = RenderPreview(f.job, f.settings, o, 406, 306);
  o.mirror = true;
  const platform::Bitmap mirrored = RenderPreview(f.job, f.settings, o, 406, 306);
  ASSERT_EQ(picture.Height(), mirrored.Height());
  EXPECT_EQ(platform::PixelFormat::Indexed8, picture.Format());
  bool red = false;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const platform::Colour c = picture.ColourOf(picture.GetPixel(x, y));
      EXPECT_TRUE(c == platform::kWhite || c == 0x0000FF);
      red = red || c == 0x0000FF;
      // Row y of the plain picture equals row Height - 1 - y of the mirrored one, so each is the
      // other turned upside down.
      ASSERT_EQ(c, mirrored.ColourOf(mirrored.GetPixel(x, picture.Height() - 1 - y)));
    }
  }
  EXPECT_TRUE(red);
}

// A printer page that keeps the picture printed on it.
class PicturePrinter : public platform::Printer, public platform::PrintCanvas {
 public:
  PicturePrinter(int w, int h) : w_(w), h_(h) {}
  void BeginDoc(std::string_view) override {}
  platform::PrintCanvas& Canvas() override { return *this; }
  void NewPage() override {}
  // done shows that the document was finished.
  void EndDoc() override { done = true; }
  void Abort() override {}
  int PageCount() const override { return 1; }
  std::string Target() const override { return "test"; }
  int PageWidth() const override { return w_; }
  int PageHeight() const override { return h_; }
  void SetFont(const platform::PrintFont&) override {}
  void SetPen(int, platform::PrintPen) override {}
  void TextOut(int, int, std::string_view) override {}
  void MoveTo(int, int) override {}
  void LineTo(int, int) override {}
  // Keeps only where the picture is placed and its size in pixels; the bits themselves are
  // ignored.
  void DrawMonochrome(int x, int y, const std::uint8_t*, int width, int height, std::size_t) override {
    at = {x, y};
    size = {width, height};
  }
  bool done = false;
  std::pair<int, int> at, size;

 private:
  int w_, h_;
};

TEST(Print, FullResolutionWhenItFitsReducedWhenNot) {
  JobFixture f;
  const DrawnExtent e = DrawnExtentOf(f.job, f.settings, PreviewOptions{});
  PicturePrinter page(4960, 7016);  // A4 at 600 dpi
  PrintPlan plan = PrintPreview(page, 600, f.job, f.settings, PreviewOptions{});
  // At 600 dpi the job fits on the page, so the scale k stays 1.
  EXPECT_DOUBLE_EQ(1.0, plan.k);
  EXPECT_TRUE(page.done);
  // The picture is placed 5 pixels in from the top-left corner, and its size is the extent in
  // pixels plus 2 each way.
  EXPECT_EQ(std::make_pair(5, 5), page.at);
  EXPECT_EQ(static_cast<int>(e.right * 600) + 2, page.size.first);
  EXPECT_EQ(static_cast<int>(e.bottom * 600) + 2, page.size.second);

  DrawnExtent large;
  large.right = 20;
  large.bottom = 10;
  // 20 inches at 600 dpi is 12,000 pixels, against 4,960 - 30 = 4,930 pixels of page width, so k =
  // 12,000 / 4,930 and the raster is 4,930 + 2 pixels wide.
  plan = PlanPrint(large, 4960, 7016, 600, 600);
  EXPECT_DOUBLE_EQ(12000.0 / 4930, plan.k);
  EXPECT_EQ(4930 + 2, plan.rasterWidth);
  EXPECT_LE(plan.rasterHeight, 7016 - 30 + 2);
}

}  // namespace
}  // namespace composer
