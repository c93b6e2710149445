// What the whole-command benchmarks share: an Interaction that answers every question with OK
// and prints messages to stderr, and the process's peak memory.
#pragma once

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/interaction.h"

namespace bench {

class Quiet : public platform::Interaction {
 public:
  platform::MessageAnswer ShowMessage(std::string_view text, platform::MessageStyle, platform::MessageButtons,
                                      std::string_view) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    return platform::MessageAnswer::Ok;
  }
  bool ShowModal(platform::ModalDialog&) override { return true; }
  std::optional<std::string> ChooseFile(const platform::FileChoice&) override { return std::nullopt; }
};

// VmHWM of /proc/self/status, as " 12345 kB".
inline std::string PeakMemory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return line.substr(6);
  }
  return "?";
}

}  // namespace bench
