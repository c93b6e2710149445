// Step-and-repeat blocks: copies that differ only by where they lie are recorded once and
// replayed for the copies that reach each band; the picture is the one the copies written out
// one by one give. Files that ask for more copies than any film holds are refused at once.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/gerber_file.h"
#include "engine_fixture.h"

namespace engine {
namespace {

using engine_test::CountBlack;
using engine_test::Differences;
using engine_test::kHead;
using engine_test::WriteText;

constexpr const char* kApertures = "%ADD10C,0.020*%\n%ADD11R,0.030X0.010*%\n%ADD12C,0.040X0.015*%\n";

// The body of one copy: a flash, a draw with a rectangle, a ring (composed figure) and a region.
std::string Body(int dx, int dy, bool clearFlash = false) {
  auto at = [&](int x, int y) { return "X" + std::to_string((x + dx) * 10) + "Y" + std::to_string((y + dy) * 10); };
  std::string body = "D10*\n" + at(20, 20) + "D03*\nD11*\n" + at(40, 20) + "D02*\n" + at(80, 50) + "D01*\nD12*\n" +
                     at(30, 60) + "D03*\nG36*\n" + at(60, 70) + "D02*\n" + at(90, 70) + "D01*\n" + at(90, 90) +
                     "D01*\n" + at(60, 70) + "D01*\nG37*\n";
  if (clearFlash) body += "%LPC*%\nD10*\n" + at(50, 50) + "D03*\n%LPD*%\n";
  return body;
}

platform::Bitmap Draw(const std::string& text, int width, int height, int bandRows = 0) {
  testing_support::TempDir dir;
  WriteText(dir.File("f.gbr"), text);
  const auto file = GerberFile::Load(dir.File("f.gbr"), GerberFormat{2, 4, 0, false});
  RenderParameters p;
  p.resolution = 1000;
  p.originX = p.originY = 0.0;
  const auto drawing = file->Record(p);
  platform::Bitmap picture(width, height, platform::PixelFormat::Mono1);
  if (bandRows == 0) {
    platform::Canvas canvas(picture);
    Render(*drawing, canvas);
    return picture;
  }
  // Band by band, as the export draws.
  platform::Bitmap band(width, bandRows, platform::PixelFormat::Mono1);
  for (int top = 0; top < height; top += bandRows) {
    band.Fill(platform::kWhite);
    platform::Canvas canvas(band);
    canvas.SetWindowOrigin(0, top);
    Render(*drawing, canvas);
    for (int y = 0; y < bandRows && top + y < height; ++y) std::memcpy(picture.Row(top + y), band.Row(y), picture.Stride());
  }
  return picture;
}

TEST(StepRepeat, CopiesDrawAsTheCopiesWrittenOut) {
  struct Case {
    const char* name;
    int nx, ny, stepX, stepY;  // copies and steps in pixels (1000 per inch, so whole pixels)
    bool clearFlash;
  };
  const Case cases[] = {
      {"grid 4 x 3", 4, 3, 100, 100, false},
      {"overlapping copies with a clear flash", 5, 4, 40, 30, true},  // a later copy's clear erases earlier ones
      {"one row", 7, 1, 100, 0, false},
  };
  for (const Case& c : cases) {
    const std::string statement = "%SRX" + std::to_string(c.nx) + "Y" + std::to_string(c.ny) + "I" +
                                  std::to_string(c.stepX / 1000.0) + "J" + std::to_string(c.stepY / 1000.0) + "*%\n";
    const std::string repeated = kHead + kApertures + statement + Body(0, 0, c.clearFlash) + "%SR*%\nM02*\n";
    std::string written = kHead + kApertures;
    for (int i = 0; i < c.nx; ++i) {
      for (int j = 0; j < c.ny; ++j) written += Body(i * c.stepX, j * c.stepY, c.clearFlash);
    }
    written += "M02*\n";
    const platform::Bitmap expected = Draw(written, 800, 500);
    EXPECT_GT(CountBlack(expected), 1000) << c.name;
    EXPECT_EQ("", Differences(Draw(repeated, 800, 500), expected)) << c.name;
    EXPECT_EQ("", Differences(Draw(repeated, 800, 500, 32), expected)) << c.name << ", in bands of 32 rows";
  }
}

TEST(StepRepeat, ACopyThatDependsOnTheOneBeforeIsDrawnOneByOne) {
  // Each copy draws from the current point moved along with the copy, so the first copy is a
  // stroke from the origin and the others are dots: not alike, and drawn copy by copy.
  const std::string file = kHead + kApertures + "%SRX3Y1I0.1J0*%\nD10*\nX500Y500D01*\n%SR*%\nM02*\n";
  const platform::Bitmap picture = Draw(file, 400, 200);
  std::string written = kHead + kApertures +
                        "D10*\nX500Y500D01*\nX1500Y500D02*\nX1500Y500D01*\nX2500Y500D02*\nX2500Y500D01*\nM02*\n";
  EXPECT_EQ("", Differences(picture, Draw(written, 400, 200)));
}

TEST(StepRepeat, ABillionBlocksAreRefusedAtOnceNamingTheStatement) {
  testing_support::TempDir dir;
  WriteText(dir.File("bomb.gbr"), kHead + kApertures + "%SRX100000Y100000I0.01J0.01*%\nD10*\nX0Y0D03*\n%SR*%\nM02*\n");
  try {
    GerberFile::Load(dir.File("bomb.gbr"), GerberFormat{});
    FAIL() << "not refused";
  } catch (const GerberError& e) {
    const std::string message = e.what();
    EXPECT_NE(std::string::npos, message.find("%SRX100000Y100000I0.01J0.01*")) << message;
    EXPECT_NE(std::string::npos, message.find("30,000,000,000")) << message;
  }
  // A million copies of a flash are no trouble: recorded once.
  WriteText(dir.File("grid.gbr"), kHead + kApertures + "%SRX1000Y1000I0.001J0.001*%\nD10*\nX0Y0D03*\n%SR*%\nM02*\n");
  const auto grid = GerberFile::Load(dir.File("grid.gbr"), GerberFormat{2, 4, 0, false});
  RenderParameters p;
  p.resolution = 100;
  EXPECT_LT(grid->Record(p)->Recorded(), 10u);
  // So is a copy of many flashes of one aperture (a board's pads): its copies are alike.
  std::string pads = kHead + kApertures + "%SRX100Y100I0.2J0.2*%\nD10*\n";
  for (int k = 0; k < 20; ++k) pads += "X" + std::to_string(k * 50) + "Y0D03*\n";
  WriteText(dir.File("pads.gbr"), pads + "%SR*%\nM02*\n");
  const auto panel = GerberFile::Load(dir.File("pads.gbr"), GerberFormat{2, 4, 0, false});
  p.resolution = 1000;
  EXPECT_LT(panel->Record(p)->Recorded(), 30u);
}

}  // namespace
}  // namespace engine
