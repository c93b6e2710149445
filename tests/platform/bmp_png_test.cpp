/*
 * Checks the platform image and file helpers: reading and writing BMP files, writing PNG headers,
 * and replacing files atomically. BMP inputs come from MakeBmp with a chosen layout and may be
 * damaged byte by byte; ReadBmp must then give the expected pixels or throw a BmpError naming the
 * problem. The file tests use AtomicFile and WriteFileAtomically, then inspect the directory for
 * what stayed: previous contents, links, permissions and no temporary files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/bmp_builder.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/bmp_file.h"
#include "platform/canvas.h"
#include "platform/files.h"
#include "platform/png_file.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

using testing_support::BmpLayout;
using testing_support::MakeBmp;
using testing_support::Put16;
using testing_support::Put32;
using testing_support::TempDir;
using testing_support::WriteBytes;

// The pattern is uneven in both directions, so a flipped or shifted row changes the compared
// pixels.
bool Pattern(int x, int y) { return ((x * 3 + y * 5) % 7) < 3; }

TEST(Bmp, OneBitFilesReadTheSameInEveryLayout) {
  TempDir dir;
  // 40, 108 and 124 are the standard BMP info, V4 and V5 header sizes; each is tried bottom-up and
  // top-down, with either colour order.
  for (std::uint32_t header : {40u, 108u, 124u}) {
    for (bool topDown : {false, true}) {
      for (bool whiteFirst : {false, true}) {
        BmpLayout layout;
        layout.headerSize = header;
        layout.topDown = topDown;
        layout.whiteFirst = whiteFirst;
        const std::string path = dir.File("a.bmp");
        WriteBytes(path, MakeBmp(layout, Pattern));
        const Bitmap b = ReadBmp(path);
        ASSERT_EQ(PixelFormat::Mono1, b.Format());
        ASSERT_EQ(37, b.Width());
        ASSERT_EQ(11, b.Height());
        for (int y = 0; y < 11; ++y)
          for (int x = 0; x < 37; ++x)
            ASSERT_EQ(Pattern(x, y) ? 1u : 0u, b.GetPixel(x, y)) << header << topDown << whiteFirst << " " << x << "," << y;
      }
    }
  }
}

TEST(Bmp, WrittenOneBitFilesReadBackAndOtherProgramsSeeBlackAndWhite) {
  TempDir dir;
  Bitmap b(45, 9, PixelFormat::Mono1);
  // A three-pixel pen draws a diagonal, so the file holds both colours.
  Canvas c(b);
  c.pen.width = 3;
  c.MoveTo(0, 0);
  c.LineTo(44, 8);
  WriteBmp(dir.File("w.bmp"), b, 1000);
  const auto bytes = ReadFileBytes(dir.File("w.bmp"));
  const BmpInfo info = ParseBmpHeaders(bytes.data(), bytes.size(), bytes.size());
  EXPECT_EQ(1, info.bitsPerPixel);
  EXPECT_FALSE(info.topDown);
  // 1000 dpi is stored as 39370 pixels per metre, and the file is written bottom-up with black as
  // colour 0 and white as colour 1.
  EXPECT_EQ(39370, info.pixelsPerMetreX);
  ASSERT_EQ(2u, info.palette.size());
  EXPECT_EQ(kBlack, info.palette[0]);
  EXPECT_EQ(kWhite, info.palette[1]);
  const Bitmap back = ReadBmp(dir.File("w.bmp"));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 45; ++x) ASSERT_EQ(b.GetPixel(x, y), back.GetPixel(x, y));
}

TEST(Bmp, EightAndTwentyFourBitFilesAreReadForDisplay) {
  TempDir dir;
  Bitmap colour(5, 3, PixelFormat::Rgb32);
  colour.SetPixel(1, 0, MakeColour(200, 10, 30));
  colour.SetPixel(4, 2, MakeColour(1, 2, 3));
  WriteBmp(dir.File("c.bmp"), colour);
  const Bitmap back = ReadBmp(dir.File("c.bmp"));
  EXPECT_EQ(MakeColour(200, 10, 30), back.ColourOf(back.GetPixel(1, 0)));
  EXPECT_EQ(MakeColour(1, 2, 3), back.ColourOf(back.GetPixel(4, 2)));
  // A pixel never set reads back white, so a new colour bitmap starts white.
  EXPECT_EQ(kWhite, back.ColourOf(back.GetPixel(0, 0)));

  Bitmap indexed(6, 4, PixelFormat::Indexed8);
  // Indexed pixels are set through PixelOf, and ColourOf maps them back after the round trip.
  indexed.SetPixel(2, 3, indexed.PixelOf(MakeColour(0, 128, 0)));
  WriteBmp(dir.File("i.bmp"), indexed);
  const Bitmap back8 = ReadBmp(dir.File("i.bmp"));
  EXPECT_EQ(MakeColour(0, 128, 0), back8.ColourOf(back8.GetPixel(2, 3)));
}

TEST(Bmp, HeadersThatDisagreeWithTheFileAreRefusedWithAReason) {
  TempDir dir;
  struct Case {
    std::string name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    std::string expected;  // part of the message
  };
  const std::vector<Case> cases = {
      {"truncated", [](auto& b) { b.resize(b.size() - 3); }, "shorter than its BMP header says"},
      {"offset beyond end", [](auto& b) { Put32(b, 10, 0x7FFFFFF0); }, "shorter than its BMP header says"},
      {"huge height", [](auto& b) { Put32(b, 22, 0x7FFFFFFF); }, "shorter than its BMP header says"},
      {"zero width", [](auto& b) { Put32(b, 18, 0); }, "width of 0"},
      {"negative width", [](auto& b) { Put32(b, 18, static_cast<std::uint32_t>(-5)); }, "width of -5"},
      {"zero height", [](auto& b) { Put32(b, 22, 0); }, "height of 0"},
      {"os2 header", [](auto& b) { Put32(b, 14, 12); }, "OS/2 1.x"},
      {"v2 header", [](auto& b) { Put32(b, 14, 52); }, "52-byte"},
      {"rle", [](auto& b) { Put32(b, 30, 1); }, "RLE8-compressed"},
      {"16 bit", [](auto& b) { Put16(b, 28, 16); }, "16-bit"},
      {"two planes", [](auto& b) { Put16(b, 26, 2); }, "colour planes"},
      {"palette into data", [](auto& b) { Put32(b, 10, 54); }, "colour table runs into the pixel data"},
      {"not bmp", [](auto& b) { b[0] = 'X'; }, "not a BMP"},
      {"tiny", [](auto& b) { b.resize(10); }, "too short"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh valid file, so the damage never accumulates.
    auto bytes = MakeBmp(BmpLayout{}, Pattern);
    c.damage(bytes);
    WriteBytes(dir.File("bad.bmp"), bytes);
    try {
      ReadBmp(dir.File("bad.bmp"));
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const BmpError& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.expected)) << c.name << ": " << e.what();
    }
  }
  // A missing file throws FileError, not BmpError.
  EXPECT_THROW(ReadBmp(dir.File("missing.bmp")), FileError);
}

TEST(Png, PicturesAreWrittenWithTheirSizeAndDepth) {
  TempDir dir;
  struct Case { PixelFormat format; int depth; int colourType; };
  // The PNG colour types are 0 grey for Mono1 at depth 1, 3 palette for Indexed8, and 2 truecolour
  // for Rgb32.
  for (const Case c : {Case{PixelFormat::Mono1, 1, 0}, Case{PixelFormat::Indexed8, 8, 3}, Case{PixelFormat::Rgb32, 8, 2}}) {
    Bitmap b(321, 7, c.format);
    WritePng(dir.File("p.png"), b);
    const auto bytes = ReadFileBytes(dir.File("p.png"));
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(0, std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 12, "IHDR", 4));
    // The IHDR data starts at byte 16 with a big-endian width, then the height, whose low byte is
    // byte 23, then depth and colour type.
    EXPECT_EQ(321u, (bytes[16] << 24u) | (bytes[17] << 16u) | (bytes[18] << 8u) | bytes[19]);
    EXPECT_EQ(7u, bytes[23]);
    EXPECT_EQ(c.depth, bytes[24]);
    EXPECT_EQ(c.colourType, bytes[25]);
  }
}

TEST(Files, AnAbandonedWriteLeavesThePreviousFileAndNoLitter) {
  TempDir dir;
  const std::string target = dir.File("table.bin");
  WriteFileAtomically(target, std::vector<std::uint8_t>{1, 2, 3});
  {
    AtomicFile file(target);
    file.Write(std::vector<std::uint8_t>(5000, 9));
    // destroyed without Commit
  }
  // The 5000 uncommitted bytes never reach the target, and no temporary file remains beside it.
  EXPECT_EQ((std::vector<std::uint8_t>{1, 2, 3}), ReadFileBytes(target));
  int entries = 0;
  for (auto& e : fs::directory_iterator(fs::path(target).parent_path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(1, entries);
  AtomicFile file(target);
  file.Write(std::vector<std::uint8_t>{7, 7, 7, 7});
  const std::uint8_t patch = 5;
  // WriteAt patches a byte already written before Commit, turning the second 7 into 5.
  file.WriteAt(1, &patch, 1);
  file.Commit();
  EXPECT_EQ((std::vector<std::uint8_t>{7, 5, 7, 7}), ReadFileBytes(target));
  // A target in a directory that does not exist fails at construction.
  EXPECT_THROW(AtomicFile(dir.File("no/such/dir/x")), FileError);
}

TEST(Files, AWriterNeverReplacesWhatIsNoFile) {
  // Renamed over a FIFO, a device or a directory, the new file would take its place.
  TempDir dir;
  ASSERT_EQ(0, ::mkfifo(dir.File("fifo").c_str(), 0600));
  fs::create_directory(dir.File("folder"));
  for (const std::string name : {"fifo", "folder"}) {
    // The refusal comes from the constructor, before anything is written.
    try {
      AtomicFile file(dir.File(name));
      ADD_FAILURE() << name << " was taken as a target";
    } catch (const FileError& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find("not a file")) << e.what();
    }
  }
  // Both the FIFO and the folder stay as they were.
  EXPECT_TRUE(fs::is_fifo(dir.File("fifo")));
  EXPECT_TRUE(fs::is_directory(dir.File("folder")));
}

// A writer keeps what the user set up: a link stays a link and its file gets the bytes, the
// file keeps its permissions, a link to what is no file is refused, and names as long as the
// file system allows can be written.
TEST(Files, AWriterKeepsLinksPermissionsAndLongNames) {
  TempDir dir;
  const std::vector<std::uint8_t> bytes{4, 5, 6};
  auto refused = [](const std::string& path) {
    try {
      AtomicFile file(path);
      return std::string("(taken)");
    } catch (const FileError& e) {
      return std::string(e.what());
    }
  };
  // A link to a file: the file is replaced, the link stays.
  WriteFileAtomically(dir.File("real.bin"), std::vector<std::uint8_t>{1});
  fs::create_symlink("real.bin", dir.File("link.bin"));
  // Writing through the link puts the bytes in real.bin and keeps link.bin a link.
  WriteFileAtomically(dir.File("link.bin"), bytes);
  EXPECT_TRUE(fs::is_symlink(dir.File("link.bin")));
  EXPECT_EQ(bytes, ReadFileBytes(dir.File("real.bin")));
  // A dangling link: the file is made where it points.
  fs::create_symlink("made.bin", dir.File("dangling.bin"));
  WriteFileAtomically(dir.File("dangling.bin"), bytes);
  EXPECT_TRUE(fs::is_symlink(dir.File("dangling.bin")));
  EXPECT_EQ(bytes, ReadFileBytes(dir.File("made.bin")));
  // Links to a FIFO, into /proc or to /dev/stdout are refused, and stay.
  ASSERT_EQ(0, ::mkfifo(dir.File("fifo").c_str(), 0600));
  fs::create_symlink("fifo", dir.File("to-fifo"));
  fs::create_symlink("/proc/self/fd/1", dir.File("to-fd"));
  fs::create_symlink("/dev/stdout", dir.File("to-stdout"));
  EXPECT_NE(std::string::npos, refused(dir.File("to-fifo")).find("a link to a FIFO, not a file"));
  EXPECT_NE(std::string::npos, refused(dir.File("to-fd")).find("a link to /proc/self/fd/1, not a file"));
  EXPECT_NE(std::string::npos, refused(dir.File("to-stdout")).find("not a file"));
  for (const char* name : {"to-fifo", "to-fd", "to-stdout"}) EXPECT_TRUE(fs::is_symlink(dir.File(name))) << name;
  // Permissions stay.
  for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                               fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec}) {
    fs::permissions(dir.File("real.bin"), mode);
    WriteFileAtomically(dir.File("real.bin"), bytes);
    // Only the permission bits are compared.
    EXPECT_EQ(mode, fs::status(dir.File("real.bin")).permissions() & fs::perms::mask);
  }
  // The longest legal name, and a stale temporary file of it that a killed run left.
  const std::string longName = dir.File(std::string(255, 'n'));
  WriteFileAtomically(longName, bytes);
  EXPECT_EQ(bytes, ReadFileBytes(longName));
  {
    AtomicFile abandoned(longName);
    abandoned.Write(bytes);
  }
  int entries = 0;
  // Only names longer than 200 characters are counted; a count of one, the target, means the
  // abandoned writer left no temporary file of the long name.
  for (auto& e : fs::directory_iterator(dir.Path())) entries += e.path().filename().string().size() > 200;
  EXPECT_EQ(1, entries);
}

}  // namespace
}  // namespace platform
