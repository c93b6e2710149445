/*
 * Manages the output target. For "-", a private temporary directory holds the file the writer
 * produces, and Finish copies its bytes to standard output. The destructor restores std::cout and
 * deletes the directory. Finish must therefore run before the object is destroyed.
 */
#include "ui/cli/output_target.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "ui/cli/conventions.h"
#include "ui/cli/terminal.h"

namespace cli {

std::string OutputPath(const std::string& typed) { return OutputTarget::Named(typed) ? typed : AbsolutePath(typed); }

OutputTarget::OutputTarget(std::string path, const std::string& extension) : typed_(std::move(path)), path_(typed_) {
  if (typed_ != "-") return;
  toStdout_ = true;
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "drumplot-XXXXXX").string();
  if (ec) pattern = "/tmp/drumplot-XXXXXX";
  // mkdtemp rewrites the X's in place, so it needs a writable, NUL-terminated buffer rather than
  // the string's own storage.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data())) {
    directory_ = name.data();
    path_ = directory_ + "/output" + extension;
  } else {
    // The writer then reports that it cannot write here.
    path_ = pattern + "/output" + extension;
  }
  // Standard output is the data's alone; -q has already sent messages nowhere.
  if (!Quiet()) savedCout_ = std::cout.rdbuf(std::cerr.rdbuf());
}

OutputTarget::~OutputTarget() {
  if (savedCout_) std::cout.rdbuf(savedCout_);
  if (!directory_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(directory_, ec);
  }
}

bool OutputTarget::Finish() {
  if (!toStdout_) return true;
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read the written output " << path_ << '\n';
    return false;
  }
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const char* p = buffer.data();
    std::size_t left = static_cast<std::size_t>(in.gcount());
    while (left > 0) {
      // Writes go straight to the file descriptor because std::cout now feeds stderr. A partial
      // write advances and loops, and EINTR retries.
      const ssize_t n = ::write(STDOUT_FILENO, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        std::cerr << "cannot write to standard output: " << std::strerror(errno) << '\n';
        return false;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  // The loop ends at end of file or on failure; only bad() marks a real read error.
  if (in.bad()) {
    std::cerr << "cannot read the written output " << path_ << '\n';
    return false;
  }
  return true;
}

}  // namespace cli
