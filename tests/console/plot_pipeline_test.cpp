/*
 * Checks how films become plot jobs: the correction maps that place source rows and pixels on the
 * drum, the transposition that turns film columns into rows, and `BuildPlotJob`'s output decoded
 * back against the artwork. Films come from `WriteFilm` with width, height and dpi, and `Artwork`
 * takes the film column first and the row second, as the transposition test shows. It also covers
 * the fast-variant band flags, the console window's plotting paths, refusals of bad setup values,
 * oversized films and cancelled runs before any file is left behind, and the LBM inspection.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>

#include "console/console_window.h"
#include "console/correction_maps.h"
#include "console/plot_pipeline.h"
#include "console/transpose.h"
#include "lbm/header.h"
#include "lbm/lbm_reader.h"
#include "lbm/lbm_writer.h"
#include "console/lbm_inspection.h"
#include "platform/cancel.h"
#include "platform/files.h"
#include "support/film_fixture.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace console {
namespace {

using testing_support::ScriptedInteraction;
using testing_support::TempDir;
using testing_support::Artwork;
using testing_support::MachineWithoutErrors;
using testing_support::WriteFilm;

// With no machine errors and source and output both at 1000 dpi, axis row k maps to source row k
// alone. Each pixel covers 25400 / 1000 = 25.4 steps, which are 25 or 26 whole steps.
TEST(CorrectionMaps, WithoutCorrectionsRowsMapOneToOneAndPixelsCoverTheirSteps) {
  const SetupTable t = MachineWithoutErrors();
  const CorrectionMaps maps(t, 1000, 1000);
  EXPECT_NEAR(25400, maps.P(), 5);
  for (int k = 0; k < 1000; ++k) {
    EXPECT_EQ(k, maps.AxisMap()[static_cast<std::size_t>(k)].first);
    EXPECT_EQ(k, maps.AxisMap()[static_cast<std::size_t>(k)].last);
  }
  for (std::size_t i = 0; i + 1 < 1000; ++i) {
    const int steps = maps.RunTable()[i + 1].second;  // pair 0 covers only step 0's pixel start
    EXPECT_TRUE(steps == 25 || steps == 26) << i << ": " << steps;
  }
  EXPECT_EQ(500, maps.OutputRows(501));
}

TEST(CorrectionMaps, APositiveDrumCorrectionPacksThePixelsBehindIt) {
  SetupTable plain = MachineWithoutErrors(), corrected = MachineWithoutErrors();
  // Drum-linearity entries are 10 mm apart (entry 3 is reported as 30 mm below), so this
  // correction starts at 100 mm. Pixel 4000 at 1000 dpi is at 101.6 mm.
  for (int i = 10; i < 128; ++i) corrected.SetDrumLinearity(i, 0.5);
  const CorrectionMaps a(plain, 1000, 1000), b(corrected, 1000, 1000);
  // Steps for the first 4,000 pixels (beyond 100 mm).
  auto stepsUpTo = [](const CorrectionMaps& m, std::size_t pixels) {
    long total = 0;
    for (std::size_t i = 0; i < pixels; ++i) total += m.RunTable()[i].second;
    return total;
  };
  // Pixels 4000 to 7999 must take fewer drum steps on the corrected drum than on the plain one.
  EXPECT_LT(stepsUpTo(b, 8000) - stepsUpTo(b, 4000), stepsUpTo(a, 8000) - stepsUpTo(a, 4000));
}

TEST(CorrectionMaps, LeadAndRightSideDifference) {
  SetupTable t = MachineWithoutErrors();
  t.SetGuideCurve(0.2);
  t.SetAngleError(0.1);
  const double p = 25400;
  const double a = 1000;
  // Band b sits at 8 b / A inches: 2 and 6 inches give the same guide-curve part.
  t.SetAngleError(0);
  // At A = 1000, band 250 is at 2 inches and band 750 at 6. Their leads are equal, while band 500
  // at 4 inches gets a larger one.
  EXPECT_EQ(BandLead(t, 250, a, p), BandLead(t, 750, a, p));
  EXPECT_GT(BandLead(t, 500, a, p), BandLead(t, 250, a, p));
  // Band 0 with no angle error has a lead of 300 steps, the lead that `DecodeJob` skips below.
  EXPECT_EQ(300, BandLead(t, 0, a, p));
  // P with the right-side difference changes with the axis position.
  EXPECT_NE(formats::DrumStepsPerInch(127.324, 0.5, 0.0), formats::DrumStepsPerInch(127.324, 0.5, 8.0 * 50 / a));
  EXPECT_EQ(formats::DrumStepsPerInch(127.324, 0.0, 0.0), formats::DrumStepsPerInch(127.324, 0.0, 8.0 * 50 / a));
}

TEST(CorrectionMaps, FilmsWiderThanTheDrumAreRefused) {
  const CorrectionMaps maps(MachineWithoutErrors(), 1000, 1000);
  std::vector<std::uint8_t> line(20000, 0xFF);
  std::vector<std::pair<std::uint8_t, std::uint32_t>> runs;
  // 20000 pixels at about 25.4 steps each are more than the drum can take, so the mapping throws
  // instead of wrapping.
  EXPECT_THROW(maps.MapLine(line.data(), 20000, maps.P(), false, runs), PlotGeometryError);
  EXPECT_NO_THROW(maps.MapLine(line.data(), 1000, maps.P(), false, runs));
  // 1000 all-white pixels merge into a single run.
  ASSERT_EQ(1u, runs.size());
}

TEST(Transposition, RowGroupsOfTheResultAreColumnsOfTheFilm) {
  TempDir dir;
  WriteFilm(dir.File("f.lbm"), 96, 72, 1000);
  TransposingReader transposer;
  ASSERT_EQ(lbm::LoadResult::Loaded, transposer.LoadForTranspose(dir.File("f.lbm")));
  std::vector<std::uint8_t> turned = transposer.Transpose();
  EXPECT_EQ(0u, transposer.DamagedGroups());
  lbm::LbmReader reader;
  ASSERT_EQ(lbm::LoadResult::Loaded, reader.LoadBitmapStream(std::move(turned), 4));
  EXPECT_EQ(64u, reader.StoredWidth());  // 16 x (72 div 16) input rows were coded
  EXPECT_EQ(96u, reader.H());
  EXPECT_EQ(0u, reader.DamagedGroups());
  for (std::uint32_t y = 0; y < 96; ++y) {
    const std::uint8_t* row = reader.FetchRow(y);
    for (std::uint32_t x = 0; x < 64; ++x) {
      // Row y of the result is film column y, so the film pixel at column y, row x must appear
      // there.
      ASSERT_EQ(Artwork(y, x), ((row[x / 8] >> (7 - x % 8)) & 1) != 0) << y << "," << x;
    }
  }
}

TEST(Transposition, SlicesOfAnyBudgetReadBackAsTheSameFilm) {
  TempDir dir;
  WriteFilm(dir.File("f.lbm"), 200, 160, 1000);
  // A budget of 1 or 300 forces many small slices. The default budget gives one slice per worker.
  for (const std::uint64_t budget : {std::uint64_t{1}, std::uint64_t{300}, TransposingReader::kDefaultBudget}) {
    TransposingReader transposer;
    ASSERT_EQ(lbm::LoadResult::Loaded, transposer.LoadForTranspose(dir.File("f.lbm")));
    const std::unique_ptr<TransposedFilm> turned = transposer.TransposeInSlices(budget);
    // One slice per worker within the budget; a small budget makes many.
    if (budget == TransposingReader::kDefaultBudget) {
      EXPECT_EQ(4u, turned->Slices());
    } else {
      EXPECT_GT(turned->Slices(), 4u);
    }
    ASSERT_EQ(160u, turned->StoredWidth());
    ASSERT_EQ(128u, turned->W());
    ASSERT_EQ(200u, turned->H());
    // Forward as the plot reads, then backwards (the slices are read again from their start).
    for (int pass = 0; pass < 2; ++pass) {
      for (std::uint32_t i = 0; i < 200; ++i) {
        const std::uint32_t y = pass == 0 ? i : 199 - i;
        const std::uint8_t* row = turned->FetchRow(y);
        ASSERT_NE(nullptr, row);
        for (std::uint32_t x = 0; x < 128; ++x) {
          ASSERT_EQ(Artwork(y, x), ((row[x / 8] >> (7 - x % 8)) & 1) != 0) << budget << ": " << y << "," << x;
        }
      }
    }
    // Row 200 is one past the height, so no row is returned.
    EXPECT_EQ(nullptr, turned->FetchRow(200));
    EXPECT_EQ(0u, turned->DamagedGroups());
  }
}

// Decodes the band lines of a job back into line bytes per source pixel.
struct DecodedJob {
  std::vector<std::vector<std::uint8_t>> lines;  // band lines, one byte per source pixel
};

// Rebuilds each band line's drum steps from the job file, then reads one byte per source pixel. It
// expects the inspector to find no problems.
DecodedJob DecodeJob(const std::string& path, const CorrectionMaps& maps, std::int32_t width, std::int64_t lead) {
  const auto bytes = platform::ReadFileBytes(path);
  const formats::JobInspection inspection = formats::InspectJob(path);
  EXPECT_TRUE(inspection.problems.empty());
  DecodedJob job;
  auto offset = [&](std::size_t i) {
    // Line offsets are 32-bit little-endian values in the line table, counted from the end of the
    // job head.
    const std::uint8_t* p = &bytes[formats::kLineTableOffset + 4 * i];
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
  };
  // Only band lines are decoded: the 11 lines before them and the 15 after are skipped.
  for (std::uint64_t i = 11; i + 15 < inspection.lines; ++i) {
    std::vector<std::uint8_t> steps;
    for (std::size_t p = formats::kJobHeadSize + offset(static_cast<std::size_t>(i));; p += 2) {
      const std::uint8_t value = bytes[p], code = bytes[p + 1];
      // The test of p..p + 3 and p + 50 is a quick pre-check before comparing all 52 bytes of the
      // 26 terminator words.
      if (value == 0xFF && code == 0xFF && bytes[p + 2] == 0xFF && bytes[p + 3] == 0xFF && bytes[p + 50] == 0xFF) {
        // 26 terminator words (a run of 16256 white steps is the same word, but never 26 in a row)
        bool end = true;
        for (int k = 0; k < 52; ++k) end = end && bytes[p + static_cast<std::size_t>(k)] == 0xFF;
        if (end) break;
      }
      const std::uint32_t n = code >= 0x80 ? (code - 0x80u) * 128u : code;
      steps.insert(steps.end(), n, value);
    }
    // Skip the lead, then take each pixel's first step.
    std::vector<std::uint8_t> pixels;
    std::size_t at = static_cast<std::size_t>(lead);
    for (std::int32_t x = 0; x < width; ++x) {
      // 0xEE marks a pixel whose first step lies past the decoded steps.
      pixels.push_back(at < steps.size() ? steps[at] : 0xEE);
      // The next pixel starts after this one's steps, so drift in the run table would shift every
      // later sample.
      at += static_cast<std::size_t>(maps.RunTable()[static_cast<std::size_t>(x)].second);
    }
    job.lines.push_back(std::move(pixels));
  }
  return job;
}

TEST(PlotPipeline, JobLinesDecodeToTheFilmAtTheDrumPositionsOfTheMaps) {
  struct Case { bool rotation, mirror, negative; };
  // Cases: rotated only, neither rotated nor mirrored, and rotated with mirror and negative
  // together.
  for (const Case c : {Case{true, false, false}, Case{false, false, false}, Case{true, true, true}}) {
    TempDir dir;
    WriteFilm(dir.File("film.lbm"), 256, 192, 1000);
    const SetupTable table = MachineWithoutErrors();
    PlotSettings settings;
    settings.resolutionItem = 1;  // the axis resolution 2032 maps source rows 1000 dpi in pairs
    settings.intensity[0] = 100;
    settings.rotation = c.rotation;
    settings.mirror = c.mirror;
    settings.negative = c.negative;
    ScriptedInteraction ui;
    const PlotJobResult result = BuildPlotJob(dir.File("film.lbm"), table, settings, false, dir.File("job.ljb"), "film", "", ui);
    // With rotation the film's rows run along the axis: width 256 around the drum.
    const std::int32_t width = c.rotation ? 256 : 192;
    const std::int64_t height = c.rotation ? 192 : 256;
    const CorrectionMaps maps(table, 1000, 2032);
    // The maps are rebuilt from the same table at 1000 dpi source and 2032 output so the decoding
    // uses the builder's positions. 300 is the band-0 lead.
    const DecodedJob job = DecodeJob(dir.File("job.ljb"), maps, width, 300);
    ASSERT_EQ(static_cast<std::size_t>(result.bands), job.lines.size());
    ASSERT_GT(result.bands, 10);
    for (std::size_t b = 0; b < job.lines.size(); ++b) {
      for (int j = 0; j < 8; ++j) {
        // Band b's bit j carries output row 8 b + j, which the axis map ties to a range of source
        // rows.
        const SourceRange range = maps.AxisMap()[8 * b + static_cast<std::size_t>(j)];
        ASSERT_LT(range.last, height);
        for (std::int32_t x = 0; x < width; ++x) {
          const std::int32_t source = c.mirror ? width - 1 - x : x;
          bool white = true;
          // A range whose last row comes before its first still reads its first row. The pixel
          // counts as white only if every source row in the range is white there.
          for (std::int32_t e = range.first; e <= std::max(range.first, range.last); ++e) {
            white = white && (c.rotation ? Artwork(static_cast<std::uint32_t>(source), static_cast<std::uint32_t>(e))
                                         : Artwork(static_cast<std::uint32_t>(e), static_cast<std::uint32_t>(source)));
          }
          const bool bit = (job.lines[b][static_cast<std::size_t>(x)] >> j) & 1;
          // Negative inverts the expected bit; mirror has already been applied through `source`.
          ASSERT_EQ(white != c.negative, bit) << "band " << b << " row " << j << " pixel " << x;
        }
      }
    }
    const formats::JobHeader header = formats::JobHeader::Decode(platform::ReadFileBytes(dir.File("job.ljb")).data());
    EXPECT_EQ(2032, header.resolution);
    EXPECT_EQ(0x2E2E2E2Eu, header.pattern);
    // The mirror flag and the fourth header text follow the settings exactly, including their
    // spaces.
    EXPECT_EQ(c.mirror ? 1 : 0, header.mirror);
    EXPECT_EQ(std::string("2032 Dpi ") + (c.mirror ? "Mirr:On " : "Mirr:Off ") + (c.negative ? "Neg:On " : "Neg:Off "),
              header.text4);
    EXPECT_EQ(200, header.plotTime);  // estimates below 20 s become 200
  }
}

TEST(PlotPipeline, TheTestGridIsNotTransposedButOtherCasesOfItsNameAre) {
  TempDir dir;
  WriteFilm(dir.File("grid.lbm"), 128, 64, 1000);
  WriteFilm(dir.File("Grid.lbm"), 128, 64, 1000);
  const SetupTable table = MachineWithoutErrors();
  PlotSettings settings;
  settings.intensity[0] = 100;
  ScriptedInteraction ui;
  // Only the exact lower-case name is taken as the test grid and kept untransposed; "Grid.lbm" is
  // transposed like any other film.
  EXPECT_FALSE(BuildPlotJob(dir.File("grid.lbm"), table, settings, false, dir.File("a.ljb"), "", "", ui).transposed);
  EXPECT_TRUE(BuildPlotJob(dir.File("Grid.lbm"), table, settings, false, dir.File("b.ljb"), "", "", ui).transposed);
}

TEST(PlotPipeline, FastVariantZones) {
  // Up to 404 bands the thinned zone reaches the last band; 405..600 have none; from 601 on it
  // ends at Z - 1.
  EXPECT_EQ(2, FastBandFlag(189, 300));
  // Band 190 of 300 gives 0 while band 189 gives 2, so the flag changes between them. From 230 on
  // the answer depends on the band's remainder.
  EXPECT_EQ(0, FastBandFlag(190, 300));
  EXPECT_EQ(-1, FastBandFlag(230, 300));
  EXPECT_EQ(15, FastBandFlag(232, 300));  // r = 42, a multiple of 3
  EXPECT_EQ(-1, FastBandFlag(231, 300));
  EXPECT_EQ(0, FastBandFlag(403, 404));
  EXPECT_EQ(2, FastBandFlag(200, 405));
  EXPECT_EQ(2, FastBandFlag(200, 600));
  EXPECT_EQ(0, FastBandFlag(200, 601));
  EXPECT_EQ(2, FastBandFlag(290, 601));
}

TEST(ConsoleWindow, PlotWithoutAFilmAndWithADamagedOne) {
  TempDir dir;
  ScriptedInteraction ui;
  ConsoleWindow root(ui, dir.Path());
  root.LoadTable();
  // With no film opened, plotting stops with the no-data message.
  EXPECT_FALSE(root.PlotBitmap().has_value());
  EXPECT_EQ(std::string(kNoDataSelected), ui.LastMessage());
  // 60000 zero bytes are no valid LBM. The window keeps no bitmap path after refusing them.
  platform::WriteFileAtomically(dir.File("bad.lbm"), std::vector<std::uint8_t>(60000, 0));
  EXPECT_FALSE(root.OpenBitmap(dir.File("bad.lbm")));
  EXPECT_EQ(std::string(kNotValidLbm), ui.LastMessage());
  EXPECT_TRUE(root.bitmapPath.empty());

  // Plotting without a plotter still leaves the job in lastplot.ljb.
  WriteFilm(dir.File("film.lbm"), 128, 96, 1000);
  ASSERT_TRUE(root.OpenBitmap(dir.File("film.lbm")));
  ui.onModal = [&](platform::ModalDialog& d) {
    auto& out = dynamic_cast<PlotDialog&>(d);
    out.intensity[0] = 90;
    return out.Accept(console::PlotAction::StartOnDevice);
  };
  // A job is still produced and inspected sound, although the message reports that no plotter is
  // connected.
  EXPECT_TRUE(root.PlotBitmap().has_value());
  EXPECT_EQ(std::string(kNotConnected), ui.LastMessage());
  EXPECT_TRUE(formats::InspectJob(root.LastPlotPath()).problems.empty());

  // A film whose body was cut is refused at plot time and no job is written.
  auto bytes = platform::ReadFileBytes(dir.File("film.lbm"));
  // Cutting 40 bytes leaves the header intact, so the file opens, and the damage is found only
  // when plotting.
  bytes.resize(bytes.size() - 40);
  platform::WriteFileAtomically(dir.File("cut.lbm"), bytes);
  ASSERT_TRUE(root.OpenBitmap(dir.File("cut.lbm")));
  // Removing the previous job first means its absence afterwards shows that the refused plot wrote
  // nothing.
  std::filesystem::remove(root.LastPlotPath());
  EXPECT_FALSE(root.PlotBitmap().has_value());
  EXPECT_NE(std::string::npos, ui.LastMessage().find("damaged"));
  EXPECT_FALSE(std::filesystem::exists(root.LastPlotPath()));

  // A table value that the editor would refuse stops the plot before its dialog, by name.
  ASSERT_TRUE(root.OpenBitmap(dir.File("film.lbm")));
  // A NaN in drum-linearity entry 7 is refused by name before any dialog is shown; `asked` stays
  // false to prove it.
  root.table.SetDrumLinearity(7, std::nan(""));
  bool asked = false;
  ui.onModal = [&](platform::ModalDialog&) { return asked = true; };
  EXPECT_FALSE(root.PlotBitmap().has_value());
  EXPECT_FALSE(asked);
  EXPECT_NE(std::string::npos, ui.LastMessage().find("drum-linearity[7]"));
}

// Why building the job failed, and whether anything was left at the target.
std::string Refusal(const std::string& film, const SetupTable& table, int item, const std::string& target,
                    ScriptedInteraction& ui, bool rotation = false) {
  // No intensity is set, so the default settings go to the builder along with the chosen
  // resolution item and rotation.
  PlotSettings settings;
  settings.resolutionItem = item;
  settings.rotation = rotation;
  try {
    BuildPlotJob(film, table, settings, false, target, "", "", ui);
  } catch (const std::exception& e) {
    EXPECT_FALSE(std::filesystem::exists(target)) << e.what();
    // A thrown refusal must leave nothing at the target; the message is returned for matching.
    return e.what();
  }
  return "(built)";
}

TEST(PlotChecks, SetupValuesNoMachineHasAreRefusedByField) {
  TempDir dir;
  WriteFilm(dir.File("film.lbm"), 128, 96, 1000);
  const struct {
    const char* field;
    std::function<void(SetupTable&)> spoil;
  } cases[] = {
      {"angle error is -inf", [](SetupTable& t) { t.SetAngleError(-INFINITY); }},
      {"angle error is nan", [](SetupTable& t) { t.SetAngleError(NAN); }},
      {"angle error is 1e+300", [](SetupTable& t) { t.SetAngleError(1e300); }},
      {"guide curve is inf", [](SetupTable& t) { t.SetGuideCurve(INFINITY); }},
      {"drum linearity at 30 mm is nan", [](SetupTable& t) { t.SetDrumLinearity(3, NAN); }},
      {"drum diameter 1 is 0 mm", [](SetupTable& t) { t.SetDiameter(1, 0); }},
      {"active drum diameter entry is 7", [](SetupTable& t) { t.SetActiveDiameter(7); }},
  };
  ScriptedInteraction ui;
  for (const auto& c : cases) {
    SetupTable t = MachineWithoutErrors();
    c.spoil(t);
    // Each spoiled value must be named both by the stand-alone check and by the builder's refusal.
    EXPECT_NE(std::string::npos, CheckSetupForPlotting(t).find(c.field)) << CheckSetupForPlotting(t);
    EXPECT_NE(std::string::npos, Refusal(dir.File("film.lbm"), t, 1, dir.File("out.ljb"), ui).find(c.field));
  }
  EXPECT_EQ("", CheckSetupForPlotting(MachineWithoutErrors()));
  // Elements the maps never read (beyond the editor's rows) may hold anything.
  SetupTable t = MachineWithoutErrors();
  // Screw-linearity entry 100 lies beyond the rows the maps read, so NaN there does not stop a
  // plot.
  t.SetScrewLinearity(100, NAN);
  EXPECT_EQ("", CheckSetupForPlotting(t));
}

TEST(PlotChecks, FilmsTheMachineCannotTakeAreRefusedBeforeAnyJobWithTheirSizes) {
  TempDir dir;
  ScriptedInteraction ui;
  const SetupTable t = MachineWithoutErrors();
  // 500 mm along the axis (the columns, before transposition) at 100 dpi.
  WriteFilm(dir.File("long.lbm"), 1984, 16, 100);
  // 1984 pixels at 100 dpi are 19.84 in = 503.9 mm along the axis, over the 380 mm the message
  // gives as the limit.
  std::string m = Refusal(dir.File("long.lbm"), t, 6, dir.File("out.ljb"), ui);
  EXPECT_NE(std::string::npos, m.find("503.9 mm long")) << m;
  EXPECT_NE(std::string::npos, m.find("at most 380.")) << m;
  // The same film turned: 500 mm around a drum of 400 mm.
  m = Refusal(dir.File("long.lbm"), t, 1, dir.File("out.ljb"), ui, true);
  EXPECT_NE(std::string::npos, m.find("around the drum")) << m;
  // A body far too short for the rows its header states is refused at once, with the sizes.
  auto bytes = platform::ReadFileBytes(dir.File("long.lbm"));
  bytes[lbm::kTenByteBlockOffset + 0] = 0xFF;  // H = 65,295 rows in the short form
  platform::WriteFileAtomically(dir.File("tall.lbm"), bytes);
  m = Refusal(dir.File("tall.lbm"), t, 1, dir.File("out.ljb"), ui);
  // 261184 is 4 x 65296, set against the rows the changed header now claims.
  EXPECT_NE(std::string::npos, m.find("1984 x 65296 pixels, which take at least 261184 bytes of body")) << m;
  // A film of exactly 380 mm fits.
  WriteFilm(dir.File("fits.lbm"), 1496, 16, 100);
  // 1496 pixels at 100 dpi are 14.96 in = 379.98 mm, which is within the limit.
  EXPECT_EQ("(built)", Refusal(dir.File("fits.lbm"), t, 1, dir.File("out.ljb"), ui));
}

TEST(PlotChecks, AStopRequestEndsTheJobWithoutAFile) {
  TempDir dir;
  WriteFilm(dir.File("film.lbm"), 256, 640, 1000);
  ScriptedInteraction ui;
  // The first progress report raises a SIGINT cancel request, so the build stops at its first
  // check.
  ui.onProgress = [](double) {
    platform::RequestCancel(SIGINT);
    return true;
  };
  PlotSettings settings;
  EXPECT_THROW(BuildPlotJob(dir.File("film.lbm"), MachineWithoutErrors(), settings, false, dir.File("out.ljb"), "", "", ui),
               platform::CancelledError);
  // Neither the output nor any ".part" file may remain after the cancelled build.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()) || !std::filesystem::exists(dir.File("out.ljb")));
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_EQ(std::string::npos, entry.path().string().find(".part")) << entry.path();
  }
  // The transposition stops as well.
  TransposingReader transposer;
  ASSERT_EQ(lbm::LoadResult::Loaded, transposer.LoadForTranspose(dir.File("film.lbm")));
  // The cancel request is still set, so the transposition stops too. `ResetCancel` then clears it
  // so that later tests are not cancelled.
  EXPECT_THROW(transposer.Transpose(), platform::CancelledError);
  platform::ResetCancel();
}

TEST(LbmInspection, AVastHeaderCostsOnlyWhatTheBodyHolds) {
  TempDir dir;
  lbm::Header header;
  header.form = lbm::Form::Version2;
  // The header claims the largest Version 2 size, while only 100000 bytes of body follow it.
  header.width = header.height = lbm::kVersion2Limit;
  header.resolution = 1000;
  std::vector<std::uint8_t> bytes = lbm::EncodeHeader(header);
  bytes.insert(bytes.end(), 100000, 0xFF);  // a hundred thousand empty groups
  platform::WriteFileAtomically(dir.File("vast.lbm"), bytes);
  const LbmInspection inspection = InspectLbm(dir.File("vast.lbm"));
  EXPECT_EQ(lbm::LoadResult::Loaded, inspection.loadResult);
  EXPECT_EQ(100000u, inspection.groupsPresent);
  // Groups the header states but the body lacks are counted as damaged, so the inspection reports
  // the film as unsound.
  EXPECT_EQ(lbm::kVersion2Limit / 4, inspection.damagedGroups);
  EXPECT_FALSE(inspection.Sound());
  // A sound film reads sound.
  WriteFilm(dir.File("film.lbm"), 128, 96, 1000);
  EXPECT_TRUE(InspectLbm(dir.File("film.lbm")).Sound());
}

}  // namespace
}  // namespace console
