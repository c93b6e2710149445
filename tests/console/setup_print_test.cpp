// The setup table's printout drawn into PDF through cairo and read back as a person reads paper:
// the text with pdftotext, the lines from a picture of the page made by pdftoppm.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "console/setup_editor.h"
#include "console/setup_printout.h"
#include "platform/bitmap.h"
#include "platform/pdf_print.h"
#include "support/temp_dir.h"

namespace console {
namespace {

using testing_support::TempDir;

// Runs a command and returns its standard output.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

bool HaveTools() { return !std::string(PDFTOTEXT).empty() && !std::string(PDFTOPPM).empty(); }

// A greyscale picture of one page (PGM from pdftoppm).
struct Page {
  int width = 0, height = 0;
  std::vector<unsigned char> grey;
  bool Dark(int x, int y) const { return grey[static_cast<std::size_t>(y) * width + x] < 128; }
};

Page Render(const std::string& pdf, int page, int dpi, const std::string& prefix) {
  Output(std::string(PDFTOPPM) + " -gray -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
      std::to_string(page) + " -singlefile '" + pdf + "' '" + prefix + "'");
  std::ifstream in(prefix + ".pgm", std::ios::binary);
  Page p;
  std::string magic;
  int max = 0;
  in >> magic >> p.width >> p.height >> max;
  in.get();
  p.grey.resize(static_cast<std::size_t>(p.width) * p.height);
  in.read(reinterpret_cast<char*>(p.grey.data()), static_cast<std::streamsize>(p.grey.size()));
  return p;
}

SetupTable Sample() {
  SetupTable t;
  t.ApplyStartupDefaults();
  t.SetDrumLinearity(12, 0.004);
  t.SetScrewLinearity(40, -0.0125);
  t.SetDiameter(1, 120.02);
  t.SetProfileValue(1, 1, 150);
  return t;
}

TEST(SetupPrintPdf, OnePageReadsAsTheTable) {
  if (!HaveTools()) GTEST_SKIP() << "poppler-utils (pdftotext, pdftoppm) are not installed";
  TempDir dir;
  const std::string pdf = dir.File("table.pdf");
  auto printer = platform::OpenPdfFilePrinter(pdf);
  PrintSetupTable(*printer, Sample(), "123/45", false, false);
  EXPECT_EQ(1, printer->PageCount());

  const std::string text = Output(std::string(PDFTOTEXT) + " -layout '" + pdf + "' -");
  EXPECT_EQ(1, std::count(text.begin(), text.end(), '\f'));
  EXPECT_TRUE(std::regex_search(text, std::regex("Photoplotter setup table +SN 123/45\n")));
  EXPECT_TRUE(std::regex_search(text, std::regex("Drum diameter +120\\.0200 \\[mm\\]")));
  // Row 12 (120 mm) with the drum delta beside it; 400 mm with the screw delta at the line's end.
  EXPECT_TRUE(std::regex_search(text, std::regex("\n *120 +0\\.0040 +440 +0\\.0000 +120 +0\\.0000 +440 +0\\.0000")));
  EXPECT_TRUE(std::regex_search(text, std::regex("\n *80 +0\\.0000 +400 +0\\.0000 +80 +0\\.0000 +400 +-0\\.0125")));
  EXPECT_EQ(std::string::npos, text.find("Laser intensity table"));
  EXPECT_NE(std::string::npos, Output("pdffonts '" + pdf + "'").find("LiberationMono"));

  // The picture: the thick line between the tables is ink from 16 L to 52 L, the space beside it
  // is paper but for the row lines.
  const int dpi = 100;
  const Page page = Render(pdf, 1, dpi, dir.File("page"));
  ASSERT_GT(page.width, 0);
  const double scale = dpi / 600.0;
  const int L = static_cast<int>(297.0 / 25.4 * 600) / 65, C = static_cast<int>(210.0 / 25.4 * 600) / 8;
  const int thickX = static_cast<int>((4 * C + 50 - 30) * scale + 0.5);
  const int besideX = static_cast<int>((4 * C + 50 - 80) * scale + 0.5);
  int thick = 0, beside = 0, rows = 0;
  for (int y = static_cast<int>(16 * L * scale) + 2; y < static_cast<int>(52 * L * scale) - 2; ++y, ++rows) {
    thick += page.Dark(thickX, y);
    beside += page.Dark(besideX, y);
  }
  EXPECT_GT(thick, rows * 95 / 100);
  EXPECT_LT(beside, rows * 20 / 100);
  // A row line runs across the page at 20 L - 3.
  const int rowY = static_cast<int>((20 * L - 3) * scale + 0.5);
  int across = 0;
  for (int x = 20; x < page.width - 20; ++x) across += page.Dark(x, rowY) || page.Dark(x, rowY + 1) || page.Dark(x, rowY - 1);
  EXPECT_GT(across, (page.width - 40) * 95 / 100);
}

TEST(SetupPrintPdf, TheLightProfileIsASecondPage) {
  if (!HaveTools()) GTEST_SKIP() << "poppler-utils (pdftotext, pdftoppm) are not installed";
  TempDir dir;
  const std::string pdf = dir.File("table.pdf");
  auto printer = platform::OpenPdfFilePrinter(pdf);
  PrintSetupTable(*printer, Sample(), "7", true, true);
  EXPECT_EQ(2, printer->PageCount());
  const std::string text = Output(std::string(PDFTOTEXT) + " -layout '" + pdf + "' -");
  EXPECT_EQ(2, std::count(text.begin(), text.end(), '\f'));
  const std::string second = text.substr(text.find('\f'));
  EXPECT_NE(std::string::npos, second.find("Laser intensity table"));
  EXPECT_TRUE(std::regex_search(second, std::regex("\n +1 1625 dpi, fast speed +150\n")));
  EXPECT_TRUE(std::regex_search(second, std::regex("\n *20 By user defined text 20 +0\n")));
  EXPECT_TRUE(std::regex_search(text, std::regex("1 Film 0\\.1 mm \\(4mils\\) +120\\.0200")));
}

TEST(SetupPrintPdf, TargetsThatCannotBeReached) {
  TempDir dir;
  // A PDF into a directory that does not exist: the document fails at its end, nothing is left.
  const std::string pdf = dir.File("missing/table.pdf");
  auto printer = platform::OpenPdfFilePrinter(pdf);
  EXPECT_THROW(PrintSetupTable(*printer, Sample(), "", false, false), platform::PrintError);
  EXPECT_FALSE(std::filesystem::exists(pdf));
  // A printer that does not exist (or no printing system at all) is named before anything prints.
  try {
    platform::OpenCupsPrinter("drumplot-no-such-printer");
    ADD_FAILURE() << "a printer that does not exist was found";
  } catch (const platform::PrintError& e) {
    EXPECT_FALSE(std::string(e.what()).empty());
  }
}

// A table of any bytes (a damaged or hand-made file: doubles that are NaN or huge, integers at
// their ends) is shown, edited and printed without undefined behaviour: only integer fields are
// converted to integers, and those within their range. (The sanitizer build checks float casts.)
TEST(SetupPrintPdf, ATableOfAnyBytesIsShownAndPrintedSafely) {
  TempDir dir;
  for (const std::uint8_t fill : {std::uint8_t{0xFF}, std::uint8_t{0x7F}, std::uint8_t{0x41}}) {
    SetupTable table;
    table.Bytes().fill(fill);
    platform::SilentInteraction ui;
    SetupTableEditor editor(table, ui);
    editor.LoadWorkingCopy();
    editor.Show();
    const SetupTable printed = editor.PrintedValues();
    for (const std::string name : {"diameter[1]", "angle-error", "profile[3].intensity", "align-hor[1]", "drum-linearity[5]"}) {
      EXPECT_FALSE(FieldText(printed, name).empty()) << name;
    }
    const std::string pdf = dir.File("any-" + std::to_string(fill) + ".pdf");
    auto printer = platform::OpenPdfFilePrinter(pdf);
    PrintSetupTable(*printer, printed, "S/N", true, true);
    EXPECT_TRUE(std::filesystem::exists(pdf));
  }
}

}  // namespace
}  // namespace console
