/*
 * Implements StdoutFile. For an output named "-" the constructor makes a private temporary
 * directory, points the writer at a file inside it, and moves std::cout onto std::cerr's buffer.
 * Deliver later copies that file to file descriptor 1 with plain read and write calls, which
 * bypass the redirected std::cout. The destructor then restores std::cout and removes the
 * directory. The calls must come in this order: construct, write Path(), Deliver, destroy.
 */
#include "ui/cli/stdout_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "ui/cli/conventions.h"
#include "ui/cli/terminal.h"

namespace cli {

StdoutFile::StdoutFile(const std::string& typed, const std::string& fileName) {
  if (!Named(typed)) {
    path_ = AbsolutePath(typed);
    return;
  }
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "filmsetter-XXXXXX").string();
  // temp_directory_path fails when, for example, TMPDIR names no directory. The fixed fallback
  // keeps the same template.
  if (ec) pattern = "/tmp/filmsetter-XXXXXX";
  // mkdtemp replaces the six X characters in place, which is why the buffer must be writable, and
  // creates the directory with mode 0700.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory for standard output: " + std::string(std::strerror(errno)));
  }
  directory_ = pattern;
  path_ = directory_ + "/" + fileName;
  // Under -q standard output already takes nothing; else the messages move to stderr.
  if (!Quiet()) {
    std::cout.flush();
    // The old buffer is kept so that the destructor can put std::cout back.
    savedCout_ = std::cout.rdbuf(std::cerr.rdbuf());
  }
}

StdoutFile::~StdoutFile() {
  if (savedCout_) std::cout.rdbuf(savedCout_);
  if (!directory_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(directory_, ec);
  }
}

bool StdoutFile::Deliver() {
  if (!ToStdout()) return true;
  std::cout.flush();
  const int in = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    std::cerr << "cannot read " << path_ << ": " << std::strerror(errno) << '\n';
    return false;
  }
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      if (!ok) std::cerr << "cannot read " << path_ << ": " << std::strerror(errno) << '\n';
      break;
    }
    // write may take only part of the buffer, so the loop continues from done. EINTR is retried,
    // as for read.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(STDOUT_FILENO, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        std::cerr << "cannot write to standard output: " << std::strerror(errno) << '\n';
        ::close(in);
        return false;
      }
      done += put;
    }
  }
  ::close(in);
  return ok;
}

}  // namespace cli
