#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/device_driver.h"

namespace console {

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
struct LinkConfig {
  std::array<std::uint8_t, 4> signature{'M', 'X', '7', 'L'};
  std::array<std::uint8_t, 2> acknowledge{0x7B, 0x06};
  int openAttempts = 5;
  int openPauseMs = 1000;
  int answerWaitMs = 3000;
  int handshakeAttempts = 10;
  int handshakeWaitMs = 5000;
  int blockAttempts = 20;
};

inline constexpr const char* kLinkConfigName = "plotter.ini";

// Reads the overrides of a link profile file; a missing file gives the defaults. Values that
// cannot be used keep their defaults and are described in `problems`.
LinkConfig LoadLinkConfig(const std::string& path, std::vector<std::string>* problems = nullptr);

// The prefix of the plotter's serial number.
inline constexpr std::string_view kPlotterSerial = "LP40950";

inline constexpr std::uint32_t kJobUploadBlock = 262144;
inline constexpr std::uint32_t kPatternUploadBlock = 1048576;
inline constexpr std::size_t kFrameTrailerSize = 25;
inline constexpr std::uint8_t kFramePreamble[4] = {0x7B, 0xFF, 0xEA, 0xFF};
inline constexpr std::uint8_t kHandshakeByte = 0x7B;
inline constexpr std::uint32_t kHandshakeBlockSize = 64;

// The plain byte sum of a frame's payload.
std::uint32_t FrameChecksum(const std::uint8_t* payload, std::size_t length);
// The 25-byte trailer of a frame: command, checksum (most significant byte first), 5..24.
std::array<std::uint8_t, kFrameTrailerSize> FrameTrailer(std::uint8_t command, std::uint32_t checksum);

// The link to the plotter: finds it among the FTDI devices, opens it, sends framed commands and
// waits for the plotter's answer, and uploads whole files in blocks while publishing progress.
// Waiting loops call `pump` (the front end's chance to show progress); when it returns false
// the transfer stops.
class tUSB {
 public:
  tUSB(DeviceDriver& driver, LinkConfig config = {}, std::function<bool()> pump = {});

  void FindPlotter();
  bool OpenLink();
  void CloseLink();
  // Sends one frame and waits for the answer: the plotter's status byte, or -1 when no full
  // answer came in time (or the device is gone).
  std::int32_t SendFrame(std::uint8_t command, const std::uint8_t* payload, std::uint32_t length);
  // Sends a plot job (mode 1 start on device, 2 start directly). False when the file cannot be
  // read, is no whole number of blocks, the plotter refuses a block time after time, or the
  // device is lost.
  bool UploadJobFile(int mode, const std::string& path);
  // Sends a pattern job; the answers are not checked. False when the file is short or cannot be
  // read, or the device is lost.
  bool UploadPatternFile(const std::string& path);
  std::pair<std::int32_t, std::int32_t> GetProgress() const { return {progress, progressTotal}; }

  // The device stopped taking bytes or answering queries (unplugged, or the peer hung up).
  bool DeviceLost() const { return deviceLost_; }
  // The front end asked the transfer to stop.
  bool Cancelled() const { return cancelled_; }

  std::int32_t deviceIndex = -1;
  std::string serial;
  std::int32_t lastResult = 0;
  bool open = false;
  std::int32_t progress = 0;
  std::int32_t progressTotal = 100;

 private:
  bool Pump();
  // Writes the first n bytes of the transmit buffer; false (and the device lost) when the
  // device refused them.
  bool WriteRaw(std::uint32_t n);
  // Waits until the receive queue holds `bytes` or `waitMs` passed; false when cancelled or lost.
  bool WaitForQueue(std::uint32_t bytes, int waitMs, std::chrono::steady_clock::duration& waited);
  void Pause(int ms);

  DeviceDriver& driver_;
  LinkConfig config_;
  std::function<bool()> pump_;
  bool deviceLost_ = false;
  bool cancelled_ = false;
};

}  // namespace console
