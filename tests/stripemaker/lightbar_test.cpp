/*
 * Checks the lightbar test picture: its fixed geometry constants, the conversions from size to pen
 * width and ring count, pixels sampled at the field, rings, lines and heading of the drawn image,
 * and a generator window that refuses a size corrected to zero without writing any file, then
 * writes a one-bit BMP of the image's size once shown again.
 */
#include "stripemaker/lightbar_image.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/bmp_file.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace stripemaker {
namespace {

TEST(Lightbar, GeometryAndSizes) {
  EXPECT_EQ(2496, kRingRow);
  EXPECT_EQ(3117, kPitch);
  EXPECT_EQ(173, kGap);
  EXPECT_EQ(1558, kHalfPitch);
  EXPECT_EQ(194, kInnerRadius);
  EXPECT_EQ(1069, kRowStep);
  const EffectiveSizes defaults = Effective(GeneratorWindow::kPresetSizes, 0);
  EXPECT_EQ(50, defaults[0]);
  // The expected pen widths are four fifths of the size, rounded: 50 gives 40, 10 gives 8, and 792
  // gives 633.6, so 634.
  EXPECT_EQ(40, PenWidth(defaults[0]));
  EXPECT_EQ(15, RingCount(40));
  const EffectiveSizes corrected = Effective(GeneratorWindow::kPresetSizes, -60);
  EXPECT_EQ(10, corrected[0]);  // |50 - 60|
  EXPECT_EQ(8, PenWidth(corrected[0]));
  EXPECT_EQ(634, PenWidth(792));
  // 634 and 633 sit on either side of the point where no ring fits any more.
  EXPECT_EQ(0, RingCount(634));
  EXPECT_EQ(1, RingCount(633));
}

TEST(Lightbar, TheImageHasItsFieldRingsAndLines) {
  const platform::Bitmap image = DrawLightbarImage(Effective(GeneratorWindow::kPresetSizes, 0));
  ASSERT_EQ(kImageWidth, image.Width());
  ASSERT_EQ(kImageHeight, image.Height());
  auto black = [&](int x, int y) { return image.GetPixel(x, y) == 0; };
  EXPECT_TRUE(black(0, 0));
  EXPECT_TRUE(black(kFieldWidth - 1, kImageHeight - 1));
  EXPECT_FALSE(black(kFieldWidth, kImageHeight - 1));
  // Group 1: pen 40, rings of radius K + 80 j about (F + G + D, A), j = 1..15.
  const int cx = kFieldWidth + kGap + kHalfPitch;
  // With pen 40 the rings lie 80 pixels apart: ring 1 crosses the ring row 194 + 80 = 274 pixels
  // right of the centre, and a 16th ring must not exist.
  for (int j = 1; j <= 15; ++j) EXPECT_TRUE(black(cx + kInnerRadius + 80 * j, kRingRow)) << j;
  EXPECT_FALSE(black(cx + kInnerRadius + 80 * 16, kRingRow));
  EXPECT_FALSE(black(cx, kRingRow));                       // the centre stays open
  EXPECT_FALSE(black(cx + kInnerRadius + 80 + 40, kRingRow));  // between two rings
  // Horizontal line 1 at A + 3 L from F + G to 22803, 40 pixels wide.
  const int y = kRingRow + 3 * kRowStep;
  // A 40-pixel pen covers y - 20 through y + 19, so y + 20 is the first white row.
  EXPECT_TRUE(black(20000, y - 20));
  EXPECT_TRUE(black(20000, y + 19));
  EXPECT_FALSE(black(20000, y + 20));
  EXPECT_TRUE(black(22803 + 19, y));
  EXPECT_FALSE(black(22803 + 21, y));
  // Vertical line 7 (200 micrometres, pen 160) down to the bottom edge.
  const int x7 = kFieldWidth - kGap + kImageWidth / 4 + kImageWidth / 20 + kRowStep * 7;
  // Pen 160 likewise covers x7 - 80 through x7 + 79 on the bottom row.
  EXPECT_TRUE(black(x7 - 80, kImageHeight - 1));
  EXPECT_TRUE(black(x7 + 79, kImageHeight - 1));
  EXPECT_FALSE(black(x7 + 80, kImageHeight - 1));
  // The heading is drawn (black ink on white) right of the field.
  int ink = 0;
  for (int yy = 0; yy < kTextHeight; ++yy)
    for (int xx = kFieldWidth + kFieldWidth / 16; xx < kFieldWidth + 12000; xx += 3) ink += black(xx, yy);
  EXPECT_GT(ink, 1000);
}

TEST(Lightbar, AZeroSizeIsRefusedAndNothingIsWritten) {
  testing_support::TempDir dir;
  testing_support::ScriptedInteraction ui;
  GeneratorWindow window(ui);
  // Index 3 is reported as "Size 4"; 60 with a correction of -60 gives 0.
  window.sizes[3] = 60;
  window.correction = -60;  // size 4 becomes 0
  EXPECT_FALSE(window.Generate(dir.File("TestBitmap25400.bmp")));
  ASSERT_EQ(1u, ui.messages.size());
  EXPECT_NE(std::string::npos, ui.messages[0].find("Size 4"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("TestBitmap25400.bmp")));
  // Showing the window resets the correction to 0, so the same sizes can then generate the file.
  window.Show();
  EXPECT_EQ(0, window.correction);
  EXPECT_TRUE(window.Generate(dir.File("TestBitmap25400.bmp")));
  const platform::BmpInfo info = platform::BmpReader(dir.File("TestBitmap25400.bmp")).Info();
  EXPECT_EQ(kImageWidth, info.width);
  EXPECT_EQ(kImageHeight, info.height);
  EXPECT_EQ(1, info.bitsPerPixel);
  EXPECT_EQ(1000000, info.pixelsPerMetreX);
}

}  // namespace
}  // namespace stripemaker
