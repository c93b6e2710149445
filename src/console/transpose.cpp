#include "console/transpose.h"

#include <algorithm>
#include <cstring>
#include <exception>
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
// column group of four pixels. When the codes held reach `budget` bytes (and at the end), the
// runs are closed at the current row and the codes written to the worker's scratch file as one
// slice; the film pages already read are given back.
class tVypocet {
 public:
  tVypocet(std::span<const std::uint8_t> body, const platform::MappedFile* mapping, std::size_t bodyOffset,
           const std::vector<std::uint64_t>& ends, std::uint32_t width, std::uint64_t firstGroup, std::uint64_t groups,
           std::uint64_t budget, std::size_t fileIndex)
      : body_(body), mapping_(mapping), bodyOffset_(bodyOffset), ends_(ends), width_(width), first_(firstGroup),
        groups_(groups), budget_(budget), fileIndex_(fileIndex) {}

  void Execute() {
    try {
      Run();
    } catch (...) {
      error = std::current_exception();
    }
  }

  std::unique_ptr<platform::ScratchFile> spill;
  std::vector<TransposedFilm::Slice> slices;
  std::uint64_t damaged = 0;
  std::exception_ptr error;

 private:
  void Run() {
    const std::uint32_t columnGroups = width_ / 4;
    if (columnGroups == 0 || groups_ == 0) return;
    spill = std::make_unique<platform::ScratchFile>("the film's transposition");
    out_.assign(columnGroups, {});
    value_.assign(columnGroups, 0);
    start_.assign(columnGroups, 0);
    const std::size_t rowBytes = lbm::DecodedRowBytes(width_);
    std::vector<std::uint8_t> buffer(5 * rowBytes, 0xFF);
    std::uint8_t* rows[4] = {&buffer[0], &buffer[rowBytes], &buffer[2 * rowBytes], &buffer[3 * rowBytes]};
    std::uint8_t* previous = &buffer[4 * rowBytes];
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
          for (std::uint32_t g = 0; g < columnGroups; ++g) value_[g] = nibble(row, g);
        } else {
          // Only the bytes that differ from the row before can end a run.
          for (std::size_t i = 0; i < usedBytes; ++i) {
            if (row[i] == previous[i]) continue;
            for (std::uint32_t g = static_cast<std::uint32_t>(2 * i); g < 2 * i + 2 && g < columnGroups; ++g) {
              const std::uint8_t v = nibble(row, g);
              if (v == value_[g]) continue;
              const std::size_t before = out_[g].size();
              lbm::AppendRun(out_[g], value_[g], y - start_[g]);
              held_ += out_[g].size() - before;
              value_[g] = v;
              start_[g] = y;
            }
          }
        }
        std::memcpy(previous, row, usedBytes);
      }
      if (held_ >= budget_) Flush(y, first_ + k + 1);
    }
    Flush(y, first_ + groups_);
  }

  // Closes every run at row y, writes the codes as one slice and gives back the film's pages
  // before group `nextGroup`.
  void Flush(std::uint64_t y, std::uint64_t nextGroup) {
    const TransposedFilm::Slice slice{fileIndex_, spill->Size(), 0};
    std::vector<std::uint8_t> block;
    block.reserve(kBlockBytes + 1);
    for (std::size_t g = 0; g < out_.size(); ++g) {
      if (y > start_[g]) lbm::AppendRun(out_[g], value_[g], y - start_[g]);
      start_[g] = y;
      if (block.size() + out_[g].size() >= kBlockBytes) {
        spill->Append(block.data(), block.size());
        block.clear();
        if (out_[g].size() >= kBlockBytes) {
          spill->Append(out_[g].data(), out_[g].size());
          out_[g].clear();
        }
      }
      block.insert(block.end(), out_[g].begin(), out_[g].end());
      block.push_back(lbm::kGroupTerminator);
      out_[g].clear();
    }
    spill->Append(block.data(), block.size());
    slices.push_back({slice.file, slice.begin, spill->Size()});
    held_ = 0;
    if (mapping_) {
      const std::uint64_t from = first_ == 0 ? 0 : ends_[std::min<std::uint64_t>(first_, ends_.size()) - 1] + 1;
      const std::uint64_t to = nextGroup == 0 ? 0 : ends_[std::min<std::uint64_t>(nextGroup, ends_.size()) - 1] + 1;
      if (!ends_.empty() && to > from) mapping_->Release(bodyOffset_ + from, bodyOffset_ + to);
    }
  }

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

  static constexpr std::size_t kBlockBytes = 1u << 20;

  std::span<const std::uint8_t> body_;
  const platform::MappedFile* mapping_;
  std::size_t bodyOffset_;
  const std::vector<std::uint64_t>& ends_;
  std::uint32_t width_;
  std::uint64_t first_, groups_, budget_;
  std::size_t fileIndex_;
  std::vector<std::vector<std::uint8_t>> out_;
  std::vector<std::uint8_t> value_;
  std::vector<std::uint64_t> start_;
  std::uint64_t held_ = 0;
};

}  // namespace

lbm::LoadResult tThreadLBM::LoadForTranspose(const std::string& path, int threads, int) {
  memory_.clear();
  try {
    file_ = platform::MappedFile(path);
  } catch (const std::exception&) {
    return lbm::LoadResult::Unreadable;
  }
  return Load(threads);
}

lbm::LoadResult tThreadLBM::LoadForTranspose(std::vector<std::uint8_t> stream, int threads) {
  file_ = platform::MappedFile();
  memory_ = std::move(stream);
  return Load(threads);
}

lbm::LoadResult tThreadLBM::Load(int threads) {
  const std::span<const std::uint8_t> data = memory_.empty() ? file_.Bytes() : std::span<const std::uint8_t>(memory_);
  const lbm::ParsedHeader parsed = lbm::DecodeHeader(data);
  if (parsed.status == lbm::HeaderStatus::Empty) return lbm::LoadResult::EmptyFile;
  if (parsed.status == lbm::HeaderStatus::NotLbm) return lbm::LoadResult::NotLbm;
  width_ = parsed.header.width;
  height_ = parsed.header.height;
  resolution_ = parsed.header.resolution;
  body_ = data.size() > lbm::kHeaderSize ? data.subspan(lbm::kHeaderSize) : std::span<const std::uint8_t>();
  groupEnds_ = memory_.empty() ? lbm::IndexMappedGroups(file_, lbm::kHeaderSize, height_ / 4)
                               : lbm::IndexGroups(body_, height_ / 4);
  threads_ = threads < 1 ? 1 : threads;
  return lbm::LoadResult::Loaded;
}

std::unique_ptr<TransposedFilm> tThreadLBM::TransposeInSlices(std::uint64_t budget) {
  const std::uint64_t perThread = height_ / (4 * static_cast<std::uint64_t>(threads_));
  // Half the budget for the codes the workers hold (a vector may hold twice what it uses), a
  // quarter for reading the slices back.
  const std::uint64_t workerBudget = std::max<std::uint64_t>(budget / (4 * static_cast<std::uint64_t>(threads_)), 1);
  const platform::MappedFile* mapping = memory_.empty() ? &file_ : nullptr;
  std::vector<std::unique_ptr<tVypocet>> workers;
  for (int t = 0; t < threads_; ++t) {
    workers.push_back(std::make_unique<tVypocet>(body_, mapping, lbm::kHeaderSize, groupEnds_, width_, t * perThread,
                                                 perThread, workerBudget, static_cast<std::size_t>(t)));
  }
  std::vector<std::thread> running;
  for (auto& w : workers) running.emplace_back([&w] { w->Execute(); });
  for (auto& t : running) t.join();
  platform::ThrowIfCancelled();
  damaged_ = 0;
  std::vector<std::unique_ptr<platform::ScratchFile>> files;
  std::vector<TransposedFilm::Slice> slices;
  for (auto& w : workers) {
    if (w->error) std::rethrow_exception(w->error);
    damaged_ += w->damaged;
    files.push_back(std::move(w->spill));
    slices.insert(slices.end(), w->slices.begin(), w->slices.end());
  }
  return std::make_unique<TransposedFilm>(std::move(files), std::move(slices),
                                          static_cast<std::uint32_t>(perThread * 4 * static_cast<std::uint64_t>(threads_)),
                                          width_ / 4, resolution_, budget / 4);
}

TransposedFilm::TransposedFilm(std::vector<std::unique_ptr<platform::ScratchFile>> files, std::vector<Slice> slices,
                               std::uint32_t codedRows, std::uint32_t columnGroups, std::uint16_t resolution,
                               std::uint64_t readBudget)
    : files_(std::move(files)), slices_(std::move(slices)), cursors_(slices_.size()), codedRows_(codedRows),
      columnGroups_(columnGroups), resolution_(resolution) {
  // Each slice is read through its own buffer; many slices share the budget in small buffers.
  const std::uint64_t each = slices_.empty() ? 0 : readBudget / slices_.size();
  const std::size_t bufferBytes = static_cast<std::size_t>(std::clamp<std::uint64_t>(each, 4u << 10, 1u << 20));
  for (std::size_t s = 0; s < slices_.size(); ++s) cursors_[s].buffer.resize(bufferBytes);
  Rewind();
}

void TransposedFilm::Rewind() {
  for (std::size_t s = 0; s < slices_.size(); ++s) {
    cursors_[s].pos = slices_[s].begin;
    cursors_[s].at = cursors_[s].size = 0;
  }
  next_ = 0;
  codesGroup_ = -1;
}

bool TransposedFilm::NextPiece(std::size_t slice, std::vector<std::uint8_t>* out) {
  Cursor& c = cursors_[slice];
  const Slice& s = slices_[slice];
  for (;;) {
    if (c.at == c.size) {
      if (c.pos >= s.end) return false;
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(c.buffer.size(), s.end - c.pos));
      c.size = files_[s.file]->ReadAt(c.pos, c.buffer.data(), want);
      c.at = 0;
      if (c.size == 0) return false;
      c.pos += c.size;
    }
    const std::uint8_t* begin = c.buffer.data() + c.at;
    const void* hit = std::memchr(begin, lbm::kGroupTerminator, c.size - c.at);
    const std::size_t n = hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - begin) : c.size - c.at;
    if (out) out->insert(out->end(), begin, begin + n);
    c.at += n;
    if (hit) {
      ++c.at;
      return true;
    }
  }
}

const std::vector<std::uint8_t>& TransposedFilm::GroupCodes(std::uint32_t group) {
  if (codesGroup_ == group) return codes_;
  if (group < next_) Rewind();
  for (; next_ < group; ++next_) {
    for (std::size_t s = 0; s < slices_.size(); ++s) NextPiece(s, nullptr);
  }
  codes_.clear();
  for (std::size_t s = 0; s < slices_.size(); ++s) NextPiece(s, &codes_);
  codes_.push_back(lbm::kGroupTerminator);
  ++next_;
  codesGroup_ = group;
  return codes_;
}

const std::uint8_t* TransposedFilm::FetchRow(std::uint32_t row) {
  if (row >= H()) return nullptr;
  const std::int64_t group = row / 4;
  if (slots_.empty()) {
    rowBytes_ = W() / 8 + 16;
    slots_.assign(kSlots, RowSlot{});
    rows_.assign(kSlots * 4 * rowBytes_, 0xFF);
  }
  auto rowPointer = [&](std::size_t slot, unsigned k) { return rows_.data() + (slot * 4 + k) * rowBytes_; };
  std::size_t chosen = 0;
  for (std::size_t s = 0; s < slots_.size(); ++s) {
    if (slots_[s].group == group) {
      slots_[s].stamp = ++useCounter_;
      return rowPointer(s, row % 4);
    }
    if (slots_[s].stamp < slots_[chosen].stamp) chosen = s;
  }
  std::uint8_t* rows[4] = {rowPointer(chosen, 0), rowPointer(chosen, 1), rowPointer(chosen, 2), rowPointer(chosen, 3)};
  const lbm::GroupDecodeResult result = lbm::DecodeGroup(GroupCodes(static_cast<std::uint32_t>(group)), W(), rows);
  if (group >= firstUnchecked_) {
    if (!result.Sound(StoredWidth())) ++damaged_;
    firstUnchecked_ = static_cast<std::uint32_t>(group) + 1;
  }
  slots_[chosen] = {group, ++useCounter_};
  return rowPointer(chosen, row % 4);
}

std::vector<std::uint8_t> TransposedFilm::Stream() {
  lbm::Header header;
  header.form = lbm::Form::Version2;
  header.resolution = resolution_;
  header.width = codedRows_;
  header.height = H();
  std::vector<std::uint8_t> stream = lbm::EncodeHeader(header);
  for (std::uint32_t g = 0; g < columnGroups_; ++g) {
    if (g % 65536 == 0) platform::ThrowIfCancelled();
    const std::vector<std::uint8_t>& codes = GroupCodes(g);
    stream.insert(stream.end(), codes.begin(), codes.end());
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
