// The test grid written band by band: time and peak memory of one size.
// Usage: grid_bench AXIS_CM CIRCUMFERENCE_CM [table|notable] OUTPUT.lbm (run under /usr/bin/time -v
// for the peak resident size).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/test_grid.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: grid_bench AXIS_CM CIRCUMFERENCE_CM table|notable OUTPUT.lbm\n");
    return 2;
  }
  console::GridRequest request;
  request.axisCm = std::atoi(argv[1]);
  request.circumferenceCm = std::atoi(argv[2]);
  request.includeTable = std::string(argv[3]) == "table";
  console::SetupTable table;
  table.ApplyStartupDefaults();
  platform::SilentInteraction ui;
  const auto start = std::chrono::steady_clock::now();
  if (!console::WriteTestGrid(argv[4], request, table, "bench", ui)) {
    std::fprintf(stderr, "the grid was not written\n");
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const console::GridGeometry g = console::GridGeometry::For(request.axisCm, request.circumferenceCm, request.includeTable);
  std::printf("grid %d x %d cm%s: %u x %u pixels in %.3f s (%.1f Mpixel/s)\n", request.axisCm, request.circumferenceCm,
              request.includeTable ? " with table" : "", g.width, g.height, seconds, double(g.width) * g.height / seconds / 1e6);
  return 0;
}
