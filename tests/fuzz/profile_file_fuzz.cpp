// Any bytes as a settings file (derevov.ini, plotter.ini): read line by line under the caps,
// every key of the composer's settings read, without a fault or unbounded memory.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "composer/settings.h"
#include "platform/files.h"
#include "platform/profile_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/profile_file_fuzz." + std::to_string(::getpid()) + ".ini";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  try {
    platform::ReadTextLines(path, 1 << 16, "fuzz", 256);
  } catch (const platform::FileError&) {
  }
  platform::ProfileFile file(path);
  std::vector<std::string> warnings;
  composer::ReadSettings(file, &warnings);
  file.ReadInteger("Link", "Signature", 0);
  return 0;
}
