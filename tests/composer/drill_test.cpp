/*
 * Checks the Excellon drill path end to end. ReadExcellonNumber and WriteExcellonNumber convert
 * single coordinates under each zero rule. ReadExcellon turns split lines into an ExcellonProgram,
 * PanelizeDrill copies its holes once per design board and appends mark holes, and
 * VerifyPanelizedDrill checks the result again. Rereading panelized output with deliberately
 * different defaults shows that the written header alone fixes the format. Faults come back as
 * DrillError naming the line, and MainWindow's PanelizeDrillFile is driven through a
 * ScriptedInteraction that fills in the dialog.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "composer/drill.h"
#include "composer/excellon.h"
#include "composer/main_window.h"
#include "platform/files.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace composer {
namespace {

using testing_support::ScriptedInteraction;
using testing_support::TempDir;
using Zeros = ExcellonFormat::Zeros;

// Builds a format from integer and decimal digit counts, the zero rule and the units; decimalPoint
// keeps its default, so only the decimal case further down turns it on.
ExcellonFormat Format(int i, int d, Zeros zeros, bool metric = false) {
  ExcellonFormat f;
  f.intDigits = i;
  f.decDigits = d;
  f.zeros = zeros;
  f.metric = metric;
  return f;
}

std::vector<std::string> Lines(const std::string& text) {
  // Views the text's bytes without copying and splits them as a drill file's bytes would be split;
  // the hostile test relies on the result holding no empty lines.
  return SplitDrillLines(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<std::string> FileLines(const std::string& path) {
  return SplitDrillLines(platform::ReadFileBytes(path));
}

// Makes a job with one design board per (x, y) place, every other board field left at its default.
Job Boards(std::initializer_list<std::pair<double, double>> places) {
  Job job;
  for (const auto& [x, y] : places) {
    Board b;
    b.posX = x;
    b.posY = y;
    job.boards.push_back(b);
  }
  return job;
}

TEST(ExcellonNumbers, ReadAndWrittenInEachZeroRule) {
  // Under LeadingOmitted the digits end at the last decimal place, so "12345" in 2:4 is 1.2345 and
  // "1" is 0.0001. Under TrailingOmitted they start at the first integer place, so "032" pads to
  // 032000, which is 3.2. Kept "000150" is 00.0150. A written point, as in "1.5" or "-.25",
  // overrides the digit counts.
  const struct {
    const char* text;
    ExcellonFormat format;
    double value;
  } reads[] = {
      {"12345", Format(2, 4, Zeros::LeadingOmitted), 1.2345},  {"032", Format(2, 4, Zeros::TrailingOmitted), 3.2},
      {"-005", Format(2, 4, Zeros::TrailingOmitted), -0.5},    {"+26000", Format(3, 3, Zeros::LeadingOmitted, true), 26.0},
      {"1", Format(2, 4, Zeros::LeadingOmitted), 0.0001},      {"1.5", Format(2, 4, Zeros::TrailingOmitted), 1.5},
      {"-.25", Format(2, 4, Zeros::LeadingOmitted), -0.25},    {"000150", Format(2, 4, Zeros::Kept), 0.015},
  };
  for (const auto& r : reads) {
    double v = 0;
    EXPECT_TRUE(ReadExcellonNumber(r.text, r.format, v)) << r.text;
    EXPECT_NEAR(r.value, v, 1e-12) << r.text;
  }
  // Refused: nothing at all, a bare sign, two points, a letter, and a 19-digit run.
  for (const char* bad : {"", "+", "-", "1.2.3", "12a", "1234567890123456789"}) {
    double v = 0;
    EXPECT_FALSE(ReadExcellonNumber(bad, Format(2, 4, Zeros::LeadingOmitted), v)) << bad;
  }
  // Writing drops zeros by the same rules: 3.2345 in 2:4 is 032345, written 32345 without the
  // leading zero; 3.2 is 032000, written 032 without the trailing ones; Kept writes all six digits
  // after the sign, as -005000; zero stays "0" under either rule.
  const struct {
    double value;
    ExcellonFormat format;
    const char* text;
  } writes[] = {
      {3.2345, Format(2, 4, Zeros::LeadingOmitted), "32345"}, {3.2345, Format(2, 4, Zeros::TrailingOmitted), "032345"},
      {3.2345, Format(2, 4, Zeros::Kept), "032345"},          {3.2, Format(2, 4, Zeros::TrailingOmitted), "032"},
      {0.0, Format(2, 4, Zeros::TrailingOmitted), "0"},      {0.0, Format(2, 4, Zeros::LeadingOmitted), "0"},
      {-0.5, Format(2, 4, Zeros::Kept), "-005000"},           {12.0, Format(2, 4, Zeros::TrailingOmitted), "12"},
  };
  for (const auto& w : writes) EXPECT_EQ(w.text, WriteExcellonNumber(w.value, w.format)) << w.value;
  ExcellonFormat decimal = Format(3, 3, Zeros::LeadingOmitted, true);
  decimal.decimalPoint = true;
  // With decimalPoint set the value is written with a point and no padding, 120.65 rather than
  // 120650.
  EXPECT_EQ("120.65", WriteExcellonNumber(120.65, decimal));
  EXPECT_EQ("-80.01", WriteExcellonNumber(-80.01, decimal));
  // Every number written is read back as itself.
  for (const auto& w : writes) {
    double v = 0;
    // Round trip: each written text parsed with the same format gives back its value within 1e-9.
    ASSERT_TRUE(ReadExcellonNumber(WriteExcellonNumber(w.value, w.format), w.format, v));
    EXPECT_NEAR(w.value, v, 1e-9);
  }
}

// Drill files as the CAD tools write them (P-CAD, Eagle, gEDA, KiCad with routes and a slot,
// Allegro with a repeat and a slot and no header, Altium 2:4 and 2:5, one that states nothing,
// one that switches units and goes incremental): read as they state themselves, and panelized
// for one and two boards, every point is found again, moved by its board, by a reader that is
// told nothing but what the written file says.
TEST(ExcellonFiles, EveryToolsFileReadsAsItSaysAndKeepsEveryHolePerBoard) {
  // Each drill fixture sits next to a ".expected" file listing its points as "x y" lines, with
  // tool lines starting with T and comments with #.
  const std::string dir = std::string(DRUMPLOT_TEST_DATA) + "/fixtures/drill";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string path = entry.path().string();
    // Skips the companion files themselves, so only drill files are counted.
    if (path.size() > 9 && path.substr(path.size() - 9) == ".expected") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    // The expected points, and the format the reference reader fell back on.
    std::ifstream expected(path + ".expected");
    std::string line, units, digits, zeros;
    std::vector<DrillPoint> points;
    while (std::getline(expected, line)) {
      std::istringstream in(line);
      // The "# fallback:" line names the units, digits and zero rule the reference reader was
      // given; they become the fallback for a file whose header does not state them.
      if (line.rfind("# fallback:", 0) == 0) {
        std::string word;
        while (in >> word) {
          if (word == "--units") in >> units;
          if (word == "--digits") in >> digits;
          if (word == "--zeros") in >> zeros;
        }
        continue;
      }
      // Blank lines, comments and tool lines carry no point.
      if (line.empty() || line[0] == '#' || line[0] == 'T') continue;
      DrillPoint p;
      in >> p.x >> p.y;
      points.push_back(p);
    }
    // Digits are read as "I:D" with a one-digit integer count, so "2:4" gives 2 and 4; any zero
    // word other than "trailing" or "none" means leading zeros omitted, and only "mm" means
    // metric.
    ExcellonFormat fallback = Format(std::stoi(digits.substr(0, 1)), std::stoi(digits.substr(2)),
                                     zeros == "trailing" ? Zeros::TrailingOmitted : zeros == "none" ? Zeros::Kept : Zeros::LeadingOmitted,
                                     units == "mm");
    // Points come out in file order, so they are compared with the expected list index by index.
    const ExcellonProgram program = ReadExcellon(FileLines(path), fallback);
    const std::vector<DrillPoint> read = PlacedPoints(program);
    ASSERT_EQ(points.size(), read.size());
    for (std::size_t k = 0; k < read.size(); ++k) {
      EXPECT_NEAR(points[k].x, read[k].x, 1e-6) << "point " << k;
      EXPECT_NEAR(points[k].y, read[k].y, 1e-6) << "point " << k;
    }
    // First one board at the origin, then two boards, so the second pass also checks that each
    // hole is copied once per board.
    for (const Job& job : {Boards({{0, 0}}), Boards({{0.5, 0.25}, {3.5, 1.75}})}) {
      // Panelizes in the format the reader settled on, shifting every hole by 0.1 in x and -0.05
      // in y on top of its board position.
      const PanelizedDrill drill = PanelizeDrill(program, job, program.format, 0.1, -0.05, MarkDrillTable{});
      EXPECT_NO_THROW(VerifyPanelizedDrill(drill, program.format));
      // Another reader's defaults: only what the written file states can give the holes back.
      const std::vector<DrillPoint> back = PlacedPoints(ReadExcellon(drill.lines, Format(4, 1, Zeros::TrailingOmitted, !program.format.metric)));
      ASSERT_EQ(points.size() * job.boards.size(), back.size());
      for (std::size_t b = 0; b < job.boards.size(); ++b) {
        // The copies of a block follow each other; over the whole file each board's copy of each
        // point is there once, moved by one offset.
        std::size_t found = 0;
        for (const DrillPoint& p : points) {
          // Where this point must be on board b: a point at (1, 1) on the second board goes to 1 +
          // 3.5 + 0.1 = 4.6 and 1 + 1.75 - 0.05 = 2.7.
          const double x = p.x + job.boards[b].posX + 0.1, y = p.y + job.boards[b].posY - 0.05;
          for (const DrillPoint& q : back) {
            // Half a thousandth of tolerance absorbs the rounding of the written digits.
            if (std::fabs(q.x - x) < 0.0005 && std::fabs(q.y - y) < 0.0005) {
              ++found;
              break;
            }
          }
        }
        EXPECT_EQ(points.size(), found) << "board " << b + 1;
      }
    }
  }
  // Keeps an empty or misplaced fixture directory from passing with nothing checked.
  EXPECT_GE(files, 9);
}

TEST(ExcellonFiles, WhatCannotBeReadOrMovedIsRefusedWithItsLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"M48\nMETRIC,TZ\n%\nT1\nX12.3.4Y1\nM30\n", "line 5: \"X12.3.4\" is not a number"},
      {"M48\nINCH,TZ\n%\nX1000Y+\nM30\n", "line 4: \"Y+\" is not a number"},
      {"M48\nINCH\n%\nG93X1000Y0\nX1Y1\nM30\n", "line 4: \"G93X1000Y0\" sets a new zero"},
      {"M48\nINCH\n%\nG81X1000Y1000\nM30\n", "line 4: \"G81X1000Y1000\" places something the panelizer cannot move"},
      {"M48\nINCH\n%\nX1Y1\nR0X100\nM30\n", "line 5: \"R0X100\" repeats a hole 0 times"},
      {"M48\nINCH\n%\nX1Y1G85\nM30\n", "line 4: the slot \"X1Y1G85\" has no end"},
  };
  // Each text holds one fault; the message must name the 1-based line holding it and quote the
  // offending word or line.
  for (const auto& c : cases) {
    try {
      ReadExcellon(Lines(c.text), Format(2, 4, Zeros::LeadingOmitted));
      ADD_FAILURE() << c.text << " was read";
    } catch (const DrillError& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
    }
  }
}

// Two holes that the output format cannot tell apart are never merged in silence; a format
// with room for them keeps both.
TEST(ExcellonFiles, HolesTheOutputWouldMergeAreRefused) {
  // The two X values differ by 0.00004 inch, and a 2:3 output writes both as 1.000, so
  // VerifyPanelizedDrill must throw; the format the reader derived from the file keeps them apart.
  const ExcellonProgram program = ReadExcellon(Lines("M48\nINCH,TZ\n%\nT1\nX1.00000Y1.0\nX1.00004Y1.0\nM30\n"), Format(2, 4, Zeros::LeadingOmitted));
  const Job job = Boards({{0, 0}});
  const ExcellonFormat coarse = Format(2, 3, Zeros::LeadingOmitted);
  try {
    VerifyPanelizedDrill(PanelizeDrill(program, job, coarse, 0, 0, MarkDrillTable{}), coarse);
    ADD_FAILURE() << "two holes merged";
  } catch (const DrillError& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("1 hole lands on the place of another")) << e.what();
  }
  EXPECT_NO_THROW(VerifyPanelizedDrill(PanelizeDrill(program, job, program.format, 0, 0, MarkDrillTable{}), program.format));
}

TEST(DrillPanelize, BlocksRepeatPerDesignBoardMarksBeforeM30) {
  Job job;
  for (double x : {0.0, 1.0, 2.0}) {
    Board b;
    b.posX = x;
    b.posY = 0.5;
    b.originX = 0.25;
    b.originY = 0.125;
    job.boards.push_back(b);
  }
  Board mark;
  mark.isMark = true;
  mark.markName = "cross";
  mark.posX = 4.0;
  mark.posY = 0.0;
  job.boards.insert(job.boards.begin() + 1, mark);  // marks are skipped wherever they stand
  // The header states inch with trailing zeros kept; read in 2:3, the holes X1000 to X10000 Y1000
  // are at 1 to 10 inches, y 1 inch.
  std::string text = "M48\nINCH,TZ,00.000\nT01C0.02\n%\nT01\n";
  for (int i = 1; i <= 10; ++i) text += "X" + std::to_string(i) + "000Y1000\n";
  text += "T02\nY2000\n";  // only Y: X carries over from the line before
  // The first entry holds the job's cross mark with its tool line; the second is unused and named
  // "None".
  const MarkDrillTable marks = DrillMarkTable(job);
  ASSERT_TRUE(marks[0].used);
  EXPECT_EQ("cross", marks[0].name);
  EXPECT_EQ("T01F095S3", marks[0].toolLine);
  EXPECT_FALSE(marks[1].used);
  EXPECT_EQ("None", marks[1].name);

  const ExcellonFormat f = Format(2, 3, Zeros::LeadingOmitted);
  const PanelizedDrill d = PanelizeDrill(ReadExcellon(Lines(text), f), job, f, 0, 0, marks);
  // The header is kept, with a FILE_FORMAT line after M48 and G90 after the %, so the body is
  // absolute whatever the input said.
  std::vector<std::string> expected = {"M48", ";FILE_FORMAT=2:3", "INCH,TZ,00.000", "T01C0.02", "%", "G90", "T01"};
  // Per tool, the copies for the three design boards follow each other; design holes move by the
  // board position only, so hole i on the board at x 1 lands at i + 1 and y 1 + 0.5 = 1.5.
  for (const double x : {0.0, 1.0, 2.0}) {
    for (int i = 1; i <= 10; ++i) expected.push_back("X" + WriteExcellonNumber(i + x, f) + "Y1500");
  }
  expected.push_back("T02");
  // The T02 hole inherits X10 and gets Y 2 + 0.5.
  for (const double x : {0.0, 1.0, 2.0}) expected.push_back("X" + WriteExcellonNumber(10 + x, f) + "Y2500");
  expected.push_back("T01F095S3");
  expected.push_back("X4250Y125");  // mark at its place plus the first design board's origin
  expected.push_back("M30");        // appended: the file had none
  EXPECT_EQ(expected, d.lines);
  // Thirty T01 and three T02 holes over three boards, plus the one mark hole: 34.
  EXPECT_EQ(34u, d.holes);
  EXPECT_NO_THROW(VerifyPanelizedDrill(d, f));

  // Without marks no tool line comes before M30; the board's place is written in the file's mm.
  Job plain;
  plain.boards.push_back(job.boards[0]);
  const ExcellonFormat mm = Format(3, 3, Zeros::LeadingOmitted, true);
  // The mm file's hole is at 1 mm; the board at y 0.5 inch adds 12.7 mm and the 0.5 inch x offset
  // adds 12.7 mm, giving 13.7 mm on both axes, written 13700 in 3:3.
  const PanelizedDrill m = PanelizeDrill(ReadExcellon(Lines("M48\nMETRIC,TZ,000.000\n%\nX1000Y1000\nM30\n"), mm), plain, mm, 0.5, 0,
                                         MarkDrillTable{});
  EXPECT_EQ((std::vector<std::string>{"M48", ";FILE_FORMAT=3:3", "METRIC,TZ,000.000", "%", "G90", "X13700Y13700", "M30"}), m.lines);
}

TEST(DrillPanelize, HostileFilesReadWithoutFault) {
  const Job job = Boards({{0, 0}, {1, 1}});
  // The explicit length keeps the embedded control and high bytes inside the string.
  const std::string junk("X\xff-9999999999999999999999999Y--..5\x01\x02M30", 38);
  // Empty input, blank lines, coordinates without digits, mixed units, a header without %, a huge
  // repeat count and stray header markers.
  for (const std::string& text : {std::string(""), std::string("\n\n\n"), std::string("X\nY\nX-\n"), junk,
                                 std::string("METRIC\nX1.5Y2\nINCH\nX15000Y-\n"), std::string("M48\nT1\nX10000Y10000\n"),
                                 std::string("R999999X1\n"), std::string("%\n%\nM48\n%\nM48\n")}) {
    const std::vector<std::string> lines = Lines(text);
    for (const auto& line : lines) EXPECT_FALSE(line.empty());
    try {
      const ExcellonProgram program = ReadExcellon(lines, Format(2, 4, Zeros::TrailingOmitted));
      const PanelizedDrill d = PanelizeDrill(program, job, program.format, 0, 0, MarkDrillTable{});
      // Whatever is accepted ends with an M30 line, appended if the input had none; anything not
      // accepted must come as DrillError, since no other exception is caught.
      EXPECT_EQ(0u, d.lines.back().rfind("M30", 0));
      VerifyPanelizedDrill(d, program.format);
    } catch (const DrillError&) {
      // refused with its line: fine
    }
  }
}

TEST(DrillPanelize, CommandRefusesWithoutWritingAndWritesThePanel) {
  TempDir dir;
  ScriptedInteraction ui;
  MainWindow w(ui, dir.File("derevov.ini"), dir.Path());
  w.Show();
  // A one-board job at x 1 inch; the input files use CRLF line ends.
  w.job.boards.emplace_back();
  w.job.boards[0].posX = 1.0;
  std::ofstream(dir.File("in.drl")) << "M48\r\nT1\r\nX10000Y10000\r\n";
  std::ofstream(dir.File("empty.drl")) << "\r\n\r\n";
  std::ofstream(dir.File("bad.drl")) << "M48\r\nINCH\r\n%\r\nX1..0Y1\r\n";
  // Runs the command with the dialog's files set by the scripted modal answer, clearing old
  // messages so LastMessage belongs to this run.
  auto run = [&](const std::string& in, const std::string& out) {
    ui.messages.clear();
    ui.onModal = [&](platform::ModalDialog& d) {
      if (auto* p = dynamic_cast<PanelizeDrillDialog*>(&d)) {
        p->inputFile = in;
        p->outputFile = out;
      }
      return true;
    };
    return w.PanelizeDrillFile();
  };
  // An output name of "x" is refused with kNoOutput.
  EXPECT_FALSE(run(dir.File("in.drl"), "x").written);
  EXPECT_EQ(kNoOutput, ui.LastMessage());
  EXPECT_FALSE(run(dir.File("empty.drl"), dir.File("out.drl")).written);
  EXPECT_EQ(kEmptyDrill, ui.LastMessage());
  // A missing input gives the same message as one holding only blank lines.
  EXPECT_FALSE(run(dir.File("missing.drl"), dir.File("out.drl")).written);
  EXPECT_EQ(kEmptyDrill, ui.LastMessage());
  EXPECT_FALSE(run(dir.File("bad.drl"), dir.File("out.drl")).written);
  EXPECT_NE(std::string::npos, ui.LastMessage().find("line 4: \"X1..0\" is not a number"));
  // None of the refusals created the output file.
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.drl")));

  // The file states nothing: the job's format reads it, and says so.
  w.job.dataFormat.intDigits = 2;
  w.job.dataFormat.decDigits = 4;
  const DrillPanelizeResult r = run(dir.File("in.drl"), dir.File("out.drl"));
  ASSERT_TRUE(r.written);
  EXPECT_TRUE(r.formatFromJob);
  EXPECT_EQ("inch, 2:4, leading zeros omitted", r.formatRead);
  std::stringstream text;
  text << std::ifstream(dir.File("out.drl")).rdbuf();
  // The output keeps CRLF, states 2:4 and an inch leading-zero header, and the hole moves from 1
  // to 2 inches in x by the board position.
  EXPECT_EQ("M48\r\n;FILE_FORMAT=2:4\r\nINCH,TZ,00.0000\r\nT1\r\n%\r\nG90\r\nX20000Y10000\r\nM30\r\n", text.str());
  // The picture: 180 pixels per inch over the plotting area, a cross on the hole at (2 inch, 1 inch).
  ASSERT_EQ(2700, r.picture.Height());
  EXPECT_EQ(static_cast<int>(std::nearbyint(w.settings.areaWidth / 13.3 * 2500)), r.picture.Width());
  // The lines run from 3 pixels before to 4 after, the end pixel not drawn: 7 pixels each way.
  for (int d = -3; d <= 3; ++d) {
    // At 180 pixels per inch, the hole at (2, 1) inch is pixel (360, 180); its cross covers 360 ±
    // 3 both ways.
    EXPECT_EQ(platform::kBlack, r.picture.ColourOf(r.picture.GetPixel(360 + d, 180)));
    EXPECT_EQ(platform::kBlack, r.picture.ColourOf(r.picture.GetPixel(360, 180 + d)));
  }
  // One pixel beyond the cross on each side stays white.
  EXPECT_EQ(platform::kWhite, r.picture.ColourOf(r.picture.GetPixel(360 + 4, 180)));
  EXPECT_EQ(platform::kWhite, r.picture.ColourOf(r.picture.GetPixel(360 - 4, 180)));
}

}  // namespace
}  // namespace composer
