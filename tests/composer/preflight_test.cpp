/*
 * Tests Preflight, which examines a job's layer files before export and returns findings tagged
 * with board, slot and copy count, along with the film's size in pixels, millimetres and raw
 * bytes. A Fixture writes a one-inch board and a mark to a temporary directory, puts a given
 * Gerber text into a slot of the first board and runs Preflight for chosen slots and resolution.
 * The cases cover apertures too thin for the resolution, undefined D-codes, layers that draw
 * nothing and layers in the wrong units. A panel test checks that repeated boards give one finding
 * and that problems with the job as a whole are reported. NarrowestWidth is checked for each
 * aperture shape.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "composer/preflight.h"
#include "support/temp_dir.h"

namespace composer {
namespace {

using testing_support::TempDir;

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A one-inch board: its outline drawn with a 10-mil line.
const char* kBoard = "%FSLAX24Y24*%%MOIN*%%ADD10C,0.010*%D10*X0Y0D02*X10000Y0D01*X10000Y10000D01*X0Y10000D01*X0Y0D01*M02*";

// Each test builds a fresh job: the one-inch board at (1, 1) inches and a cross mark at (3, 1)
// inches, both read from files in the temporary directory.
struct Fixture {
  TempDir dir;
  Job job;
  Settings settings;
  Fixture() {
    Write(dir.File("board.gbr"), kBoard);
    Write(dir.File("mark.gbr"), "%FSLAX24Y24*%%MOIN*%%ADD10C,0.100*%D10*X500Y500D03*M02*");
    job.InsertBoard(dir.File("board.gbr"), units::Length::FromInch(1), units::Length::FromInch(1));
    MarkEntry mark{"cross", dir.File("mark.gbr")};
    job.InsertMark(mark, units::Length::FromInch(3), units::Length::FromInch(1));
  }
  // Puts a layer file with `text` into slot `slot` of the first board.
  void Layer(int slot, const std::string& text) {
    const std::string path = dir.File("layer" + std::to_string(slot) + ".gbr");
    Write(path, text);
    // Slots are numbered from 1, so the array index is one less.
    job.boards[0].gerberFile[static_cast<std::size_t>(slot - 1)] = path;
  }
  // Marks the listed slots (1 and 11 by default) as layers to export at the given resolution and
  // returns what Preflight finds.
  PreflightReport Check(int dpi, std::initializer_list<int> slots = {1, 11}) {
    ExportParameters p;
    p.resolution = dpi;
    p.layers = {};
    for (const int s : slots) p.layers[static_cast<std::size_t>(s - 1)] = true;
    return Preflight(job, settings, p);
  }
};

std::string Texts(const PreflightReport& r) {
  std::string all;
  for (const PreflightFinding& f : r.warnings) all += std::to_string(f.board) + "/" + std::to_string(f.slot) + ": " + f.text + "\n";
  return all;
}

TEST(Preflight, ACleanJobIsCleanAndTheFilmIsSized) {
  Fixture f;
  f.Layer(11, "%FSLAX24Y24*%%MOIN*%%ADD12C,0.008*%D12*X1000Y1000D02*X9000Y1000D01*M02*");
  const PreflightReport r = f.Check(8128);
  EXPECT_TRUE(r.Clean()) << Texts(r);
  EXPECT_GT(r.film.width, 8128u);  // the board and the mark, 3 inches apart
  // The width in millimetres follows from the pixels: pixels / dpi * 25.4.
  EXPECT_NEAR(r.film.widthMm, r.film.width / 8128.0 * 25.4, 1e-9);
  // One bit per pixel, so the raw size is width times height divided by 8 bytes.
  EXPECT_EQ(std::uint64_t{r.film.width} * r.film.height / 8, r.film.rawBytes);
}

// Each fault in a layer file gives one warning naming the board, the slot and what is wrong.
TEST(Preflight, WarnsAboutWhatWouldSpoilTheFilm) {
  // Worked numbers: a 1-mil line is 1.016 pixels at 1016 dpi and draws a warning, but is 2.032
  // pixels at 2032 dpi and draws none; the rectangle's 0.02 mm side is 0.79 mil.
  struct Case {
    const char* what;
    int dpi;
    std::string layer;  // slot 11
    const char* says;   // empty: no warning
  } cases[] = {
      {"a 1-mil legend line at 1,016 dpi", 1016, "%FSLAX24Y24*%%MOIN*%%ADD12C,0.001*%D12*X1000Y1000D02*X9000Y1000D01*M02*",
       "D12 (Round 1.00 mil (0.0254 mm)) is 1.02 pixels at 1016 dpi"},
      {"the same line at 2,032 dpi is 2 pixels", 2032,
       "%FSLAX24Y24*%%MOIN*%%ADD12C,0.001*%D12*X1000Y1000D02*X9000Y1000D01*M02*", ""},
      {"a thin side of a rectangle (metric)", 2032, "%FSLAX34Y34*%%MOMM*%%ADD15R,2.0X0.02*%D15*X100000Y100000D03*M02*",
       "D15 (Rectangle 0.79 mil"},
      {"an unused thin aperture says nothing", 1016, "%FSLAX24Y24*%%MOIN*%%ADD12C,0.001*%%ADD13C,0.010*%D13*X1000Y1000D03*M02*", ""},
      {"a D-code never defined", 2032, "%FSLAX24Y24*%%MOIN*%D19*X1000Y1000D02*X2000Y1000D01*M02*", "D19 is selected but never defined"},
      {"a layer that draws nothing", 2032, "%FSLAX24Y24*%%MOIN*%%ADD12C,0.010*%G04 nothing D03 here*M02*", "draws nothing"},
      {"a step-and-repeat body that draws (its parameter blocks closed by the body)", 2032,
       "%FSLAX24Y24*%%MOIN*%%ADD12C,0.010*%%SRX3Y3I0.2J0.2*%%LPD*%D12*X1000Y1000D03*%SR*%M02*", ""},
      {"a thin aperture inside a step-and-repeat body", 1016,
       "%FSLAX24Y24*%%MOIN*%%ADD12C,0.001*%%SRX2Y2I0.2J0.2*%%LPD*%D12*X1000Y1000D02*X2000Y1000D01*%SR*%M02*",
       "D12 (Round 1.00 mil"},
      {"a macro's primitive lines draw nothing", 2032,
       "%FSLAX24Y24*%%MOIN*%%AMBOX*21,1,0.05,0.05,0,0,0*%%ADD20BOX*%G04 only the definition*M02*", "draws nothing"},
      {"a layer in the wrong units (mm read as inches)", 2032, "%FSLAX24Y24*%%MOIN*%%ADD12C,0.010*%D12*X0Y0D02*X254000Y0D01*M02*",
       "well beyond the board's master"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.Layer(11, c.layer);
    const PreflightReport r = f.Check(c.dpi);
    if (*c.says == '\0') {
      EXPECT_TRUE(r.Clean()) << Texts(r);
      continue;
    }
    // A faulty layer gives exactly one warning, on board 1 and slot 11, both counted from 1.
    ASSERT_EQ(1u, r.warnings.size()) << Texts(r);
    EXPECT_EQ(1, r.warnings[0].board);
    EXPECT_EQ(11, r.warnings[0].slot);
    EXPECT_NE(std::string::npos, r.warnings[0].text.find(c.says)) << r.warnings[0].text;
  }
}

TEST(Preflight, ThePanelAndTheJobAsAWhole) {
  Fixture f;
  f.Layer(11, "%FSLAX24Y24*%%MOIN*%%ADD12C,0.001*%D12*X1000Y1000D02*X9000Y1000D01*M02*");
  f.job.Select(0);
  // Panelize reports three copies; together with the original, the panel shows four boards that
  // draw the same slot-11 file.
  ASSERT_EQ(3, f.job.Panelize(3, 0, units::Length::FromInch(0.1), {}, 12, 12));
  // One warning for the file the four boards show, not four.
  PreflightReport r = f.Check(1016);
  ASSERT_EQ(1u, r.warnings.size()) << Texts(r);
  // The single warning carries copies = 3, matching the three copies Panelize made.
  EXPECT_EQ(3, r.warnings[0].copies);

  // No mark; a board beyond the area; a film wider than the drum's axis.
  std::erase_if(f.job.boards, [](const Board& b) { return b.isMark; });
  // A small areaWidth, together with board 3 moved to 19.5 inches across, puts that board outside
  // the area.
  f.settings.areaWidth = 20;
  f.job.MoveTo(3, units::Length::FromInch(19.5), units::Length::FromInch(1));
  r = f.Check(2032, {1});
  const std::string all = Texts(r);
  // Findings about the job as a whole carry board 0 and slot 0, which Texts prints as "0/0".
  EXPECT_NE(std::string::npos, all.find("0/0: The job has no registration mark")) << all;
  EXPECT_NE(std::string::npos, all.find("outside")) << all;
  EXPECT_NE(std::string::npos, all.find("run along the drum's axis")) << all;
}

TEST(Preflight, NarrowestWidthOfEachShape) {
  using engine::ApertureTableRow;
  using S = engine::Shape;
  // Builds an aperture row with only the shape and its three size fields set.
  auto row = [](S shape, double x, double y, double third) {
    ApertureTableRow r;
    r.shape = static_cast<int>(shape);
    r.sizeX = x, r.sizeY = y, r.third = third;
    return r;
  };
  EXPECT_EQ(10, NarrowestWidth(row(S::Round, 10, 0, 0)));
  EXPECT_EQ(1, NarrowestWidth(row(S::Round, 10, 0, 8)));   // a ring one mil wide
  // A rectangle's narrowest width is its smaller side, 3.
  EXPECT_EQ(3, NarrowestWidth(row(S::Rectangle, 20, 3, 0)));
  // An oblong gives its smaller side, whichever axis holds it.
  EXPECT_EQ(3, NarrowestWidth(row(S::Oblong, 3, 20, 0)));
  // A thermal gives the width of its ring: (20 - 16) / 2 = 2.
  EXPECT_EQ(2, NarrowestWidth(row(S::Thermal, 20, 16, 0)));
  // A custom shape gives 0.
  EXPECT_EQ(0, NarrowestWidth(row(S::Custom, 20, 16, 0)));
}

}  // namespace
}  // namespace composer
