/*
 * Checks the aperture import path. ConvertApertureText turns each CAM format's text into list
 * lines plus a set of CUSTOM codes. ImportApertureFile writes those lines beside the input as a
 * list the engine loads back. MainWindow's aperture table shows and saves rows in mils, and an
 * outside converter is run, waited for and stopped. Each test works in a TempDir, and a
 * ScriptedInteraction answers the prompts through its queued answers, files and onModal callback.
 * The last test moves the process's current directory and raises the process-wide cancel request,
 * then clears the cancel and moves the directory back before it ends.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <csignal>
#include <chrono>
#include <thread>
#include <fstream>
#include <sstream>

#include "composer/aperture_import.h"
#include "platform/cancel.h"
#include "composer/aperture_table.h"
#include "composer/main_window.h"
#include "engine/apertures.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace composer {
namespace {

using testing_support::ScriptedInteraction;
using testing_support::TempDir;

// Views the text's bytes as unsigned bytes, so the embedded NULs and high bytes of the junk test
// reach the converter as they are.
ApertureConversion Convert(const std::string& text, ApertureFormat f) {
  return ConvertApertureText(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), f);
}

// Reads the whole file in binary mode, so the CR LF line ends of a written list are compared
// exactly.
std::string Read(const std::string& path) {
  std::stringstream s;
  s << std::ifstream(path, std::ios::binary).rdbuf();
  return s.str();
}

TEST(ApertureConverters, EachFormatAsItsCamSystemWritesIt) {
  // IsoCam: sizes copied as written; the shapes' codes.
  auto iso = Convert("IsoCam aperture list V2\nD10 ROUND 0.010 0.000\nd11 square 0.05 0\nD12 OBLONG .06 .03\n"
                     "D13 STAR 0.1 0.1\nD14 ROUND 0.010\n",
                     ApertureFormat::IsoCam);
  // IsoCam keeps the size text as written. A square's second size repeats the first, so 0.05 0
  // becomes 0.05 0.05. The lower-case d11 line is read, while the header, STAR and the one-size
  // D14 line are dropped.
  EXPECT_EQ((std::vector<std::string>{"10 0 0.010 0.000", "11 2 0.05 0.05", "12 3 .06 .03"}), iso.lines);

  // ECAM: mils into inches, 7 characters and 4 decimals; CUSTOM collected.
  auto ecam = Convert("! GAPFile Version 1.0\nD71 SQUARE     60.00 1.524\nD10 ROUND 4.00 0.102\nD20 RECTANGLE 60 30\n"
                      "D21 OCTAGON 50 0\nD22 CUSTOM 10 10\nD23 THERMAL 80 40\nD5 ROUND 10 10\nD10000 ROUND 10 10\n",
                      ApertureFormat::Ecam);
  // ECAM sizes are mils: 60.00 becomes 0.0600 inch and 4.00 becomes 0.0040, each right-aligned in
  // 7 characters, hence the two spaces after the shape code. Square and round repeat the first
  // size, and OCTAGON's zero second size is written 0.00. D5 and D10000 lie outside the accepted
  // codes. Square is code 1 here but 2 in the IsoCam lines.
  EXPECT_EQ((std::vector<std::string>{"71 1  0.0600 0.0600", "10 0  0.0040 0.0040", "20 2  0.0600 0.0300",
                                      "21 16  0.0500 0.00", "23 5  0.0800 0.0400"}),
            ecam.lines);
  // CUSTOM apertures go to custom instead of lines, and CustomMessage names them in one sentence
  // for the operator.
  EXPECT_EQ(std::vector<int>{22}, ecam.custom);
  EXPECT_EQ("Aperture : 22, is defined as CUSTOM", CustomMessage(ecam.custom));

  // GC-CAM: nothing before the "CODE" line; units inch, MIL, MM; a size without a unit is 0.00.
  const std::string gcHeader = "GC-CAM report\n a b c d CODE shape\n";
  auto gc = Convert(gcHeader +
                        "1 2 3 4 D10 ROUND 0.01 \" x 0 \"\n"
                        "1 2 3 4 D11 RECTANGLE 60 MIL x 1.27 MM\n"
                        "1 2 3 4 D12 SQUARE 10 FURLONG x 0 \"\n"
                        "\x01\x02  1 2 3 4 D13 CUSTOM 1 MIL\n",
                    ApertureFormat::GcCam);
  // Each size takes its unit from the word after it: 60 MIL gives 0.0600 and 1.27 MM gives 0.0500.
  // The unknown FURLONG leaves both sizes at 0.00. The line with leading control bytes is still
  // read, and its CUSTOM code is collected.
  EXPECT_EQ((std::vector<std::string>{"10 0  0.0100 0.0100", "11 2  0.0600 0.0500", "12 1  0.00 0.00"}), gc.lines);
  EXPECT_EQ(std::vector<int>{13}, gc.custom);
  // Without a header line holding CODE, every line counts as lying before it, so nothing is
  // converted.
  EXPECT_TRUE(Convert("1 2 3 4 D10 ROUND 0.01 \" x 0 \"\n", ApertureFormat::GcCam).lines.empty());

  // Polski: tenths of a mil between the exclamation marks.
  auto polski = Convert("APERTURE ROUND ! 100 ! xx D10\nsome SQUARE ! 600 ! D11 comment\nROUND without code\n",
                        ApertureFormat::Polski);
  // 100 tenths of a mil is 10 mils, or 0.01 inch, written with five decimals and then again in the
  // 7-character field. The code is found wherever D10 stands on the line, and a line with no code
  // is skipped.
  EXPECT_EQ((std::vector<std::string>{"10 0 0.01000  0.0100", "11 1 0.06000  0.0600"}), polski.lines);
  try {
    Convert("ok ROUND ! 100 ! D10\nbad ROUND ! 1O0 ! D11\n", ApertureFormat::Polski);
    FAIL() << "a size that is not a number must stop the import";
  } catch (const ApertureImportError& e) {
    EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("is not a valid floating point value"), std::string::npos) << e.what();
  }
}

// Each format must yield no lines from a 3000-character line, binary bytes, an eleven-digit code
// and a shape with no sizes. Only the Polski reader may refuse with an error instead, since an
// unreadable size stops its import.
TEST(ApertureConverters, HostileLinesAreSkipped) {
  std::string junk(3000, 'X');
  junk += " D10 ROUND 1 1\n";
  static const char kBinary[] = "\0\xff\xfe D\x80 ROUND 5 5\nD99999999999 ROUND 1 1\nD10 ROUND\n";
  // The length comes from sizeof because the bytes hold a NUL, where the const char* constructor
  // would stop.
  junk += std::string(kBinary, sizeof kBinary - 1);
  for (const ApertureFormat f : {ApertureFormat::IsoCam, ApertureFormat::Ecam, ApertureFormat::GcCam, ApertureFormat::Polski}) {
    try {
      const ApertureConversion c = Convert(junk, f);
      EXPECT_TRUE(c.lines.empty()) << static_cast<int>(f) << ": " << (c.lines.empty() ? "" : c.lines[0]);
    } catch (const ApertureImportError&) {
      EXPECT_EQ(ApertureFormat::Polski, f);
    }
  }
}

// A file already in List format is used in place: the returned path is the input, and no .Env copy
// appears.
TEST(ApertureImport, ListKeepsItsFileOthersWriteEnvBesideIt) {
  TempDir dir;
  ScriptedInteraction ui;
  std::ofstream(dir.File("cam.env")) << "10 0 0.01 0\n";
  EXPECT_EQ(dir.File("cam.env"), ImportApertureFile(dir.File("cam.env"), ApertureFormat::List, ui));
  EXPECT_FALSE(std::filesystem::exists(dir.File("cam.env.Env")));

  std::ofstream(dir.File("ekf.gap")) << "D10 ROUND 4.00 0.102\nD11 CUSTOM 1 1\n";
  const std::string out = ImportApertureFile(dir.File("ekf.gap"), ApertureFormat::Ecam, ui);
  EXPECT_EQ(dir.File("ekf.gap.Env"), out);
  // The .Env file wraps the converted lines in the list's framing with CR LF line ends. The CUSTOM
  // line is left out and reported through the interaction.
  EXPECT_EQ("[<4\r\nin.pho\r\n2 3 11\r\n10 0  0.0040 0.0040\r\n0\r\n0\r\n18688 20736 20224\r\n1.0 1.0 0.0005\r\n0 0\r\n]\r\n",
            Read(out));
  EXPECT_EQ("Aperture : 11, is defined as CUSTOM", ui.LastMessage());
  // The engine reads the list back.
  std::array<engine::ApertureRecord, engine::kLastDCode + 1> table;
  // Loading the written file into a table indexed by D code shows the engine accepts the format,
  // with 4 mils read back as 0.004 inch.
  engine::LoadApertureListFile(out, table);
  EXPECT_EQ(engine::Shape::Round, table[10].shape);
  EXPECT_DOUBLE_EQ(0.004, table[10].sizeX);
}

// A shown main window keeps its settings in the temp folder. Its one board's Gerber file defines
// D10 oblong, D11 a rectangle with equal sides, D12 a circle and D13 from the BOX macro.
struct TableFixture {
  TempDir dir;
  ScriptedInteraction ui;
  MainWindow w{ui, dir.File("derevov.ini"), dir.Path()};
  TableFixture() {
    w.Show();
    std::ofstream(dir.File("b.gbr")) << "%FSLAX24Y24*%\n%MOIN*%\n%ADD10O,0.060X0.030*%\n%ADD11R,0.05X0.05*%\n"
                                        "%ADD12C,.01*%\n%AMBOX*21,1,$1,$1,0,0,0*%\n%ADD13BOX,0.1*%\nD10*\nX0Y0D03*\nM02*\n";
    w.job.InsertBoard(dir.File("b.gbr"));
  }
};

TEST(ApertureTable, RowsInMilsFromTheEngine) {
  TableFixture f;
  // Declining the dialog makes EditApertureTable return false, yet the rows are already filled
  // when the dialog opens.
  f.ui.onModal = [](platform::ModalDialog&) { return false; };
  EXPECT_FALSE(f.w.EditApertureTable());
  const auto& rows = f.w.apertureTableDialog.rows;
  EXPECT_EQ(5, rows[10].shape);  // Oblong
  // Rows are in mils, so 0.060 inch reads 60 and 0.030 reads 30.
  EXPECT_NEAR(60, rows[10].sizeX, 1e-9);
  EXPECT_NEAR(30, rows[10].sizeY, 1e-9);
  EXPECT_EQ("O,0.060X0.030", rows[10].customName);
  EXPECT_EQ(2, rows[11].shape);  // R with equal sides: Square
  EXPECT_EQ(1, rows[12].shape);
  EXPECT_NEAR(10, rows[12].sizeX, 1e-9);
  EXPECT_EQ(8, rows[13].shape);  // macro: Custom with its name
  EXPECT_EQ("BOX", rows[13].customName);
  // D14 has no definition, so its shape is 0.
  EXPECT_EQ(0, rows[14].shape);
  EXPECT_TRUE(f.ui.messages.empty());
}

TEST(ApertureTable, SavedOnlyAfterYesIntoTheLayersFileOrAChosenOne) {
  TableFixture f;
  f.ui.onModal = [](platform::ModalDialog& d) {
    auto& t = dynamic_cast<ApertureTableDialog&>(d);
    // SetRow returns an empty string when it accepts a row and a message when it refuses one; code
    // 1000 and shape 9 are both refused.
    EXPECT_EQ("", t.SetRow(20, 1, 60, 0, 0));
    EXPECT_NE("", t.SetRow(1000, 1, 60, 0, 0));
    EXPECT_NE("", t.SetRow(21, 9, 60, 0, 0));
    return true;
  };
  // Saving is asked first, and No ends without writing.
  f.ui.answer = platform::MessageAnswer::No;
  EXPECT_FALSE(f.w.EditApertureTable());
  EXPECT_EQ(kSaveApertures, f.ui.LastMessage());
  f.ui.answer = platform::MessageAnswer::Yes;
  EXPECT_FALSE(f.w.EditApertureTable());  // no file chosen: nothing written
  f.ui.files = {f.dir.File("new.Env")};
  // With a file queued, the table is written there and the call reports success.
  EXPECT_TRUE(f.w.EditApertureTable());
  EXPECT_TRUE(f.w.job.boards[0].apertureFile[0].empty());  // a file chosen here does not enter the slot
  std::array<engine::ApertureRecord, engine::kLastDCode + 1> table;
  engine::LoadApertureListFile(f.dir.File("new.Env"), table);
  EXPECT_EQ(engine::Shape::Round, table[20].shape);
  EXPECT_DOUBLE_EQ(0.06, table[20].sizeX);
  EXPECT_FALSE(table[10].defined);  // "%ADD" rows not edited are not written
}

TEST(ApertureImport, ConverterHandOffWaitsAndStoresOnlyARealResult) {
  TableFixture f;
  std::ofstream(f.dir.File("odd.cam")) << "whatever format\n";
  f.w.importApertureDialog.file = f.dir.File("odd.cam");
  // Filter 5 selects the outside converter instead of a built-in format.
  f.w.importApertureDialog.ChooseFilter(5);
  EXPECT_TRUE(f.w.importApertureDialog.useConverter);

  // Missing converter: said clearly, nothing stored.
  EXPECT_FALSE(f.w.ImportApertures());
  // With no converter in the program directory, the message names the dcodefix it looked for.
  EXPECT_NE(f.ui.LastMessage().find("dcodefix"), std::string::npos) << f.ui.LastMessage();
  EXPECT_TRUE(f.w.job.boards[0].apertureFile[0].empty());

  // A converter that copies its input: run in the program directory with "apert.txt".
  const std::string script = f.dir.File("dcodefix");
  // The script exits 3 unless its one argument is apert.txt, and it writes its result to apert.env
  // in its working directory.
  std::ofstream(script) << "#!/bin/sh\n[ \"$1\" = apert.txt ] || exit 3\nprintf '10 0 0.01 0\\n' > apert.env\n";
  ::chmod(script.c_str(), 0755);
  EXPECT_TRUE(f.w.ImportApertures());
  // kConverterWait is the last message shown. The result is copied to odd.cam.Env beside the
  // input, and apert.txt holds a copy of the input.
  EXPECT_EQ(kConverterWait, f.ui.messages[f.ui.messages.size() - 1]);
  EXPECT_EQ(f.dir.File("odd.cam.Env"), f.w.job.boards[0].apertureFile[0]);
  EXPECT_EQ("10 0 0.01 0\n", Read(f.dir.File("odd.cam.Env")));
  EXPECT_EQ("whatever format\n", Read(f.dir.File("apert.txt")));

  // A converter that fails leaves the layer as it was.
  std::ofstream(script) << "#!/bin/sh\nexit 1\n";
  // The slot is emptied first, so an empty slot afterwards proves the failed run stored nothing.
  f.w.job.boards[0].apertureFile[0].clear();
  EXPECT_FALSE(f.w.ImportApertures());
  EXPECT_NE(f.ui.LastMessage().find("failed"), std::string::npos);
  EXPECT_TRUE(f.w.job.boards[0].apertureFile[0].empty());
  // ConverterCommand splits the setting on runs of blanks, and an empty setting names dcodefix in
  // the given program directory.
  EXPECT_EQ((std::vector<std::string>{"conv", "-x", "-y"}), ConverterCommand(" conv  -x -y", "/p"));
  EXPECT_EQ((std::vector<std::string>{"/p/dcodefix"}), ConverterCommand("", "/p"));
}

// The converter runs as the program found (a relative name found from the caller's directory,
// not the program directory), in a group of its own: a stop or the time running out ends it and
// what it started, and nothing is imported.
TEST(ApertureImport, TheConverterFoundIsRunAndAStopOrTheTimeEndsIt) {
  TempDir dir;
  ScriptedInteraction ui;
  std::filesystem::create_directory(dir.File("work"));
  std::ofstream(dir.File("report.cam")) << "whatever\n";
  const std::string here = std::filesystem::current_path();
  // Relative names resolve against the current directory, so the test moves into the temp folder
  // and moves back at the end.
  std::filesystem::current_path(dir.Path());
  // "./conv" names the converter beside the caller; the work directory holds another.
  for (const auto& [name, text] : {std::pair{"conv", "printf '10 0 0.01 0\\n' > apert.env\n"},
                                   std::pair{"work/conv", "exit 9\n"}}) {
    std::ofstream(dir.File(name)) << "#!/bin/sh\n" << text;
    ::chmod(dir.File(name).c_str(), 0755);
  }
  // Given ./conv, the converter beside the caller writes the list. The one in work, which would
  // exit 9, is not the one run.
  EXPECT_EQ(dir.File("report.cam.Env"), RunApertureConverter(dir.File("report.cam"), {"./conv"}, dir.File("work"), ui, 10));
  // A converter that hangs, with a child of its own that hangs too.
  std::ofstream(dir.File("hang")) << "#!/bin/sh\nsleep 300 &\necho $! > child.pid\nsleep 300\n";
  ::chmod(dir.File("hang").c_str(), 0755);
  const auto start = std::chrono::steady_clock::now();
  // A limit of 1 lets the hanging script run out its time, which ends in ApertureImportError.
  EXPECT_THROW(RunApertureConverter(dir.File("report.cam"), {dir.File("hang")}, dir.File("work"), ui, 1), ApertureImportError);
  // After 300 ms this thread raises the cancel request as SIGINT would, while the call below waits
  // with a limit of 0. The test expects the cancel, not the time, to end that wait.
  std::thread stop([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    platform::RequestCancel(SIGINT);
  });
  EXPECT_THROW(RunApertureConverter(dir.File("report.cam"), {dir.File("hang")}, dir.File("work"), ui, 0), platform::CancelledError);
  stop.join();
  // The cancel state is process-wide, so it is cleared before other tests run.
  platform::ResetCancel();
  // Both scripts sleep 300 s, so finishing both calls in under 15 s shows they were ended rather
  // than waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  // Its child went with it.
  int child = 0;
  // The pid file is in work because the converter runs in the work directory.
  std::ifstream(dir.File("work/child.pid")) >> child;
  ASSERT_GT(child, 0);
  // (gone, or a zombie that nobody reaped yet: no longer running)
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string state;
  {
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string pid, command;
    // The third field of /proc/<pid>/stat is the process state; a missing file leaves it empty.
    stat >> pid >> command >> state;
  }
  EXPECT_TRUE(state.empty() || state == "Z") << "the converter's child is still running (" << state << ")";
  std::filesystem::current_path(here);
}

}  // namespace
}  // namespace composer
