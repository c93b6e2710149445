// The USB link's throughput against the virtual plotter: writes a sound plot job of about the
// given size, uploads it with the product's link settings to a virtual plotter served on
// another thread, checks that it arrived byte for byte, and reports the rate and peak memory.
//   upload_bench [MEGABYTES]   (default 100)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "console/device_driver.h"
#include "formats/plot_job.h"
#include "console/plotter_link.h"
#include "platform/files.h"
#include "bench_support.h"
#include "plotsim/virtual_plotter.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 100;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("upload-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "store");
  const std::string job = (dir / "big.ljb").string();

  // Lines of fine artwork: many short runs, as a dense film gives.
  {
    formats::PlotJobWriter writer(job);
    std::mt19937 random(1);
    writer.AddBlankLines(11);
    std::vector<std::uint8_t> runs;
    while (writer.PaddedSize() < megabytes * 1e6) {
      runs.clear();
      formats::AppendJobRun(runs, 2000, 0xFF);
      for (int k = 0; k < 800; ++k) formats::AppendJobRun(runs, 1 + random() % 300, static_cast<std::uint8_t>(random()));
      writer.AddLine(runs);
    }
    writer.AddBlankLines(15);
    formats::JobHeader header;
    header.resolution = 2032;
    header.rowCount = static_cast<std::int32_t>(writer.Lines() / 4 * 32);
    writer.Finish(header, writer.Lines() > formats::kShortTableEntries);
  }
  const std::uint64_t size = std::filesystem::file_size(job);

  plotsim::PlotterOptions options;
  options.storeDirectory = (dir / "store").string();
  std::ostringstream log, problems;
  plotsim::Server server(options, log, problems);
  server.Listen((dir / "plotter.sock").string());
  std::thread serving([&] { server.Run(); });

  bench::Quiet ui;
  console::DeviceDriver driver(platform::MakeSocketFtdiDevice((dir / "plotter.sock").string()), ui);
  console::PlotterLink link(driver);
  link.FindPlotter();
  const auto start = std::chrono::steady_clock::now();
  bool ok = link.OpenLink();
  ok = ok && link.UploadJobFile(console::StartMode::OnDevice, job);
  const double seconds = Seconds(start);
  const std::string peak = bench::PeakMemory();  // before the check below reads both files
  link.CloseLink();
  server.Stop();
  serving.join();

  const auto stored = server.Plotter().Stored();
  const bool identical = ok && stored.size() == 1 && platform::ReadFileBytes(stored[0].path) == platform::ReadFileBytes(job);
  std::printf("job %.1f MB (%llu blocks of 256 KiB): uploaded in %.2f s = %.1f MB/s (USB 2.0 at best: 40 MB/s)\n", size / 1e6,
              static_cast<unsigned long long>(size / formats::kJobUploadBlock), seconds, size / 1e6 / seconds);
  std::printf("arrived byte for byte: %s; plotter problems: %s; peak memory of link and plotter%s\n", identical ? "yes" : "NO",
              problems.str().empty() ? "none" : problems.str().c_str(), peak.c_str());
  std::filesystem::remove_all(dir);
  return identical ? 0 : 1;
}
