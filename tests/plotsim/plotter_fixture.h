#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/plot_job.h"
#include "console/plotter_link.h"
#include "platform/files.h"
#include "plotsim/virtual_plotter.h"
#include "support/temp_dir.h"

namespace plotsim_test {

// A virtual plotter serving on a socket in a temporary directory, on its own thread.
class RunningPlotter {
 public:
  explicit RunningPlotter(plotsim::PlotterOptions options = {}) {
    options.storeDirectory = dir.File("store");
    std::filesystem::create_directories(options.storeDirectory);
    server_ = std::make_unique<plotsim::Server>(options, log_, problems_);
    server_->Listen(Socket());
    thread_ = std::thread([this] { server_->Run(); });
  }
  ~RunningPlotter() { Stop(); }

  std::string Socket() const { return dir.File("plotter.sock"); }
  std::unique_ptr<platform::FtdiDevice> Device() const { return platform::MakeSocketFtdiDevice(Socket()); }

  // Stops serving; the log and the problems may be read afterwards.
  void Stop() {
    if (!thread_.joinable()) return;
    server_->Stop();
    thread_.join();
  }
  std::string Log() {
    Stop();
    return log_.str();
  }
  std::string Problems() {
    Stop();
    return problems_.str();
  }
  // What arrived whole (a file is put in place after its last answer: the plotter is stopped
  // first).
  std::vector<plotsim::StoredFile> Stored() {
    Stop();
    return server_->Plotter().Stored();
  }
  // What is stored so far, while the plotter goes on serving.
  std::vector<plotsim::StoredFile> StoredNow() { return server_->Plotter().Stored(); }
  int Frames() { return server_->Plotter().FramesReceived(); }
  // Waits (a few seconds at most) until the plotter has reported `count` problems.
  void WaitForProblems(int count) {
    for (int i = 0; i < 500 && server_->Plotter().ProblemCount() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  testing_support::TempDir dir;

 private:
  std::ostringstream log_, problems_;
  std::unique_ptr<plotsim::Server> server_;
  std::thread thread_;
};

// The product's waits shortened, and fewer re-sends (still more than the blocks of a small job).
inline formats::LinkConfig QuickLink() {
  formats::LinkConfig config;
  config.openPauseMs = 10;
  config.answerWaitMs = 250;
  config.handshakeAttempts = 2;
  config.handshakeWaitMs = 200;
  config.blockAttempts = 8;
  return config;
}

// A sound plot job of a few lines (five 256 KiB blocks).
inline void WriteSmallJob(const std::string& path, int lines = 40) {
  formats::PlotJobWriter writer(path);
  writer.AddBlankLines(11);
  for (int i = 0; i < lines; ++i) {
    std::vector<std::uint8_t> runs;
    formats::AppendJobRun(runs, 300 + 7 * static_cast<std::uint64_t>(i), 0xFF);
    formats::AppendJobRun(runs, 5000, static_cast<std::uint8_t>(i * 37));
    formats::AppendJobRun(runs, 129, 0x00);
    writer.AddLine(runs);
  }
  writer.AddBlankLines(15);
  formats::JobHeader header;
  header.resolution = 2032;
  header.rowCount = static_cast<std::int32_t>(writer.Lines() / 4 * 32);
  writer.Finish(header, false);
}

inline std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

}  // namespace plotsim_test
