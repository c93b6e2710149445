// Splitting a file into blocks, and step-and-repeat blocks produced while the list is walked.

#include <gtest/gtest.h>

#include <filesystem>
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

TEST(SplitIntoBlocks, SplitsAtStarsAndPercentSigns) {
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
    EXPECT_EQ(c.blocks, BlockTexts(gerber.layer().blocks)) << c.file;
    EXPECT_EQ(c.blocks.size(), gerber.layer().blocks.Count()) << c.file;
  }
}

TEST(BlockList, KeepsEveryCharacterOfItsBlocks) {
  // Blocks are kept coded in half bytes: digits and X, Y, D in one, anything else escaped; a
  // block may end on either half of a byte, with or without its "*".
  std::string everyByte = "G04 ";
  for (int c = 32; c < 256; ++c) everyByte += static_cast<char>(c);
  everyByte += "*";
  const Texts blocks{"X447200D03*", "X1D03*", "Y-25*", "%FSLAX24Y24*", "%", "D10*", "%ADD10C,0.0100*",
                     "G04 comment with * inside and é*", everyByte, "X0Y0D02*", "%LPD*", "M02*"};
  BlockList list;
  for (const std::string& b : blocks) list.AddBlock(b);
  EXPECT_EQ(blocks, BlockTexts(list));
}

TEST(SplitIntoBlocks, ShortNamesAndTinyFilesGiveNoBlocks) {
  testing_support::TempDir dir;
  engine_test::WriteText(dir.File("tiny.gbr"), "X1*\n");  // 4 bytes
  engine_test::WriteText(dir.File("five.gbr"), "X12*\n");
  EXPECT_EQ(0u, GerberFile::Load("ab", GerberFormat{})->Layer().blocks.Count());
  EXPECT_EQ(0u, GerberFile::Load(dir.File("tiny.gbr"), GerberFormat{})->Layer().blocks.Count());
  EXPECT_EQ(1u, GerberFile::Load(dir.File("five.gbr"), GerberFormat{})->Layer().blocks.Count());

  // Nothing to scan: the default extents of 0 to 0.35 inch.
  const auto tiny = GerberFile::Load(dir.File("tiny.gbr"), GerberFormat{});
  EXPECT_EQ(0, tiny->MinX());
  EXPECT_EQ(0, tiny->MinY());
  EXPECT_EQ(0.35, tiny->MaxX());
  EXPECT_EQ(0.35, tiny->MaxY());

  // Nor anything to draw.
  RenderParameters p;
  p.resolution = 1000;
  EXPECT_TRUE(tiny->Record(p)->Empty());

  EXPECT_THROW(GerberFile::Load(dir.File("missing.gbr"), GerberFormat{}), platform::FileError);
}

TEST(SplitIntoBlocks, AFileKeepsItsWholePath) {
  // A cut path would name another file: the job refuses paths it cannot store, the engine opens
  // what it is given.
  testing_support::TempDir dir;
  const std::string deep = dir.Path() + "/" + std::string(200, 'a') + "/" + std::string(100, 'b') + ".gbr";
  std::filesystem::create_directories(std::filesystem::path(deep).parent_path());
  engine_test::WriteText(deep, "X12*\n");
  EXPECT_EQ(deep, GerberFile::Load(deep, GerberFormat{})->Name());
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
  EXPECT_EQ(expected, BlockTexts(gerber.layer().blocks));
  EXPECT_EQ(19u, gerber.layer().blocks.Count());
  EXPECT_FALSE(gerber.layer().blocks.RepeatsCut());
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
    EXPECT_EQ(c.blocks, BlockTexts(gerber.layer().blocks)) << c.file;
    EXPECT_EQ(c.blocks.size(), gerber.layer().blocks.Count()) << c.file;
  }
}

TEST(StepAndRepeat, OffsetsAreRoundedToSixDecimals) {
  Gerber gerber("%SRX3Y1I0.1234567J0*%\nX0Y0D03*\nM02*\n");
  std::vector<double> offsets;
  gerber.layer().blocks.ForEach([&](const Block& b) {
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
  const std::string text = "%SRX100Y1I0.1J0*%\nX0Y0D03*\nM02*\n";
  const BlockList blocks = SplitIntoBlocks({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  // Five repetitions of marker and block fill the ten blocks; the rest is dropped.
  EXPECT_EQ(10u, blocks.Count());
  EXPECT_TRUE(blocks.RepeatsCut());
  Texts expected;
  for (int i = 0; i < 5; ++i) {
    expected.push_back(Marker(0.1 * i, 0));
    expected.push_back("X0Y0D03*");
  }
  EXPECT_EQ(expected, BlockTexts(blocks));
}

TEST(StepAndRepeat, HugeCountsAreHeldByTheDefaultLimitWithoutExpandingThem) {
  testing_support::TempDir dir;
  engine_test::WriteText(dir.File("panel.gbr"), "%SRX100000Y100000I0.1J0.1*%\nX0Y0D03*\nM02*\n");
  const std::string text = "%SRX100000Y100000I0.1J0.1*%\nX0Y0D03*\nM02*\n";
  const BlockList blocks = SplitIntoBlocks({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  EXPECT_TRUE(blocks.RepeatsCut());
  EXPECT_LE(blocks.Count(), BlockList::ExpansionLimit());
  EXPECT_GT(blocks.Count(), 1000u);
  EXPECT_THROW(GerberFile::Load(dir.File("panel.gbr"), GerberFormat{}), GerberError);
  // The walk can stop early: the first blocks are the first repetitions.
  Texts first;
  blocks.ForEach([&](const Block& b) {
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
  EXPECT_EQ(1, list.RepeatLines());  // the "%" bracket is not part of a copy
  list.ExpandStepRepeat();
  EXPECT_FALSE(list.InRepeat());
  EXPECT_EQ((Texts{"D10*", Marker(0, 0), "X0Y0D03*", Marker(1, 0), "X0Y0D03*"}), BlockTexts(list));
  EXPECT_EQ(5u, list.Count());
}

}  // namespace
}  // namespace engine
