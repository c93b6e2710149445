#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"

namespace console {

// The transposing reader: turns an LBM so that its rows run along the drum axis. The image is
// split into four horizontal quarters, each transposed by its own worker thread (tVypocet)
// into run codes per column group of four pixels; the codes of the four quarters are then
// joined per column group without coding them again. Row group g of the result is pixel
// columns 4g..4g+3 of the input, and its column y is input row y.
class tThreadLBM {
 public:
  static constexpr int kThreads = 4;

  // Loads the file and indexes its groups; the result codes are those of TNLBM.
  int LoadForTranspose(const std::string& path, int threads = kThreads, int slots = 8);
  int LoadForTranspose(std::vector<std::uint8_t> stream, int threads = kThreads);

  // Bytes of the body after the header.
  std::uint64_t BodyBytes() const { return body_.size(); }

  // The transposed bitmap as an LBM stream (version-2 form; its width is the number of input
  // rows coded, 16 x (H div 16), and its height the number of input columns coded, 4 x (W div 4)).
  // Throws platform::CancelledError when a stop is asked for (the workers look every few
  // row groups).
  std::vector<std::uint8_t> Transpose();
  void FreeTransposeBuffers();

  // Input groups that were missing or coded other than the stated width.
  std::uint64_t DamagedGroups() const { return damaged_; }

  std::uint32_t R() const { return resolution_; }
  std::uint32_t W() const { return width_; }
  std::uint32_t H() const { return height_; }

 private:
  int Load(int threads);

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
