// Group coder and decoder throughput in bytes of raw one-bit raster (four rows per group).
//   build/bin/lbm_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "lbm/group_coder.h"
#include "lbm/group_decoder.h"

namespace {

// One row is 37,500 bytes, and a group of four rows is 150,000 bytes of raw raster.
constexpr std::uint32_t kWidth = 300000;  // a 300 mm film row at 25,400 dpi

enum Picture { kMostlyWhite = 0, kFineArtwork = 1, kRandom = 2 };

// Four rows of the chosen kind (1 = white).
std::vector<std::vector<std::uint8_t>> MakeRows(int kind) {
  // A fixed seed gives every run the same random picture, so results compare.
  std::mt19937 random(42);
  // Every row starts all white: 0xFF, with set bits meaning white.
  std::vector<std::vector<std::uint8_t>> rows(4, std::vector<std::uint8_t>(kWidth / 8, 0xFF));
  // Clears pixels x0 up to but not including x1, most significant bit first. Pixels past kWidth
  // are ignored.
  auto black = [&](int k, std::uint32_t x0, std::uint32_t x1) {
    for (std::uint32_t x = x0; x < x1 && x < kWidth; ++x) rows[k][x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
  };
  for (int k = 0; k < 4; ++k) {
    switch (kind) {
      case kMostlyWhite:  // a few tracks and pads crossing the row
        // Runs start every 20,000 pixels and are 250 + 10k wide, so each of the four rows differs
        // slightly.
        for (std::uint32_t x = 1000; x < kWidth; x += 20000) black(k, x, x + 250 + 10 * k);
        break;
      case kFineArtwork:  // 8 mil lines and 8 mil gaps at 8,128 dpi, edges moving row to row
        // Period 130: 65 dark then 65 white, shifted one pixel per row.
        for (std::uint32_t x = 0; x < kWidth; x += 130) black(k, x + k, x + 65 + k);
        break;
      case kRandom:
        // Random bytes give about half dark pixels with no structure, the hardest case for the
        // coder.
        for (auto& b : rows[k]) b = static_cast<std::uint8_t>(random());
        break;
    }
  }
  return rows;
}

void BM_Encode(benchmark::State& state) {
  auto rows = MakeRows(static_cast<int>(state.range(0)));
  const std::uint8_t* four[4] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()};
  std::vector<std::uint8_t> out;
  // Reserving before the timed loop keeps reallocation out of it as long as a coded group stays
  // within kWidth + 16 bytes.
  out.reserve(kWidth + 16);
  for (auto _ : state) {
    // EncodeGroup writes onto the end of `out`, so it is emptied each time to code one group per
    // iteration.
    out.clear();
    lbm::EncodeGroup(four, kWidth, out);
    benchmark::DoNotOptimize(out.data());
  }
  // Throughput counts raw input, 4 × 37,500 bytes per iteration, whatever the coded size.
  state.SetBytesProcessed(state.iterations() * 4 * (kWidth / 8));
  // Size of the last coded group, for comparison with the 150,000 raw bytes.
  state.counters["coded_bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_Encode)->Arg(kMostlyWhite)->Arg(kFineArtwork)->Arg(kRandom)->ArgName("picture");

void BM_Decode(benchmark::State& state) {
  auto rows = MakeRows(static_cast<int>(state.range(0)));
  const std::uint8_t* four[4] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()};
  std::vector<std::uint8_t> coded;
  // The group is coded once outside the loop. Each iteration decodes the same bytes into the same
  // four rows.
  lbm::EncodeGroup(four, kWidth, coded);
  // Rows are sized by DecodedRowBytes, not by kWidth / 8.
  std::vector<std::vector<std::uint8_t>> out(4, std::vector<std::uint8_t>(lbm::DecodedRowBytes(kWidth)));
  std::uint8_t* ptrs[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
  for (auto _ : state) {
    benchmark::DoNotOptimize(lbm::DecodeGroup(coded, kWidth, ptrs));
  }
  state.SetBytesProcessed(state.iterations() * 4 * (kWidth / 8));
}
BENCHMARK(BM_Decode)->Arg(kMostlyWhite)->Arg(kFineArtwork)->Arg(kRandom)->ArgName("picture");

void BM_IndexGroups(benchmark::State& state) {
  auto rows = MakeRows(kFineArtwork);
  const std::uint8_t* four[4] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()};
  std::vector<std::uint8_t> body;
  // Encoding the same group 64 times onto `body` gives a body of 64 consecutive groups to index.
  for (int g = 0; g < 64; ++g) lbm::EncodeGroup(four, kWidth, body);
  for (auto _ : state) benchmark::DoNotOptimize(lbm::IndexGroups(body, 1 << 20));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_IndexGroups);

}  // namespace
