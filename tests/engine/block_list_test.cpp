// Splitting a file into blocks, and step-and-repeat blocks produced while the list is walked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/block_list.h"
#include "engine_fixture.h"
#include "platform/files.h"

namespace engine {
namespace {

using engine_test::BlockTexts;
using engine_test::Gerber;
using Texts = std::vector<std::string>;

// Puts the program-wide expansion limit back when a test ends.
class ExpansionLimitGuard {
 public:
  ExpansionLimitGuard() : saved_(BlockList::ExpansionLimit()) {}
  ~ExpansionLimitGuard() { BlockList::SetExpansionLimit(saved_); }

 private:
  std::uint64_t saved_;
};

std::string Marker(double a, double b) { return BlockList::RepeatMarkerText(a, b); }

TEST(LoadBlocks, SplitsAtStarsAndPercentSigns) {
  struct Case {
    std::string file;
    Texts blocks;
  };
  const Case cases[] = {
      {"%FSLAX24Y24*%", {"%FSLAX24Y24*", "%"}},
      {"%AMDONUT*1,1,$1,0,0*%", {"%AMDONUT*", "1,1,$1,0,0*", "%"}},
      {"X100Y200D01*", {"X100Y200D01*"}},
      // Line ends and tabs vanish, leading spaces go, spaces inside stay.
      {"X100\r\n\tY200D01*\r\n   M02*\n", {"X100Y200D01*", "M02*"}},
      {"G04 a note*\n", {"G04 a note*"}},
      // A coordinate block cut off by "%" is dropped; so is text after the last "*".
      {"%FSLAX24Y24*X100%\nD10*X200", {"%FSLAX24Y24*", "%", "D10*"}},
      // A star alone is no block.
      {"X1**Y1*", {"X1*", "Y1*"}},
      {"D10*%LPC*%D11*", {"D10*", "%LPC*", "%", "D11*"}},
  };
  for (const Case& c : cases) {
    Gerber gerber(c.file);
    EXPECT_EQ(c.blocks, BlockTexts(gerber->blocks)) << c.file;
    EXPECT_EQ(c.blocks.size(), gerber->blockCount) << c.file;
  }
}

TEST(LoadBlocks, ShortNamesAndTinyFilesGiveNoBlocks) {
  testing_support::TempDir dir;
  engine_test::WriteText(dir.File("tiny.gbr"), "X1*\n");  // 4 bytes
  engine_test::WriteText(dir.File("five.gbr"), "X12*\n");
  GerberInterpreter g;
  g.Init(1, 30);
  g.SetFileName("ab");
  g.LoadBlocks();
  EXPECT_EQ(0u, g.blockCount);
  g.SetFileName(dir.File("tiny.gbr"));
  g.LoadBlocks();
  EXPECT_EQ(0u, g.blockCount);
  g.SetFileName(dir.File("five.gbr"));
  g.LoadBlocks();
  EXPECT_EQ(1u, g.blockCount);

  // Nothing to scan: the default extents of 0 to 0.35 inch.
  g.SetFileName(dir.File("tiny.gbr"));
  g.LoadBlocks();
  g.ScanHeader();
  EXPECT_EQ(0, g.minX);
  EXPECT_EQ(0, g.minY);
  EXPECT_EQ(0.35, g.maxX);
  EXPECT_EQ(0.35, g.width);
  EXPECT_EQ(0.35, g.height);

  // Nor anything to draw.
  platform::Bitmap bitmap(50, 50, platform::PixelFormat::Mono1);
  platform::Canvas canvas(bitmap);
  g.Draw(canvas, platform::kBlack, 0, 0, 100);
  EXPECT_EQ(0, engine_test::CountBlack(bitmap));

  g.SetFileName(dir.File("missing.gbr"));
  EXPECT_THROW(g.LoadBlocks(), platform::FileError);
}

TEST(EngineObject, InitAndReleaseStartAfresh) {
  Gerber gerber(engine_test::kHead + "%ADD10C,0.010*%\nD10*\nX1000Y1000D03*\n");
  gerber.Prepare();
  GerberInterpreter& g = gerber.g();
  ASSERT_TRUE(g.apertures[10].defined);
  g.resolution = 2540;
  g.Release();
  EXPECT_EQ(0u, g.blockCount);
  EXPECT_EQ(0u, g.blocks.Count());
  EXPECT_FALSE(g.apertures[10].defined);

  g.Init(3, 30);
  EXPECT_EQ(24, g.stampHalf);  // rounded down to a multiple of 8
  EXPECT_EQ(3, g.pixelFormat);
  EXPECT_EQ(1000, g.resolution);
  EXPECT_EQ(platform::kWhite, g.backColour);
  EXPECT_EQ("", g.fileName);
  g.Init(1, 512);
  EXPECT_EQ(512, g.stampHalf);
  EXPECT_EQ(1, g.pixelFormat);
}

TEST(LoadBlocks, SetFileNameKeepsTheWholePath) {
  // A cut path would name another file: the job refuses paths it cannot store, the engine opens
  // what it is given.
  GerberInterpreter g;
  g.SetFileName(std::string(300, 'a'));
  EXPECT_EQ(300u, g.fileName.size());
}

TEST(StepAndRepeat, RepetitionsRunAlongYInsideX) {
  Gerber gerber("%SRX2Y3I1.0J0.5*%\nX0Y0D03*\nX1Y1D03*\nM02*\n");
  Texts expected;
  for (const auto& [a, b] : std::vector<std::pair<double, double>>{{0, 0}, {0, 0.5}, {0, 1}, {1, 0}, {1, 0.5}, {1, 1}}) {
    expected.push_back(Marker(a, b));
    expected.push_back("X0Y0D03*");
    expected.push_back("X1Y1D03*");
  }
  expected.push_back("M02*");
  EXPECT_EQ(expected, BlockTexts(gerber->blocks));
  EXPECT_EQ(19u, gerber->blockCount);
  EXPECT_FALSE(gerber->RepeatsCut());
  EXPECT_EQ("%SR_  2.000000=  0.000000/", Marker(2, 0));
}

TEST(StepAndRepeat, WhatOpensAndWhatClosesARepeat) {
  struct Case {
    const char* file;
    Texts blocks;
  };
  const Case cases[] = {
      // One copy each way opens nothing.
      {"%SRX1Y1I0J0*%\nX0Y0D03*\n", {"%SRX1Y1I0J0*", "%", "X0Y0D03*"}},
      // Any other count repeats, X1 included.
      {"%SRX1Y3J0.25*%\nX0Y0D03*\nM02*\n",
       {Marker(0, 0), "X0Y0D03*", Marker(0, 0.25), "X0Y0D03*", Marker(0, 0.5), "X0Y0D03*", "M02*"}},
      // Still open at the end of the file: expanded.
      {"%SRX2Y1I0.5J0*%\nX0Y0D03*\n", {Marker(0, 0), "X0Y0D03*", Marker(0.5, 0), "X0Y0D03*"}},
      // A layer name closes it.
      {"%SRX2I1*%\nD10*\n%LNNEXT*%\nD11*\n", {Marker(0, 0), "D10*", Marker(1, 0), "D10*", "%LNNEXT*", "%", "D11*"}},
      // A step-and-repeat statement closes the open one and opens its own; X1Y1 opens nothing.
      {"%SRX2Y1I1J0*%\nD10*\n%SRX1Y2I0J1*%\nD11*\n%SRX1Y1*%\nD12*\n",
       {Marker(0, 0), "D10*", Marker(1, 0), "D10*", Marker(0, 0), "D11*", Marker(0, 1), "D11*", "%SRX1Y1*", "%", "D12*"}},
      // No copies at all.
      {"%SRX0Y2I1J1*%\nX0Y0D03*\nM02*\n", {"M02*"}},
  };
  for (const Case& c : cases) {
    Gerber gerber(c.file);
    EXPECT_EQ(c.blocks, BlockTexts(gerber->blocks)) << c.file;
    EXPECT_EQ(c.blocks.size(), gerber->blockCount) << c.file;
  }
}

TEST(StepAndRepeat, OffsetsAreRoundedToSixDecimals) {
  Gerber gerber("%SRX3Y1I0.1234567J0*%\nX0Y0D03*\nM02*\n");
  std::vector<double> offsets;
  gerber->blocks.ForEach([&](const Block& b) {
    if (b.repeatMarker) offsets.push_back(b.repeatX);
    return true;
  });
  ASSERT_EQ(3u, offsets.size());
  EXPECT_EQ(0.0, offsets[0]);
  EXPECT_EQ(0.123457, offsets[1]);
  EXPECT_EQ(0.246913, offsets[2]);  // 0.2469134
}

TEST(StepAndRepeat, TheExpansionLimitCutsRepetitions) {
  ExpansionLimitGuard guard;
  BlockList::SetExpansionLimit(10);
  Gerber gerber("%SRX100Y1I0.1J0*%\nX0Y0D03*\nM02*\n");
  // Five repetitions of marker and block fill the ten blocks; the rest is dropped.
  EXPECT_EQ(10u, gerber->blockCount);
  EXPECT_TRUE(gerber->RepeatsCut());
  Texts expected;
  for (int i = 0; i < 5; ++i) {
    expected.push_back(Marker(0.1 * i, 0));
    expected.push_back("X0Y0D03*");
  }
  EXPECT_EQ(expected, BlockTexts(gerber->blocks));
}

TEST(StepAndRepeat, HugeCountsAreHeldByTheDefaultLimitWithoutExpandingThem) {
  testing_support::TempDir dir;
  engine_test::WriteText(dir.File("panel.gbr"), "%SRX100000Y100000I0.1J0.1*%\nX0Y0D03*\nM02*\n");
  GerberInterpreter g;
  g.Init(1, 30);
  g.SetFileName(dir.File("panel.gbr"));
  g.LoadBlocks();
  EXPECT_TRUE(g.RepeatsCut());
  EXPECT_LE(g.blockCount, BlockList::ExpansionLimit());
  EXPECT_GT(g.blockCount, 1000u);
  // The walk can stop early: the first blocks are the first repetitions.
  Texts first;
  g.blocks.ForEach([&](const Block& b) {
    first.push_back(b.repeatMarker ? Marker(b.repeatX, b.repeatY) : std::string(b.text));
    return first.size() < 4;
  });
  EXPECT_EQ((Texts{Marker(0, 0), "X0Y0D03*", Marker(0, 0.1), "X0Y0D03*"}), first);
}

TEST(StepAndRepeat, BlockListCollectsBodiesDirectly) {
  BlockList list;
  list.AddBlock("   ");
  list.AddBlock("  D10*");
  list.AddBlock("X100");  // unterminated coordinate block
  list.AddBlock("%SRX2Y1I1J0*");
  EXPECT_TRUE(list.InRepeat());
  EXPECT_EQ("%SRX2Y1I1J0*", list.RepeatStatement());
  list.AddBlock("%");
  list.AddBlock("X0Y0D03*");
  EXPECT_EQ(2, list.RepeatLines());
  list.ExpandStepRepeat();
  EXPECT_FALSE(list.InRepeat());
  EXPECT_EQ((Texts{"D10*", Marker(0, 0), "X0Y0D03*", Marker(1, 0), "X0Y0D03*"}), BlockTexts(list));
  EXPECT_EQ(5u, list.Count());
}

}  // namespace
}  // namespace engine
