// Any bytes as what the console sends the virtual plotter: it parses, answers and stores
// without a fault or a hang.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "plotsim/virtual_plotter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Named by the pid, so parallel fuzzing processes keep separate stores, and made once per
  // process and removed at exit.
  static const std::filesystem::path store = [] {
    const auto path = std::filesystem::temp_directory_path() / ("plotter-stream-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("plotter-stream-fuzz-" + std::to_string(::getpid())), error);
    });
    return path;
  }();
  int pair[2];
  // A connected socket pair stands in for the link: the input is written to one end and the
  // plotter serves the other.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  // The send loop runs on this thread before Serve reads anything, so the 4 MiB buffers let inputs
  // of that size sit in the socket without send waiting on a full buffer.
  const int buffer = 4 << 20;
  for (int fd : pair) {
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  }
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t k = ::send(pair[0], data + sent, size - sent, MSG_NOSIGNAL);
    // A send that fails or makes no progress ends the loop, and only what was sent is served.
    if (k <= 0) break;
    sent += static_cast<std::size_t>(k);
  }
  ::shutdown(pair[0], SHUT_WR);
  plotsim::PlotterOptions options;
  options.storeDirectory = store.string();
  options.quietMs = 0;
  options.stallMs = 0;
  std::ostringstream log, problems;
  {
    plotsim::VirtualPlotter plotter(options, log, problems);
    plotter.Serve(pair[1], -1);
    // Stored files are removed after each run, so the store does not grow from one input to the
    // next.
    if (!plotter.Stored().empty()) {
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(store, error)) std::filesystem::remove(entry.path(), error);
    }
  }
  ::close(pair[0]);
  ::close(pair[1]);
  return 0;
}
