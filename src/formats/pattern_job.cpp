/*
 * Writes and checks the pattern job: a 4096-byte big-endian header, three per-line tables and the
 * coded line data in whole MiB blocks. A PatternHeader is filled through PatternHeaderFields,
 * lines coded by CodePatternLine are collected in a PatternLineStore, and WritePatternFile sets B
 * and the laser intensities, then writes the tables and data. LooksLikePatternJob,
 * PatternUploadSize, InspectPatternBytes and DecodePatternLine read back the same offsets and the
 * same run coding.
 */
#include "formats/pattern_job.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/files.h"

namespace formats {

namespace {

void Put16(std::uint8_t* p, std::uint32_t v) { platform::StoreBigEndian<2>(p, v); }
void Put32(std::uint8_t* p, std::uint32_t v) { platform::StoreBigEndian<4>(p, v); }

// One run (v, len) in the line code.
void AppendCode(std::vector<std::uint8_t>& out, std::uint8_t v, std::uint64_t len) {
  // A run longer than 255 is split into pieces of 256 << k (k = 0..11), each coded as the value
  // byte then k. Each pass goes from the largest k down and takes every piece that still fits, and
  // passes repeat while more than 255 remain. Example: 1000 gives (v, 1) for 512 and (v, 0) for
  // 256, leaving 232.
  while (len > 255) {
    for (int k = 11; k >= 0; --k) {
      const std::uint64_t size = 256ull << k;
      if (len >= size) {
        out.push_back(v);
        out.push_back(static_cast<std::uint8_t>(k));
        len -= size;
      }
    }
  }
  // A run of 16..255 is coded as the value then the length itself. A run of 1..15 is one byte with
  // the length in the high nibble and the value in the low one, which keeps that byte at 0x10 or
  // more so the decoder can tell it apart. A length of 0 writes nothing.
  if (len >= 16) {
    out.push_back(v);
    out.push_back(static_cast<std::uint8_t>(len));
  } else if (len >= 1) {
    out.push_back(static_cast<std::uint8_t>(len * 16 + v));
  }
}

}  // namespace

void PatternHeaderFields::SetSize(PatternHeader& h, std::uint32_t widthValue, std::uint32_t lines) {
  h[0] = 1;
  h[1] = 5;
  Put32(&h[3], lines);
  Put32(&h[7], widthValue);
  // R = L / 2048 + 2 table records; for example, 5000 lines give 4.
  Put16(&h[15], lines / 2048 + 2);
  Put16(&h[17], 2500);
}

void PatternHeaderFields::SetMarks(PatternHeader& h) {
  // Three 16-byte marks, 0xFC at 3655..3670, 0xFD at 3671..3686 and 0xFE at 3687..3702, the exact
  // ranges the readers test.
  std::fill(h.begin() + 3655, h.begin() + 3671, 0xFC);
  std::fill(h.begin() + 3671, h.begin() + 3687, 0xFD);
  std::fill(h.begin() + 3687, h.begin() + 3703, 0xFE);
}

void PatternHeaderFields::SetCounts(PatternHeader& h, std::uint64_t streamSize, std::uint32_t lines) {
  // Byte 2 = 1 is one of the fixed bytes LooksLikePatternJob requires, and SetSize does not set
  // it.
  h[2] = 1;
  h[11] = 0;
  h[12] = 0;
  // B rounds up: a stream of 1,048,577 bytes needs 2 MiB.
  Put16(&h[13], static_cast<std::uint32_t>((streamSize + kPatternBlock - 1) / kPatternBlock));
  Put16(&h[15], lines / 2048 + 2);
}

void PatternLineStore::InitStore() {
  count_ = 0;
  total_ = 0;
  stream_.clear();
  lengths_.clear();
  flags_.clear();
}

void PatternLineStore::AddLine(const std::vector<std::uint8_t>& line, std::uint32_t length, std::uint8_t flag) {
  if (count_ >= kPatternLineCapacity) {
    throw PatternCapacityError("a pattern job holds at most 786432 lines");
  }
  // Total counts the clamped length, while the stream keeps only whole 4-byte units: a length of
  // 10 stores 8 bytes and a table length of 2.
  length = std::min<std::uint32_t>(length, static_cast<std::uint32_t>(line.size()));
  total_ += length;
  const std::uint32_t m = 4 * (length / 4);
  stream_.insert(stream_.end(), line.begin(), line.begin() + m);
  lengths_.push_back(static_cast<std::uint16_t>(m / 4));
  // The first 32 bytes of the line once more.
  const std::size_t again = std::min<std::size_t>(32, line.size());
  // These bytes are taken from the line, not from the stored part, and are zero-padded to 32 when
  // the line is shorter. So each line fills 4 * its table length + 32 stream bytes, the step
  // InspectPatternBytes walks by.
  stream_.insert(stream_.end(), line.begin(), line.begin() + static_cast<std::ptrdiff_t>(again));
  stream_.insert(stream_.end(), 32 - again, 0);
  total_ += 32;
  flags_.push_back(flag);
  ++count_;
}

std::uint32_t CodePatternLine(const std::uint8_t* values, std::uint32_t count, std::vector<std::uint8_t>& out) {
  const std::size_t before = out.size();
  out.push_back(0x30);
  std::uint32_t i = 0;
  // Reads values[0] through values[count], so the buffer must hold count + 1 bytes.
  while (i <= count) {
    const std::uint8_t v = values[i] & 0xF;
    std::uint64_t len = 0;
    // Eight values at a time while all eight continue the run.
    const std::uint64_t same = 0x0101010101010101ull * v;
    // The bound keeps the 8-byte read inside those count + 1 values, and memcpy allows an
    // unaligned load.
    while (i + 8 <= count + 1) {
      std::uint64_t word;
      std::memcpy(&word, values + i, 8);
      if ((word & 0x0F0F0F0F0F0F0F0Full) != same) break;
      len += 8;
      i += 8;
    }
    while (i <= count && (values[i] & 0xF) == v) {
      ++len;
      ++i;
    }
    AppendCode(out, v, len);
  }
  // Sixteen (0, 65536) runs, each coded as the two bytes 0x00 0x08, add 32 bytes. Example: values
  // 3, 3, 3, 5 with count 3 give 0x30, 0x33, 0x15 and these 32 bytes, 35 in all.
  for (int t = 0; t < 16; ++t) AppendCode(out, 0, 65536);
  return static_cast<std::uint32_t>(out.size() - before);
}

platform::FileHandle WritePatternFile(const std::string& path, PatternHeader header, const PatternLineStore& store, std::uint32_t r,
                                      std::uint32_t lines, const LightCorrections& corrections) {
  const std::uint64_t size = store.Stream().size();
  const std::uint64_t blocks = (size + kPatternBlock - 1) / kPatternBlock;
  // Padding reaches the next MiB boundary and adds a whole MiB when the stream already ends on
  // one. So 1.5 MiB gives B = 2 with 0.5 MiB of padding, and 2 MiB gives B = 2 with 1 MiB of
  // padding, the extra MiB PatternJobIsWhole allows.
  const std::uint64_t padding = (size / kPatternBlock + 1) * kPatternBlock - size;
  Put16(&header[13], static_cast<std::uint32_t>(blocks));
  for (int laser = 2; laser <= 4; ++laser) {
    // Lasers 2..4 are header bytes 276..278. The header is a by-value copy, so the caller's header
    // is unchanged. A byte of 250 with correction +10 is clamped to 255.
    std::uint8_t& b = header[static_cast<std::size_t>(276 + laser - 2)];
    b = static_cast<std::uint8_t>(
        std::clamp<std::int64_t>(std::int64_t{b} + corrections[static_cast<std::size_t>(laser - 2)], 0, 255));
  }
  platform::AtomicFile file(path);
  file.Write(header.data(), header.size());
  // Each of the r records covers 2048 lines: two-byte lengths and steps of 4096 bytes each, plus
  // 2048 flag bytes. That makes 10240 bytes per record, as PatternUploadSize counts, so the tables
  // match the header only when r equals its R.
  std::vector<std::uint8_t> lengths(std::size_t{r} * 4096, 0), steps(std::size_t{r} * 4096, 0), flags(std::size_t{r} * 2048, 0);
  for (std::uint32_t i = 0; i < lines && i < store.Lengths().size() && 2 * std::size_t{i} + 1 < lengths.size(); ++i) {
    Put16(&lengths[2 * std::size_t{i}], store.Lengths()[i]);
  }
  for (std::int64_t i = 0; i <= std::int64_t{lines} - 12 && 2 * i + 1 < static_cast<std::int64_t>(steps.size()); ++i) {
    Put16(&steps[2 * static_cast<std::size_t>(i)], 8);
  }
  for (std::uint32_t i = 0; i < lines && i < store.Flags().size() && i < flags.size(); ++i) flags[i] = store.Flags()[i];
  file.Write(lengths);
  file.Write(steps);
  file.Write(flags);
  file.Write(store.Stream().data(), store.Stream().size());
  const std::vector<std::uint8_t> pad(static_cast<std::size_t>(padding), 0);
  file.Write(pad);
  return file.CommitAndKeep();
}

bool DecodePatternLine(const std::uint8_t* bytes, std::size_t size, std::vector<PatternRun>& runs) {
  runs.clear();
  // runs is cleared first, so on false it holds the runs decoded before the rejected code.
  if (size == 0 || bytes[0] != 0x30) return false;
  std::size_t p = 1;
  while (p < size) {
    const std::uint8_t b = bytes[p];
    if (b >= 0x10) {
      runs.push_back({static_cast<std::uint8_t>(b & 0xF), static_cast<std::uint32_t>(b >> 4)});
      ++p;
      continue;
    }
    if (p + 1 >= size) break;  // a line's stored length may cut its last code
    const std::uint8_t c = bytes[p + 1];
    if (c >= 12 && c < 16) return false;
    // A second byte of 0..11 means 256 << c, and 16..255 is the length itself, mirroring
    // AppendCode; the terminator (0, 65536) ends the line without being added.
    const std::uint32_t length = c <= 11 ? (256u << c) : c;
    if (b == 0 && length == 65536) return true;
    runs.push_back({b, length});
    p += 2;
  }
  return true;
}

PatternInspection InspectPattern(const std::string& path) {
  return platform::InspectMappedFile<PatternInspection>(path, [](std::span<const std::uint8_t> bytes) { return InspectPatternBytes(bytes); });
}

bool LooksLikePatternJob(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
  if (fileSize < kPatternHeaderSize || head.size() < kPatternHeaderSize) return false;
  if (head[1] != 5 || head[2] != 1 || platform::LoadBigEndian<2>(&head[17]) != 2500) return false;
  for (std::size_t o = 3655; o < 3703; ++o) {
    if (head[o] != (o < 3671 ? 0xFC : o < 3687 ? 0xFD : 0xFE)) return false;
  }
  return true;
}

std::uint64_t PatternUploadSize(std::span<const std::uint8_t> head) {
  if (head.size() < 17) return 0;
  const std::uint64_t blocks = platform::LoadBigEndian<2>(&head[13]);
  const std::uint64_t records = platform::LoadBigEndian<2>(&head[15]);
  // Example: R = 4 and B = 2 give 4096 + 4 * 10240 + 2 MiB = 2,142,208. The result is 0 only when
  // head cannot hold bytes 13..16.
  return kPatternHeaderSize + records * (4096 + 4096 + 2048) + blocks * kPatternBlock;
}

bool PatternJobIsWhole(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
  const std::uint64_t sent = PatternUploadSize(head);
  // The second size is the file WritePatternFile writes when the line data ends on a MiB boundary.
  return sent > 0 && (fileSize == sent || fileSize == sent + kPatternBlock);
}

PatternInspection InspectPatternBytes(std::span<const std::uint8_t> bytes) {
  PatternInspection r;
  r.fileSize = bytes.size();
  if (bytes.size() < kPatternHeaderSize) {
    r.error = "the file is shorter than the 4096-byte header of a pattern job";
    return r;
  }
  const std::uint8_t* h = bytes.data();
  auto get16 = [&](std::size_t o) { return static_cast<std::uint32_t>(platform::LoadBigEndian<2>(&h[o])); };
  auto get32 = [&](std::size_t o) { return static_cast<std::uint32_t>(platform::LoadBigEndian<4>(&h[o])); };
  r.lines = get32(3);
  r.width = get32(7);
  r.blocks = get16(13);
  r.records = get16(15);
  r.resolution = get32(539);
  if (h[1] != 5 || h[2] != 1 || get16(17) != 2500) r.problems.push_back("the header's fixed bytes 1, 2 and 17..18 are not 5, 1 and 2500");
  for (std::size_t o = 3655; o < 3703; ++o) {
    if (h[o] != (o < 3671 ? 0xFC : o < 3687 ? 0xFD : 0xFE)) {
      r.problems.push_back("the header's marks at 3655..3702 are damaged");
      break;
    }
  }
  if (r.records != r.lines / 2048 + 2) {
    r.problems.push_back("the header gives " + std::to_string(r.records) + " table records for " + std::to_string(r.lines) +
                         " lines, not " + std::to_string(r.lines / 2048 + 2));
  }
  const std::uint64_t tables = std::uint64_t{r.records} * 10240;
  const std::uint64_t expected = kPatternHeaderSize + tables + std::uint64_t{r.blocks} * kPatternBlock;
  if (bytes.size() != expected) {
    r.problems.push_back("the file has " + std::to_string(bytes.size()) + " bytes; its header and tables call for " + std::to_string(expected));
  }
  // Set once the header is read, even when problems were found; the lines are walked only if the
  // tables fit.
  r.readable = true;
  if (kPatternHeaderSize + tables > bytes.size()) {
    r.problems.push_back("the file ends inside its line tables");
    return r;
  }
  const std::uint8_t* lengths = h + kPatternHeaderSize;
  const std::uint8_t* flags = lengths + 2 * std::uint64_t{r.records} * 4096;
  const std::uint64_t dataStart = kPatternHeaderSize + tables;
  const std::uint64_t dataSize = bytes.size() - dataStart;
  // Never more lines than the tables hold: L = 9000 with R = 4 lists 8192.
  const std::uint32_t listed = std::min<std::uint32_t>(r.lines, r.records * 2048);
  std::uint64_t at = 0;
  std::vector<PatternRun> runs;
  for (std::uint32_t i = 0; i < listed; ++i) {
    const std::uint16_t n = static_cast<std::uint16_t>(platform::LoadBigEndian<2>(&lengths[2 * std::size_t{i}]));
    const std::uint64_t stored = 4 * std::uint64_t{n} + 32;
    // Each line fills 4n + 32 bytes, as AddLine stores it. The walk stops at the first line that
    // would run past the data, leaving the later offsets unlisted.
    if (at + stored > dataSize) {
      r.problems.push_back("line " + std::to_string(i) + " runs past the line data");
      break;
    }
    r.lineOffsets.push_back(static_cast<std::uint32_t>(at));
    r.lineLengths.push_back(n);
    r.flags.push_back(flags[i]);
    // Only the first 4n bytes are decoded. Per-line messages stop once ten problems are listed.
    if (!DecodePatternLine(h + dataStart + at, 4 * std::size_t{n}, runs)) {
      if (r.problems.size() < 10) r.problems.push_back("line " + std::to_string(i) + " is not a coded pattern line");
    } else if (std::memcmp(h + dataStart + at, h + dataStart + at + 4 * std::size_t{n}, std::min<std::size_t>(32, 4 * std::size_t{n})) != 0) {
      if (r.problems.size() < 10) r.problems.push_back("line " + std::to_string(i) + " is not followed by its first 32 bytes");
    }
    at += stored;
  }
  // B is compared with the data the lines use only when every listed line fit.
  if (r.blocks != (at + kPatternBlock - 1) / kPatternBlock && r.lineOffsets.size() == listed) {
    r.problems.push_back("the header gives " + std::to_string(r.blocks) + " MiB of line data for " + std::to_string(at) + " bytes");
  }
  return r;
}

}  // namespace formats
