/*
 * Checks job files, settings, the main window's questions and board placement. EncodeBoard lays a
 * Board out as a fixed-size record; SaveJobFile writes such records one after another, and
 * LoadJobFile reads them back, locking the boards unless told LockOnLoad::AsSaved and refusing
 * damaged or irregular files. LooksLikeJobFile tells a job from other files by its first record.
 * ReadSettings reads the profile with case-free keys, falls back to defaults with warnings and
 * writes the unit key. MainWindow, driven through ScriptedInteraction, asks before discarding or
 * replacing anything.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "composer/job_file.h"
#include "composer/main_window.h"
#include "composer/settings.h"
#include "platform/files.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace composer {
namespace {

using testing_support::ScriptedInteraction;
using testing_support::TempDir;

// Distinct values in paths, aperture file, position, size, origin, flags, format and mark name let
// each one be found in the record.
Board SampleBoard() {
  Board b;
  b.gerberFile[0] = "/boards/top.gbr";
  b.gerberFile[4] = "/boards/silk.gbr";
  b.apertureFile[0] = "/boards/top.env";
  b.posX = 1.25;
  b.posY = 2.5;
  b.sizeX = 3.0;
  b.sizeY = 4.0;
  b.originX = -0.5;
  b.originY = 0.75;
  b.active = true;
  b.format = {3, 4, 1, false, false};
  b.isMark = true;
  b.markName = "cross";
  return b;
}

double DoubleAt(const std::vector<std::uint8_t>& r, std::size_t at) {
  double v;
  std::memcpy(&v, &r[at], 8);  // the machine is little-endian like the file
  return v;
}

TEST(JobFile, RecordLayoutByteForByte) {
  // Each path field takes 251 bytes, a length byte then the text, so slot 5 starts at 4 × 251 =
  // 1004, and the aperture fields follow 18 Gerber fields at 18 × 251 = 4518; the doubles start at
  // 9040.
  const std::vector<std::uint8_t> r = EncodeBoard(SampleBoard());
  ASSERT_EQ(kBoardRecordSize, r.size());
  EXPECT_EQ(15, r[0]);
  EXPECT_EQ("/boards/top.gbr", std::string(reinterpret_cast<const char*>(&r[1]), 15));
  EXPECT_EQ(16, r[4 * 251]);  // slot 5
  EXPECT_EQ(15, r[4518]);     // aperture file of slot 1
  EXPECT_EQ(1.25, DoubleAt(r, 9040));
  EXPECT_EQ(2.5, DoubleAt(r, 9048));
  EXPECT_EQ(3.0, DoubleAt(r, 9056));
  EXPECT_EQ(4.0, DoubleAt(r, 9064));
  // Byte 9072 is the active flag and the five format bytes follow; the origins sit at 9080 and
  // 9088, then come the mark flag, the name length and the name.
  EXPECT_EQ(1, r[9072]);
  EXPECT_EQ((std::vector<std::uint8_t>{3, 4, 1, 0, 0}), std::vector<std::uint8_t>(r.begin() + 9073, r.begin() + 9078));
  EXPECT_EQ(-0.5, DoubleAt(r, 9080));
  EXPECT_EQ(0.75, DoubleAt(r, 9088));
  EXPECT_EQ(1, r[9096]);
  EXPECT_EQ(5, r[9097]);
  EXPECT_EQ("cross", std::string(reinterpret_cast<const char*>(&r[9098]), 5));
}

TEST(JobFile, LoadedBoardsAreLockedInactiveAndCaptionedByTheirFirstLongPath) {
  TempDir dir;
  Board b = SampleBoard();
  // The first path is too short to caption, so board 1 takes its caption from slot 5.
  b.gerberFile[0] = "a.g";  // four characters or fewer do not caption the board
  SaveJobFile(dir.File("j.WPR"), {b, SampleBoard()});
  const std::vector<Board> boards = LoadJobFile(dir.File("j.WPR"));
  ASSERT_EQ(2u, boards.size());
  for (const Board& loaded : boards) {
    EXPECT_TRUE(loaded.locked);
    EXPECT_FALSE(loaded.active);
  }
  EXPECT_EQ("/boards/silk.gbr", boards[0].caption);
  EXPECT_EQ("/boards/top.gbr", boards[1].caption);
  EXPECT_EQ(SampleBoard().format, boards[1].format);
  // A loaded board encodes back to a full record.
  EXPECT_EQ(EncodeBoard(boards[1]).size(), kBoardRecordSize);
}

TEST(JobFile, KeepsTheLockForTheCommandLineAndLocksEverythingInTheWindow) {
  TempDir dir;
  Board unlocked = SampleBoard(), locked = SampleBoard();
  unlocked.locked = false;
  locked.locked = true;
  SaveJobFile(dir.File("j.WPR"), {unlocked, locked});
  const auto asSaved = LoadJobFile(dir.File("j.WPR"), LockOnLoad::AsSaved);
  ASSERT_EQ(2u, asSaved.size());
  EXPECT_FALSE(asSaved[0].locked);
  EXPECT_TRUE(asSaved[1].locked);
  for (const Board& b : LoadJobFile(dir.File("j.WPR"))) EXPECT_TRUE(b.locked);
  // A record written elsewhere (reserved bytes zero, or anything else) is locked.
  for (std::uint8_t fill : {0x00, 0x5A}) {
    std::vector<std::uint8_t> record = EncodeBoard(unlocked);
    // Filling everything from byte 9162 to the record's end replaces what EncodeBoard put there;
    // AsSaved still locks such a board.
    std::fill(record.begin() + 9162, record.end(), fill);
    platform::WriteFileAtomically(dir.File("other.WPR"), record);
    EXPECT_TRUE(LoadJobFile(dir.File("other.WPR"), LockOnLoad::AsSaved).at(0).locked) << int(fill);
  }
}

TEST(JobFile, IsKnownByItsFirstRecord) {
  const std::vector<std::uint8_t> record = EncodeBoard(SampleBoard());
  // An empty file counts as a job with no boards.
  EXPECT_TRUE(LooksLikeJobFile({}, 0));
  // The size argument is the file's size: 20000 bytes behind a valid first record pass.
  EXPECT_TRUE(LooksLikeJobFile(record, 20000));
  EXPECT_FALSE(LooksLikeJobFile(record, 9000));  // shorter than one record and not empty
  // Text of exactly one record's length, 9168 bytes.
  const std::string gerber(9168, 'X');
  EXPECT_FALSE(LooksLikeJobFile(std::span(reinterpret_cast<const std::uint8_t*>(gerber.data()), gerber.size()), 9168));
  std::vector<std::uint8_t> film(9168, 0);
  film[0] = 'L';
  film[1] = 'P';
  film[2] = 'S';
  // Byte 9076 is the fourth format byte, a boolean in SampleBoard's format; 7 fails the check.
  film[9076] = 7;  // not a flag
  EXPECT_FALSE(LooksLikeJobFile(film, 9168));
}

TEST(JobFile, SizesEmptyJobsShortTailsAndDamage) {
  TempDir dir;
  SaveJobFile(dir.File("empty.WPR"), {});
  // An empty job writes a zero-length file.
  EXPECT_EQ(0u, std::filesystem::file_size(dir.File("empty.WPR")));
  EXPECT_TRUE(LoadJobFile(dir.File("empty.WPR")).empty());

  // 20,000 bytes hold two boards; the last 1,664 bytes are ignored.
  std::vector<std::uint8_t> bytes = EncodeBoard(SampleBoard());
  const auto second = EncodeBoard(SampleBoard());
  bytes.insert(bytes.end(), second.begin(), second.end());
  // Two 9168-byte records fill 18336 bytes; the 0x5A padding up to 20000 is shorter than a record
  // and is dropped.
  bytes.resize(20000, 0x5A);
  platform::WriteFileAtomically(dir.File("tail.WPR"), bytes);
  EXPECT_EQ(2u, LoadJobFile(dir.File("tail.WPR")).size());

  // A record whose position is not a number is refused, naming the file.
  std::vector<std::uint8_t> damaged = EncodeBoard(SampleBoard());
  // Eight 0xFF bytes read as a double give a NaN, so position X is no number.
  std::memset(&damaged[9040], 0xFF, 8);
  platform::WriteFileAtomically(dir.File("bad.WPR"), damaged);
  try {
    LoadJobFile(dir.File("bad.WPR"));
    ADD_FAILURE() << "accepted";
  } catch (const JobFileError& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("bad.WPR"));
  }
  // A missing file is a FileError, not a JobFileError.
  EXPECT_THROW(LoadJobFile(dir.File("missing.WPR")), platform::FileError);
}

TEST(Settings, FreshDefaultsAndTheUnitKeyIsWritten) {
  TempDir dir;
  platform::ProfileFile file(dir.File("derevov.ini"));
  // Reading a fresh profile yields the defaults and writes the unit key, as the last check reads
  // back.
  const Settings s = ReadSettings(file);
  EXPECT_EQ("Inch", s.unit);
  EXPECT_EQ(64, s.memoryMB);
  EXPECT_NEAR(units::MmToInches(340), s.areaWidth, 1e-12);
  EXPECT_NEAR(units::MmToInches(370), s.areaHeight, 1e-12);
  EXPECT_EQ(units::Length::FromMm(6.35), s.tech.distance);
  EXPECT_EQ(units::Length{}, s.tech.left);
  EXPECT_EQ("", s.marks[0].name);
  EXPECT_EQ("Lay_1", s.layerNames[0]);
  EXPECT_EQ("Lay_18", s.layerNames[17]);
  EXPECT_EQ(16711680u, s.layerColours[0]);
  EXPECT_EQ(255u, s.layerColours[1]);
  EXPECT_EQ(0u, s.layerColours[2]);
  EXPECT_EQ(32768u, s.layerColours[3]);
  // Every layer has a colour of its own.
  EXPECT_EQ(s.layerColours.size(), std::set<platform::Colour>(s.layerColours.begin(), s.layerColours.end()).size());
  EXPECT_EQ(67108865u, s.BandBudget());
  EXPECT_EQ("Inch", platform::ProfileFile(dir.File("derevov.ini")).ReadString("Setup", "Jednotka", ""));
}

TEST(Settings, KeysMatchWithoutCaseAndRulesApply) {
  TempDir dir;
  // Section and key names differ in case from the ones the code asks for; Sirka counts 1/10000 mm
  // and Distance micrometres.
  std::ofstream(dir.File("derevov.ini")) << "[setup]\r\nJEDNOTKA=cm\r\nsirka=500000\r\nVyska=3700000\r\nMEMORY=32\r\n"
                                            "Distance=1000\r\nNameM1=cross\r\nPathM1=/m/cross.gbr\r\n[LAYERS]\r\nname3=Silk\r\n";
  platform::ProfileFile file(dir.File("derevov.ini"));
  Settings s = ReadSettings(file);
  EXPECT_EQ("cm", s.unit);
  EXPECT_FALSE(s.InchMode());
  // 500000 is 50 mm, and a width under 4 inches becomes 4 inches.
  EXPECT_EQ(4.0, s.areaWidth);  // 50 mm is under 4 inches
  EXPECT_EQ(32, s.memoryMB);
  EXPECT_EQ(units::Length::FromMm(1), s.tech.distance);
  EXPECT_EQ("cross", s.marks[0].name);
  EXPECT_EQ("Silk", s.layerNames[2]);

  // Each dialog writes its keys as the file spells them; other keys stay.
  s.areaWidth = 10;
  s.tech.left = units::Length::FromMm(2.5);
  WriteArea(file, s);
  WriteTechArea(file, s);
  platform::ProfileFile again(dir.File("derevov.ini"));
  // 10 inches is 254 mm, written as 2540000; 2.5 mm of left margin is written as 2500.
  EXPECT_EQ(2540000, again.ReadInteger("Setup", "Sirka", 0));
  EXPECT_EQ(2500, again.ReadInteger("Setup", "Left", 0));
  EXPECT_EQ("cross", again.ReadString("Setup", "NameM1", ""));
  // Keys that neither dialog writes stay in the file.
  EXPECT_EQ("Silk", again.ReadString("Layers", "Name3", ""));
}

class MainWindowTest : public ::testing::Test {
 protected:
  TempDir dir;
  ScriptedInteraction ui;
  MainWindow window{ui, dir.File("derevov.ini"), dir.Path()};
};

TEST_F(MainWindowTest, TextsOfTheWindow) {
  window.Show();
  // The 340 × 370 mm area default reads as 13.39 × 14.57 inches.
  EXPECT_EQ("NONAME.WPR", window.Caption());
  EXPECT_EQ("Plotting area (13.39Inch x 14.57Inch)", window.AreaCaption());
  window.settings.unit = "mm";
  EXPECT_EQ("Plotting area (340.00mm x 370.00mm)", window.AreaCaption());
  // In mm, the position (1, 2) inch shows as 25.4 and 50.8, rounded.
  EXPECT_EQ("25 : 51", window.StatusPosition(1.0, 2.0));
  EXPECT_EQ("F: RS274 X,D 2:3,Abs Inch Leading", window.StatusFormat());
  window.job.dataFormat = {4, 5, 1, false, false};
  EXPECT_EQ("F: RS274 X,D 4:5,Incr mm Trailing", window.StatusFormat());
  // The plotting area fits the screen less 320 x 200 pixels.
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{1024, 768}, std::pair{800, 1600}}) {
    // For each screen size the scaled area stays within width - 320 and height - 200 pixels.
    const double scale = window.DisplayScale(w, h);
    EXPECT_LE(window.settings.areaWidth * scale, w - 320 + 1e-9);
    EXPECT_LE(window.settings.areaHeight * scale, h - 200 + 1e-9);
  }
}

TEST_F(MainWindowTest, QuestionsBeforeNewCloseAndOpen) {
  window.Show();
  EXPECT_TRUE(window.NewJob());  // no board: nothing at all, no question
  EXPECT_TRUE(ui.messages.empty());
  window.job.boards.push_back(SampleBoard());
  window.job.name = dir.File("a.WPR");
  // Cancel on the not-saved question keeps the job as it is.
  ui.answer = platform::MessageAnswer::Cancel;
  EXPECT_FALSE(window.NewJob());
  EXPECT_EQ(std::string(kNotSaved), ui.LastMessage());
  EXPECT_EQ(1u, window.job.boards.size());
  ui.answer = platform::MessageAnswer::No;
  // No discards the boards without saving.
  EXPECT_TRUE(window.CloseJob());
  EXPECT_TRUE(window.job.boards.empty());
  EXPECT_EQ(dir.File("a.WPR"), window.job.name);  // Close keeps the name
  window.job.boards.push_back(SampleBoard());
  EXPECT_TRUE(window.NewJob());
  EXPECT_EQ("NONAME.WPR", window.job.name);
  EXPECT_FALSE(window.job.boardSelected);
  // Yes on Open saves under the current name first.
  window.job.boards.push_back(SampleBoard());
  window.job.name = dir.File("b.WPR");
  SaveJobFile(dir.File("c.WPR"), {SampleBoard(), SampleBoard(), SampleBoard()});
  // Yes saves the current job as b.WPR before c.WPR replaces it with three locked boards.
  ui.answer = platform::MessageAnswer::Yes;
  EXPECT_TRUE(window.OpenJob(dir.File("c.WPR")));
  EXPECT_EQ(1u, LoadJobFile(dir.File("b.WPR")).size());
  EXPECT_EQ(3u, window.job.boards.size());
  EXPECT_TRUE(window.job.boardSelected);
  // Loaded boards are locked: dragging one is refused.
  EXPECT_FALSE(window.DragBoard(0, 5, 5));
  EXPECT_EQ(std::string(kLocked), ui.LastMessage());
  // Unlocking board 0 lets the same drag through.
  window.LockBoard(0, false);
  EXPECT_TRUE(window.DragBoard(0, 5, 5));
}

// The window opens only jobs, asks before a job replaces a file of another kind, and asks to
// save only what changed; "Yes" saves a named job in place.
TEST_F(MainWindowTest, OpenAndSaveKnowWhatIsAJobAndWhatChanged) {
  window.Show();
  const std::string gerber = dir.File("top.gbr");
  const std::string text = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\nX0Y0D03*\nM02*\n";
  // A small valid Gerber file, written with the same atomic write the jobs use.
  platform::WriteFileAtomically(gerber, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  const auto before = platform::ReadFileBytes(gerber);
  // Open refuses what is no job; the job stays as it was.
  window.job.boards.push_back(SampleBoard());
  // Refused with a message naming the file's kind; the one board stays.
  EXPECT_FALSE(window.OpenJob(gerber));
  EXPECT_EQ(gerber + " is a Gerber file, not a job; nothing was opened", ui.LastMessage());
  EXPECT_EQ(1u, window.job.boards.size());
  // Save over it asks, naming what it is; No leaves it.
  window.job.name = gerber;
  ui.answer = platform::MessageAnswer::No;
  // No leaves the Gerber bytes unchanged; Yes overwrites the file with a one-board job.
  EXPECT_FALSE(window.SaveJob());
  EXPECT_EQ("top.gbr is a Gerber file, not a job. Replace it?", ui.LastMessage());
  EXPECT_EQ(before, platform::ReadFileBytes(gerber));
  ui.answer = platform::MessageAnswer::Yes;
  EXPECT_TRUE(window.SaveJob());
  EXPECT_EQ(1u, LoadJobFile(gerber).size());
  // Saved: nothing to ask. Selecting a board is no change; moving it is.
  ui.messages.clear();
  // After a save the job is unmodified; selecting a board does not change that, so Close asks
  // nothing.
  EXPECT_FALSE(window.Modified());
  window.job.Select(0);
  EXPECT_TRUE(window.CloseJob());
  EXPECT_TRUE(ui.messages.empty());
  window.job.name = dir.File("named.WPR");
  // Adding a board to the emptied job marks it modified.
  window.job.boards.push_back(SampleBoard());
  EXPECT_TRUE(window.Modified());
  // Yes saves a named job in place, without a file dialog.
  ui.answer = platform::MessageAnswer::Yes;
  EXPECT_TRUE(window.CloseJob());
  EXPECT_EQ(std::string(kNotSaved), ui.LastMessage());
  // The saved file holds the single board added since Close emptied the job.
  EXPECT_EQ(1u, LoadJobFile(dir.File("named.WPR")).size());
}

TEST_F(MainWindowTest, MemoryBelowSixtyFourShowsTheHint) {
  // Memory of 32 lies inside 10 to 768, so there is no warning, only the hint for values under 64.
  std::ofstream(dir.File("derevov.ini")) << "[Setup]\nmemory=32\n";
  window.Show();
  EXPECT_EQ(std::string(kMemoryHint), ui.LastMessage());
}

TEST(Placement, PanelizeMoveMarksAndRelativeMoves) {
  TempDir dir;
  Job job;
  job.boards.push_back(SampleBoard());
  job.boards[0].posX = 0;
  job.boards[0].posY = 0;
  job.boards[0].sizeX = 2.0;
  job.boards[0].sizeY = 1.0;
  job.boards[0].locked = false;
  // Board 0, 2 × 1 inches, unlocked and selected.
  job.boardSelected = true;
  // Two copies to the right; one starting beyond the area is not made, one sticking out is.
  EXPECT_EQ(2, job.Panelize(2, 0, units::Length::FromInch(1), {}, 6.5, 10));
  ASSERT_EQ(3u, job.boards.size());
  EXPECT_DOUBLE_EQ(3.0, job.boards[1].posX);
  EXPECT_DOUBLE_EQ(6.0, job.boards[2].posX);  // right edge at 8 inches, beyond 6.5
  EXPECT_TRUE(job.boards[1].locked);
  EXPECT_FALSE(job.boards[1].active);
  // In a 6-inch area only the copy at x = 3 starts inside; x = 6 is on the edge.
  EXPECT_EQ(1, job.Panelize(3, 0, units::Length::FromMm(25.4), {}, 6.0, 10));
  job.MoveTo(0, {}, {});
  EXPECT_EQ(0, job.boards[0].posX);
  job.SetLocked(-1, false);
  job.SetLocked(1, true);
  // Board 1 ends at (4, -0.5), one inch right and 500 mil down from (3, 0), while board 0 stays at
  // 0.
  job.RelativeMove(units::Length::FromMm(25.4), units::Length::FromMil(-500));
  EXPECT_DOUBLE_EQ(4.0, job.boards[1].posX);
  EXPECT_DOUBLE_EQ(-0.5, job.boards[1].posY);
  EXPECT_DOUBLE_EQ(0.0, job.boards[0].posX);

  Settings settings;
  settings.marks[0] = {"one", "/m/1.gbr"};
  settings.marks[1] = {"two", "/m/2.gbr"};
  settings.marks[3] = {"four", "/m/4.gbr"};
  EXPECT_EQ(2u, Job::DefinedMarks(settings).size());  // stops at the empty third name
  // A usable mark file becomes a board with the file in every slot.
  std::ofstream(dir.File("cross.gbr")) << "%FSLAX24Y24*%\nG54D10*\nX0Y0D02*\nX1000Y1000D01*\nM02*\n";
  // Inserted at (1, 1) inch; a non-negative index means the file was accepted.
  const int index = job.InsertMark({"cross", dir.File("cross.gbr")}, units::Length::FromInch(1), units::Length::FromInch(1));
  ASSERT_GE(index, 0);
  const Board& mark = job.boards[static_cast<std::size_t>(index)];
  EXPECT_TRUE(mark.isMark);
  EXPECT_EQ("cross", mark.markName);
  for (int slot = 1; slot <= kLayerSlots; ++slot) EXPECT_EQ(dir.File("cross.gbr"), mark.File(slot));
  std::ofstream(dir.File("tiny.gbr")) << "X0Y0D03*";  // 8 bytes: not a usable mark
  EXPECT_EQ(-1, job.InsertMark({"tiny", dir.File("tiny.gbr")}));
}

TEST(JobFile, NothingIsWrittenThatTheReaderWouldRefuse) {
  TempDir dir;
  Board good;
  good.gerberFile[0] = "/a/board.gbr";
  SaveJobFile(dir.File("j.WPR"), {good});
  const auto before = platform::ReadFileBytes(dir.File("j.WPR"));
  // Each spoiler sets one value of the second board beyond what the reader accepts: an origin of
  // 20000 inches, a position of -1e6, or a NaN size.
  for (auto spoil : {+[](Board& b) { b.originX = 20000; }, +[](Board& b) { b.posY = -1e6; },
                     +[](Board& b) { b.sizeX = NAN; }}) {
    Board far = good;
    spoil(far);
    try {
      SaveJobFile(dir.File("j.WPR"), {good, far});
      ADD_FAILURE() << "written";
    } catch (const JobFileError& e) {
      // The refusal names the board by its 1-based place and leaves the file as it was.
      EXPECT_NE(std::string::npos, std::string(e.what()).find("Board 2: its ")) << e.what();
    }
    EXPECT_EQ(before, platform::ReadFileBytes(dir.File("j.WPR")));
  }
  // The check also works on its own and prints the value with four decimals.
  EXPECT_NE(std::string::npos, CheckBoardForJobFile([] {
                                   Board b;
                                   b.originX = 20000;
                                   return b;
                                 }(), 2).find("origin X of 20000.0000 inches"));
  // Reading takes regular files only.
  EXPECT_THROW(LoadJobFile("/dev/zero"), platform::FileError);
}

TEST(Settings, ValuesNoDialogWritesFallBackToTheDefaultWithAWarning) {
  // Each case sets one key in a mm profile: a memory outside 10 to 768 or an unaccepted width
  // falls back to the default with one warning, while 768, 10 and 6500000 (650 mm) are kept.
  const struct {
    const char* text;
    long memory;
    double width;
    std::size_t warnings;
  } cases[] = {
      {"memory=-1", 64, 340 / 25.4, 1},       {"memory=0", 64, 340 / 25.4, 1},
      {"memory=100000", 64, 340 / 25.4, 1},   {"memory=768", 768, 340 / 25.4, 0},
      {"memory=10", 10, 340 / 25.4, 0},       {"Sirka=2000000000", 64, 340 / 25.4, 1},
      {"Sirka=6500000", 64, 650 / 25.4, 0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::ofstream(dir.File("derevov.ini")) << "[Setup]\r\nJednotka=mm\r\n" << c.text << "\r\n";
    platform::ProfileFile file(dir.File("derevov.ini"));
    std::vector<std::string> warnings;
    const Settings s = ReadSettings(file, &warnings);
    EXPECT_EQ(c.memory, s.memoryMB) << c.text;
    EXPECT_NEAR(c.width, s.areaWidth, 1e-9) << c.text;
    EXPECT_EQ(c.warnings, warnings.size()) << c.text;
  }
  // The window says it.
  TempDir dir;
  std::ofstream(dir.File("derevov.ini")) << "[Setup]\r\nmemory=-1\r\n";
  ScriptedInteraction ui;
  // The window shows the warning from its first read.
  MainWindow window(ui, dir.File("derevov.ini"), dir.Path());
  window.Show();
  EXPECT_EQ(64, window.settings.memoryMB);
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_NE(std::string::npos, ui.messages[0].find("memory=-1 is outside 10 to 768 MB; the default of 64 MB is used"));
}

TEST(Export, AnApertureListThatIsNoFileStopsTheExport) {
  TempDir dir;
  // A named pipe and /dev/zero both exist as paths but are no regular file.
  ASSERT_EQ(0, ::mkfifo(dir.File("list.fifo").c_str(), 0600));
  ScriptedInteraction ui;
  MainWindow window(ui, dir.File("derevov.ini"), dir.Path());
  window.Show();
  std::ofstream(dir.File("b.gbr")) << "%FSLAX24Y24*%%MOIN*%%ADD10C,0.01*%D10*X0Y0D03*M02*";
  for (const std::string& list : {dir.File("list.fifo"), std::string("/dev/zero")}) {
    Board b;
    b.gerberFile[0] = dir.File("b.gbr");
    b.apertureFile[0] = list;
    b.sizeX = b.sizeY = 1;
    window.job.boards = {b};
    // The scripted dialog only names the output.
    ui.onModal = [&](platform::ModalDialog& d) {
      dynamic_cast<ExportDialog&>(d).exportName = dir.File("out.lbm");
      return true;
    };
    // The export stops, names the aperture list and leaves no film.
    EXPECT_FALSE(window.Export());
    EXPECT_NE(std::string::npos, ui.LastMessage().find("aperture list " + list)) << ui.LastMessage();
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.lbm")));
  }
}

}  // namespace
}  // namespace composer
