/*
 * Writes and reads the plot job: a fixed-size head holding a little-endian JobHeader and a line
 * table, then lines of two-byte run words, each ended by 0xFFFF terminator words, padded with 0xFF
 * to whole blocks. PlotJobWriter writes a placeholder head when constructed and streams lines
 * while recording each line's offset and flag. After the last line, Finish pads the file, fills
 * the table and header in place and commits. ListJobLines and InspectJobBytes read the table back
 * and check the header, the size and each line's terminator.
 */
#include "formats/plot_job.h"

#include <algorithm>
#include <numbers>
#include <cstring>

#include "platform/byte_order.h"
#include "units/length.h"

namespace formats {

double DrumStepsPerInch(double diameterMm, double rightSideDifference, double axisInches) {
  // Millimetres per step is the drum circumference plus rightSideDifference scaled by axisInches /
  // 8, divided by kStepsPerRevolution; millimetres per inch divided by that gives steps per inch.
  return units::kMillimetresPerInch / ((axisInches / 8 * rightSideDifference + diameterMm * std::numbers::pi) / kStepsPerRevolution);
}

namespace {

// Plot job numbers are little-endian, unlike the pattern job's.
void Put32(std::uint8_t* p, std::uint32_t v) { platform::StoreLittleEndian<4>(p, v); }
std::uint32_t Get32(const std::uint8_t* p) { return static_cast<std::uint32_t>(platform::LoadLittleEndian<4>(p)); }
void PutText(std::uint8_t* p, const std::string& text) {
  // At most 31 characters go into a zeroed 32-byte field, so the text always ends with a zero
  // byte; longer text is cut.
  const std::size_t n = std::min<std::size_t>(text.size(), 31);
  std::memset(p, 0, 32);
  std::memcpy(p, text.data(), n);
}
// Stops at the first zero byte or after 32 bytes.
std::string GetText(const std::uint8_t* p) {
  std::size_t n = 0;
  while (n < 32 && p[n]) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace

std::vector<std::uint8_t> JobHeader::Encode() const {
  std::vector<std::uint8_t> h(kJobHeaderSize, 0);
  Put32(&h[0], static_cast<std::uint32_t>(mark));
  Put32(&h[4], static_cast<std::uint32_t>(totalSize));
  Put32(&h[8], static_cast<std::uint32_t>(speedCode));
  Put32(&h[12], static_cast<std::uint32_t>(speedParameter));
  Put32(&h[16], static_cast<std::uint32_t>(widthMm));
  Put32(&h[20], static_cast<std::uint32_t>(heightMm));
  Put32(&h[24], static_cast<std::uint32_t>(rowCount));
  Put32(&h[28], static_cast<std::uint32_t>(drumSteps));
  Put32(&h[32], static_cast<std::uint32_t>(resolution));
  Put32(&h[40], static_cast<std::uint32_t>(reserved40));
  Put32(&h[48], static_cast<std::uint32_t>(intensity));
  Put32(&h[52], static_cast<std::uint32_t>(reserved52));
  Put32(&h[56], static_cast<std::uint32_t>(reserved56));
  Put32(&h[60], pattern);
  Put32(&h[64], static_cast<std::uint32_t>(mirror));
  Put32(&h[68], static_cast<std::uint32_t>(negative));
  // Extras are written after the fixed fields but before the texts, plotTime and leftBorder. So an
  // extra at a fixed field's offset replaces that field, while one inside 204..339 is itself
  // overwritten. Offsets without room for 4 bytes are skipped.
  for (const auto& [offset, value] : extras) {
    if (offset + 4 <= kJobHeaderSize) Put32(&h[offset], static_cast<std::uint32_t>(value));
  }
  PutText(&h[204], text1);
  PutText(&h[236], text2);
  PutText(&h[268], text3);
  PutText(&h[300], text4);
  Put32(&h[332], static_cast<std::uint32_t>(plotTime));
  Put32(&h[336], static_cast<std::uint32_t>(leftBorder));
  return h;
}

JobHeader JobHeader::Decode(const std::uint8_t* h) {
  // Reads bytes up to 339, so h must hold at least 340 bytes; extras are not read back.
  JobHeader j;
  j.mark = static_cast<std::int32_t>(Get32(h + 0));
  j.totalSize = static_cast<std::int32_t>(Get32(h + 4));
  j.speedCode = static_cast<std::int32_t>(Get32(h + 8));
  j.speedParameter = static_cast<std::int32_t>(Get32(h + 12));
  j.widthMm = static_cast<std::int32_t>(Get32(h + 16));
  j.heightMm = static_cast<std::int32_t>(Get32(h + 20));
  j.rowCount = static_cast<std::int32_t>(Get32(h + 24));
  j.drumSteps = static_cast<std::int32_t>(Get32(h + 28));
  j.resolution = static_cast<std::int32_t>(Get32(h + 32));
  j.reserved40 = static_cast<std::int32_t>(Get32(h + 40));
  j.intensity = static_cast<std::int32_t>(Get32(h + 48));
  j.reserved52 = static_cast<std::int32_t>(Get32(h + 52));
  j.reserved56 = static_cast<std::int32_t>(Get32(h + 56));
  j.pattern = Get32(h + 60);
  j.mirror = static_cast<std::int32_t>(Get32(h + 64));
  j.negative = static_cast<std::int32_t>(Get32(h + 68));
  j.text1 = GetText(h + 204);
  j.text2 = GetText(h + 236);
  j.text3 = GetText(h + 268);
  j.text4 = GetText(h + 300);
  j.plotTime = static_cast<std::int32_t>(Get32(h + 332));
  j.leftBorder = static_cast<std::int32_t>(Get32(h + 336));
  return j;
}

void AppendJobRun(std::vector<std::uint8_t>& line, std::uint64_t steps, std::uint8_t value) {
  auto word = [&](std::uint32_t w) {
    line.push_back(static_cast<std::uint8_t>(w));
    line.push_back(static_cast<std::uint8_t>(w >> 8));
  };
  // A word is the value byte then a count byte: 0x80 + k stands for k * 128 steps, and a count
  // below 0x80 for that many steps, so 0xFF is the largest word at 127 * 128 = 16256. Example:
  // 20000 steps give counts 0xFF, 0x9D (3712) and 0x20 (32). Zero steps write nothing.
  while (steps >= 16256) {
    word(0xFF00u + value);
    steps -= 16256;
  }
  const std::uint64_t k = steps / 128;
  if (k > 0) {
    word(static_cast<std::uint32_t>((0x80 + k) * 256 + value));
    steps -= 128 * k;
  }
  if (steps > 0) word(static_cast<std::uint32_t>(steps * 256 + value));
}

PlotJobWriter::PlotJobWriter(const std::string& path) : file_(path) {
  // Placeholder for the header and line table, which Finish writes in place once all lines are
  // known.
  const std::vector<std::uint8_t> head(kJobHeadSize, 0);
  file_.Write(head.data(), head.size());
}

void PlotJobWriter::AddLine(const std::vector<std::uint8_t>& runs, std::uint8_t flag) {
  // Offsets count from the end of the head, so the first line is at 0, as ListJobLines requires.
  offsets_.push_back(static_cast<std::uint32_t>(dataBytes_));
  flags_.push_back(flag);
  line_.assign(runs.begin(), runs.end());
  // Every line ends with kTerminatorWords words of 0xFFFF.
  line_.resize(runs.size() + 2 * kTerminatorWords, 0xFF);
  file_.Write(line_.data(), line_.size());
  dataBytes_ += line_.size();
}

void PlotJobWriter::AddBlankLines(int count, std::uint8_t flag) {
  // A blank line is only its terminator words.
  static const std::vector<std::uint8_t> none;
  for (int i = 0; i < count; ++i) AddLine(none, flag);
}

std::uint64_t PlotJobWriter::PaddedSize() const {
  const std::uint64_t size = kJobHeadSize + dataBytes_;
  // Rounds head plus data up to whole blocks; a size already on a block boundary is unchanged.
  return (size + kJobBlockSize - 1) / kJobBlockSize * kJobBlockSize;
}

platform::FileHandle PlotJobWriter::Finish(JobHeader header, bool longTable,
                                          const std::function<void(std::span<const std::uint8_t>)>& check) {
  const std::uint64_t padded = PaddedSize();
  const std::uint64_t padding = padded - kJobHeadSize - dataBytes_;
  if (padding > 0) {
    const std::vector<std::uint8_t> fill(static_cast<std::size_t>(padding), 0xFF);
    file_.Write(fill.data(), fill.size());
  }
  const std::size_t entries = longTable ? kLongTableEntries : kShortTableEntries;
  // Checked after the padding is written. On failure the file is aborted and nothing is committed.
  if (offsets_.size() > entries) {
    file_.Abort();
    throw platform::FileError("the job has " + std::to_string(offsets_.size()) + " lines, more than its table holds (" +
                              std::to_string(entries) + ")");
  }
  // The table fills the head from kLineTableOffset with 4-byte offsets, then one flag byte per
  // line right after `entries` offsets, so the long table moves the flags further out.
  std::vector<std::uint8_t> table(kJobHeadSize - kLineTableOffset, 0);
  for (std::size_t i = 0; i < offsets_.size(); ++i) Put32(&table[4 * i], offsets_[i]);
  const std::size_t flagStart = entries * 4;
  for (std::size_t i = 0; i < flags_.size(); ++i) table[flagStart + i] = flags_[i];
  file_.WriteAt(kLineTableOffset, table.data(), table.size());
  // totalSize is the padded file size, the value InspectJobBytes compares with the file's length.
  header.totalSize = static_cast<std::int32_t>(padded);
  const std::vector<std::uint8_t> bytes = header.Encode();
  file_.WriteAt(0, bytes.data(), bytes.size());
  // check sees the written file through a mapping before the commit; an exception from check
  // leaves CommitAndKeep uncalled.
  if (check) {
    const platform::MappedFile written(file_.TemporaryPath());
    check(written.Bytes());
  }
  return file_.CommitAndKeep();
}

std::vector<std::uint32_t> ListJobLines(const std::uint8_t* bytes, std::size_t size) {
  std::vector<std::uint32_t> offsets;
  if (size <= kJobHeadSize) return offsets;
  const std::size_t dataSize = size - kJobHeadSize;
  // The lines are those the table lists in increasing order from offset 0.
  const std::uint8_t* table = bytes + kLineTableOffset;
  for (std::size_t i = 0; i < kLongTableEntries; ++i) {
    const std::uint32_t o = Get32(table + 4 * i);
    // The list ends at the first offset that does not start at 0, is not strictly increasing, or
    // lies outside the data. So a zeroed rest of the table ends it: 0, 60, 120, 0 lists three
    // lines.
    if ((i == 0 && o != 0) || (i > 0 && o <= offsets.back()) || o >= dataSize) break;
    offsets.push_back(o);
  }
  return offsets;
}

JobInspection InspectJob(const std::string& path) {
  return platform::InspectMappedFile<JobInspection>(path, [](std::span<const std::uint8_t> bytes) { return InspectJobBytes(bytes); });
}

bool LooksLikePlotJob(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
  // Requires mark 100 in the first four bytes, little-endian, and a whole number of blocks.
  return fileSize >= kJobHeadSize && fileSize % kJobBlockSize == 0 && head.size() >= 4 && Get32(head.data()) == 100;
}

JobInspection InspectJobBytes(std::span<const std::uint8_t> bytes) {
  JobInspection result;
  result.fileSize = bytes.size();
  if (bytes.size() < kJobHeadSize) {
    result.error = "the file is shorter than the 1 MiB head of a plot job";
    return result;
  }
  result.readable = true;
  result.header = JobHeader::Decode(bytes.data());
  if (result.header.mark != 100) result.problems.push_back("the header mark is " + std::to_string(result.header.mark) + ", not 100");
  if (bytes.size() % kJobBlockSize != 0) result.problems.push_back("the size is not a multiple of 262144 bytes");
  // totalSize is read as unsigned, so a value above 2^31 still compares as a byte count.
  if (static_cast<std::uint64_t>(static_cast<std::uint32_t>(result.header.totalSize)) != bytes.size()) {
    result.problems.push_back("the header states " + std::to_string(static_cast<std::uint32_t>(result.header.totalSize)) +
                              " bytes, the file has " + std::to_string(bytes.size()));
  }
  const std::uint8_t* data = bytes.data() + kJobHeadSize;
  const std::size_t dataSize = bytes.size() - kJobHeadSize;
  const std::vector<std::uint32_t> offsets = ListJobLines(bytes.data(), bytes.size());
  auto offsetAt = [&](std::size_t i) { return offsets[i]; };
  const std::uint64_t listed = offsets.size();
  // Which split the job uses: more lines than the short table holds, the mark at offset 56 (the
  // Fast variant and the multi-resolution lightbar), the console's lightbar texts, or flag bytes
  // where only the long split keeps them.
  const std::uint8_t* table = bytes.data() + kLineTableOffset;
  // Some byte past the long table's offsets is nonzero, while the bytes between the short and long
  // offset areas, where the short split keeps its flags, are all zero.
  const bool longFlags = std::any_of(table + 4 * kLongTableEntries, bytes.data() + kJobHeadSize, [](std::uint8_t b) { return b != 0; }) &&
                         std::all_of(table + 4 * kShortTableEntries, table + 4 * kLongTableEntries, [](std::uint8_t b) { return b == 0; });
  const bool lightbar = result.header.text1.rfind("LIGHTBAR ", 0) == 0 || result.header.text1 == "MULTILIGHTBAR";
  result.longTable = listed > kShortTableEntries || result.header.reserved56 == 1 || lightbar || longFlags;
  const std::size_t terminator = 2 * kTerminatorWords;
  for (std::uint64_t i = 0; i < listed; ++i) {
    const std::size_t start = offsetAt(static_cast<std::size_t>(i));
    std::size_t end = 0;
    if (i + 1 < listed) {
      end = offsetAt(static_cast<std::size_t>(i + 1));
    } else {
      // The last line runs to its first 26 terminator words (padding follows).
      int run = 0;
      // Scans two-byte words from the line's start; end stays 0 when no full terminator is found,
      // which fails the check below.
      for (std::size_t p = start; p + 2 <= dataSize; p += 2) {
        run = (data[p] == 0xFF && data[p + 1] == 0xFF) ? run + 1 : 0;
        if (run == kTerminatorWords) {
          end = p + 2;
          break;
        }
      }
    }
    // A line must be at least its terminator long, lie inside the data at even offsets and end in
    // 0xFF bytes; only the first bad line is reported.
    bool sound = end >= start + terminator && end <= dataSize && start % 2 == 0 && end % 2 == 0;
    for (std::size_t k = end - terminator; sound && k < end; ++k) sound = data[k] == 0xFF;
    if (!sound) {
      result.problems.push_back("line " + std::to_string(i) + " (offset " + std::to_string(start) +
                                ") does not end with its 26 terminator words");
      break;
    }
  }
  result.lines = listed;
  // The expected row count is lines / 4 * 32, so 10 lines give 64; the check is skipped when
  // reserved40 is nonzero.
  if (result.header.rowCount != static_cast<std::int32_t>(listed / 4 * 32) && result.header.reserved40 == 0) {
    result.problems.push_back("the row count is " + std::to_string(result.header.rowCount) + ", the job has " +
                              std::to_string(listed) + " lines");
  }
  return result;
}

}  // namespace formats
