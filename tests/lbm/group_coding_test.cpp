/*
 * Checks the four-row group coding of one-bit pictures. Each column of four pixels makes a 4-bit
 * value, with row k in bit k and white = 1. A run of equal columns is written as bytes whose high
 * nibble gives the length and whose low nibble gives the value, and 0xFF ends a group. Rows builds
 * test pictures, and ReferenceCode writes the coding one column at a time; EncodeGroup and its
 * per-pixel and 32-column variants are compared against it and against worked byte sequences.
 * DecodeGroup is fed sound and damaged groups over rows sized by DecodedRowBytes, and IndexGroups
 * is checked for where the terminators lie.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "lbm/group_coder.h"
#include "lbm/group_decoder.h"

namespace lbm {
namespace {

// Four rows of `width` pixels, white = 1, as byte rows with a little slack.
struct Rows {
  // Every row starts all white (0xFF) and is padded up to whole bytes: width 9 gives 2 bytes per
  // row.
  explicit Rows(std::uint32_t width) : width(width), bytes(4, std::vector<std::uint8_t>((width + 7) / 8, 0xFF)) {}
  void Set(int row, std::uint32_t x, bool white) {
    auto& b = bytes[row][x / 8];
    // Pixel x sits in byte x / 8, most significant bit first: x = 9 is byte 1, mask 0x40.
    const std::uint8_t m = static_cast<std::uint8_t>(0x80 >> (x % 8));
    b = white ? (b | m) : (b & ~m);
  }
  bool Get(int row, std::uint32_t x) const { return (bytes[row][x / 8] >> (7 - x % 8)) & 1; }
  // Row k becomes bit k, so a column white in all four rows is 15, and one black in row 0 only is
  // 14.
  unsigned Column(std::uint32_t x) const { return Get(0, x) | Get(1, x) << 1 | Get(2, x) << 2 | Get(3, x) << 3; }
  // The array is refilled on each call from the vectors' current data, and those pointers stay
  // good only while no row is resized.
  const std::uint8_t* const* Pointers() {
    for (int k = 0; k < 4; ++k) ptr[k] = bytes[k].data();
    return ptr;
  }
  std::uint32_t width;
  std::vector<std::vector<std::uint8_t>> bytes;
  const std::uint8_t* ptr[4];
};

// The group coding written out plainly, one column at a time.
std::vector<std::uint8_t> ReferenceCode(const Rows& rows, std::uint32_t columns) {
  std::vector<std::uint8_t> out;
  std::uint32_t x = 0;
  while (x < columns) {
    const unsigned v = rows.Column(x);
    std::uint32_t n = 0;
    while (x < columns && rows.Column(x) == v) ++x, ++n;
    // Splits the run greedily into 128, 64, 32, 16 and 10 columns, then one last byte for 1 to 9:
    // 127 columns of v = 0 give D0 C0 B0 A0 50.
    while (n > 0) {
      if (n >= 128) { out.push_back(0xE0 + v); n -= 128; }
      else if (n >= 64) { out.push_back(0xD0 + v); n -= 64; }
      else if (n >= 32) { out.push_back(0xC0 + v); n -= 32; }
      else if (n >= 16) { out.push_back(0xB0 + v); n -= 16; }
      else if (n >= 10) { out.push_back(0xA0 + v); n -= 10; }
      else { out.push_back(static_cast<std::uint8_t>(n * 16 + v)); n = 0; }
    }
  }
  out.push_back(0xFF);
  return out;
}

std::vector<std::uint8_t> Code(Rows& rows) {
  std::vector<std::uint8_t> out;
  EncodeGroup(rows.Pointers(), rows.width, out);
  return out;
}

TEST(GroupCoder, RunLengthsCodeAsTheTableSays) {
  struct Case { std::uint32_t run; std::vector<std::uint8_t> bytes; };
  // A black run of `run` columns (value 0) in a row of run columns.
  const std::vector<Case> cases = {
      {1, {0x10, 0xFF}},        {9, {0x90, 0xFF}},       {10, {0xA0, 0xFF}},
      {11, {0xA0, 0x10, 0xFF}}, {15, {0xA0, 0x50, 0xFF}}, {16, {0xB0, 0xFF}},
      {127, {0xD0, 0xC0, 0xB0, 0xA0, 0x50, 0xFF}},       {128, {0xE0, 0xFF}},
      {257, {0xE0, 0xE0, 0x10, 0xFF}},
  };
  for (const Case& c : cases) {
    Rows rows(c.run);
    for (std::uint32_t x = 0; x < c.run; ++x)
      for (int k = 0; k < 4; ++k) rows.Set(k, x, false);
    EXPECT_EQ(c.bytes, Code(rows)) << "run " << c.run;
  }
}

TEST(GroupCoder, ThreeHundredWhiteThenFiveBlack) {
  Rows rows(305);
  for (std::uint32_t x = 300; x < 305; ++x)
    for (int k = 0; k < 4; ++k) rows.Set(k, x, false);
  // 300 white columns (v = 15) are 128 + 128 + 32 + 10 + 2, and then the five black columns make
  // one 0x50.
  EXPECT_EQ((std::vector<std::uint8_t>{0xEF, 0xEF, 0xCF, 0xAF, 0x2F, 0x50, 0xFF}), Code(rows));
}

TEST(GroupCoder, AllWhiteGroupOf1024Columns) {
  Rows rows(1024);
  // 1024 columns are exactly eight 128-column bytes, with no short byte before the terminator.
  std::vector<std::uint8_t> expected(8, 0xEF);
  expected.push_back(0xFF);
  EXPECT_EQ(expected, Code(rows));
}

TEST(GroupCoder, ColumnValueBitsFollowTheRows) {
  Rows rows(3);
  rows.Set(0, 0, false);  // column 0: row 0 black -> 0b1110
  rows.Set(3, 1, false);  // column 1: row 3 black -> 0b0111
  // Column 2 stays white and codes as 0x1F.
  EXPECT_EQ((std::vector<std::uint8_t>{0x1E, 0x17, 0x1F, 0xFF}), Code(rows));
}

TEST(GroupCoder, MatchesTheColumnByColumnCodingOnEveryKindOfPicture) {
  std::mt19937 random(11);
  const std::vector<std::uint32_t> widths = {1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 127, 129, 200, 1000, 4096, 5003};
  for (std::uint32_t width : widths) {
    for (int kind = 0; kind < 4; ++kind) {
      Rows rows(width);
      for (std::uint32_t x = 0; x < width; ++x) {
        for (int k = 0; k < 4; ++k) {
          bool white = true;
          switch (kind) {
            case 0: white = random() & 1; break;                                  // noise
            case 1: white = (random() % 500) != 0; break;                         // sparse specks
            // Kind 2 makes stripes 37 columns wide in which row k keeps its first k columns white,
            // so the four rows differ inside a stripe; kind 3 makes 64-column blocks shifted by
            // one block per row.
            case 2: white = ((x / 37) % 2) == 0 || (x % 37) < static_cast<unsigned>(k); break;  // fine artwork
            case 3: white = (x / 64 + k) % 3 != 0; break;                         // word-aligned blocks
          }
          rows.Set(k, x, white);
        }
      }
      EXPECT_EQ(ReferenceCode(rows, width), Code(rows)) << "width " << width << " kind " << kind;
      std::vector<std::uint8_t> perPixel, by32;
      EncodeGroupPerPixel(rows.Pointers(), width, perPixel);
      EncodeGroup32(rows.Pointers(), width, by32);
      EXPECT_EQ(ReferenceCode(rows, width), perPixel);
      // For width 33 the 32-column coder codes 32 columns, and for width 5003 it codes 4992.
      EXPECT_EQ(ReferenceCode(rows, width / 32 * 32), by32) << "the 32-pixel coder codes W div 32 x 32 columns";
    }
  }
}

TEST(GroupDecoder, DecodesWhatTheCoderWrote) {
  std::mt19937 random(5);
  for (std::uint32_t width : {1u, 9u, 64u, 100u, 129u, 3000u}) {
    Rows rows(width);
    for (std::uint32_t x = 0; x < width; ++x)
      for (int k = 0; k < 4; ++k) rows.Set(k, x, (random() % 5) != 0);
    const auto coded = Code(rows);
    std::vector<std::vector<std::uint8_t>> out(4, std::vector<std::uint8_t>(DecodedRowBytes(width)));
    std::uint8_t* ptrs[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
    const GroupDecodeResult r = DecodeGroup(coded, width, ptrs);
    EXPECT_TRUE(r.Sound(width));
    // bytesUsed equal to the coding's size shows that the decoder stopped at the 0xFF and counted
    // it.
    EXPECT_EQ(coded.size(), r.bytesUsed);
    for (int k = 0; k < 4; ++k)
      for (std::uint32_t x = 0; x < width; ++x)
        ASSERT_EQ(rows.Get(k, x), ((out[k][x / 8] >> (7 - x % 8)) & 1) != 0) << width << " row " << k << " x " << x;
  }
}

TEST(GroupDecoder, DamagedGroupsNeverReachOutsideTheirRows) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::uint64_t coded;
    bool terminated, invalid;
    unsigned blackColumns;  // columns 0.. that decode black; the rest is white
  };
  // 0x30 codes 3 black columns and the rest of the 100 comes out white. Two 0xE0 code 256 columns,
  // but only 100 are written. 0x00 and 0xF5 count no columns. 0x50 0x40 code 9 columns with no
  // 0xFF after them. None of these is Sound for width 100.
  const std::vector<Case> cases = {
      {"short group is white to the end", {0x30, 0xFF}, 3, true, false, 3},
      {"long group is cut at W", {0xE0, 0xE0, 0xFF}, 256, true, false, 100},
      {"invalid nibbles cover nothing", {0x00, 0xF5, 0x20, 0xFF}, 2, true, true, 2},
      {"missing terminator", {0x50, 0x40}, 9, false, false, 9},
      {"empty data", {}, 0, false, false, 0},
  };
  for (const Case& c : cases) {
    constexpr std::uint32_t kWidth = 100;
    // Rows sized exactly as the decoder asks, so that the sanitizers see any stray write.
    std::vector<std::vector<std::uint8_t>> out(4, std::vector<std::uint8_t>(DecodedRowBytes(kWidth), 0x55));
    std::uint8_t* ptrs[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
    const GroupDecodeResult r = DecodeGroup(c.bytes, kWidth, ptrs);
    EXPECT_EQ(c.coded, r.columnsCoded) << c.name;
    EXPECT_EQ(c.terminated, r.terminated) << c.name;
    EXPECT_EQ(c.invalid, r.invalidBytes) << c.name;
    EXPECT_FALSE(r.Sound(kWidth)) << c.name;
    // The rows were filled with 0x55, alternating bits, so any column the decoder leaves unwritten
    // fails this check that everything from blackColumns on is white.
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const bool white = (out[0][x / 8] >> (7 - x % 8)) & 1;
      EXPECT_EQ(x >= c.blackColumns, white) << c.name << " x " << x;
    }
  }
}

TEST(GroupIndex, FindsEveryTerminatorUpToTheLimit) {
  const std::vector<std::uint8_t> body = {0x1F, 0xFF, 0xFF, 0x20, 0x3F, 0xFF, 0x10};
  // Gives the offsets of the 0xFF bytes: 1, 2 (an empty group) and 5. The trailing 0x10 has no
  // terminator and is not listed, and with a limit of 2 only the first two come back.
  EXPECT_EQ((std::vector<std::uint64_t>{1, 2, 5}), IndexGroups(body, 100));
  EXPECT_EQ((std::vector<std::uint64_t>{1, 2}), IndexGroups(body, 2));
  EXPECT_TRUE(IndexGroups({}, 10).empty());
}

}  // namespace
}  // namespace lbm
