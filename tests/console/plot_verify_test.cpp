/*
 * Checks the plot-job verifier. Jobs built by BuildPlotJob from fixture films are checked again
 * against the film and SetupTable, once whole and once with a small maxExpectedRuns, and both
 * verdicts must agree. A job with a changed byte must be reported at the changed line, with a
 * message and red pixels in the picture. A job checked against a film it was not built from must
 * differ from the first band the change reaches. Damaged jobs or films must throw VerifyError
 * instead of giving a verdict, and a check that refuses a job in PlotJobWriter::Finish must leave
 * the earlier file untouched.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "console/correction_maps.h"
#include "console/plot_pipeline.h"
#include "console/plot_verify.h"
#include "formats/plot_job.h"
#include "platform/colour.h"
#include "platform/files.h"
#include "support/film_fixture.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace console {
namespace {

using testing_support::MachineWithoutErrors;
using testing_support::ScriptedInteraction;
using testing_support::TempDir;
using testing_support::WriteFilm;

// A machine with every correction the maps and the lead apply.
SetupTable MachineWithCorrections() {
  // Starts from an error-free machine and sets every correction, so the correction maps used in
  // the check are not identity maps.
  SetupTable t = MachineWithoutErrors();
  t.SetAngleError(0.05);
  t.SetGuideCurve(0.03);
  t.SetRightSideDifference(0.02);
  t.SetScrewErrorPer300mm(0.04);
  // Drum entries 3 to 11 get 0.01 times their index (entry 3 gets 0.03, entry 11 gets 0.11); screw
  // entries 2 to 8 get -0.005 times theirs (-0.01 to -0.04).
  for (int i = 3; i < 12; ++i) t.SetDrumLinearity(i, 0.01 * i);
  for (int i = 2; i < 9; ++i) t.SetScrewLinearity(i, -0.005 * i);
  return t;
}

// Only laser 1's intensity is set; the other PlotSettings fields keep their defaults.
PlotSettings Settings(int item, bool mirror, bool negative, bool rotation) {
  PlotSettings s;
  s.resolutionItem = item;
  s.intensity[0] = 120;
  s.mirror = mirror;
  s.negative = negative;
  s.rotation = rotation;
  return s;
}

// Maps the job file and verifies its bytes with default options apart from rotation and
// pictureSize.
VerifyResult Verify(const std::string& job, const std::string& film, const SetupTable& table, bool rotation = false,
                    int pictureSize = 0) {
  const platform::MappedFile bytes(job);
  VerifyOptions options;
  options.rotation = rotation;
  options.pictureSize = pictureSize;
  return VerifyPlotJob(bytes.Bytes(), film, table, options);
}

// Every job the pipeline builds is checked before it is written, and checks again on its own:
// across the orientations, mirror and negative, axis resolutions finer and coarser than the
// film, the Fast variant (whose thinned bands have no line) and a machine with corrections.
TEST(PlotVerify, EveryBuiltJobExposesItsFilmExactly) {
  struct Case {
    const char* what;
    std::uint32_t w, h;
    std::uint16_t dpi;
    int item;
    bool mirror, negative, rotation, fast, corrected;
    const char* name;
  } cases[] = {
      {"transposed, axis finer than the film", 256, 192, 1000, 1, false, false, false, false, false, "film.lbm"},
      {"transposed, mirrored and negative, corrected", 256, 192, 1000, 1, true, true, false, false, true, "film.lbm"},
      {"axis coarser than the film: rows ANDed", 320, 256, 4064, 1, false, false, false, false, true, "film.lbm"},
      {"film finer than the drum's steps", 512, 128, 32000, 0, true, false, false, false, false, "film.lbm"},
      {"rotation", 256, 192, 1000, 1, true, false, true, false, true, "film.lbm"},
      {"rotation, a height not a multiple of 4", 256, 194, 1000, 1, false, false, true, false, false, "film.lbm"},
      {"the test grid is not transposed", 128, 64, 1000, 1, false, true, false, false, false, "grid.lbm"},
      {"Fast: thinned bands have no line", 2800, 64, 1000, 1, false, false, false, true, true, "film.lbm"},
  };
  // Each case gets its own temporary directory, so film, job and table never mix between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string film = dir.File(c.name);
    WriteFilm(film, c.w, c.h, c.dpi);
    const SetupTable table = c.corrected ? MachineWithCorrections() : MachineWithoutErrors();
    ScriptedInteraction ui;
    const PlotJobResult built = BuildPlotJob(film, table, Settings(c.item, c.mirror, c.negative, c.rotation), c.fast,
                                             dir.File("job.ljb"), "", "", ui);
    // The check made during the build must have compared more than 8 pixels per band, so it did
    // real work over the film.
    EXPECT_GT(built.verifiedPixels, 8u * static_cast<std::uint64_t>(built.bands));
    const VerifyResult again = Verify(dir.File("job.ljb"), film, table, c.rotation);
    EXPECT_TRUE(again.Exact()) << again.firstDifference;
    // The build's check and the standalone check must cover the same pixels, not just agree on the
    // verdict.
    EXPECT_EQ(built.verifiedPixels, again.comparedPixels);
    EXPECT_EQ(0u, again.differingPixels);
    // With room for a few runs only the film is read in many slices: the same verdict.
    const platform::MappedFile bytes(dir.File("job.ljb"));
    VerifyOptions small;
    small.rotation = c.rotation;
    small.maxExpectedRuns = 50;
    const VerifyResult sliced = VerifyPlotJob(bytes.Bytes(), film, table, small);
    EXPECT_TRUE(sliced.Exact()) << sliced.firstDifference;
    // Equal pixel counts show that slicing the film neither skips nor double-counts rows.
    EXPECT_EQ(again.comparedPixels, sliced.comparedPixels);
    // Fewer lines than bands means at least one band was thinned away to no line at all.
    if (c.fast) EXPECT_LT(again.lines, static_cast<std::uint64_t>(built.bands)) << "no band was thinned";
  }
}

// The job's bytes changed one at a time: each change is found at its line, and the picture
// shows where.
TEST(PlotVerify, AChangedJobIsCaughtAtItsLine) {
  TempDir dir;
  const std::string film = dir.File("film.lbm");
  WriteFilm(film, 256, 192, 1000);
  const SetupTable table = MachineWithCorrections();
  ScriptedInteraction ui;
  BuildPlotJob(film, table, Settings(1, true, false, false), false, dir.File("job.ljb"), "", "", ui);
  const std::vector<std::uint8_t> good = platform::ReadFileBytes(dir.File("job.ljb"));
  const std::vector<std::uint32_t> lines = formats::ListJobLines(good.data(), good.size());
  constexpr std::size_t kLine = 11 + 20;  // band 20
  // The line table's offsets count from the end of the job head, so adding kJobHeadSize gives the
  // line's position in the file.
  const std::size_t at = formats::kJobHeadSize + lines[kLine];
  const std::size_t lastWord = formats::kJobHeadSize + lines[kLine + 1] - 2 * formats::kTerminatorWords - 2 - at;
  struct Change {
    const char* what;
    std::size_t offset;  // from the line's start
    std::uint8_t xorMask;
    const char* says;
    bool pixels;
  } changes[] = {
      {"a bit of the last run's value (row 3)", lastWord, 0x08, "line 31 (band 20, row 163", true},
      {"the lead's length (its first word, 128 steps more): the line moves", 1, 0x01, "line 31 (band 20, row 16", false},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bad = good;
    // Each change flips bits in a copy of the good job, so every case starts from the unchanged
    // bytes.
    bad[at + c.offset] ^= c.xorMask;
    platform::WriteFileAtomically(dir.File("bad.ljb"), bad);
    const VerifyResult r = Verify(dir.File("bad.ljb"), film, table, false, 200);
    EXPECT_FALSE(r.Exact());
    EXPECT_EQ(static_cast<std::int64_t>(kLine), r.firstLine);
    EXPECT_NE(std::string::npos, r.firstDifference.find(c.says)) << r.firstDifference;
    if (c.pixels) {
      EXPECT_GT(r.differingPixels, 0u);
      int red = 0;
      for (int y = 0; y < r.picture.Height(); ++y) {
        // Differing pixels are drawn in (220, 0, 0), so counting that colour shows the picture
        // marks where the job is wrong.
        for (int x = 0; x < r.picture.Width(); ++x) red += r.picture.GetPixel(x, y) == platform::MakeColour(220, 0, 0);
      }
      EXPECT_GT(red, 0);
    }
  }
  // A flag, and a line missing at the end.
  std::vector<std::uint8_t> bad = good;
  bad[formats::kLineTableOffset + 4 * formats::kShortTableEntries + kLine] = 15;
  platform::WriteFileAtomically(dir.File("bad.ljb"), bad);
  EXPECT_EQ(static_cast<std::int64_t>(kLine), Verify(dir.File("bad.ljb"), film, table).firstLine);
}

// A job verified against a film it was not built from: the first line that differs is the
// first band the film's extra square reaches.
TEST(PlotVerify, AJobOfAnotherFilmDiffersFromTheFirstBandItChanges) {
  TempDir dir;
  auto white = [](std::uint32_t, std::uint32_t) { return true; };
  // The second film differs from the first only in the 8 by 8 block of columns 100 to 107 and rows
  // 40 to 47, where the predicate returns false.
  auto square = [](std::uint32_t x, std::uint32_t y) { return !(x >= 100 && x < 108 && y >= 40 && y < 48); };
  WriteFilm(dir.File("a.lbm"), 256, 192, 1000, white);
  WriteFilm(dir.File("b.lbm"), 256, 192, 1000, square);
  const SetupTable table = MachineWithoutErrors();
  ScriptedInteraction ui;
  BuildPlotJob(dir.File("a.lbm"), table, Settings(1, false, false, false), false, dir.File("a.ljb"), "", "", ui);
  const VerifyResult r = Verify(dir.File("a.ljb"), dir.File("b.lbm"), table, false, 100);
  ASSERT_FALSE(r.Exact());
  // Transposed: film column 100 is source row 100 along the axis.
  const CorrectionMaps maps(table, 1000, ResolutionOf(1).axisResolution);
  std::int64_t firstRow = 0;
  while (std::max(maps.AxisMap()[static_cast<std::size_t>(firstRow)].last, maps.AxisMap()[static_cast<std::size_t>(firstRow)].first) < 100) ++firstRow;
  EXPECT_EQ(11 + firstRow / 8, r.firstLine) << r.firstDifference;
  EXPECT_NE(std::string::npos, r.firstDifference.find("leaves white")) << r.firstDifference;
  EXPECT_NE(std::string::npos, r.firstDifference.find("column 100")) << r.firstDifference;
  // 8 film rows (drum pixels) of every output row the square's columns feed.
  std::uint64_t rows = 0;
  // Only whole bands are counted: OutputRows(256) - 4 is rounded down to a multiple of 8 rows.
  for (std::int64_t k = 0; k < 8 * ((maps.OutputRows(256) - 4) / 8); ++k) {
    const SourceRange range = maps.AxisMap()[static_cast<std::size_t>(k)];
    // A row counts when its source range overlaps columns 100 to 107; each such row adds 8
    // differing pixels.
    rows += std::max(range.last, range.first) >= 100 && std::max(range.first, 0) <= 107;
  }
  EXPECT_GT(rows, 15u);
  EXPECT_EQ(8 * rows, r.differingPixels);
  // Read in slices of a few bands: the same difference.
  const platform::MappedFile bytes(dir.File("a.ljb"));
  VerifyOptions small;
  // A limit of 20 runs forces slices of a few bands; the first line and differing-pixel count must
  // match the whole read.
  small.maxExpectedRuns = 20;
  const VerifyResult sliced = VerifyPlotJob(bytes.Bytes(), dir.File("b.lbm"), table, small);
  EXPECT_EQ(r.firstLine, sliced.firstLine);
  EXPECT_EQ(r.differingPixels, sliced.differingPixels);
}

TEST(PlotVerify, ADamagedJobOrFilmIsAnErrorNotAVerdict) {
  TempDir dir;
  WriteFilm(dir.File("film.lbm"), 256, 192, 1000);
  const SetupTable table = MachineWithoutErrors();
  ScriptedInteraction ui;
  BuildPlotJob(dir.File("film.lbm"), table, Settings(1, false, false, false), false, dir.File("job.ljb"), "", "", ui);
  const std::vector<std::uint8_t> good = platform::ReadFileBytes(dir.File("job.ljb"));
  const std::vector<std::uint8_t> film = platform::ReadFileBytes(dir.File("film.lbm"));
  struct Damage {
    const char* what;
    std::vector<std::uint8_t> job, film;
  } damages[] = {
      {"job cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + formats::kJobHeadSize + 100), film},
      {"job with another mark", [&] { auto j = good; j[0] = 7; return j; }(), film},
      {"film cut in its body", good, std::vector<std::uint8_t>(film.begin(), film.begin() + static_cast<std::ptrdiff_t>(film.size() - 200))},
      {"no film at all", good, std::vector<std::uint8_t>(100, 'x')},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    platform::WriteFileAtomically(dir.File("d.ljb"), d.job);
    platform::WriteFileAtomically(dir.File("d.lbm"), d.film);
    // Each damaged input must throw, not return a result that is not Exact.
    EXPECT_THROW(Verify(dir.File("d.ljb"), dir.File("d.lbm"), table), VerifyError);
  }
}

// A check that refuses the job keeps it out: nothing at the target, the old file kept.
TEST(PlotVerify, ARefusedJobIsNotPutInPlace) {
  TempDir dir;
  // The three-byte file stands in the target's place, so the test can see whether a refused job
  // replaced it.
  platform::WriteFileAtomically(dir.File("job.ljb"), std::vector<std::uint8_t>{1, 2, 3});
  formats::PlotJobWriter writer(dir.File("job.ljb"));
  writer.AddBlankLines(3);
  try {
    // Finish passes the finished bytes (head plus one block for three blank lines) to the check,
    // and the check's exception refuses the job.
    writer.Finish(formats::JobHeader{}, false, [](std::span<const std::uint8_t> bytes) {
      EXPECT_EQ(formats::kJobHeadSize + formats::kJobBlockSize, bytes.size());
      throw std::runtime_error("refused");
    });
    ADD_FAILURE() << "not refused";
  } catch (const std::runtime_error&) {
    // Abort after the refusal must discard the unfinished output.
    writer.Abort();
  }
  EXPECT_EQ((std::vector<std::uint8_t>{1, 2, 3}), platform::ReadFileBytes(dir.File("job.ljb")));
  // Only job.ljb remains in the directory, so no temporary or partial file was left behind.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()));
}

}  // namespace
}  // namespace console
