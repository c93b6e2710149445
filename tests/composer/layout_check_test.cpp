/*
 * Tests CheckLayout and SlotReplacedWarning on boards built in memory, with real files written to
 * a temporary directory. A table of cases runs each layout through CheckLayout with only slot 1
 * selected and matches the warnings by substring. The cases cover placement (overlap, outside the
 * area), the kind of file in a layer slot (drill file, BMP, missing file) and an empty film. A
 * last part shows that unselected slots are not examined and that, with the final argument false,
 * this call returns no warning.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "composer/layout_check.h"
#include "support/temp_dir.h"

namespace composer {
namespace {

using testing_support::TempDir;

// Fills only slot 1 (gerberFile[0]); the other slots keep what a default Board holds, so slot 2 of
// a board made here has no file.
Board MakeBoard(double x, double y, double w, double h, const std::string& file) {
  Board b;
  b.posX = x;
  b.posY = y;
  b.sizeX = w;
  b.sizeY = h;
  b.gerberFile[0] = file;
  return b;
}

// Matches by substring, so each expected entry need only be a fragment of one warning.
bool Has(const std::vector<std::string>& warnings, const std::string& text) {
  for (const std::string& w : warnings) {
    if (w.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(LayoutCheck, WarnsOfBoardsOutsideOverlappingNotGerberAndEmptyFilms) {
  TempDir dir;
  const std::string gerber = dir.File("top.gbr"), drill = dir.File("holes.drl"), picture = dir.File("art.bmp");
  std::ofstream(gerber) << "%FSLAX24Y24*%\nX0Y0D02*\nM02*\n";
  std::ofstream(drill) << "M48\nT1C0.8\n%\nT1\nX1000Y1000\nM30\n";
  std::ofstream(picture) << "BM\x3e\x00\x00\x00 not much of a picture";
  Settings s;  // 340 x 370 mm
  // A board starting 0.5 before areaWidth with a width of 1 ends 0.5 past it, which is the "beyond
  // the circumference" case.
  const double area = s.areaWidth;
  struct Case {
    const char* name;
    std::vector<Board> boards;
    std::vector<std::string> expected;  // parts of warnings; empty: none
  } cases[] = {
      {"apart and inside", {MakeBoard(0, 0, 1, 1, gerber), MakeBoard(1, 0, 1, 1, gerber)}, {}},
      {"overlap", {MakeBoard(0, 0, 2, 2, gerber), MakeBoard(1, 1, 2, 2, gerber)}, {"Boards 1 and 2 overlap"}},
      {"beyond the circumference", {MakeBoard(area - 0.5, 0, 1, 1, gerber)}, {"Board 1 (", "outside the plotting area"}},
      {"left of zero", {MakeBoard(-0.1, 0, 1, 1, gerber)}, {"outside the plotting area"}},
      {"drill file as a layer", {MakeBoard(0, 0, 1, 1, drill)}, {"Excellon drill file"}},
      {"picture as a layer", {MakeBoard(0, 0, 1, 1, picture)}, {"BMP picture"}},
      {"missing file", {MakeBoard(0, 0, 1, 1, dir.File("gone.gbr"))}, {"gone.gbr"}},
      {"no files", {MakeBoard(0, 0, 1, 1, "")}, {"The film would be empty"}},
      {"no boards", {}, {"The film would be empty"}},
  };
  // Only slot 1 is checked in the loop, the slot MakeBoard fills.
  std::array<bool, kLayerSlots> layer1{};
  layer1[0] = true;
  for (const Case& c : cases) {
    Job job;
    job.boards = c.boards;
    const std::vector<std::string> warnings = CheckLayout(job, s, layer1, true);
    // Warnings must appear exactly when some are expected; on failure the first warning is printed
    // to identify it.
    EXPECT_EQ(c.expected.empty(), warnings.empty()) << c.name << ": " << (warnings.empty() ? "" : warnings[0]);
    for (const std::string& part : c.expected) EXPECT_TRUE(Has(warnings, part)) << c.name << ": " << part;
  }
  // Only the layers asked for are looked at; the empty film is an export's concern.
  Job job;
  job.boards = {MakeBoard(0, 0, 1, 1, drill)};
  std::array<bool, kLayerSlots> layer2{};
  // Slot 2 holds no file on this board, so the drill file in slot 1 is never looked at.
  layer2[1] = true;
  EXPECT_FALSE(Has(CheckLayout(job, s, layer2, true), "Excellon"));
  // With the last argument false, not even the empty-film warning is given, so the list is empty.
  EXPECT_TRUE(CheckLayout(job, s, layer2, false).empty());
}

TEST(LayoutCheck, SaysWhenASlotsFileIsReplaced) {
  Settings s;
  const Board b = MakeBoard(0, 0, 1, 1, "/a/top.gbr");
  // Slot 2 of b is empty, so filling it replaces nothing; putting the same path back into slot 1
  // replaces nothing either.
  EXPECT_EQ("", SlotReplacedWarning(b, 1, 2, "/a/bottom.gbr", s));
  EXPECT_EQ("", SlotReplacedWarning(b, 1, 1, "/a/top.gbr", s));
  // Only a different file in an occupied slot warns, naming the board number passed (3), the old
  // path and the new one.
  const std::string w = SlotReplacedWarning(b, 3, 1, "/a/other.gbr", s);
  EXPECT_NE(std::string::npos, w.find("board 3 held /a/top.gbr; it now holds /a/other.gbr")) << w;
}

}  // namespace
}  // namespace composer
