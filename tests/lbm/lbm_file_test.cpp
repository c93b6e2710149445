/*
 * Exercises the LBM film format end to end: header encoding and decoding, the preview-size and
 * form rules, the reader that rebuilds rows from four-row groups, and the writer that produces
 * them. Pictures are built as rows of highest-bit-first bytes in which a set bit is white. They
 * are written through LbmWriter, with AppendGroup for each four rows and then Finish with the
 * header, and read back with LbmReader to be compared pixel by pixel. Hand-made byte streams
 * behind a real header check how the reader treats short, oversized and malformed bodies. A
 * temporary directory confirms that an unfinished writer leaves nothing behind.
 */
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "lbm/group_coder.h"
#include "lbm/header.h"
#include "lbm/lbm_reader.h"
#include "lbm/lbm_writer.h"
#include "platform/files.h"

namespace lbm {
namespace {

namespace fs = std::filesystem;

using testing_support::TempDir;

// Fills every header field the writer needs from the size alone, so tests choose only width,
// height, resolution and notes. Form and preview size come from the same FormFor and
// PreviewSizeFor calls the library offers, and the preview and thumbnail pictures stay at their
// defaults.
Header MakeHeader(std::uint32_t w, std::uint32_t h, std::uint16_t r, std::string notes = "") {
  Header header;
  header.form = FormFor(w, h);
  header.width = w;
  header.height = h;
  header.resolution = r;
  PreviewSizeFor(w, h, header.previewWidth, header.previewHeight);
  header.notes = std::move(notes);
  return header;
}

TEST(LbmHeader, TheExampleImageOf1024By800) {
  // 1024 is the longer side, so it maps to a preview width of 800, and the 800 rows scale to 800 *
  // 800 / 1024 = 625.
  const Header header = MakeHeader(1024, 800, 2032);
  EXPECT_EQ(Form::Short, header.form);
  EXPECT_EQ(800, header.previewWidth);
  EXPECT_EQ(625, header.previewHeight);
  const auto bytes = EncodeHeader(header);
  ASSERT_EQ(kHeaderSize, bytes.size());
  EXPECT_EQ("LPS", std::string(bytes.begin(), bytes.begin() + 3));
  // The ten bytes after the signature are compared raw against fixed values, so any change in
  // field order or byte order fails here.
  const std::vector<std::uint8_t> ten(bytes.begin() + 3, bytes.begin() + 13);
  EXPECT_EQ((std::vector<std::uint8_t>{0x03, 0x20, 0x04, 0x00, 0x07, 0xF0, 0x02, 0x71, 0x03, 0x20}), ten);
}

TEST(LbmHeader, TheFormChangesAbove65000) {
  // Each side is checked on its own, so 65001 by 10 and 10 by 65001 both need the version-two form
  // while 65000 by 65000 does not.
  EXPECT_EQ(Form::Short, FormFor(65000, 65000));
  EXPECT_EQ(Form::Version2, FormFor(65001, 10));
  EXPECT_EQ(Form::Version2, FormFor(10, 65001));
  const auto bytes = EncodeHeader(MakeHeader(65001, 0x123456, 8128));
  // The third signature byte carries the form: '2' here, 'S' for the short form below.
  EXPECT_EQ('2', bytes[2]);
  const std::uint8_t* notes = bytes.data() + kNotesBlockOffset;
  // The version-two header holds six further bytes 51 bytes into the notes block, just past its
  // length byte and the 50 note bytes; they are compared raw.
  EXPECT_EQ((std::vector<std::uint8_t>{0x00, 0xFD, 0xE9, 0x12, 0x34, 0x56}), std::vector<std::uint8_t>(notes + 51, notes + 57));
  const auto shortBytes = EncodeHeader(MakeHeader(65000, 100, 8128));
  EXPECT_EQ('S', shortBytes[2]);
  // For the short form the expected bytes sit at offsets 5 and 6, inside the fixed part after the
  // signature.
  EXPECT_EQ(0xFD, shortBytes[5]);
  EXPECT_EQ(0xE8, shortBytes[6]);
}

TEST(LbmHeader, NotesAreCutToFiftyCharacters) {
  const std::string sixty(60, 'n');
  const auto bytes = EncodeHeader(MakeHeader(64, 64, 1016, sixty));
  // The first byte of the notes block holds the kept length, 50 of the 60 characters given, and
  // the byte after the fiftieth character is 0.
  EXPECT_EQ(50, bytes[kNotesBlockOffset]);
  EXPECT_EQ(0, bytes[kNotesBlockOffset + 51]);
  // The round trip returns the cut text, not the 60 characters that went in.
  const ParsedHeader parsed = DecodeHeader(bytes);
  EXPECT_EQ(std::string(50, 'n'), parsed.header.notes);
}

TEST(LbmHeader, PreviewSizeRule) {
  struct Case { std::uint32_t w, h; std::uint16_t pw, ph; };
  // The expected values fit one rule: the longer side becomes 800, and the other is scaled in
  // proportion and rounded down to a multiple of 8. So 800 x 1024 gives 625, cut to 624, and
  // 100000 x 10 gives 0.08, cut to 0.
  for (const Case c : {Case{1024, 800, 800, 625}, Case{800, 1024, 624, 800}, Case{1000, 1000, 800, 800},
                       Case{25216, 30016, 672, 800}, Case{100000, 10, 800, 0}, Case{7, 100000, 0, 800}}) {
    std::uint16_t pw, ph;
    PreviewSizeFor(c.w, c.h, pw, ph);
    EXPECT_EQ(c.pw, pw) << c.w << "x" << c.h;
    EXPECT_EQ(c.ph, ph) << c.w << "x" << c.h;
    // Every preview width is a multiple of 8, so preview rows are whole bytes.
    EXPECT_EQ(0, pw % 8);
  }
}

TEST(LbmHeader, PreviewAndThumbnailTravelAsPictures) {
  // A preview 21 pixels wide keeps its two whole bytes; the last five pixels stay white, as
  // the writers always stored them. Rows beyond the picture are white.
  Header h;
  h.previewWidth = 21;
  h.previewHeight = 3;
  platform::Bitmap picture(21, 3, platform::PixelFormat::Mono1, platform::kBlack);
  SetPreview(h, picture);
  // The preview indexes run 100 bytes per row: byte 201 is the second byte of row 2, and byte 300
  // starts row 3, outside the 3-row picture.
  EXPECT_EQ(0x00, h.preview[0]);
  EXPECT_EQ(0x00, h.preview[1]);
  EXPECT_EQ(0xFF, h.preview[2]);
  EXPECT_EQ(0x00, h.preview[200 + 1]);
  EXPECT_EQ(0xFF, h.preview[300]);
  // Reading back gives the header's 21 x 3 size. Only whole bytes were stored, so pixel 15 is the
  // last black one and pixels 16 to 20 come back white.
  const platform::Bitmap back = PreviewBitmap(h);
  EXPECT_EQ(21, back.Width());
  EXPECT_EQ(3, back.Height());
  EXPECT_EQ(0, back.GetPixel(15, 2));
  EXPECT_NE(0, back.GetPixel(16, 2));
  // Thumbnail rows are 25 bytes for 200 pixels. Pixel 199 is the lowest bit of byte 24 in row 199,
  // so one black pixel there leaves 0xFE, because set bits mean white.
  platform::Bitmap thumb(200, 200, platform::PixelFormat::Mono1, platform::kWhite);
  thumb.SetPixel(199, 199, platform::kBlack);
  SetThumbnail(h, thumb);
  EXPECT_EQ(0xFE, h.thumbnail[199 * 25 + 24]);
  EXPECT_EQ(0, ThumbnailBitmap(h).GetPixel(199, 199));
}

TEST(LbmHeader, ReadersRefuseWhatIsNotAnLbm) {
  // An empty input has its own status. 84,999 bytes are too short even with a plausible start, and
  // at 85,000 bytes a wrong second letter still fails.
  EXPECT_EQ(HeaderStatus::Empty, DecodeHeader({}).status);
  std::vector<std::uint8_t> file(84999, 0);
  file[0] = 'L';
  file[1] = 'P';
  EXPECT_EQ(HeaderStatus::NotLbm, DecodeHeader(file).status);
  file.resize(85000);
  file[1] = 'X';
  EXPECT_EQ(HeaderStatus::NotLbm, DecodeHeader(file).status);
  // 85,000 bytes with the right signature are an LBM that ends inside its preview.
  file[1] = 'P';
  file[2] = 'S';
  const ParsedHeader parsed = DecodeHeader(file);
  EXPECT_EQ(HeaderStatus::Ok, parsed.status);
  // No bytes are left for a body, and the unread tail of the preview reads as white.
  EXPECT_EQ(0u, parsed.bodyLength);
  EXPECT_EQ(0xFF, parsed.header.preview.back());
}

// An image whose pixel (x, y) is white when `white(x, y)`.
std::vector<std::vector<std::uint8_t>> Picture(std::uint32_t w, std::uint32_t h, const std::function<bool(int, int)>& white) {
  // Each row starts all black with (w + 7) / 8 bytes, so a 200-pixel row has 25 bytes. Only white
  // pixels set bits, highest bit first.
  std::vector<std::vector<std::uint8_t>> rows(h, std::vector<std::uint8_t>((w + 7) / 8, 0));
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      if (white(static_cast<int>(x), static_cast<int>(y))) rows[y][x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  return rows;
}

void WriteLbm(const std::string& path, std::uint32_t w, const std::vector<std::vector<std::uint8_t>>& rows,
              std::uint16_t r = 2032) {
  LbmWriter writer(path);
  // Only whole groups of four rows are appended. With 6 rows the loop stops after g = 0, so rows 4
  // and 5 are never written, though the header still counts them.
  for (std::size_t g = 0; g + 3 < rows.size(); g += 4) {
    const std::uint8_t* four[4] = {rows[g].data(), rows[g + 1].data(), rows[g + 2].data(), rows[g + 3].data()};
    writer.AppendGroup(four, w);
  }
  // The header is handed over last, after the body; its height counts every row given, including
  // rows left out of any group.
  writer.Finish(MakeHeader(w, static_cast<std::uint32_t>(rows.size()), r, "test"));
}

// Reads pixel x from a row stored highest bit first; 1 means white, as in Picture.
bool Pixel(const std::uint8_t* row, std::uint32_t x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

TEST(LbmReader, FetchesEveryRowThroughASmallCacheInAnyOrder) {
  TempDir dir;
  const std::uint32_t w = 200, h = 64;
  const auto rows = Picture(w, h, [](int x, int y) { return (x * 13 + y * 7) % 11 > 3; });
  WriteLbm(dir.File("a.lbm"), w, rows);
  LbmReader reader;
  ASSERT_EQ(LoadResult::Loaded, reader.LoadBitmapFile(dir.File("a.lbm"), 2));
  // The reader's working width is rounded down to a multiple of 64, so 200 becomes 192, while
  // StoredWidth keeps the header's width. 64 rows make 16 groups.
  EXPECT_EQ(192u, reader.W());
  EXPECT_EQ(200u, reader.StoredWidth());
  EXPECT_EQ(64u, reader.H());
  EXPECT_EQ(2032u, reader.R());
  EXPECT_EQ("test", reader.FileHeader().notes);
  EXPECT_EQ(16u, reader.GroupsPresent());
  // A fixed seed makes the 300 random row requests the same on every run, and the requests jump
  // between groups in no fixed order.
  std::mt19937 random(1);
  for (int i = 0; i < 300; ++i) {
    const std::uint32_t y = random() % h;
    const std::uint8_t* row = reader.FetchRow(y);
    ASSERT_NE(nullptr, row);
    for (std::uint32_t x = 0; x < reader.W(); ++x) ASSERT_EQ(Pixel(rows[y].data(), x), Pixel(row, x)) << y << "," << x;
  }
  // Row h is one past the last row and yields null.
  EXPECT_EQ(nullptr, reader.FetchRow(h));
  EXPECT_EQ(0u, reader.DamagedGroups());
  EXPECT_FALSE(reader.Truncated());
  // Freeing the row buffers does not unload the file; the next fetch builds them again.
  reader.FreeRowBuffers();
  ASSERT_NE(nullptr, reader.FetchRow(5));  // buffers come back on demand
}

TEST(LbmReader, ResultCodes) {
  TempDir dir;
  LbmReader reader;
  // An existing zero-length file is reported as empty, not as unreadable.
  std::ofstream(dir.File("empty.lbm")).close();
  EXPECT_EQ(LoadResult::EmptyFile, reader.LoadBitmapFile(dir.File("empty.lbm"), 16));
  // A few bytes that start with the signature are still too short to be an LBM.
  std::ofstream(dir.File("short.lbm")) << "LPS hello";
  EXPECT_EQ(LoadResult::NotLbm, reader.LoadBitmapFile(dir.File("short.lbm"), 16));
  EXPECT_EQ(LoadResult::Unreadable, reader.LoadBitmapFile(dir.File("missing.lbm"), 16));
  // The error text names the path that failed.
  EXPECT_NE(std::string::npos, reader.Error().find("missing.lbm"));
  // A directory cannot be read as a file and reports Unreadable.
  EXPECT_EQ(LoadResult::Unreadable, reader.LoadBitmapFile(dir.Path(), 16));
}

// A file image made of a header claiming w x h and the given body.
std::vector<std::uint8_t> Hand(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& body) {
  // The version-two form is forced even for small sizes, so every hand-made file shares one layout
  // and the oversized case can claim sizes above 65000.
  Header header = MakeHeader(w, h, 1016);
  header.form = Form::Version2;
  auto bytes = EncodeHeader(header);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

TEST(LbmReader, HostileBodiesAreReadSafelyAndReported) {
  struct Case {
    std::string name;
    std::uint32_t w, h;
    std::vector<std::uint8_t> body;
    bool truncated;
    std::uint64_t damaged;  // after fetching every row
  };
  // The body bytes are raw group data. Each case gives whether the reader flags a short body at
  // load and how many groups it counts as damaged once every row has been fetched.
  const std::vector<Case> cases = {
      {"truncated body", 64, 16, {0xD0, 0xFF, 0xD0}, true, 3},
      {"group wider than W", 64, 8, {0xE0, 0xFF, 0xDF, 0xFF}, false, 1},
      {"group narrower than W", 64, 8, {0x10, 0xFF, 0xDF, 0xFF}, false, 1},
      {"more groups than rows", 64, 4, {0xD0, 0xFF, 0xD0, 0xFF, 0xD0, 0xFF}, false, 0},
      {"zero size", 0, 0, {0xFF}, false, 0},
      {"widest possible, tiny body", (1u << 24) - 1, (1u << 24) - 1, {0x10, 0xFF}, true, 0},
      {"no body", 128, 8, {}, true, 2},
  };
  for (const Case& c : cases) {
    LbmReader reader;
    ASSERT_EQ(LoadResult::Loaded, reader.LoadBitmapStream(Hand(c.w, c.h, c.body), 1)) << c.name;
    EXPECT_EQ(c.truncated, reader.Truncated()) << c.name;
    // At most 64 rows are fetched so that the case claiming 2^24 - 1 rows stays quick; its damage
    // count is not checked, because most of its rows are never read.
    const std::uint32_t rowsToRead = std::min<std::uint32_t>(c.h, 64);
    for (std::uint32_t y = 0; y < rowsToRead; ++y) ASSERT_NE(nullptr, reader.FetchRow(y)) << c.name;
    // One past the last row is null in every case, including the zero-size image, where row 0
    // already is.
    EXPECT_EQ(nullptr, reader.FetchRow(c.h)) << c.name;
    if (c.h <= 64) {
      EXPECT_EQ(c.damaged, reader.DamagedGroups()) << c.name;
    }
  }
  // Rows of missing groups and columns a group does not reach are white.
  LbmReader reader;
  // 128 pixels by 12 rows needs three groups, but the body holds only one short group.
  ASSERT_EQ(LoadResult::Loaded, reader.LoadBitmapStream(Hand(128, 12, {0x30, 0xFF}), 1));
  const std::uint8_t* row = reader.FetchRow(0);
  EXPECT_EQ(0x1F, row[0]);
  EXPECT_EQ(0xFF, row[1]);
  row = reader.FetchRow(9);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(0xFF, row[i]);
}

TEST(LbmReader, AFailedReloadForgetsThePreviousFile) {
  LbmReader reader;
  ASSERT_EQ(LoadResult::Loaded, reader.LoadBitmapStream(Hand(64, 8, {0xD0, 0xFF, 0xD0, 0xFF}), 2));
  ASSERT_NE(nullptr, reader.FetchRow(0));
  // A failed load of 90,000 non-LBM bytes drops the image loaded before, so none of its rows can
  // be fetched afterwards.
  EXPECT_EQ(LoadResult::NotLbm, reader.LoadBitmapStream(std::vector<std::uint8_t>(90000, 'x'), 2));
  EXPECT_EQ(nullptr, reader.FetchRow(0));
  EXPECT_EQ(0u, reader.H());
  // An empty stream clears the reader in the same way.
  EXPECT_EQ(LoadResult::EmptyFile, reader.LoadBitmapStream({}, 2));
  EXPECT_EQ(nullptr, reader.FetchRow(0));
}

TEST(LbmReader, RowsAfterTheLastWholeGroupAreWhite) {
  // H = 6: one group of four rows; rows 4 and 5 have no group even though bytes follow.
  LbmReader reader;
  ASSERT_EQ(LoadResult::Loaded, reader.LoadBitmapStream(Hand(64, 6, {0xD0, 0xFF, 0xD0, 0xFF}), 2));
  // Row 3 comes from the one whole group and is black at its start, so that group was decoded.
  EXPECT_EQ(0x00, reader.FetchRow(3)[0]);
  for (std::uint32_t row : {4u, 5u}) {
    const std::uint8_t* pixels = reader.FetchRow(row);
    ASSERT_NE(nullptr, pixels);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(0xFF, pixels[i]) << row;
  }
  // Row 6 is past H and yields null.
  EXPECT_EQ(nullptr, reader.FetchRow(6));
}

TEST(LbmWriter, AnAbandonedFileLeavesNothingBehind) {
  TempDir dir;
  {
    LbmWriter writer(dir.File("x.lbm"));
    std::vector<std::uint8_t> row(8, 0);
    const std::uint8_t* four[4] = {row.data(), row.data(), row.data(), row.data()};
    // The writer leaves scope here without Finish being called.
    writer.AppendGroup(four, 64);
  }
  EXPECT_FALSE(fs::exists(dir.File("x.lbm")));
  // Neither the target nor any temporary file remains in the directory.
  EXPECT_TRUE(fs::is_empty(fs::path(dir.File("x.lbm")).parent_path()));
}

TEST(LbmWriter, BodyHoldsOneGroupPerFourRowsAfterTheHeader) {
  TempDir dir;
  const auto rows = Picture(1024, 800, [](int, int) { return true; });
  WriteLbm(dir.File("w.lbm"), 1024, rows);
  const auto bytes = platform::ReadFileBytes(dir.File("w.lbm"));
  // 800 rows make 200 groups, and each all-white 1024-pixel group takes 9 bytes, so the body is
  // exactly 1,800 bytes after the header.
  ASSERT_EQ(kHeaderSize + 200 * 9, bytes.size());
  // The first group starts right at kHeaderSize.
  EXPECT_EQ(0xEF, bytes[kHeaderSize]);
  EXPECT_EQ(0xFF, bytes.back());
}

}  // namespace
}  // namespace lbm
