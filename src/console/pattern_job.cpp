/*
 * Builds a pattern job and writes it. tHlavicka fills big-endian fields of the 4,096-byte header,
 * tSoubor collects each coded line with its word length and flag, and CodePatternLine run-length
 * codes one line. WritePatternFile then writes the header, three tables, line stream and padding
 * through an atomic file. The store is filled with InitStore and then AddLine per line before it
 * is written.
 */
#include "console/pattern_job.h"

#include <algorithm>

#include "platform/files.h"

namespace console {

namespace {

// Both writers store the most significant byte first.
void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// One run (v, len) in the line code.
void AppendCode(std::vector<std::uint8_t>& out, std::uint8_t v, std::uint64_t len) {
  // Long runs are cut into pairs (v, k) worth 256 << k each, largest first; 300 gives (v, 0) for
  // 256, then 44 is left.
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
  // 16..255 takes two bytes (v, len), 1..15 one byte with len in the high and v in the low nibble,
  // and 0 writes nothing.
  if (len >= 16) {
    out.push_back(v);
    out.push_back(static_cast<std::uint8_t>(len));
  } else if (len >= 1) {
    out.push_back(static_cast<std::uint8_t>(len * 16 + v));
  }
}

}  // namespace

void tHlavicka::SetSize(PatternHeader& h, std::uint32_t widthValue, std::uint32_t lines) {
  h[0] = 1;
  h[1] = 5;
  Put32(&h[3], lines);
  Put32(&h[7], widthValue);
  // R grows by one per 2,048 lines: 5,000 lines give 4.
  Put16(&h[15], lines / 2048 + 2);
  Put16(&h[17], 2500);
}

void tHlavicka::SetMarks(PatternHeader& h) {
  std::fill(h.begin() + 3655, h.begin() + 3671, 0xFC);
  std::fill(h.begin() + 3671, h.begin() + 3687, 0xFD);
  std::fill(h.begin() + 3687, h.begin() + 3703, 0xFE);
}

void tHlavicka::SetCounts(PatternHeader& h, std::uint64_t streamSize, std::uint32_t lines) {
  h[2] = 1;
  h[11] = 0;
  h[12] = 0;
  // Whole MiB blocks rounded up: a 1,500,000-byte stream gives 2.
  Put16(&h[13], static_cast<std::uint32_t>((streamSize + kPatternBlock - 1) / kPatternBlock));
  Put16(&h[15], lines / 2048 + 2);
}

void tSoubor::InitStore() {
  count_ = 0;
  total_ = 0;
  stream_.clear();
  lengths_.clear();
  flags_.clear();
}

void tSoubor::AddLine(const std::vector<std::uint8_t>& line, std::uint32_t length, std::uint8_t flag) {
  if (count_ >= kPatternLineCapacity) {
    throw PatternCapacityError("a pattern job holds at most 786432 lines");
  }
  // Only whole 32-bit words are stored and counted in lengths_ (length 10 keeps 8 bytes, entry 2),
  // while total_ adds the unrounded length.
  length = std::min<std::uint32_t>(length, static_cast<std::uint32_t>(line.size()));
  total_ += length;
  const std::uint32_t m = 4 * (length / 4);
  stream_.insert(stream_.end(), line.begin(), line.begin() + m);
  lengths_.push_back(static_cast<std::uint16_t>(m / 4));
  // The first 32 bytes of the line once more.
  const std::size_t again = std::min<std::size_t>(32, line.size());
  // The repeated bytes are zero-filled to 32 when the line is shorter, and lengths_ does not count
  // them.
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
  // The bound is inclusive, so count + 1 values are coded.
  while (i <= count) {
    const std::uint8_t v = values[i] & 0xF;
    std::uint64_t len = 0;
    while (i <= count && (values[i] & 0xF) == v) {
      ++len;
      ++i;
    }
    AppendCode(out, v, len);
  }
  // 65536 is 256 << 8, so each terminator run is the two bytes (0, 8).
  for (int t = 0; t < 16; ++t) AppendCode(out, 0, 65536);
  return static_cast<std::uint32_t>(out.size() - before);
}

void WritePatternFile(const std::string& path, PatternHeader header, const tSoubor& store, std::uint32_t r,
                      std::uint32_t lines, const SetupTable& table) {
  const std::uint64_t size = store.Stream().size();
  const std::uint64_t blocks = (size + kPatternBlock - 1) / kPatternBlock;
  // Padding reaches the next MiB boundary past the stream: 1,500,000 bytes get 597,152.
  const std::uint64_t padding = (size / kPatternBlock + 1) * kPatternBlock - size;
  Put16(&header[13], static_cast<std::uint32_t>(blocks));
  for (int laser = 2; laser <= 4; ++laser) {
    // Bytes 276..278 hold the intensities of lasers 2..4, each shifted by its correction and
    // clamped to 0..255.
    std::uint8_t& b = header[static_cast<std::size_t>(276 + laser - 2)];
    b = static_cast<std::uint8_t>(std::clamp<std::int64_t>(std::int64_t{b} + table.LightCorrection(laser), 0, 255));
  }
  platform::AtomicFile file(path);
  file.Write(header.data(), header.size());
  // Tables are sized for r * 2,048 lines; entries past the stored lines stay zero, and each loop
  // stops at its table's end.
  std::vector<std::uint8_t> lengths(std::size_t{r} * 4096, 0), steps(std::size_t{r} * 4096, 0), flags(std::size_t{r} * 2048, 0);
  for (std::uint32_t i = 0; i < lines && i < store.Lengths().size() && 2 * std::size_t{i} + 1 < lengths.size(); ++i) {
    Put16(&lengths[2 * std::size_t{i}], store.Lengths()[i]);
  }
  // The last 11 lines keep step 0, and with fewer than 12 lines no step is set.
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
  file.Commit();
}

}  // namespace console
