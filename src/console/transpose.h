#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lbm/group_cache.h"
#include "lbm/lbm_reader.h"
#include "platform/files.h"

namespace console {

// The transposed film: row group g is pixel columns 4g..4g+3 of the film, and its column y is
// film row y. Its code bytes lie in scratch files as slices (a run of film rows each), each slice
// holding one piece per column group, ended by 0xFF; group g is the concatenation of the pieces
// g of every slice (a run split at a slice's edge is still a valid pair of runs). Groups are
// read back in order with a small buffer per slice, so the whole transposed film is never in
// memory.
class TransposedFilm {
 public:
  struct Slice {
    std::size_t file = 0;  // index into the scratch files
    std::uint64_t begin = 0, end = 0;
  };

  TransposedFilm(std::vector<std::unique_ptr<platform::ScratchFile>> files, std::vector<Slice> slices,
                 std::uint32_t codedRows, std::uint32_t columnGroups, std::uint16_t resolution, std::uint64_t readBudget);

  std::uint32_t R() const { return resolution_; }
  // The film rows coded, 16 x (H div 16) of the film: the width the transposed film states.
  std::uint32_t StoredWidth() const { return codedRows_; }
  // The width rows are fetched at, as the LBM reader gives it (rounded down to 64).
  std::uint32_t W() const { return codedRows_ / 64 * 64; }
  // Four rows per column group of the film: 4 x (W div 4) of the film.
  std::uint32_t H() const { return columnGroups_ * 4; }

  // The code bytes of group g, its terminator included. Groups come in order; asking for an
  // earlier group than the last reads the slices again from their start.
  const std::vector<std::uint8_t>& GroupCodes(std::uint32_t group);

  // The row's W / 8 bytes (W / 8 + 16 addressable), or nullptr at or beyond H; valid until the
  // next call. A few decoded groups are kept, so small steps back cost nothing.
  const std::uint8_t* FetchRow(std::uint32_t row);

  // Groups decoded so far that did not code exactly the stated width (a scratch file that
  // could not be read back whole).
  std::uint64_t DamagedGroups() const { return damaged_; }

  // Slices the transposition wrote.
  std::size_t Slices() const { return slices_.size(); }

  // The whole transposed film as one LBM stream (version-2 form): for small films and checks.
  std::vector<std::uint8_t> Stream();

 private:
  struct Cursor {
    std::uint64_t pos = 0;  // next byte to read from the slice's file
    std::vector<std::uint8_t> buffer;
    std::size_t at = 0, size = 0;
  };
  // Reads (appending to `out` when given) the cursor's next piece; false when the slice ended
  // without its terminator.
  bool NextPiece(std::size_t slice, std::vector<std::uint8_t>* out);
  void Rewind();

  std::vector<std::unique_ptr<platform::ScratchFile>> files_;
  std::vector<Slice> slices_;
  std::vector<Cursor> cursors_;
  std::uint32_t codedRows_, columnGroups_;
  std::uint16_t resolution_;
  std::uint32_t next_ = 0;  // the group the cursors stand at
  std::vector<std::uint8_t> codes_;
  std::int64_t codesGroup_ = -1;
  std::uint32_t firstUnchecked_ = 0;
  std::uint64_t damaged_ = 0;

  lbm::GroupCache rows_;  // a few decoded groups, so that small steps back cost nothing
};

// The transposing reader: turns an LBM so that its rows run along the drum axis. The image is
// split into four horizontal quarters, each transposed by its own worker thread (TransposeWorker)
// into run codes per column group of four pixels; a worker whose codes reach its share of the
// memory budget writes them to its scratch file as one slice and goes on. The transposed film
// joins the slices per column group without coding them again.
class TransposingReader {
 public:
  static constexpr int kThreads = 4;
  // Memory for the codes held by the workers and for reading the slices back.
  static constexpr std::uint64_t kDefaultBudget = 64u << 20;

  // Loads the file and indexes its groups.
  [[nodiscard]] lbm::LoadResult LoadForTranspose(const std::string& path, int threads = kThreads, int slots = 8);
  [[nodiscard]] lbm::LoadResult LoadForTranspose(std::vector<std::uint8_t> stream, int threads = kThreads);

  // Bytes of the body after the header.
  std::uint64_t BodyBytes() const { return body_.size(); }

  // Transposes the film (its width is the number of film rows coded, 16 x (H div 16), and its
  // height the number of film columns coded, 4 x (W div 4)). Throws platform::CancelledError
  // when a stop is asked for (the workers look every few row groups) and platform::FileError
  // when the scratch files cannot be written.
  std::unique_ptr<TransposedFilm> TransposeInSlices(std::uint64_t budget = kDefaultBudget);
  // The transposed film as one LBM stream in memory (version-2 form): for small films.
  std::vector<std::uint8_t> Transpose() { return TransposeInSlices()->Stream(); }
  void FreeTransposeBuffers();

  // Input groups that were missing or coded other than the stated width.
  std::uint64_t DamagedGroups() const { return damaged_; }
  // Throws platform::FileError when the mapped film could not be read whole.
  void CheckIntact() const { file_.ThrowIfDamaged(); }

  std::uint32_t R() const { return resolution_; }
  std::uint32_t W() const { return width_; }
  std::uint32_t H() const { return height_; }

 private:
  lbm::LoadResult Load(int threads);

  platform::MappedFile file_;
  std::vector<std::uint8_t> memory_;
  std::span<const std::uint8_t> body_;
  std::vector<std::uint64_t> groupEnds_;
  std::uint32_t width_ = 0, height_ = 0;
  std::uint16_t resolution_ = 0;
  int threads_ = kThreads;
  std::uint64_t damaged_ = 0;
};

}  // namespace console
