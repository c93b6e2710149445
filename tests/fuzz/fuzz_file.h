#pragma once

// The readers below take file names: each input is written to a file of its own in a directory
// made once per fuzzing process, in memory (/dev/shm) where there is one, since the writers'
// flushes to disk would otherwise take most of the time.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz {

inline const std::string& Directory() {
  static const std::string directory = [] {
    char shm[] = "/dev/shm/drumplot-fuzz-XXXXXX";
    char tmp[] = "/tmp/drumplot-fuzz-XXXXXX";
    const char* made = ::mkdtemp(shm);
    if (!made) made = ::mkdtemp(tmp);
    if (!made) std::abort();
    return std::string(made);
  }();
  // Registered once the name exists, so that it is removed before the name is destroyed.
  [[maybe_unused]] static const bool removedAtExit = [] {
    std::atexit([] { std::filesystem::remove_all(directory); });
    return true;
  }();
  return directory;
}

// Writes the bytes to NAME in the process's directory and gives its path.
inline std::string WriteFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = Directory() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
  return path;
}

}  // namespace fuzz
