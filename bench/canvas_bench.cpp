// Fill rates of the canvas primitives on a one-bit band, in pixels covered per second.
//   build/bin/canvas_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/canvas.h"

namespace {

using namespace platform;

// With one bit per pixel a row is 2048 bytes, so the band is 2048 × 4096 bytes: big enough that no
// primitive's work fits in cache.
constexpr int kBandWidth = 16384;
constexpr int kBandHeight = 4096;  // 8 MB band

// Created on the first call and shared by every benchmark, so allocation is never timed. Each
// benchmark draws over whatever the previous one left.
Bitmap& Band() {
  static Bitmap band(kBandWidth, kBandHeight, PixelFormat::Mono1);
  return band;
}

void BM_ClearBand(benchmark::State& state) {
  Bitmap& band = Band();
  for (auto _ : state) band.Fill(kWhite);
  // The rate comes from SizeInBytes, so any row padding counts as work.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(band.SizeInBytes()));
}
BENCHMARK(BM_ClearBand);

void BM_Rectangle(benchmark::State& state) {
  Canvas c(Band());
  c.brush.colour = kBlack;
  c.pen.colour = kBlack;
  for (auto _ : state) c.Rectangle(3, 5, kBandWidth - 7, kBandHeight - 3);
  // The corners (3,5) and (16377,4093) span 16374 × 4088 pixels, which is where the −10 and −8
  // come from.
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * (kBandWidth - 10.0) * (kBandHeight - 8.0),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Rectangle);

void BM_Disc(benchmark::State& state) {
  // The disc is centred at (2000,2000). The largest radius, 1900, reaches rows 100 to 3900, so
  // every size lies inside the 4096-row band.
  const int r = static_cast<int>(state.range(0));
  Canvas c(Band());
  c.brush.colour = kBlack;
  c.pen.colour = kBlack;
  for (auto _ : state) c.Ellipse(2000 - r, 2000 - r, 2000 + r, 2000 + r);
  state.counters["pixels/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 3.14159 * r * r, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Disc)->Arg(10)->Arg(100)->Arg(1900);

void BM_ThickLine(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  Canvas c(Band());
  c.pen.colour = kBlack;
  c.pen.width = width;
  for (auto _ : state) {
    c.MoveTo(100, 100);
    c.LineTo(kBandWidth - 100, kBandHeight - 100);
  }
  // The line runs from (100,100) to (16284,3996). Covered pixels are taken as its length times the
  // pen width, with no end caps.
  const double length = std::hypot(kBandWidth - 200.0, kBandHeight - 200.0);
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * length * width, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ThickLine)->Arg(8)->Arg(100);

void BM_Polygon(benchmark::State& state) {
  Canvas c(Band());
  c.brush.colour = kBlack;
  c.pen.colour = kBlack;
  std::vector<Point> star;
  // Here 1000 vertices alternate between radius 1900 and 1500, and x is stretched threefold about
  // (8000,2048). That gives x from 2300 to 13700 and y from 148 to 3948, all inside the band.
  for (int i = 0; i < 1000; ++i) {
    const double a = i * 2 * 3.14159265 / 1000;
    const double r = (i % 2) ? 1900 : 1500;
    star.push_back({static_cast<int>(8000 + r * std::cos(a) * 3), static_cast<int>(2048 + r * std::sin(a))});
  }
  for (auto _ : state) c.Polygon(star);
  // The area is estimated as a threefold-stretched circle of the mean radius 1700.
  state.counters["pixels/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 3.14159 * 1700 * 1700 * 3, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Polygon);

void BM_OutsideClip(benchmark::State& state) {
  Canvas c(Band());
  // Moving the window 100000 rows down puts every shape far outside the band, so the loop times
  // only how fast clipped-away shapes are dropped. That is why there is no pixel counter.
  c.SetWindowOrigin(0, 100000);
  c.brush.colour = kBlack;
  c.pen.width = 50;
  for (auto _ : state) {
    c.Ellipse(100, 100, 5000, 5000);
    c.MoveTo(0, 0);
    c.LineTo(10000, 10000);
  }
}
BENCHMARK(BM_OutsideClip);

}  // namespace
