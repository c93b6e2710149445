#include "console/transpose.h"

#include <cstring>
#include <thread>

#include "lbm/group_coder.h"
#include "lbm/group_decoder.h"
#include "lbm/header.h"
#include "lbm/lbm_reader.h"
#include "platform/cancel.h"

namespace console {

namespace {

// The bit order of a four-bit value turned round: bit m of the result is bit 3 - m.
constexpr std::uint8_t kReversed[16] = {0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF};

// One worker: transposes the rows of its row groups into run codes, one code stream per
// column group of four pixels.
class tVypocet {
 public:
  tVypocet(std::span<const std::uint8_t> body, const std::vector<std::uint64_t>& ends, std::uint32_t width,
           std::uint64_t firstGroup, std::uint64_t groups)
      : body_(body), ends_(ends), width_(width), first_(firstGroup), groups_(groups), out(width / 4) {}

  void Execute() {
    const std::uint32_t columnGroups = width_ / 4;
    if (columnGroups == 0 || groups_ == 0) return;
    const std::size_t rowBytes = lbm::DecodedRowBytes(width_);
    std::vector<std::uint8_t> buffer(5 * rowBytes, 0xFF);
    std::uint8_t* rows[4] = {&buffer[0], &buffer[rowBytes], &buffer[2 * rowBytes], &buffer[3 * rowBytes]};
    std::uint8_t* previous = &buffer[4 * rowBytes];
    std::vector<std::uint8_t> value(columnGroups);
    std::vector<std::uint64_t> start(columnGroups, 0);
    auto nibble = [](const std::uint8_t* row, std::uint32_t g) {
      const std::uint8_t byte = row[g >> 1];
      return kReversed[(g & 1) ? (byte & 0xF) : (byte >> 4)];
    };
    const std::size_t usedBytes = (std::size_t{columnGroups} * 4 + 7) / 8;
    std::uint64_t y = 0;
    for (std::uint64_t k = 0; k < groups_; ++k) {
      // A group of the widest film decodes in well under a millisecond.
      if (k % 64 == 0 && platform::CancelRequested()) return;
      Decode(first_ + k, rows);
      for (int r = 0; r < 4; ++r, ++y) {
        const std::uint8_t* row = rows[r];
        if (y == 0) {
          for (std::uint32_t g = 0; g < columnGroups; ++g) value[g] = nibble(row, g);
        } else {
          // Only the bytes that differ from the row before can end a run.
          for (std::size_t i = 0; i < usedBytes; ++i) {
            if (row[i] == previous[i]) continue;
            for (std::uint32_t g = static_cast<std::uint32_t>(2 * i); g < 2 * i + 2 && g < columnGroups; ++g) {
              const std::uint8_t v = nibble(row, g);
              if (v == value[g]) continue;
              lbm::AppendRun(out[g], value[g], y - start[g]);
              value[g] = v;
              start[g] = y;
            }
          }
        }
        std::memcpy(previous, row, usedBytes);
      }
    }
    for (std::uint32_t g = 0; g < columnGroups; ++g) lbm::AppendRun(out[g], value[g], y - start[g]);
  }

 private:
  void Decode(std::uint64_t group, std::uint8_t* const rows[4]) {
    std::span<const std::uint8_t> data;
    if (group < ends_.size()) {
      const std::uint64_t from = group == 0 ? 0 : ends_[group - 1] + 1;
      data = body_.subspan(from, ends_[group] + 1 - from);
    } else if (group == ends_.size()) {
      const std::uint64_t from = group == 0 ? 0 : ends_[group - 1] + 1;
      if (from < body_.size()) data = body_.subspan(from);
    }
    if (!lbm::DecodeGroup(data, width_, rows).Sound(width_)) ++damaged;
  }

  std::span<const std::uint8_t> body_;
  const std::vector<std::uint64_t>& ends_;
  std::uint32_t width_;
  std::uint64_t first_, groups_;

 public:
  std::vector<std::vector<std::uint8_t>> out;
  std::uint64_t damaged = 0;
};

}  // namespace

int tThreadLBM::LoadForTranspose(const std::string& path, int threads, int) {
  memory_.clear();
  try {
    file_ = platform::MappedFile(path);
  } catch (const std::exception&) {
    return lbm::TNLBM::kUnreadable;
  }
  return Load(threads);
}

int tThreadLBM::LoadForTranspose(std::vector<std::uint8_t> stream, int threads) {
  file_ = platform::MappedFile();
  memory_ = std::move(stream);
  return Load(threads);
}

int tThreadLBM::Load(int threads) {
  const std::span<const std::uint8_t> data = memory_.empty() ? file_.Bytes() : std::span<const std::uint8_t>(memory_);
  const lbm::ParsedHeader parsed = lbm::DecodeHeader(data);
  if (parsed.status == lbm::HeaderStatus::Empty) return lbm::TNLBM::kEmptyFile;
  if (parsed.status == lbm::HeaderStatus::NotLbm) return lbm::TNLBM::kNotLbm;
  width_ = parsed.header.width;
  height_ = parsed.header.height;
  resolution_ = parsed.header.resolution;
  body_ = data.size() > lbm::kHeaderSize ? data.subspan(lbm::kHeaderSize) : std::span<const std::uint8_t>();
  groupEnds_ = lbm::IndexGroups(body_, height_ / 4);
  threads_ = threads < 1 ? 1 : threads;
  return lbm::TNLBM::kLoaded;
}

std::vector<std::uint8_t> tThreadLBM::Transpose() {
  const std::uint64_t perThread = height_ / (4 * static_cast<std::uint64_t>(threads_));
  std::vector<std::unique_ptr<tVypocet>> workers;
  for (int t = 0; t < threads_; ++t) {
    workers.push_back(std::make_unique<tVypocet>(body_, groupEnds_, width_, t * perThread, perThread));
  }
  std::vector<std::thread> running;
  for (auto& w : workers) running.emplace_back([&w] { w->Execute(); });
  for (auto& t : running) t.join();
  platform::ThrowIfCancelled();
  damaged_ = 0;
  for (const auto& w : workers) damaged_ += w->damaged;

  lbm::Header header;
  header.form = lbm::Form::Version2;
  header.resolution = resolution_;
  header.width = static_cast<std::uint32_t>(perThread * 4 * static_cast<std::uint64_t>(threads_));
  header.height = width_ / 4 * 4;
  std::vector<std::uint8_t> stream = lbm::EncodeHeader(header);
  std::size_t total = stream.size();
  for (const auto& w : workers) {
    for (const auto& codes : w->out) total += codes.size();
  }
  stream.reserve(total + width_ / 4 + 1);
  for (std::uint32_t g = 0; g < width_ / 4; ++g) {
    if (g % 65536 == 0) platform::ThrowIfCancelled();
    for (const auto& w : workers) {
      if (g < w->out.size()) stream.insert(stream.end(), w->out[g].begin(), w->out[g].end());
    }
    stream.push_back(lbm::kGroupTerminator);
  }
  return stream;
}

void tThreadLBM::FreeTransposeBuffers() {
  file_ = platform::MappedFile();
  memory_.clear();
  memory_.shrink_to_fit();
  body_ = {};
  groupEnds_.clear();
}

}  // namespace console
