/*
 * Drives the BMP-to-LBM converter window without a screen and checks what reaches the disk. Each
 * conversion runs ConverterWindow against a ScriptedInteraction that answers the resolution
 * dialog, may change dpi or threshold, confirms or cancels, and records the messages shown. The
 * output is opened with LbmReader, and its header and rows are compared with the pattern the BMP
 * was built from, with and without mirroring. Further cases cover refusals, identical output for
 * both colour-table orders, trailing bytes, the version-two form and the on-screen picture.
 */
#include "pixfilm/converter.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "lbm/lbm_reader.h"
#include "platform/files.h"
#include "support/bmp_builder.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace pixfilm {
namespace {

using testing_support::BmpLayout;
using testing_support::MakeBmp;
using testing_support::ScriptedInteraction;
using testing_support::TempDir;
using testing_support::WriteBytes;

// Light everywhere except blocks of 9 x 13 whose block sum is a multiple of 5, and a dark line
// wherever x - y is a multiple of 97, so shifted rows or columns change the compared pixels.
bool Artwork(int x, int y) { return !((x / 9 + y / 13) % 5 == 0 || (x - y) % 97 == 0); }  // light = true

struct Conversion {
  ConversionResult result;
  std::vector<std::string> messages;
};

// Runs one conversion. The scripted modal must be a ResolutionDialog, or the reference
// dynamic_cast throws std::bad_cast; dpi 0 keeps the proposed resolution, and confirm false
// cancels.
Conversion Convert(const std::string& input, const std::string& output, int dpi = 0, bool confirm = true,
                   bool mirror = false) {
  ScriptedInteraction ui;
  ui.onModal = [&](platform::ModalDialog& d) {
    auto& dialog = dynamic_cast<ResolutionDialog&>(d);
    if (dpi) dialog.SetResolution(dpi);
    return confirm;
  };
  ConverterWindow window(ui);
  window.inputPath = input;
  window.outputPath = output;
  window.mirror = mirror;
  const ConversionResult r = window.Convert();
  // The messages are copied out because ui is destroyed on return.
  return {r, ui.messages};
}

TEST(Pixfilm, ConvertsABmpIntoAnLbmThatDecodesToTheSamePixels) {
  TempDir dir;
  BmpLayout layout;
  layout.width = 1003;  // coded as 1,000 columns
  layout.height = 1003; // and 1,000 rows: 250 groups
  layout.ppm = 39370;   // proposes 1,000 dpi
  WriteBytes(dir.File("art.bmp"), MakeBmp(layout, Artwork));
  const Conversion c = Convert(dir.File("art.bmp"), dir.File("art.lbm"));
  ASSERT_EQ(ConversionResult::Completed, c.result);
  // Success shows exactly one message, the completion text.
  EXPECT_EQ(std::vector<std::string>{std::string(kCompleted)}, c.messages);

  lbm::LbmReader reader;
  ASSERT_EQ(lbm::LoadResult::Loaded, reader.LoadBitmapFile(dir.File("art.lbm"), 4));
  EXPECT_EQ(1000u, reader.StoredWidth());
  EXPECT_EQ(1000u, reader.H());
  // 39370 pixels per metre is about 1000 per inch, and the dialog keeps the proposed 1000.
  EXPECT_EQ(1000u, reader.R());
  EXPECT_EQ(250u, reader.GroupsPresent());
  EXPECT_EQ(lbm::Form::Short, reader.FileHeader().form);
  // The notes hold the input path cut to its first 50 characters.
  EXPECT_EQ(dir.File("art.bmp").substr(0, 50), reader.FileHeader().notes);
  EXPECT_EQ(800, reader.FileHeader().previewWidth);
  // A square image gives a square 800 x 800 preview.
  EXPECT_EQ(800, reader.FileHeader().previewHeight);
  // Body order is the BMP's storage order: bottom row first for a bottom-up file. The reader
  // sees the first 960 columns (width rounded down to 64).
  for (std::uint32_t row = 0; row < 1000; ++row) {
    const std::uint8_t* pixels = reader.FetchRow(row);
    // Stored row 0 of a bottom-up 1003-row BMP is image row 1002, so body row n is image row 1002
    // - n. The last three stored rows, image rows 2 to 0, are dropped.
    const int y = 1002 - static_cast<int>(row);
    for (std::uint32_t x = 0; x < reader.W(); ++x) {
      ASSERT_EQ(Artwork(static_cast<int>(x), y), ((pixels[x / 8] >> (7 - x % 8)) & 1) != 0) << row << "," << x;
    }
  }
  // Reading every row found no damaged group.
  EXPECT_EQ(0u, reader.DamagedGroups());
}

// Mirror turns the rows over: the film starts with the last stored row of the coded height, so
// a BMP stored bottom row first reads as drawn. The orientation line says which it is.
TEST(Pixfilm, MirrorTurnsTheRowsOver) {
  TempDir dir;
  BmpLayout layout;
  layout.width = 1003;
  layout.height = 1003;  // coded as 1,000 rows: stored rows 0..999, image rows 1002..3
  layout.ppm = 39370;
  WriteBytes(dir.File("art.bmp"), MakeBmp(layout, Artwork));
  // Resolution 0 keeps the proposal, and the last argument turns mirroring on.
  ASSERT_EQ(ConversionResult::Completed, Convert(dir.File("art.bmp"), dir.File("art.lbm"), 0, true, true).result);
  lbm::LbmReader reader;
  ASSERT_EQ(lbm::LoadResult::Loaded, reader.LoadBitmapFile(dir.File("art.lbm"), 4));
  ASSERT_EQ(1000u, reader.H());
  for (std::uint32_t row : {0u, 1u, 500u, 999u}) {
    const std::uint8_t* pixels = reader.FetchRow(row);
    const int y = 3 + static_cast<int>(row);  // stored row 999 - row
    for (std::uint32_t x = 0; x < reader.W(); ++x) {
      ASSERT_EQ(Artwork(static_cast<int>(x), y), ((pixels[x / 8] >> (7 - x % 8)) & 1) != 0) << row << "," << x;
    }
  }
  // For this bottom-up file, FilmOrientation calls the mirrored film the picture as drawn and the
  // unmirrored one turned top to bottom.
  EXPECT_NE(std::string::npos, FilmOrientation(dir.File("art.bmp"), true).find("the picture as drawn"));
  EXPECT_NE(std::string::npos, FilmOrientation(dir.File("art.bmp"), false).find("mirrored top to bottom"));
}

TEST(Pixfilm, EitherColourTableOrderGivesTheSameFilm) {
  TempDir dir;
  BmpLayout blackFirst;
  blackFirst.width = 640;
  blackFirst.height = 488;
  BmpLayout whiteFirst = blackFirst;
  whiteFirst.whiteFirst = true;  // same picture, the stored bits inverted
  WriteBytes(dir.File("a.bmp"), MakeBmp(blackFirst, Artwork));
  WriteBytes(dir.File("b.bmp"), MakeBmp(whiteFirst, Artwork));
  // The same notes make the files comparable byte for byte.
  ASSERT_EQ(ConversionResult::Completed, Convert(dir.File("a.bmp"), dir.File("a.lbm")).result);
  // Putting b.bmp's content at a.bmp's path gives the second conversion the same input path and so
  // the same notes; keep.bmp only holds the first file aside.
  std::filesystem::rename(dir.File("a.bmp"), dir.File("keep.bmp"));
  std::filesystem::rename(dir.File("b.bmp"), dir.File("a.bmp"));
  ASSERT_EQ(ConversionResult::Completed, Convert(dir.File("a.bmp"), dir.File("b.lbm")).result);
  // Equal bytes show that both colour-table orders are read as the same black and white.
  EXPECT_EQ(platform::ReadFileBytes(dir.File("a.lbm")), platform::ReadFileBytes(dir.File("b.lbm")));
}

TEST(Pixfilm, RefusalsNameTheProblemAndLeaveNoFile) {
  TempDir dir;
  struct Case {
    std::string name;
    BmpLayout layout;
    std::string input;   // empty: the BMP written from layout
    std::string output;  // empty: out.lbm in the directory
    bool confirm;
    ConversionResult result;
    std::string message;
  };
  BmpLayout ok;
  ok.width = 1000;
  ok.height = 480;
  // 479 rows are refused as too small, while 480 are accepted.
  BmpLayout tooLow = ok;
  tooLow.height = 479;
  BmpLayout narrow = ok;
  narrow.width = 487;  // rounded down to 480: accepted; 479 would not be
  BmpLayout eightBit = ok;
  eightBit.bitsPerPixel = 8;
  // Input a.bm and output x.lb count as not selected. A nonexistent directory gives Failed with
  // the path in the message, and a cancelled run shows no message.
  const std::vector<Case> cases = {
      {"no input", ok, "a.bm", "", true, ConversionResult::Refused, std::string(kInputNotSelected)},
      {"no output", ok, "", "x.lb", true, ConversionResult::Refused, std::string(kOutputNotSelected)},
      {"eight bits", eightBit, "", "", true, ConversionResult::Refused, std::string(kNotMonochrome)},
      {"479 rows", tooLow, "", "", true, ConversionResult::Refused, std::string(kTooSmall)},
      {"cancelled", ok, "", "", false, ConversionResult::Cancelled, ""},
      {"missing input", ok, "/nonexistent/in.bmp", "", true, ConversionResult::Failed, "cannot open /nonexistent/in.bmp"},
      {"487 columns", narrow, "", "", true, ConversionResult::Completed, std::string(kCompleted)},
  };
  for (const Case& c : cases) {
    const std::string input = c.input.empty() ? dir.File("in.bmp") : c.input;
    const std::string output = c.output.empty() ? dir.File("out.lbm") : c.output;
    // Removing out.lbm first makes the existence check below depend on this case alone.
    std::filesystem::remove(dir.File("out.lbm"));
    // Each case rewrites in.bmp with its own layout, even when it converts another path.
    WriteBytes(dir.File("in.bmp"), MakeBmp(c.layout, Artwork));
    const Conversion conversion = Convert(input, output, 0, c.confirm);
    EXPECT_EQ(c.result, conversion.result) << c.name;
    if (!c.message.empty()) {
      ASSERT_FALSE(conversion.messages.empty()) << c.name;
      EXPECT_NE(std::string::npos, conversion.messages.back().find(c.message)) << c.name << ": " << conversion.messages.back();
    }
    // Only a completed conversion may leave out.lbm behind.
    EXPECT_EQ(c.result == ConversionResult::Completed, std::filesystem::exists(dir.File("out.lbm"))) << c.name;
  }
  // No temporary '.part' file survives a refused, cancelled or failed run.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_EQ(std::string::npos, entry.path().string().find(".part")) << entry.path();
  }
}

TEST(Pixfilm, BytesAfterThePixelDataDoNotSkewTheRows) {
  // Rows are the stored rows padded to four bytes; extra bytes at the end of the file are
  // ignored rather than spread over the rows.
  TempDir dir;
  BmpLayout layout;
  // 484 pixels need 61 bytes, padded to 64 per stored row, so row padding is exercised.
  layout.width = 484;
  layout.height = 480;
  auto bytes = MakeBmp(layout, Artwork);
  WriteBytes(dir.File("plain.bmp"), bytes);
  bytes.insert(bytes.end(), 4096, 0x00);
  WriteBytes(dir.File("tail.bmp"), bytes);
  ASSERT_EQ(ConversionResult::Completed, Convert(dir.File("plain.bmp"), dir.File("plain.lbm")).result);
  ASSERT_EQ(ConversionResult::Completed, Convert(dir.File("tail.bmp"), dir.File("tail.lbm")).result);
  const auto a = platform::ReadFileBytes(dir.File("plain.lbm"));
  const auto b = platform::ReadFileBytes(dir.File("tail.lbm"));
  ASSERT_EQ(a.size(), b.size());
  // The headers differ because the notes carry the input path, so only the bodies are compared.
  EXPECT_TRUE(std::equal(a.begin() + lbm::kHeaderSize, a.end(), b.begin() + lbm::kHeaderSize));
}

TEST(Pixfilm, ProposedResolutionAndDialogTexts) {
  // 39370 maps to 1000 and 80000 to 2032, while 1000 and 0 both fall back to 1016.
  EXPECT_EQ(1000, ProposedResolution(39370));
  EXPECT_EQ(2032, ProposedResolution(80000));
  EXPECT_EQ(1016, ProposedResolution(1000));
  EXPECT_EQ(1016, ProposedResolution(0));
  ResolutionDialog dialog;
  dialog.Show(1000, 800, 1000);
  EXPECT_EQ("Image is 1000x 800 pixels", dialog.ImageText());
  // 1000 pixels at 1000 dpi are 25.4 mm, shown as 25, and 800 pixels are 20.32 mm, shown as 20.
  EXPECT_EQ("Image size is 25 mm  x  20 mm", dialog.SizeText());
  dialog.SetResolution(0);  // counts as 300
  // At 300 dpi, 1000 pixels are 84.7 mm and 800 are 67.7 mm, shown rounded to 85 and 68.
  EXPECT_EQ("Image size is 85 mm  x  68 mm", dialog.SizeText());
  // The threshold starts at 25, and a value above 99 is held at 99.
  EXPECT_EQ(25, dialog.Threshold());
  dialog.SetThreshold(150);
  EXPECT_EQ(99, dialog.Threshold());
}

TEST(Pixfilm, WideImagesUseTheVersionTwoForm) {
  TempDir dir;
  BmpLayout layout;
  // 70000 columns exceed 65000, which forces the version-two form.
  layout.width = 70000;
  layout.height = 480;
  WriteBytes(dir.File("wide.bmp"), MakeBmp(layout, [](int x, int) { return x % 1000 != 0; }));
  // The dialog is given 25400 dpi, which comes back as R.
  ASSERT_EQ(ConversionResult::Completed, Convert(dir.File("wide.bmp"), dir.File("wide.lbm"), 25400).result);
  lbm::LbmReader reader;
  ASSERT_EQ(lbm::LoadResult::Loaded, reader.LoadBitmapFile(dir.File("wide.lbm"), 1));
  EXPECT_EQ(lbm::Form::Version2, reader.FileHeader().form);
  EXPECT_EQ(70000u, reader.StoredWidth());
  EXPECT_EQ(480u, reader.H());
  EXPECT_EQ(25400u, reader.R());
  EXPECT_EQ(800, reader.FileHeader().previewWidth);
  // An 800-column preview of 70000 columns leaves 480 * 800 / 70000 = 5.49 rows, cut to 5.
  EXPECT_EQ(5, reader.FileHeader().previewHeight);
}

TEST(Pixfilm, OnScreenPictureFollowsTheThreshold) {
  TempDir dir;
  BmpLayout layout;
  layout.width = 4800;
  layout.height = 2400;
  // Left half a checkerboard, right half white. A picture pixel gathers about 10 x 10 image
  // pixels, so the left ones are close to 50 % dark.
  WriteBytes(dir.File("grey.bmp"), MakeBmp(layout, [](int x, int y) { return x >= 2400 || (x + y) % 2 != 0; }));
  for (const int threshold : {40, 60}) {
    ScriptedInteraction ui;
    ui.onModal = [&](platform::ModalDialog& d) {
      dynamic_cast<ResolutionDialog&>(d).SetThreshold(threshold);
      return true;
    };
    ConverterWindow window(ui);
    window.inputPath = dir.File("grey.bmp");
    window.outputPath = dir.File("grey.lbm");
    ASSERT_EQ(ConversionResult::Completed, window.Convert());
    const platform::Bitmap& picture = window.Picture();
    // 4800 x 2400 image pixels give a 480 x 240 picture, ten to one each way.
    ASSERT_EQ(480, picture.Width());
    ASSERT_EQ(240, picture.Height());
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 480; ++x) {
        // A left-half cell, about 50 % dark, turns black at threshold 40 and stays white at 60,
        // while the white right half stays white at both; GetPixel gives 0 for black.
        const bool black = x < 240 && threshold <= 50;
        ASSERT_EQ(black ? 0u : 1u, picture.GetPixel(x, y)) << threshold << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace pixfilm
