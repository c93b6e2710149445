#include "console/transpose.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "lbm/group_coder.h"
#include "lbm/group_decoder.h"
#include "lbm/header.h"
#include "lbm/lbm_reader.h"
#include "platform/cancel.h"

namespace console {

namespace {

// The bit order of a four-bit value turned round: bit m of the result is bit 3 - m.
constexpr std::uint8_t kReversed[16] = {0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF};

// One worker: transposes the rows of its row groups into run codes, one piece of code bytes
// per column group of four pixels. The pieces share one arena of `budget` bytes: a piece that
// outgrows its room moves to the arena's end, a full arena is compacted, and when that frees
// too little the runs are closed at the current row and the pieces written to the worker's
// scratch file as one slice (with the film's pages already read given back). A run closed
// inside a row is still right: it covers only the rows before it.
class TransposeWorker {
 public:
  TransposeWorker(std::span<const std::uint8_t> body, const platform::MappedFile* mapping, std::size_t bodyOffset,
           const std::vector<std::uint64_t>& ends, std::uint32_t width, std::uint64_t firstGroup, std::uint64_t groups,
           std::uint64_t budget, std::size_t fileIndex)
      : body_(body), mapping_(mapping), bodyOffset_(bodyOffset), ends_(ends), width_(width), first_(firstGroup),
        groups_(groups), budget_(std::max<std::uint64_t>(budget, 64)), fileIndex_(fileIndex) {}

  void Execute() {
    try {
      Run();
    } catch (...) {
      error = std::current_exception();
    }
    // The arena and the pieces go at once, not when the transposed film is done.
    arena_ = {};
    pieces_ = {};
    order_ = {};
    block_ = {};
    value_ = {};
    start_ = {};
  }

  std::unique_ptr<platform::ScratchFile> spill;
  std::vector<TransposedFilm::Slice> slices;
  std::uint64_t damaged = 0;
  std::exception_ptr error;

 private:
  struct Piece {
    std::uint32_t offset = 0, size = 0, room = 0;
  };

  void Run() {
    const std::uint32_t columnGroups = width_ / 4;
    if (columnGroups == 0 || groups_ == 0) return;
    spill = std::make_unique<platform::ScratchFile>("the film's transposition");
    arena_.resize(static_cast<std::size_t>(budget_));
    pieces_.assign(columnGroups, Piece{});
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
    const std::size_t usedWords = (usedBytes + 7) / 8;  // within the row's bytes, whole words
    std::uint64_t y = 0;
    for (std::uint64_t k = 0; k < groups_; ++k) {
      // A group of the widest film decodes in well under a millisecond.
      if (k % 64 == 0 && platform::CancelRequested()) return;
      current_ = first_ + k;
      if (k % 256 == 0) ReleaseRead();
      Decode(current_, rows);
      for (int r = 0; r < 4; ++r, ++y) {
        const std::uint8_t* row = rows[r];
        if (y == 0) {
          for (std::uint32_t g = 0; g < columnGroups; ++g) value_[g] = nibble(row, g);
        } else {
          // Only the bytes that differ from the row before can end a run; most rows of a film
          // repeat the one before over long stretches, passed a machine word at a time.
          for (std::size_t word = 0; word < usedWords; ++word) {
            std::uint64_t now, before;
            std::memcpy(&now, row + 8 * word, 8);
            std::memcpy(&before, previous + 8 * word, 8);
            if (now == before) continue;
            for (std::size_t i = 8 * word; i < 8 * word + 8 && i < usedBytes; ++i) {
              if (row[i] == previous[i]) continue;
              for (std::uint32_t g = static_cast<std::uint32_t>(2 * i); g < 2 * i + 2 && g < columnGroups; ++g) {
                const std::uint8_t v = nibble(row, g);
                if (v == value_[g]) continue;
                AddRun(g, y);
                value_[g] = v;
                start_[g] = y;
              }
            }
          }
        }
        std::memcpy(previous, row, 8 * usedWords);
      }
    }
    current_ = first_ + groups_;
    Flush(y);
  }

  // Appends the run of column group g that ends before row y (or writes a slice, which closes it).
  // Kept out of the row loop, so that the loop keeps its values in registers.
  [[gnu::noinline]] void AddRun(std::uint32_t g, std::uint64_t y) {
    const std::uint64_t length = y - start_[g];
    if (length == 0) return;
    const std::size_t need = static_cast<std::size_t>(length / 128 + 5);
    Piece* p = &pieces_[g];
    if (p->size + need > p->room) {
      const std::size_t room = std::max<std::size_t>({2 * std::size_t{p->room}, p->size + need, 16});
      if (used_ + room > arena_.size()) {
        Compact();
        // A compaction must free at least half the arena, or they would follow each other.
        if (used_ + room > arena_.size() || used_ > arena_.size() / 2) {
          if (used_ > 0) {
            Flush(y);
            return;
          }
          // One run longer than the whole arena holds (a film of millions of rows and a tiny budget).
          arena_.resize(std::max(room, arena_.size()));
        }
      }
      if (p->size > 0) std::memmove(&arena_[used_], &arena_[p->offset], p->size);
      p->offset = static_cast<std::uint32_t>(used_);
      p->room = static_cast<std::uint32_t>(room);
      used_ += room;
    }
    std::uint8_t* at = &arena_[std::size_t{p->offset} + p->size];
    p->size += static_cast<std::uint32_t>(lbm::WriteRun(at, value_[g], length) - at);
  }

  // Moves the pieces down to the arena's start, in arena order, each in just its own size.
  void Compact() {
    order_.clear();
    for (std::uint32_t g = 0; g < pieces_.size(); ++g) {
      if (pieces_[g].size > 0) {
        order_.push_back(g);
      } else {
        pieces_[g] = Piece{};
      }
    }
    std::sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) { return pieces_[a].offset < pieces_[b].offset; });
    used_ = 0;
    for (const std::uint32_t g : order_) {
      Piece& p = pieces_[g];
      if (p.offset != used_) std::memmove(&arena_[used_], &arena_[p.offset], p.size);
      p.offset = static_cast<std::uint32_t>(used_);
      p.room = p.size;
      used_ += p.size;
    }
  }

  // Closes every run at row y and writes the pieces as one slice.
  void Flush(std::uint64_t y) {
    const std::uint64_t begin = spill->Size();
    block_.clear();
    for (std::size_t g = 0; g < pieces_.size(); ++g) {
      Piece& p = pieces_[g];
      const std::uint64_t length = y - start_[g];
      const std::size_t most = p.size + static_cast<std::size_t>(length / 128) + 6;
      if (!block_.empty() && block_.size() + most > kBlockBytes) {
        spill->Append(block_.data(), block_.size());
        block_.clear();
      }
      const std::size_t at = block_.size();
      block_.resize(at + most);
      std::uint8_t* out = &block_[at];
      if (p.size > 0) std::memcpy(out, &arena_[p.offset], p.size);
      out += p.size;
      if (length > 0) out = lbm::WriteRun(out, value_[g], length);
      *out++ = lbm::kGroupTerminator;
      block_.resize(static_cast<std::size_t>(out - block_.data()));
      start_[g] = y;
      p = Piece{};
    }
    spill->Append(block_.data(), block_.size());
    slices.push_back({fileIndex_, begin, spill->Size()});
    used_ = 0;
  }

  // Gives back the film's pages of the groups already read: they are not read again.
  void ReleaseRead() {
    if (!mapping_ || ends_.empty()) return;
    auto offsetOf = [&](std::uint64_t group) {
      return group == 0 ? 0 : ends_[std::min<std::uint64_t>(group, ends_.size()) - 1] + 1;
    };
    const std::uint64_t from = std::max(offsetOf(first_), released_), to = offsetOf(current_);
    if (to > from) mapping_->Release(bodyOffset_ + from, bodyOffset_ + to);
    released_ = std::max(released_, to);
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
  std::uint64_t current_ = 0;   // the group being read
  std::uint64_t released_ = 0;  // body bytes before this are given back
  std::vector<std::uint8_t> arena_;
  std::size_t used_ = 0;
  std::vector<Piece> pieces_;
  std::vector<std::uint32_t> order_;
  std::vector<std::uint8_t> block_;
  std::vector<std::uint8_t> value_;
  std::vector<std::uint64_t> start_;
};

}  // namespace

lbm::LoadResult TransposingReader::LoadForTranspose(const std::string& path, int threads, int) {
  memory_.clear();
  try {
    file_ = platform::MappedFile(path);
  } catch (const std::exception&) {
    return lbm::LoadResult::Unreadable;
  }
  return Load(threads);
}

lbm::LoadResult TransposingReader::LoadForTranspose(std::vector<std::uint8_t> stream, int threads) {
  file_ = platform::MappedFile();
  memory_ = std::move(stream);
  return Load(threads);
}

lbm::LoadResult TransposingReader::Load(int threads) {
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

std::unique_ptr<TransposedFilm> TransposingReader::TransposeInSlices(std::uint64_t budget) {
  const std::uint64_t perThread = height_ / (4 * static_cast<std::uint64_t>(threads_));
  // Half the budget for the workers' arenas, a quarter for reading the slices back.
  const std::uint64_t workerBudget = budget / (2 * static_cast<std::uint64_t>(threads_));
  const platform::MappedFile* mapping = memory_.empty() ? &file_ : nullptr;
  std::vector<std::unique_ptr<TransposeWorker>> workers;
  for (int t = 0; t < threads_; ++t) {
    workers.push_back(std::make_unique<TransposeWorker>(body_, mapping, lbm::kHeaderSize, groupEnds_, width_, t * perThread,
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
  workers.clear();
#ifdef __GLIBC__
  // The workers' memory stays in their threads' malloc arenas unless handed back.
  ::malloc_trim(0);
#endif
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
  rows_.Reset(8, W() / 8 + 16);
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
  return rows_.Row(row, [this](std::uint64_t group, std::uint8_t* const rows[4]) {
    const lbm::GroupDecodeResult result = lbm::DecodeGroup(GroupCodes(static_cast<std::uint32_t>(group)), W(), rows);
    if (group >= firstUnchecked_) {
      if (!result.Sound(StoredWidth())) ++damaged_;
      firstUnchecked_ = static_cast<std::uint32_t>(group) + 1;
    }
  });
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

void TransposingReader::FreeTransposeBuffers() {
  file_ = platform::MappedFile();
  memory_.clear();
  memory_.shrink_to_fit();
  body_ = {};
  groupEnds_.clear();
}

}  // namespace console
