#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

// The plotter's fixed values and the link's waits. The defaults are the product's; a profile
// file "plotter.ini" in the settings directory overrides them for a given plotter (and lets
// tests shorten the waits):
//   [Link]
//   Signature=MX7L        four ASCII letters of every frame's preamble
//   Acknowledge=7B06      the two bytes that acknowledge the job handshake, in hex
//   OpenAttempts=5        OpenPause=1000       (ms after a failed open)
//   AnswerWait=3000       (ms for a frame's answer)
//   HandshakeAttempts=10  HandshakeWait=5000   (ms for each handshake acknowledgement)
//   BlockAttempts=20      (sends of one job block before the upload fails)
//   AnswerEcho=0          1: the plotter's answers echo the frame number and block index
//                         (see EchoedAnswer), so that late answers can be matched to their frames
struct LinkConfig {
  std::array<std::uint8_t, 4> signature{'M', 'X', '7', 'L'};
  std::array<std::uint8_t, 2> acknowledge{0x7B, 0x06};
  int openAttempts = 5;
  int openPauseMs = 1000;
  int answerWaitMs = 3000;
  int handshakeAttempts = 10;
  int handshakeWaitMs = 5000;
  int blockAttempts = 20;
  bool answerEcho = false;
};

inline constexpr const char* kLinkConfigName = "plotter.ini";

// Reads the overrides of a link profile file; a missing file gives the defaults. Values that
// cannot be used keep their defaults and are described in `problems`.
LinkConfig LoadLinkConfig(const std::string& path, std::vector<std::string>* problems = nullptr);

// The prefix of the plotter's serial number.
inline constexpr std::string_view kPlotterSerial = "LP40950";

}  // namespace formats
