/*
 * Checks the film export. PlanExport sizes the image and splits it into bands, BandRows gives each
 * band's rows, ExportFilm draws the job's boards band by band into an LBM file, and ChangeRowWidth
 * widens or narrows black runs in a packed row. Fixture writes a Gerber board and places it twice;
 * its Reference draws the whole image in one pass with the engine, so the exported file, read back
 * through LbmReader, can be compared pixel by pixel. Other tests cover refusals, worker counts,
 * cancelling, a missing layer file, the technological frame and ExportDialog's names and input
 * checks.
 */
#include <gtest/gtest.h>

#include <map>

#include <filesystem>
#include <fstream>

#include "composer/export.h"
#include "platform/paths.h"
#include "engine/gerber_file.h"
#include "lbm/lbm_reader.h"
#include "platform/canvas.h"
#include "platform/files.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace composer {
namespace {

using testing_support::ScriptedInteraction;
using testing_support::TempDir;

// A small board with strokes, an arc, flashes of several shapes, a region, a macro and clear
// polarity; inches, 2.4 format.
constexpr const char* kBoard = R"(%FSLAX24Y24*%
%MOIN*%
%AMDONUT*1,1,$1,0,0*1,0,$2,0,0*%
%ADD10C,0.0100*%
%ADD11R,0.0600X0.0400*%
%ADD12DONUT,0.0800X0.0300*%
%ADD13C,0.0500X0.0200*%
%ADD14O,0.0700X0.0300*%
G54D10*
X0Y0D02*
G01X6000Y0D01*
X6000Y4000D01*
G75*
G03X2000Y4000I-2000J0D01*
D11*
X1000Y1000D03*
D12*
X3000Y1000D03*
D13*
X5000Y1000D03*
D14*
X5000Y3000D03*
G36*
X1000Y2000D02*
X2500Y2000D01*
X2500Y3000D01*
X1000Y3000D01*
G37*
%LPC*%
D10*
X1200Y2500D02*
X2300Y2500D01*
%LPD*%
M02*
)";

// Reads bit x of a packed 1-bit row, most significant bit first; in the film a set bit is white.
bool Pixel(const std::uint8_t* row, std::uint32_t x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

struct Fixture {
  TempDir dir;
  Job job;
  Settings settings;
  ScriptedInteraction ui;

  // Two boards from the same file with the active layer set to 1, the second overlapping the
  // first, both sharing one format.
  Fixture() {
    std::ofstream(dir.File("board.gbr")) << kBoard;
    job.activeLayer = 1;
    job.InsertBoard(dir.File("board.gbr"), units::Length::FromInch(0.3), units::Length::FromInch(0.2));
    job.InsertBoard(dir.File("board.gbr"), units::Length::FromInch(0.45), units::Length::FromInch(0.9));  // overlapping the first
    job.boards[1].format = job.boards[0].format;
  }

  // The whole image drawn at once by the engine, as the export must reproduce it.
  platform::Bitmap Reference(const ExportParameters& p, const ExportLayout& layout) {
    // Draws every selected slot of every board that has a file into one full-size mono bitmap,
    // each board shifted by its origin and position, with the export's resolution, line width
    // change, hole size and hole-free D-codes.
    platform::Bitmap image(static_cast<int>(layout.width), static_cast<int>(layout.height), platform::PixelFormat::Mono1);
    platform::Canvas canvas(image);
    engine::RenderParameters drawing;
    drawing.resolution = p.resolution;
    drawing.lineWidthChange = p.lineWidthChange;
    drawing.padHoleSize = p.holeSize;
    drawing.noHoleDCodes = p.noHoleDCodes;
    for (int slot = 1; slot <= kLayerSlots; ++slot) {
      if (!p.layers[static_cast<std::size_t>(slot - 1)]) continue;
      for (const Board& b : job.boards) {
        if (!b.HasFile(slot)) continue;
        drawing.originX = b.originX;
        drawing.originY = b.originY;
        drawing.offsetX = b.posX;
        drawing.offsetY = b.posY;
        engine::Render(*engine::GerberFile::Load(b.File(slot), engine::GerberFormat{})->Record(drawing), canvas);
      }
    }
    return image;
  }
};

TEST(ExportPlan, ImageSizeBandsAndForms) {
  Job job;
  Settings settings;
  Board b;
  b.gerberFile[0] = "x.gbr";
  b.sizeX = 300 / 25.4;               // farthest edge 300 mm from the left
  b.sizeY = 28800 / 2032.0;
  job.boards.push_back(b);
  ExportParameters p;
  const ExportLayout layout = PlanExport(job, settings, p);
  EXPECT_EQ(25216u, layout.width);
  EXPECT_EQ(30016u, layout.height);
  // The 30016 rows split into one band of 21280 and one of 8736.
  EXPECT_EQ(21280u, layout.bandHeight);
  EXPECT_EQ(2u, layout.bands);
  std::uint32_t first, end;
  // Unmirrored, band 0 holds the last 21280 rows, 8736 to 30016, and band 1 the first 8736;
  // mirrored, the bands run from row 0 on.
  BandRows(layout, false, 0, first, end);
  EXPECT_EQ(8736u, first);
  EXPECT_EQ(30016u, end);
  BandRows(layout, false, 1, first, end);
  EXPECT_EQ(0u, first);
  EXPECT_EQ(8736u, end);
  BandRows(layout, true, 0, first, end);
  EXPECT_EQ(0u, first);
  EXPECT_EQ(21280u, end);
  BandRows(layout, true, 1, first, end);
  EXPECT_EQ(21280u, first);
  EXPECT_EQ(30016u, end);
  // Planning itself accepts a width beyond 65000 pixels.
  p.resolution = 8128;
  EXPECT_GT(PlanExport(job, settings, p).width, 65000u);
}

TEST(ExportPlan, RefusalsSayWhy) {
  Job job;
  Settings settings;
  ExportParameters p;
  // Fails unless PlanExport throws an ExportError whose text contains part.
  auto refused = [&](const std::string& part) {
    try {
      PlanExport(job, settings, p);
      ADD_FAILURE() << "accepted";
    } catch (const ExportError& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(part)) << e.what();
    }
  };
  refused("Nothing to export");
  Board b;
  // A board whose only file is in slot 2 still gives nothing, since the default layer choice
  // leaves slot 2 off.
  b.gerberFile[1] = "x.gbr";  // a file in slot 2 only
  b.sizeX = b.sizeY = 1;
  job.boards.push_back(b);
  refused("Nothing to export");
  p.layers[1] = true;
  // A resolution above 65535 is refused, naming the limit.
  p.resolution = 65536;
  refused("65535");
  p.resolution = 2032;
  // A 100-byte band budget cannot hold a single band.
  p.bandBudget = 100;
  refused("too small for one band");
}

TEST(ExportFilm, TheFileHoldsExactlyTheEnginesPictureBandByBand) {
  for (const bool mirror : {false, true}) {
    Fixture f;
    ExportParameters p;
    p.path = f.dir.File(mirror ? "m.lbm" : "n.lbm");
    p.resolution = 1000;
    p.mirror = mirror;
    p.notes = "fixture";
    // At most 96 rows of up to 1000 pixels fit the budget, forcing several bands.
    p.bandBudget = 96 * 1000 / 8 + 10;  // bands of 96 rows at most
    const ExportResult result = ExportFilm(f.job, f.settings, p, f.ui);
    const ExportLayout& layout = result.layout;
    ASSERT_GT(layout.bands, 3u);
    // The progress names the film and the Gerber file being drawn.
    EXPECT_EQ("Export " + std::string(mirror ? "m.lbm" : "n.lbm") + ": " + platform::FileNameOf(f.job.boards[0].File(1)),
              f.ui.lastStatus);
    const platform::Bitmap reference = f.Reference(p, layout);
    lbm::LbmReader reader;
    ASSERT_EQ(lbm::LoadResult::Loaded, reader.LoadBitmapFile(p.path, 4));
    EXPECT_EQ(layout.width, reader.StoredWidth());
    EXPECT_EQ(layout.height, reader.H());
    EXPECT_EQ(1000u, reader.R());
    EXPECT_EQ("fixture", reader.FileHeader().notes);
    std::uint64_t black = 0;
    for (std::uint32_t row = 0; row < layout.height; ++row) {
      const std::uint8_t* pixels = reader.FetchRow(row);
      // Unmirrored, the file's rows run from the image's last row upward; mirrored, they follow
      // image order.
      const int imageRow = mirror ? static_cast<int>(row) : static_cast<int>(layout.height - 1 - row);
      for (std::uint32_t x = 0; x < reader.W(); ++x) {
        const bool white = Pixel(pixels, x);
        black += !white;
        // A nonzero reference pixel must be a set, white bit in the film, and a zero one a clear,
        // black bit.
        ASSERT_EQ(reference.GetPixel(static_cast<int>(x), imageRow) != 0, white) << "mirror " << mirror << " at " << x << "," << imageRow;
      }
    }
    // Enough black shows the artwork was drawn, and the reader must report no damaged groups.
    EXPECT_GT(black, 10000u);
    EXPECT_EQ(0u, reader.DamagedGroups());
    // The preview shows the artwork too, in body order.
    const auto& preview = reader.FileHeader().preview;
    // The preview must not be all 0xFF bytes.
    EXPECT_NE(std::count(preview.begin(), preview.end(), 0xFF), static_cast<long>(preview.size()));
  }
}

TEST(ExportFilm, AnyNumberOfWorkersWritesTheSameBytes) {
  Fixture f;
  // A third board adds work for the workers to share.
  f.job.InsertBoard(f.dir.File("board.gbr"), units::Length::FromInch(1.2), units::Length::FromInch(0.1));
  f.job.boards[2].format = f.job.boards[0].format;
  std::map<bool, std::string> oneWorker;
  for (const int jobs : {1, 2, 3, 7}) {
    for (const bool mirror : {false, true}) {
      ExportParameters p;
      p.path = f.dir.File("w" + std::to_string(jobs) + (mirror ? "m" : "n") + ".lbm");
      p.resolution = 1000;
      p.mirror = mirror;
      p.horizontalChange = 2;
      // Bands of 64 rows of up to 2048 pixels give more than ten bands, with a 2-pixel horizontal
      // width change.
      p.bandBudget = 64 * 2048 / 8 + 10;  // bands of 64 rows
      p.jobs = jobs;
      ASSERT_GT(ExportFilm(f.job, f.settings, p, f.ui).layout.bands, 10u);
      std::ifstream in(p.path, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // One worker's bytes are the reference for each mirror setting; every other worker count
      // must produce the same file byte for byte.
      if (jobs == 1) {
        oneWorker[mirror] = bytes;
      } else {
        EXPECT_TRUE(bytes == oneWorker[mirror]) << jobs << " workers, mirror " << mirror;
      }
    }
  }
  // Stopped half way with workers busy: no file.
  ExportParameters p;
  p.path = f.dir.File("stopped.lbm");
  p.resolution = 1000;
  p.bandBudget = 64 * 2048 / 8 + 10;
  p.jobs = 3;
  // The progress callback answers false from half way on, which stops the export with
  // CancelledError and leaves no file.
  f.ui.onProgress = [](double fraction) { return fraction < 0.5; };
  EXPECT_THROW(ExportFilm(f.job, f.settings, p, f.ui), platform::CancelledError);
  EXPECT_FALSE(std::ifstream(p.path).good());
}

TEST(ExportFilm, AMissingLayerFileIsNamedAndNothingIsLeft) {
  Fixture f;
  // Board 2's slot 1 points at a file that was never written.
  f.job.boards[1].gerberFile[0] = f.dir.File("gone.gbr");
  ExportParameters p;
  p.path = f.dir.File("out.lbm");
  try {
    ExportFilm(f.job, f.settings, p, f.ui);
    ADD_FAILURE() << "exported";
  } catch (const platform::FileError& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("gone.gbr"));
  }
  // No file whose name contains out.lbm may remain, so no partial output either.
  for (const auto& entry : std::filesystem::directory_iterator(f.dir.Path())) {
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find("out.lbm")) << entry.path();
  }
}

TEST(ExportFilm, TechnologicalFrameAndPadHoles) {
  Fixture f;
  const units::Length tenth = units::Length::FromInch(0.1);
  // All five frame values are 0.1 inch.
  f.settings.tech = {tenth, tenth, tenth, tenth, tenth};
  ExportParameters p;
  p.path = f.dir.File("t.lbm");
  p.resolution = 1000;
  p.mirror = true;  // body order = image order
  p.techArea = true;
  // Flashed pads get holes 10 pixels across, radius 5.
  p.holeSize = 10;
  ExportFilm(f.job, f.settings, p, f.ui);
  lbm::LbmReader reader;
  ASSERT_EQ(lbm::LoadResult::Loaded, reader.LoadBitmapFile(p.path, 4));
  // minX = 0.3, minY = 0.2 inch: the left strip covers x 300..399 from row 200 on.
  const std::uint8_t* row = reader.FetchRow(500);
  // White just left of the strip, black at both its edges.
  EXPECT_TRUE(Pixel(row, 299));
  EXPECT_FALSE(Pixel(row, 300));
  EXPECT_FALSE(Pixel(row, 399));
  // The 0.06 x 0.04 rectangle of board 1 at (0.1, 0.1) inch from its origin, shifted by the
  // frame (0.1 + 0.1) and the board position (0.3, 0.2): centre (600, 500), holed with r = 5.
  row = reader.FetchRow(500);
  // The centre pixel falls in the hole and is white; 8 pixels to the left is outside the radius
  // but inside the 60-pixel-wide pad, so black.
  EXPECT_TRUE(Pixel(row, 600));
  EXPECT_FALSE(Pixel(row, 600 - 8));
}

TEST(ExportFilm, HorizontalWidthChange) {
  struct Case {
    std::string in;
    int delta;
    std::string out;
  };
  // '#' black, '.' white; column 0 is never examined and ends white.
  const std::vector<Case> cases = {
      {"#..##....#......", 2, "...####..###...."},
      {"..####....###...", -10, "..#.......#....."},
      {"..#...........##", 3, "..####........##"},
  };
  for (const Case& c : cases) {
    // Each row is 16 pixels inside an 8-byte white buffer, with the bits of the '#' pixels
    // cleared.
    std::vector<std::uint8_t> row(8, 0xFF);
    for (std::size_t x = 0; x < c.in.size(); ++x) {
      if (c.in[x] == '#') row[x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
    }
    // A positive change extends each black run rightward, so the run at 3..4 grows to 3..6 with 2;
    // a negative one shortens runs but leaves one pixel, as -10 does to the run of four; a run at
    // the row's end cannot grow past it.
    ChangeRowWidth(row.data(), static_cast<std::uint32_t>(c.in.size()), c.delta);
    std::string out;
    for (std::size_t x = 0; x < c.in.size(); ++x) out += Pixel(row.data(), static_cast<std::uint32_t>(x)) ? '.' : '#';
    EXPECT_EQ(c.out, out) << c.in << " by " << c.delta;
  }
}

TEST(ExportDialog, DefaultsResolutionItemsAndTheDCodeList) {
  ExportDialog d;
  // A job without a file of its own names the film after the program directory, layer 1 and the
  // resolution.
  d.Show("/prog");
  EXPECT_EQ("/prog/film-L1-2032.lbm", d.exportName);  // a job without a file of its own
  EXPECT_EQ(2032, d.Resolution());
  d.ChooseResolution(1);
  EXPECT_EQ(1625, d.Resolution());  // the item reads 1626
  d.ChooseResolution(ExportDialog::kOtherItem);
  EXPECT_EQ(3048, d.Resolution());
  // What the film cannot keep, or what is no D-code, is refused before the export, never cut
  // or skipped.
  d.noHoleText = "300,9,abc,10,9999,10000, 700";
  EXPECT_EQ("The D-codes without holes are numbers from 10 to 9999 separated by commas; \"9\" is not one", d.Problem());
  d.noHoleText = "300,10,9999, 700";
  d.notes = std::string(51, 'n');
  EXPECT_EQ("The notes hold at most 50 characters; these have 51", d.Problem());
  d.notes = std::string(50, 'n');
  EXPECT_EQ("", d.Problem());
  d.noHoleText = "300,9,abc,10,9999,10000, 700";
  d.mirror = true;
  // Parameters keeps only the valid D-codes, dropping 9, abc and 10000 and taking " 700" as 700,
  // even though Problem refuses this text.
  const ExportParameters p = d.Parameters();
  EXPECT_EQ((std::vector<std::int16_t>{300, 10, 9999, 700}), p.noHoleDCodes);
  EXPECT_EQ(50u, p.notes.size());
  // Showing the dialog again turns mirror off but keeps the D-code text.
  d.Show("/prog");
  EXPECT_FALSE(d.mirror);
  EXPECT_EQ("300,9,abc,10,9999,10000, 700", d.noHoleText);  // kept between exports
}

TEST(ExportDialog, TheFilmIsNamedForTheJobItsLayersAndItsResolution) {
  ExportDialog d;
  d.layers[2] = true;
  d.Show("/prog", "/jobs/panel7.WPR");
  // The job's path without its extension, the chosen layers joined by +, then the resolution.
  EXPECT_EQ("/jobs/panel7-L1+L3-2032.lbm", d.exportName);
  EXPECT_FALSE(d.nameChosen);
  std::array<bool, kLayerSlots> none{};
  // With no layers chosen, the middle part reads no-layers.
  EXPECT_EQ("/jobs/panel7-no-layers-25400.lbm", d.SuggestedName(none, 25400));
  // A job still named kNoName gets the same name as a job without a file.
  d.Show("/prog", std::string("/jobs/") + kNoName);
  EXPECT_EQ("/prog/film-L1+L3-2032.lbm", d.exportName);

  // An existing film is replaced only when the operator says so.
  TempDir dir;
  // MayReplace asks only when the film exists, and the answer decides.
  d.Show("/prog", dir.File("job.WPR"));
  testing_support::ScriptedInteraction ui;
  ui.answer = platform::MessageAnswer::No;
  EXPECT_TRUE(d.MayReplace(ui));
  EXPECT_TRUE(ui.messages.empty());
  std::ofstream(d.exportName) << "film";
  EXPECT_FALSE(d.MayReplace(ui));
  ASSERT_EQ(1u, ui.messages.size());
  EXPECT_EQ("The film " + d.exportName + " exists. Replace it?", ui.messages[0]);
  ui.answer = platform::MessageAnswer::Yes;
  EXPECT_TRUE(d.MayReplace(ui));
}

}  // namespace
}  // namespace composer
