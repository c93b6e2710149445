#include <utility>
#include <gtest/gtest.h>

#include <cmath>

#include "console/correction_maps.h"
#include "formats/plot_job.h"
#include "platform/files.h"
#include "plotsim/job_render.h"
#include "support/temp_dir.h"

namespace plotsim {
namespace {

using testing_support::TempDir;

bool Black(const platform::Bitmap& b, int x, int y) { return !(b.Row(y)[x / 8] & (0x80 >> (x % 8))); }

// One line after 11 blank ones: a white lead of 1/2 inch, then one inch with the laser on for
// rows 0..3 of the band only (value 0xF0), then 20000 steps of white; a second line that is
// black from its start for 16256 + 100 steps (a run that needs two words).
TEST(JobRender, RunsLandAtTheirDrumPositionsInSquarePixels) {
  TempDir dir;
  const double stepsPerInch = formats::DrumStepsPerInch(120);
  const auto inch = static_cast<std::uint64_t>(std::lround(stepsPerInch));
  formats::PlotJobWriter writer(dir.File("job.ljb"));
  writer.AddBlankLines(11);
  std::vector<std::uint8_t> runs;
  formats::AppendJobRun(runs, inch / 2, 0xFF);
  formats::AppendJobRun(runs, inch, 0xF0);
  formats::AppendJobRun(runs, 20000, 0xFF);
  writer.AddLine(runs);
  runs.clear();
  formats::AppendJobRun(runs, 16356, 0x00);
  writer.AddLine(runs);
  writer.AddBlankLines(15);
  formats::JobHeader header;
  header.resolution = 1000;
  header.rowCount = static_cast<std::int32_t>(writer.Lines() / 4 * 32);
  writer.Finish(header, false);

  RenderOptions options;
  options.scale = 1;
  const RenderedJob r = RenderJob(dir.File("job.ljb"), options);
  EXPECT_EQ(28u, r.lines);
  EXPECT_EQ(8 * 28, r.film.Height());
  // The white end of a line does not count to its length.
  EXPECT_EQ(static_cast<std::int64_t>(inch / 2 + inch), r.widestSteps);
  const int row = 8 * 11;
  for (int bit = 0; bit < 8; ++bit) {
    EXPECT_EQ(bit < 4, Black(r.film, 1000, row + bit)) << bit;
    EXPECT_FALSE(Black(r.film, 498, row + bit));
  }
  EXPECT_TRUE(Black(r.film, 501, row));
  EXPECT_TRUE(Black(r.film, 1498, row));
  EXPECT_FALSE(Black(r.film, 1502, row));
  const int second = static_cast<int>(std::floor(16355 * 1000 / stepsPerInch));
  EXPECT_TRUE(Black(r.film, 0, row + 8));
  EXPECT_TRUE(Black(r.film, second, row + 15));
  EXPECT_FALSE(Black(r.film, 1000, row - 1));

  // At a scale of 4 a picture pixel is black when any film pixel under it is.
  options.scale = 4;
  const RenderedJob small = RenderJob(dir.File("job.ljb"), options);
  EXPECT_EQ(8 * 28 / 4, small.film.Height());
  EXPECT_TRUE(Black(small.film, 1000 / 4, row / 4));
  EXPECT_FALSE(Black(small.film, 1000 / 4, row / 4 + 1) && Black(small.film, 1000 / 4, row / 4 - 1));
}

TEST(JobRender, RefusesWhatIsNoPlotJob) {
  TempDir dir;
  platform::WriteFileAtomically(dir.File("short.ljb"), std::vector<std::uint8_t>(1000, 0));
  std::vector<std::uint8_t> head(formats::kJobHeadSize + formats::kJobBlockSize, 0);
  platform::WriteFileAtomically(dir.File("nomark.ljb"), head);
  head[0] = 100;
  platform::WriteFileAtomically(dir.File("noresolution.ljb"), head);
  head[32] = 0xE8;
  head[33] = 0x03;  // 1000 dpi, but the table lists no line
  for (std::size_t i = formats::kLineTableOffset; i < formats::kLineTableOffset + 4; ++i) head[i] = 0xFF;
  platform::WriteFileAtomically(dir.File("nolines.ljb"), head);
  for (const char* name : {"short.ljb", "nomark.ljb", "noresolution.ljb", "nolines.ljb", "missing.ljb"}) {
    EXPECT_THROW(RenderJob(dir.File(name)), JobRenderError) << name;
  }
}

// A film whose artwork ends early: the picture still covers the whole film that the header
// states, and the framed picture shows its outline apart from the exposure, with the scale.
TEST(JobRender, FileOrderTurnsTheDrumPictureAboutItsDiagonal) {
  // Drum step x, line y becomes row x, column y; widths that are no whole byte included.
  platform::Bitmap drum(13, 3, platform::PixelFormat::Mono1);
  const std::pair<int, int> black[] = {{0, 0}, {7, 1}, {8, 1}, {12, 2}};
  for (const auto& [x, y] : black) drum.SetPixel(x, y, 0);
  const platform::Bitmap turned = InFileOrder(drum);
  ASSERT_EQ(3, turned.Width());
  ASSERT_EQ(13, turned.Height());
  int blackCount = 0;
  for (int y = 0; y < turned.Height(); ++y) {
    for (int x = 0; x < turned.Width(); ++x) blackCount += turned.GetPixel(x, y) == 0;
  }
  EXPECT_EQ(4, blackCount);
  for (const auto& [x, y] : black) EXPECT_EQ(0u, turned.GetPixel(y, x)) << x << "," << y;
}

TEST(JobRender, PictureCoversTheWholeFilmWithItsOutlineAndScale) {
  TempDir dir;
  const double stepsPerInch = formats::DrumStepsPerInch(120);
  formats::PlotJobWriter writer(dir.File("job.ljb"));
  std::vector<std::uint8_t> runs;
  formats::AppendJobRun(runs, 1000, 0x00);  // black from the start, then nothing
  for (int i = 0; i < 16; ++i) writer.AddLine(runs);
  formats::JobHeader header;
  header.resolution = 1000;
  header.drumSteps = static_cast<std::int32_t>(std::lround(stepsPerInch * 2));  // a film two inches around
  writer.Finish(header, false);

  RenderOptions options;
  options.scale = 4;
  const RenderedJob r = RenderJob(dir.File("job.ljb"), options);
  EXPECT_EQ(1000, r.widestSteps);
  EXPECT_EQ(header.drumSteps, r.filmSteps);
  EXPECT_EQ(2000 / 4, r.film.Width());
  EXPECT_EQ(8 * 16 / 4, r.film.Height());
  EXPECT_FALSE(Black(r.film, r.film.Width() - 1, 0));  // the blank end of the film is there, white

  const platform::Bitmap framed = FramedPicture(r.film, PictureCaption(r.scale, 50.8, 3.3));
  EXPECT_EQ("1:4  film 50.8 x 3.3 mm", PictureCaption(r.scale, 50.8, 3.3));
  EXPECT_EQ("film 50.8 x 3.3 mm", PictureCaption(1, 50.8, 3.3));
  ASSERT_GT(framed.Width(), r.film.Width());
  ASSERT_GT(framed.Height(), r.film.Height());
  // Find the film in the picture: the first black pixel of the row through its middle after
  // the outline and the white gap.
  const int middle = framed.Height() / 2 - 20;
  int x = 0;
  while (x < framed.Width() && !Black(framed, x, middle)) ++x;
  ASSERT_LT(x, framed.Width()) << "no outline on the left";
  const int outline = x;
  while (x < framed.Width() && Black(framed, x, middle)) ++x;
  const int gapStart = x;
  while (x < framed.Width() && !Black(framed, x, middle)) ++x;
  EXPECT_GT(x, gapStart) << "the outline touches the film";
  EXPECT_LT(outline, x);
  // The outline's right side: black again after the film's white end.
  int right = framed.Width() - 1;
  while (right > 0 && !Black(framed, right, middle)) --right;
  EXPECT_GT(right, x + r.film.Width() - 1);
  // The caption: ink below the bottom of the outline.
  int ink = 0;
  for (int y = framed.Height() - 30; y < framed.Height(); ++y) {
    for (int cx = 0; cx < framed.Width(); ++cx) ink += Black(framed, cx, y);
  }
  EXPECT_GT(ink, 20);
}

}  // namespace
}  // namespace plotsim
