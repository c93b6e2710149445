/*
 * Gives each test a fresh directory under the system temp path, named by process id and a
 * per-process counter, and removes it recursively on destruction, ignoring any error. Copying is
 * disabled, so one object alone removes its directory.
 */
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace testing_support {

// A fresh directory for one test, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("drumplot-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path() const { return path_.string(); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
