#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "composer/drill.h"
#include "composer/main_window.h"
#include "platform/files.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace composer {
namespace {

using testing_support::ScriptedInteraction;
using testing_support::TempDir;

DataFormat Format(int i, int d, int zeros, bool inch = true) {
  DataFormat f;
  f.intDigits = static_cast<std::uint8_t>(i);
  f.decDigits = static_cast<std::uint8_t>(d);
  f.zeroSuppression = static_cast<std::uint8_t>(zeros);
  f.inchUnits = inch;
  return f;
}

TEST(DrillCoordinates, WrittenInEachZeroSuppression) {
  struct Case {
    double value;
    int zeros;
    const char* text;
  } cases[] = {
      {3.2345, 0, "32345"},  {3.2345, 1, "032345"}, {3.2345, 2, "032345"}, {3.2, 1, "032"},
      {0.0, 1, "000000"},    {0.0, 0, "0"},         {-0.5, 2, "-005000"},  {12.0, 1, "12"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, WriteDrillCoordinate(c.value, Format(2, 4, c.zeros))) << c.value << " zeros " << c.zeros;
  }
}

TEST(DrillCoordinates, ReadInEachZeroSuppression) {
  bool found = false;
  EXPECT_DOUBLE_EQ(1.2345, ReadDrillCoordinate("X12345Y1", 'X', Format(2, 4, 0), found));
  EXPECT_TRUE(found);
  EXPECT_DOUBLE_EQ(3.2, ReadDrillCoordinate("X032", 'X', Format(2, 4, 1), found));
  EXPECT_DOUBLE_EQ(-0.5, ReadDrillCoordinate("Y-005", 'Y', Format(2, 4, 1), found));
  EXPECT_DOUBLE_EQ(0.0001, ReadDrillCoordinate("X1Y2", 'X', Format(2, 4, 0), found));
  // An explicit decimal point is taken as written.
  EXPECT_DOUBLE_EQ(1.5, ReadDrillCoordinate("X1.5Y2.25", 'X', Format(2, 4, 1), found));
  EXPECT_DOUBLE_EQ(2.25, ReadDrillCoordinate("X1.5Y2.25", 'Y', Format(2, 4, 1), found));
  ReadDrillCoordinate("XY", 'X', Format(2, 4, 0), found);
  EXPECT_FALSE(found);
  ReadDrillCoordinate("T01", 'Y', Format(2, 4, 0), found);
  EXPECT_FALSE(found);
  // A board at X 2.0 moves a hole at 1.2345 to X32345 (2:4, leading).
  Job job;
  TPlosnak b;
  b.posX = 2.0;
  job.boards.push_back(b);
  const PanelizedDrill d = PanelizeDrill({"M48", "X12345Y0", "M30"}, job, Format(2, 4, 0), 0, 0, MarkDrillTable{});
  EXPECT_EQ("X32345Y0", d.lines[1]);
}

TEST(DrillPanelize, BlocksRepeatPerDesignBoardMarksBeforeM30) {
  Job job;
  for (double x : {0.0, 1.0, 2.0}) {
    TPlosnak b;
    b.posX = x;
    b.posY = 0.5;
    b.originX = 0.25;
    b.originY = 0.125;
    job.boards.push_back(b);
  }
  TPlosnak mark;
  mark.isMark = true;
  mark.markName = "cross";
  mark.posX = 4.0;
  mark.posY = 0.0;
  job.boards.insert(job.boards.begin() + 1, mark);  // marks are skipped wherever they stand
  std::vector<std::string> in = {"M48", "T01C0.02", "%", "T01"};
  for (int i = 1; i <= 10; ++i) in.push_back("X" + std::to_string(i) + "000Y1000");
  in.push_back("T02");
  in.push_back("Y2000");  // only Y: X carries over from the line before
  const MarkDrillTable marks = DrillMarkTable(job);
  ASSERT_TRUE(marks[0].used);
  EXPECT_EQ("cross", marks[0].name);
  EXPECT_EQ("T01F095S3", marks[0].toolLine);
  EXPECT_FALSE(marks[1].used);
  EXPECT_EQ("None", marks[1].name);

  const PanelizedDrill d = PanelizeDrill(in, job, Format(2, 3, 0), 0, 0, marks);
  std::vector<std::string> expected = {"M48", "T01C0.02", "%", "T01"};
  for (const double x : {0.0, 1.0, 2.0}) {
    for (int i = 1; i <= 10; ++i) {
      expected.push_back("X" + WriteDrillCoordinate(i + x, Format(2, 3, 0)) + "Y1500");
    }
  }
  expected.push_back("T02");
  for (const double x : {0.0, 1.0, 2.0}) expected.push_back("X" + WriteDrillCoordinate(10 + x, Format(2, 3, 0)) + "Y2500");
  expected.push_back("T01F095S3");
  expected.push_back("X4250Y125");  // mark at its place plus the first design board's origin
  expected.push_back("M30");        // appended: the file had none
  EXPECT_EQ(expected, d.lines);
  EXPECT_EQ(34u, d.holes.size());

  // Without marks no tool line comes before M30; metric multiplies the place by 25.4.
  Job plain;
  plain.boards.push_back(job.boards[0]);
  const PanelizedDrill m = PanelizeDrill({"M48", "X1000Y1000", "M30"}, plain, Format(3, 3, 0, false), 0.5, 0, MarkDrillTable{});
  EXPECT_EQ((std::vector<std::string>{"M48", "X13700Y13700", "M30"}), m.lines);
}

TEST(DrillPanelize, HostileFilesReadWithoutFault) {
  Job job;
  job.boards.emplace_back();
  const std::string junk("X\xff-9999999999999999999999999Y--..5\x01\x02M30", 38);
  for (const std::string& text : {std::string(""), std::string("\n\n\n"), std::string("X\nY\nX-\n"), junk,
                                 std::string("METRIC\nX1.5Y2\nINCH\nX15000Y-\n")}) {
    const std::vector<std::string> lines = SplitDrillLines(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    for (const auto& line : lines) EXPECT_FALSE(line.empty());
    const PanelizedDrill d = PanelizeDrill(lines, job, Format(2, 4, 1), 0, 0, MarkDrillTable{});
    if (!lines.empty()) {
      EXPECT_EQ(0u, d.lines.back().rfind("M30", 0));
    }
  }
}

TEST(DrillPanelize, CommandRefusesWithoutWritingAndWritesThePanel) {
  TempDir dir;
  ScriptedInteraction ui;
  MainWindow w(ui, dir.File("derevov.ini"), dir.Path());
  w.FormShow();
  w.job.boards.emplace_back();
  w.job.boards[0].posX = 1.0;
  std::ofstream(dir.File("in.drl")) << "M48\r\nT1\r\nX10000Y10000\r\n";
  std::ofstream(dir.File("empty.drl")) << "\r\n\r\n";
  auto run = [&](const std::string& in, const std::string& out) {
    ui.messages.clear();
    ui.onModal = [&](platform::ModalDialog& d) {
      if (auto* p = dynamic_cast<PanelizeDrillDialog*>(&d)) {
        p->inputFile = in;
        p->outputFile = out;
      }
      return true;
    };
    return w.PanelizeDrillClick();
  };
  EXPECT_FALSE(run(dir.File("in.drl"), "x").written);
  EXPECT_EQ(kNoOutput, ui.LastMessage());
  EXPECT_FALSE(run(dir.File("empty.drl"), dir.File("out.drl")).written);
  EXPECT_EQ(kEmptyDrill, ui.LastMessage());
  EXPECT_FALSE(run(dir.File("missing.drl"), dir.File("out.drl")).written);
  EXPECT_EQ(kEmptyDrill, ui.LastMessage());
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.drl")));

  w.job.dataFormat = Format(2, 4, 0);
  const DrillPanelizeResult r = run(dir.File("in.drl"), dir.File("out.drl"));
  ASSERT_TRUE(r.written);
  std::stringstream text;
  text << std::ifstream(dir.File("out.drl")).rdbuf();
  EXPECT_EQ("M48\r\nT1\r\nX20000Y10000\r\nM30\r\n", text.str());
  // The picture: 180 pixels per inch over the plotting area, a cross on the hole at (2 inch, 1 inch).
  ASSERT_EQ(2700, r.picture.Height());
  EXPECT_EQ(static_cast<int>(std::nearbyint(w.settings.areaWidth / 13.3 * 2500)), r.picture.Width());
  // The lines run from 3 pixels before to 4 after, the end pixel not drawn: 7 pixels each way.
  for (int d = -3; d <= 3; ++d) {
    EXPECT_EQ(platform::kBlack, r.picture.ColourOf(r.picture.GetPixel(360 + d, 180)));
    EXPECT_EQ(platform::kBlack, r.picture.ColourOf(r.picture.GetPixel(360, 180 + d)));
  }
  EXPECT_EQ(platform::kWhite, r.picture.ColourOf(r.picture.GetPixel(360 + 4, 180)));
  EXPECT_EQ(platform::kWhite, r.picture.ColourOf(r.picture.GetPixel(360 - 4, 180)));
}

}  // namespace
}  // namespace composer
