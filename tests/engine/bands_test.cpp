// Drawing an image band by band, as the export does, gives exactly the pixels of drawing it
// whole, whether the bands are replayed from one interpretation or drawn by fresh objects.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <memory>
#include <string>

#include "engine_fixture.h"

namespace engine {
namespace {

using engine_test::BandMatches;
using engine_test::CountBlack;
using engine_test::Gerber;
using engine_test::kHead;

// Strokes with round and rectangular apertures, arcs, a region with a rounded side, macro and
// composed flashes, clear strokes, flashes and regions over dark ones, a diagonal that crosses
// every band, and pad holes (the tests punch holes of 8 mils).
const std::string kBoard = kHead +
                           "%AMDONUT*1,1,$1,0,0*1,0,$2,0,0*%\n"
                           "%AMTHERM*7,0,0,0.080,0.050,0.010,45*%\n"
                           "%AMCROSS*21,1,0.060,0.010,0,0,30*21,1,0.060,0.010,0,0,120*%\n"
                           "%ADD10C,0.010*%\n"
                           "%ADD11R,0.040X0.030*%\n"
                           "%ADD12DONUT,0.060X0.030*%\n"
                           "%ADD13C,0.050X0.020*%\n"
                           "%ADD14THERM*%\n"
                           "%ADD15O,0.030X0.060X0.012*%\n"
                           "%ADD16P,0.050X6X15*%\n"
                           "%ADD17CROSS*%\n"
                           "D10*\n"
                           "X0300Y0300D02*\nX5700Y0300D01*\nX5700Y4700D01*\n"
                           "D11*\nX0300Y4700D01*\nX0300Y0300D01*\n"
                           "G36*\nX1000Y1000D02*\nX2500Y1000D01*\nG75*\nG03X2500Y2500I0J750D01*\nG01*\n"
                           "X1000Y2500D01*\nX1000Y1000D01*\nG37*\n"
                           "D12*\nX4000Y1500D03*\n"
                           "D13*\nX4000Y3200D03*\n"
                           "D17*\nX4800Y1200D03*\n"
                           "%LPC*%\n"
                           "D14*\nX1750Y1750D03*\n"
                           "G36*\nX4000Y2800D02*\nX4800Y2800D01*\nX4800Y3600D01*\nX4000Y3600D01*\nG37*\n"
                           "D10*\nX0300Y2500D02*\nX5700Y2500D01*\n"
                           "D11*\nX5300Y4000D02*\nG02X5900Y4000I300J0D01*\n"
                           "%LPD*%\n"
                           "D15*\nX1500Y3800D03*\n"
                           "D16*\nX2300Y3800D03*\n"
                           "G01*\nD10*\nX0500Y0600D02*\nX5500Y4400D01*\n"
                           "G74*\nG02X5300Y4600I200J0D01*\n";

constexpr int kWidth = 600, kHeight = 500;

TEST(Bands, ReplayedBandsEqualTheWholeImage) {
  Gerber reference(kBoard);
  reference.parameters.padHoleSize = 8;
  const platform::Bitmap whole = reference.Render(kWidth, kHeight);
  ASSERT_GT(CountBlack(whole), 50000);
  for (const int bandHeight : {64, 37, 1}) {
    // As the export does: the first band interprets, the others replay.
    Gerber gerber(kBoard);
    gerber.parameters.padHoleSize = 8;
    for (int top = 0; top < kHeight; top += bandHeight) {
      platform::Bitmap band(kWidth, bandHeight, platform::PixelFormat::Mono1);
      gerber.DrawOn(band, 1000, 0, 0, top);
      EXPECT_TRUE(BandMatches(whole, band, top)) << "band of " << bandHeight << " rows at " << top;
    }
    EXPECT_EQ(1u, gerber->Interpretations()) << bandHeight;
  }
}

TEST(Bands, BandsDrawnByFreshObjectsEqualTheWholeImage) {
  Gerber gerber(kBoard);
  gerber.parameters.padHoleSize = 8;
  const platform::Bitmap whole = gerber.Render(kWidth, kHeight);
  for (int top = 0; top < kHeight; top += 48) {
    Gerber fresh(kBoard);
    fresh.parameters.padHoleSize = 8;
    platform::Bitmap band(kWidth, 48, platform::PixelFormat::Mono1);
    fresh.DrawOn(band, 1000, 0, 0, top);
    EXPECT_TRUE(BandMatches(whole, band, top)) << "band at " << top;
  }
}

TEST(Bands, DrawingsAtSeveralResolutionsAreRecordedAtOnce) {
  // One loaded file, four resolutions recorded from four threads at once: each drawing is the
  // one a file of its own would give.
  Gerber shared(kBoard);
  const std::vector<double> resolutions{500, 750, 1000, 1250};
  std::vector<std::shared_ptr<const DisplayList>> drawings(resolutions.size());
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < resolutions.size(); ++k) {
    threads.emplace_back([&, k] {
      RenderParameters p = shared.parameters;
      p.resolution = resolutions[k];
      drawings[k] = shared->Record(p);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(resolutions.size(), shared->Interpretations());
  for (std::size_t k = 0; k < resolutions.size(); ++k) {
    const int w = static_cast<int>(kWidth * resolutions[k] / 1000), h = static_cast<int>(kHeight * resolutions[k] / 1000);
    platform::Bitmap together(w, h, platform::PixelFormat::Mono1);
    platform::Canvas canvas(together);
    Render(*drawings[k], canvas);
    Gerber alone(kBoard);
    EXPECT_EQ("", engine_test::Differences(together, alone.Render(w, h, resolutions[k]))) << resolutions[k];
  }
}

TEST(Bands, ScreenViewsGiveThePictureInTheLayerColour) {
  Gerber oneBit(kBoard);
  const platform::Bitmap expected = oneBit.Render(kWidth, kHeight);
  constexpr platform::Colour kLayer = platform::MakeColour(200, 30, 0);
  for (const platform::PixelFormat format : {platform::PixelFormat::Indexed8, platform::PixelFormat::Rgb32}) {
    Gerber screen(kBoard);
    screen.parameters.colour = kLayer;
    platform::Bitmap view(kWidth, kHeight, format, platform::kWhite);
    screen.DrawOn(view);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const platform::Colour want = engine_test::Black(expected, x, y) ? kLayer : platform::kWhite;
        wrong += view.ColourOf(view.GetPixel(x, y)) == want ? 0 : 1;
      }
    }
    EXPECT_EQ(0, wrong) << (format == platform::PixelFormat::Rgb32 ? "rgb" : "indexed");
  }
}

TEST(Bands, AFigureTooLargeToKeepWholeIsPaintedAlikeInEveryBand) {
  // A ring of radius 2500 pixels with a hole of 500, flashed over a dark stroke.
  const std::string file = kHead + "%ADD10C,5.000X1.000*%\n%ADD11C,0.100*%\nD11*\nX1000Y26000D02*\nX51000Y26000D01*\n"
                                   "D10*\nX26000Y26000D03*\n";
  Gerber gerber(file);
  const int side = 5200;
  const platform::Bitmap whole = gerber.Render(side, side);
  EXPECT_TRUE(engine_test::Black(whole, 2600, 2600));  // the stroke shows through the hole
  EXPECT_TRUE(engine_test::Black(whole, 2600, 400));
  EXPECT_FALSE(engine_test::Black(whole, 2600, 2400));
  for (int top = 0; top < side; top += 700) {
    platform::Bitmap band(side, 700, platform::PixelFormat::Mono1);
    gerber.DrawOn(band, 1000, 0, 0, top);
    EXPECT_TRUE(BandMatches(whole, band, top)) << "band at " << top;
  }
  EXPECT_EQ(1u, gerber->Interpretations());
}

}  // namespace
}  // namespace engine
