/*
 * Reads the link settings from a profile file, builds the plotter's frames and drives the device
 * driver through tUSB. A frame goes out as three writes: preamble and signature, the payload, then
 * a trailer with the command and a big-endian byte sum; the plotter's reply is the first byte read
 * back. FindPlotter must set deviceIndex before OpenLink can open anything. The deviceLost_ and
 * cancelled_ flags latch: once set, every later send or upload step gives up, and only OpenLink
 * clears deviceLost_. The job and pattern uploads build on SendFrame, and both report through
 * progress and progressTotal.
 */
#include "console/usb_link.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/profile_file.h"

namespace console {

namespace {

using Clock = std::chrono::steady_clock;

// Gives 0..15 for a hex digit of either case and -1 otherwise; for example 'B' becomes 'b' and
// then 11.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// A key overrides its default only when it is present and valid; a bad value adds a message (when
// `problems` is not null) and the default stays.
LinkConfig LoadLinkConfig(const std::string& path, std::vector<std::string>* problems) {
  LinkConfig config;
  const platform::ProfileFile file(path);
  auto complain = [&](const std::string& key, const std::string& value, const char* why) {
    if (problems) problems->push_back(path + ": " + key + "=" + value + " " + why + "; the default is kept");
  };
  if (file.HasKey("Link", "Signature")) {
    const std::string value = file.ReadString("Link", "Signature", "");
    // Exactly four characters in 33..126, so no space and no control or non-ASCII byte.
    const bool letters = value.size() == 4 && std::all_of(value.begin(), value.end(), [](char c) {
                           return c > 32 && c < 127;
                         });
    if (letters) std::copy(value.begin(), value.end(), config.signature.begin());
    else complain("Signature", value, "is not four ASCII characters");
  }
  if (file.HasKey("Link", "Acknowledge")) {
    const std::string value = file.ReadString("Link", "Acknowledge", "");
    int digits[4] = {-1, -1, -1, -1};
    // Any length other than four leaves the digits at -1, which fails the check below.
    if (value.size() == 4) {
      for (int i = 0; i < 4; ++i) digits[i] = HexDigit(value[static_cast<std::size_t>(i)]);
    }
    if (std::all_of(std::begin(digits), std::end(digits), [](int d) { return d >= 0; })) {
      // Two digits per byte, first digit high: "0A1F" gives {0x0A, 0x1F}.
      config.acknowledge = {static_cast<std::uint8_t>(digits[0] * 16 + digits[1]),
                            static_cast<std::uint8_t>(digits[2] * 16 + digits[3])};
    } else {
      complain("Acknowledge", value, "is not two bytes in hex (four digits)");
    }
  }
  auto number = [&](const char* key, int& field, long low, long high) {
    if (!file.HasKey("Link", key)) return;
    // A result of -1 lies below the low bound of every range used here, so it is always refused.
    const long value = file.ReadInteger("Link", key, -1);
    if (value < low || value > high) complain(key, file.ReadString("Link", key, ""), "is out of range");
    else field = static_cast<int>(value);
  };
  number("OpenAttempts", config.openAttempts, 1, 1000);
  number("OpenPause", config.openPauseMs, 0, 600000);
  number("AnswerWait", config.answerWaitMs, 1, 600000);
  number("HandshakeAttempts", config.handshakeAttempts, 1, 1000);
  number("HandshakeWait", config.handshakeWaitMs, 1, 600000);
  number("BlockAttempts", config.blockAttempts, 1, 100000);
  return config;
}

// A plain byte sum that wraps modulo 2^32; {1, 2, 255} sums to 258.
std::uint32_t FrameChecksum(const std::uint8_t* payload, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < length; ++i) sum += payload[i];
  return sum;
}

std::array<std::uint8_t, kFrameTrailerSize> FrameTrailer(std::uint8_t command, std::uint32_t checksum) {
  std::array<std::uint8_t, kFrameTrailerSize> trailer{};
  trailer[0] = command;
  // The checksum goes big-endian into bytes 1..4: 258 gives 0, 0, 1, 2.
  trailer[1] = static_cast<std::uint8_t>(checksum >> 24);
  trailer[2] = static_cast<std::uint8_t>(checksum >> 16);
  trailer[3] = static_cast<std::uint8_t>(checksum >> 8);
  trailer[4] = static_cast<std::uint8_t>(checksum);
  // Every byte after the checksum holds its own index.
  for (std::size_t i = 5; i < kFrameTrailerSize; ++i) trailer[i] = static_cast<std::uint8_t>(i);
  return trailer;
}

tUSB::tUSB(DeviceDriver& driver, LinkConfig config, std::function<bool()> pump)
    : driver_(driver), config_(config), pump_(std::move(pump)) {
  // Driver failures are shown only until the first link exists; from then on the link reports
  // through its results.
  driver_.errorDisplay = false;
}

// Once the pump callback has returned false, every later call returns false without calling it
// again.
bool tUSB::Pump() {
  if (cancelled_) return false;
  if (pump_ && !pump_()) cancelled_ = true;
  return !cancelled_;
}

void tUSB::Pause(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (!Pump()) return;
    // Sleeps in steps of at most 10 ms, pumping between them, so a cancel ends the pause early.
    std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(10), end - Clock::now()));
  }
}

void tUSB::FindPlotter() {
  deviceIndex = -1;
  driver_.GetFTDeviceCount();
  for (int index = 0; index < driver_.deviceCount; ++index) {
    if (driver_.GetFTDeviceSerialNo(index) != 0) continue;
    // The size test keeps compare from accepting a serial shorter than the prefix.
    if (driver_.serial.compare(0, kPlotterSerial.size(), kPlotterSerial) == 0 && driver_.serial.size() >= kPlotterSerial.size()) {
      deviceIndex = index;
      serial = driver_.serial;
      return;
    }
  }
}

bool tUSB::OpenLink() {
  open = false;
  // Each failed attempt is followed by a pause; without a device index every attempt only pauses.
  for (int attempt = 0; attempt < config_.openAttempts && !cancelled_; ++attempt) {
    if (deviceIndex >= 0) {
      lastResult = driver_.Open_USB_Device_By_Serial_Number(serial);
      if (lastResult == 0) {
        open = true;
        break;
      }
    }
    Pause(config_.openPauseMs);
  }
  if (open) {
    // The transfer sizes, timeouts and retry count are set only after a successful open.
    driver_.SetDeviceUSBParameters(32768, 1048576);
    driver_.SetDeviceTimeouts(120000, 120000);
    driver_.SetDeviceResetPipeRetryCount(32000);
    deviceLost_ = false;
  }
  return open;
}

void tUSB::CloseLink() {
  if (deviceIndex >= 0) driver_.CloseDevice();
  open = false;
}

bool tUSB::WriteRaw(std::uint32_t n) {
  const std::uint32_t written = driver_.WriteDevice(n);
  lastResult = static_cast<std::int32_t>(written);
  // A nonzero status or a short write latches deviceLost_; later frames are refused until a new
  // OpenLink.
  if (driver_.lastStatus != 0 || written != n) deviceLost_ = true;
  return !deviceLost_;
}

bool tUSB::WaitForQueue(std::uint32_t bytes, int waitMs, Clock::duration& waited) {
  const auto start = Clock::now();
  const auto limit = std::chrono::milliseconds(waitMs);
  for (;;) {
    if (!Pump()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Polls every millisecond and pumps, so a cancel also ends the wait.
    if (driver_.GetDeviceQueueStatus() != 0 && driver_.queueCount == 0) {
      // A device that cannot even be asked for its queue has gone away.
      deviceLost_ = true;
      return false;
    }
    waited = Clock::now() - start;
    // Returns true on a timeout as well, so callers must check queueCount or `waited` themselves.
    if (driver_.queueCount >= bytes || waited > limit) return true;
  }
}

std::int32_t tUSB::SendFrame(std::uint8_t command, const std::uint8_t* payload, std::uint32_t length) {
  if (length > DeviceDriver::kTransmitSize || deviceLost_) return -1;
  // What still waits in the queue answered an earlier frame (too late or too short); it must
  // not pass for the answer to this one.
  for (int k = 0; k < 16 && driver_.GetDeviceQueueStatus() == 0 && driver_.queueCount > 0; ++k) {
    driver_.ReadDevice(driver_.queueCount);
  }
  std::uint8_t* transmit = driver_.transmit.data();
  std::memcpy(transmit, kFramePreamble, 4);
  std::memcpy(transmit + 4, config_.signature.data(), 4);
  if (!WriteRaw(8)) return -1;
  // The payload is first copied into the transmit buffer, and the checksum is taken over that
  // copy.
  if (length > 0) std::memmove(transmit, payload, length);
  const std::uint32_t checksum = FrameChecksum(transmit, length);
  if (!WriteRaw(length)) return -1;
  const auto trailer = FrameTrailer(command, checksum);
  std::memcpy(transmit, trailer.data(), trailer.size());
  if (!WriteRaw(static_cast<std::uint32_t>(trailer.size()))) return -1;

  Clock::duration waited{};
  // Waits for 20 bytes; a late answer still counts as none and yields -1.
  if (!WaitForQueue(20, config_.answerWaitMs, waited)) return -1;
  if (waited > std::chrono::milliseconds(config_.answerWaitMs)) return -1;
  const std::uint32_t got = driver_.ReadDevice(driver_.queueCount);
  if (got == 0) return -1;
  // Only the first reply byte is returned; the job upload takes 1 to mean the block was accepted.
  return driver_.receive[0];
}

bool tUSB::UploadJobFile(int mode, const std::string& path) {
  progress = 0;
  progressTotal = 100;
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return false;
  const std::uint64_t size = static_cast<std::uint64_t>(file.tellg());
  file.seekg(0);
  // Only whole blocks are sent: a file of 2.5 blocks sends 2, and the rest is dropped.
  const std::uint64_t blocks = size / kJobUploadBlock;
  // The announcement carries the block count in two bytes; an empty job has nothing to plot.
  if (blocks == 0 || blocks > 65535) return false;

  // Handshake: the plotter acknowledges a single byte; after the last attempt the upload goes
  // on all the same.
  for (int attempt = 0; attempt < config_.handshakeAttempts; ++attempt) {
    driver_.GetDeviceQueueStatus();
    driver_.transmit[0] = kHandshakeByte;
    if (!WriteRaw(1)) return false;
    Clock::duration waited{};
    if (!WaitForQueue(4, config_.handshakeWaitMs, waited)) return false;
    if (driver_.queueCount >= 4) {
      driver_.ReadDevice(4);
      // Stops early once the two acknowledge bytes match; an attempt whose reply does not match
      // just moves on to the next.
      if (driver_.receive[0] == config_.acknowledge[0] && driver_.receive[1] == config_.acknowledge[1]) break;
    }
  }
  // After the handshake, a full handshake block goes out: the handshake byte followed by zeros.
  std::fill_n(driver_.receive.begin(), 101, 0);
  std::fill_n(driver_.transmit.begin() + 1, kHandshakeBlockSize - 1, 0);
  driver_.transmit[0] = kHandshakeByte;
  if (!WriteRaw(kHandshakeBlockSize)) return false;

  std::uint8_t announcement[16] = {};
  // The block count goes low byte first: 300 blocks gives 44, 1.
  announcement[0] = static_cast<std::uint8_t>(blocks % 256);
  announcement[1] = static_cast<std::uint8_t>(blocks / 256);
  announcement[4] = static_cast<std::uint8_t>(mode);
  // The announcement is retried once, and the result of that retry is ignored unless the device
  // was lost or the run cancelled.
  if (SendFrame(1, announcement, sizeof announcement) == -1) {
    if (deviceLost_ || cancelled_) return false;
    SendFrame(1, announcement, sizeof announcement);
  }
  if (deviceLost_ || cancelled_) return false;

  std::vector<std::uint8_t> block(kJobUploadBlock);
  for (std::uint64_t i = 1; i <= blocks; ++i) {
    if (!file.read(reinterpret_cast<char*>(block.data()), kJobUploadBlock)) return false;
    bool accepted = false;
    // Each block is sent up to blockAttempts times; a reply other than 1 counts as refused.
    for (int attempt = 0; attempt < config_.blockAttempts && !accepted; ++attempt) {
      accepted = SendFrame(1, block.data(), kJobUploadBlock) == 1;
      if (deviceLost_ || cancelled_) return false;
    }
    if (!accepted) return false;
    // A rounded percentage: block 1 of 3 gives 33.
    progress = static_cast<std::int32_t>(std::nearbyint(static_cast<double>(i) * 100 / static_cast<double>(blocks)));
    if (!Pump()) return false;
  }
  return true;
}

bool tUSB::UploadPatternFile(const std::string& path) {
  progress = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::vector<std::uint8_t> buffer(kPatternUploadBlock);
  if (!file.read(reinterpret_cast<char*>(buffer.data()), 4096)) return false;
  // The counts come big-endian from header bytes 13..16, and the whole 4096-byte header is then
  // sent as one frame.
  const std::int32_t blocks = buffer[13] * 256 + buffer[14];
  const std::int32_t records = buffer[15] * 256 + buffer[16];
  progressTotal = blocks;
  SendFrame(1, buffer.data(), 4096);
  if (deviceLost_ || cancelled_) return false;
  // Three passes over the records, 4096, 4096, then 2048 bytes each; replies are not checked, so
  // only a lost device or a cancel stops the run.
  for (const std::uint32_t length : {4096u, 4096u, 2048u}) {
    for (std::int32_t r = 0; r < records; ++r) {
      if (!file.read(reinterpret_cast<char*>(buffer.data()), length)) return false;
      SendFrame(1, buffer.data(), length);
      if (deviceLost_ || cancelled_) return false;
    }
  }
  for (std::int32_t b = 1; b <= blocks; ++b) {
    if (!file.read(reinterpret_cast<char*>(buffer.data()), kPatternUploadBlock)) return false;
    SendFrame(1, buffer.data(), kPatternUploadBlock);
    if (deviceLost_ || cancelled_) return false;
    // Progress here counts blocks against progressTotal = blocks, not a percentage.
    progress = b;
    if (!Pump()) return false;
  }
  return true;
}

}  // namespace console
