// Aperture definitions in the file, aperture list lines and files, and the list writer.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/apertures.h"
#include "engine_fixture.h"

namespace engine {
namespace {

using engine_test::Gerber;
using engine_test::kHead;

// Apertures are indexed by D-code. An %ADD line names either a standard shape (C, R, O, P with
// X-separated parameters) or a macro from %AM. The parameter text is kept as written after the
// shape's comma or the macro name. A space between ADD and the number is accepted, as D11 shows.
TEST(ApertureDefinitions, StandardAndMacroAperturesFromTheFile) {
  Gerber gerber(kHead +
                "%ADD10C,0.0100*%\n"
                "%ADD 11 R,0.020X0.010*%\n"
                "%AMDONUT*1,1,$1,0,0*1,0,$2,0,0*%\n"
                "%ADD12DONUT,0.05X0.025*%\n"
                "%ADD13THERM*%\n"
                "%ADD14O,.02X.01*%\n"
                "%ADD15P,0.05X6X15*%\n"
                "%ADD9C,0.01*%\n"
                "%ADD1000C,0.01*%\n");
  gerber.Prepare();
  const auto& a = gerber.layer().apertures;

  EXPECT_TRUE(a[10].defined);
  EXPECT_EQ(ApertureKind::Standard, a[10].kind);
  EXPECT_EQ("C,0.0100", a[10].paramText);
  // StandardParameters drops the shape letter and comma and splits the rest at X, so "C,0.0100"
  // gives {0.01}.
  EXPECT_EQ((std::vector<double>{0.01}), StandardParameters(a[10].paramText));

  EXPECT_EQ(ApertureKind::Standard, a[11].kind);
  EXPECT_EQ("R,0.020X0.010", a[11].paramText);
  EXPECT_EQ((std::vector<double>{0.02, 0.01}), StandardParameters(a[11].paramText));

  EXPECT_EQ(ApertureKind::Macro, a[12].kind);
  EXPECT_EQ("DONUT", a[12].macroName);
  EXPECT_EQ("0.05X0.025", a[12].paramText);
  // Macro arguments sit at the index of their $n, so params[1] and params[2] hold 0.05 and 0.025.
  // The primitives carry these numbers in place of $1 and $2.
  ASSERT_GE(a[12].params.size(), 3u);
  EXPECT_EQ(0.05, a[12].params[1]);
  EXPECT_EQ(0.025, a[12].params[2]);
  ASSERT_EQ(2u, a[12].primitives.size());
  EXPECT_EQ((PrimitiveRow{1, 1, 0.05f, 0, 0}), a[12].primitives[0]);
  EXPECT_EQ((PrimitiveRow{1, 0, 0.025f, 0, 0}), a[12].primitives[1]);

  // A macro that is never defined: an aperture without primitives.
  EXPECT_TRUE(a[13].defined);
  EXPECT_EQ(ApertureKind::Macro, a[13].kind);
  EXPECT_EQ("THERM", a[13].macroName);
  EXPECT_EQ("", a[13].paramText);
  // Every primitive row of an undefined macro is empty.
  for (const PrimitiveRow& row : a[13].primitives) EXPECT_TRUE(row.empty());

  EXPECT_EQ((std::vector<double>{0.02, 0.01}), StandardParameters(a[14].paramText));
  EXPECT_EQ((std::vector<double>{0.05, 6, 15}), StandardParameters(a[15].paramText));

  // D-codes outside 10..999 have no room in the table.
  EXPECT_FALSE(a[9].defined);
  // Six of the nine definitions land in the table; D9 and D1000 have no slot.
  int defined = 0;
  for (const ApertureRecord& r : a) defined += r.defined ? 1 : 0;
  EXPECT_EQ(6, defined);
}

TEST(ApertureDefinitions, MacroArgumentsSplitAtUpperCaseX) {
  // ParseParameters leaves element 0 at 0, so argument $n sits at index n. Text that does not
  // convert becomes 0, as "junk" does.
  EXPECT_EQ((std::vector<double>{0, 0.05, 0.025}), ParseParameters("0.05X0.025"));
  EXPECT_EQ((std::vector<double>{0, -0.5, 2, 3}), ParseParameters("-0.5X2X3"));
  EXPECT_EQ((std::vector<double>{0, 1.5, 0}), ParseParameters("1.5Xjunk"));
}

// Shape codes map as 0 round, 1 square, 2 rectangle, 3 and 4 oblong, 5 thermal, 6 target, 14
// custom, 15 round and 16 octagon; 7 is not a shape. Round, target and octagon keep no height,
// custom copies the width into the height, and code 15 keeps both sizes. A range "a-b" gives first
// and last.
TEST(ApertureList, ParsesLines) {
  struct Case {
    const char* line;
    bool aperture;
    int first, last;
    Shape shape;
    double sizeX, sizeY;
  };
  const Case cases[] = {
      {"10-15 0 0.010 0.000", true, 10, 15, Shape::Round, 0.010, 0},
      {"   20 1 0.020 0.0", true, 20, 20, Shape::Square, 0.020, 0},
      {"21 2 0.02 0.01", true, 21, 21, Shape::Rectangle, 0.02, 0.01},
      {"22 3 0.03 0.01", true, 22, 22, Shape::Oblong, 0.03, 0.01},
      {"23 4 0.03 0.01", true, 23, 23, Shape::Oblong, 0.03, 0.01},
      {"24 5 0.05 0.03 0.01", true, 24, 24, Shape::Thermal, 0.05, 0.01},  // the fifth field is the width
      {"24 5 0.05 0.03 x", true, 24, 24, Shape::Thermal, 0.05, 0.03},
      {"25 6 0.05 0.02", true, 25, 25, Shape::Target, 0.05, 0},
      {"26 14 0.05 0.02", true, 26, 26, Shape::Custom, 0.05, 0.05},
      {"27 15 0.01 0.005", true, 27, 27, Shape::Round, 0.01, 0.005},
      {"28 16 0.02 0", true, 28, 28, Shape::Octagon, 0.02, 0},
      {"10.6 0 0.01 0", true, 11, 11, Shape::Round, 0.01, 0},     // the start is rounded
      {"30 0 0.01x 0.02y", true, 30, 30, Shape::Round, 0.01, 0.02},  // sizes keep what converts
      {"31 0 0.01", true, 31, 31, Shape::Round, 0.01, 0},
      {"29 7 0.01 0", false, 0, 0, Shape::None, 0, 0},  // unknown shape code
      {"9 0 0.01 0", false, 0, 0, Shape::None, 0, 0},   // D-codes start at 10
      {"", false, 0, 0, Shape::None, 0, 0},
      {"[<4", false, 0, 0, Shape::None, 0, 0},
      {"in.pho", false, 0, 0, Shape::None, 0, 0},
  };
  for (const Case& c : cases) {
    double divisor = 1.0;
    const ListLine parsed = ParseListLine(c.line, divisor);
    EXPECT_EQ(c.aperture, parsed.aperture) << c.line;
    // Aperture lines never change the divisor; only header lines do.
    EXPECT_EQ(1.0, divisor) << c.line;
    if (!c.aperture) continue;
    EXPECT_EQ(c.first, parsed.first) << c.line;
    EXPECT_EQ(c.last, parsed.last) << c.line;
    EXPECT_EQ(c.shape, parsed.shape) << c.line;
    EXPECT_DOUBLE_EQ(c.sizeX, parsed.sizeX) << c.line;
    EXPECT_DOUBLE_EQ(c.sizeY, parsed.sizeY) << c.line;
  }
}

// None of these lines is an aperture. Here a third field of 12 or 15 sets the divisor to 2.54, and
// 11 leaves 1.0. A second field of 17, or a missing third field, also leaves 1.0.
TEST(ApertureList, HeaderLinesChooseTheDivisor) {
  struct Case {
    const char* line;
    double divisor;
  };
  const Case cases[] = {{"2 3 15", 2.54}, {"2 3 12", 2.54}, {"2 3 11", 1.0}, {"99999 3 15", 2.54},
                        {"2 10000 12", 2.54}, {"2 17 15", 1.0}, {"2 3", 1.0}};
  for (const Case& c : cases) {
    double divisor = 1.0;
    EXPECT_FALSE(ParseListLine(c.line, divisor).aperture) << c.line;
    EXPECT_EQ(c.divisor, divisor) << c.line;
  }
  // With divisor 2.54 the sizes are divided by it, so 0.254 becomes 0.1 and 0.127 becomes 0.05.
  double divisor = 2.54;
  const ListLine line = ParseListLine("10 0 0.254 0.127", divisor);
  EXPECT_NEAR(0.1, line.sizeX, 1e-12);
  EXPECT_NEAR(0.05, line.sizeY, 1e-12);
}

TEST(ApertureList, NonIntegerShapeOrHeaderFieldsAreErrors) {
  // The shape field and the header's fields must be whole numbers, and a line needs more than one
  // field; otherwise ParseListLine throws.
  for (const char* line : {"10 x 0.01 0", "10 1.5 0.01 0", "10", "2 x 15", "2"}) {
    double divisor = 1.0;
    EXPECT_THROW(ParseListLine(line, divisor), ApertureListError) << line;
  }
}

// Header lines before the first aperture are skipped. After that, the first non-aperture line ends
// loading, here the line with unknown shape 7, so D15 is never read. List entries override the
// file's definitions.
TEST(ApertureList, LoadingStopsAtTheFirstNonApertureLineAfterApertures) {
  Gerber gerber(kHead + "%ADD10C,0.0100*%\n%ADD20C,0.0100*%\n");
  gerber.Prepare(
      "[<4\r\nin.pho\r\n2 3 15\r\n"
      "10 1 0.254 0\r\n"
      "11-13 0 0.0254 0\r\n"
      "995-1005 16 0.0508 0\r\n"
      "14 7 0.1 0\r\n"
      "15 0 0.1 0\r\n");
  const auto& a = gerber.layer().apertures;
  // The list entry replaces the file's own D10.
  EXPECT_EQ(ApertureKind::List, a[10].kind);
  EXPECT_EQ(Shape::Square, a[10].shape);
  // 0.254 divided by the header's 2.54 gives 0.1.
  EXPECT_NEAR(0.1, a[10].sizeX, 1e-12);
  EXPECT_NEAR(0.1, a[10].sizeY, 1e-12);  // a square is as high as wide
  for (int d : {11, 12, 13}) {
    EXPECT_EQ(Shape::Round, a[d].shape) << d;
    EXPECT_NEAR(0.01, a[d].sizeX, 1e-12) << d;
  }
  // The range 995-1005 reaches past the table, yet the codes within it, 995 and 999 among them,
  // are set.
  for (int d : {995, 999}) EXPECT_EQ(Shape::Octagon, a[d].shape) << d;
  EXPECT_FALSE(a[14].defined);
  EXPECT_FALSE(a[15].defined);  // after the line with the unknown shape
  // D20 from the file is not in the list, so it keeps its Standard kind.
  EXPECT_EQ(ApertureKind::Standard, a[20].kind);
}

// An empty name or a missing file defines nothing and does not throw. A file with a non-integer
// shape field throws ApertureListError.
TEST(ApertureList, MissingFilesAndEmptyNamesDefineNothingAndMalformedFilesThrow) {
  Gerber gerber(kHead + "X0Y0D02*\n");
  gerber.Prepare();
  EXPECT_NO_THROW(gerber.LoadWithList(""));
  EXPECT_NO_THROW(gerber.LoadWithList(gerber.Dir() + "/no-such.lst"));
  for (const ApertureRecord& r : gerber.layer().apertures) EXPECT_FALSE(r.defined);

  const std::string bad = gerber.Dir() + "/bad.lst";
  engine_test::WriteText(bad, "10 0 0.01 0\n11 round 0.01 0\n");
  EXPECT_THROW(gerber.LoadWithList(bad), ApertureListError);
}

// Splits on CRLF only, so the expected lines below also check that the writer ends lines with
// \r\n; a file ending in CRLF yields no empty last line.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The writer keeps list rows and edited rows but leaves out unedited standard rows, custom rows
// and rows with no shape. Sizes are written divided by 1000 with five decimals, so 1234.5 becomes
// 1.23450. Octagon is written as code 16, and the header "2 3 11" keeps the divisor at 1 when the
// file is read back.
TEST(ApertureList, WrittenListsReadBackTheSameShapesAndSizes) {
  testing_support::TempDir dir;
  std::vector<ApertureTableRow> table(1000);
  std::vector<bool> edited(1000, false);
  auto row = [&](int d, ApertureKind kind, Shape shape, double x, double y) {
    table[d].kind = kind;
    table[d].shape = static_cast<int>(shape);
    table[d].sizeX = x;
    table[d].sizeY = y;
    table[d].third = 7;
  };
  row(10, ApertureKind::List, Shape::Round, 10, 0);
  row(11, ApertureKind::Standard, Shape::Square, 20, 20);
  edited[11] = true;
  row(12, ApertureKind::Standard, Shape::Rectangle, 20, 10);  // from the file, not edited: left out
  row(13, ApertureKind::List, Shape::Custom, 50, 50);         // custom shapes are left out
  row(14, ApertureKind::List, Shape::None, 50, 50);
  row(15, ApertureKind::List, Shape::Octagon, 25, 0);
  row(16, ApertureKind::List, Shape::Oblong, 30, 10);
  row(17, ApertureKind::List, Shape::Thermal, 50, 10);
  row(18, ApertureKind::List, Shape::Target, 40, 0);
  row(19, ApertureKind::List, Shape::Rectangle, 20, 10);
  row(999, ApertureKind::List, Shape::Round, 1234.5, 0);
  // Rows 20..998 are unedited standard rows, so none of them reaches the file.
  for (int d = 20; d < 999; ++d) row(d, ApertureKind::Standard, Shape::Round, 10, 0);

  const std::string path = dir.File("layer.lst");
  WriteApertureList(path, table, edited);
  const std::vector<std::string> expected = {
      "[<4", "in.pho", "2 3 11",
      "10 0  0.01000 0.00000",
      "11 1  0.02000 0.02000",
      "15 16  0.02500 0.00000",
      "16 3  0.03000 0.01000",
      "17 5  0.05000 0.01000",
      "18 6  0.04000 0.00000",
      "19 2  0.02000 0.01000",
      "999 0  1.23450 0.00000",
      "0", "0", "18688 20736 20224", "1.0 1.0 0.0005", "0 0", "}",
  };
  EXPECT_EQ(expected, Lines(path));

  // Reading the file back gives List apertures with the sizes as written and third at 0, although
  // every row was written with third 7.
  std::array<ApertureRecord, kLastDCode + 1> read;
  LoadApertureListFile(path, read);
  struct Back {
    int d;
    Shape shape;
    double x, y;
  };
  for (const Back& b : {Back{10, Shape::Round, 0.01, 0}, Back{11, Shape::Square, 0.02, 0.02}, Back{15, Shape::Octagon, 0.025, 0},
                        Back{16, Shape::Oblong, 0.03, 0.01}, Back{17, Shape::Thermal, 0.05, 0.01},
                        Back{18, Shape::Target, 0.04, 0}, Back{19, Shape::Rectangle, 0.02, 0.01},
                        Back{999, Shape::Round, 1.2345, 0}}) {
    EXPECT_TRUE(read[b.d].defined) << b.d;
    EXPECT_EQ(ApertureKind::List, read[b.d].kind) << b.d;
    EXPECT_EQ(b.shape, read[b.d].shape) << b.d;
    EXPECT_NEAR(b.x, read[b.d].sizeX, 1e-12) << b.d;
    EXPECT_NEAR(b.y, read[b.d].sizeY, 1e-12) << b.d;
    EXPECT_EQ(0, read[b.d].third) << b.d;
  }
  for (int d : {12, 13, 14, 20, 500}) EXPECT_FALSE(read[d].defined) << d;
}

}  // namespace
}  // namespace engine
