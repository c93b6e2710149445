// Any bytes as the plotter's answers to the console's link: a job upload, a frame of its own and
// the end of the transfer sort them without a fault or a hang, and never count an upload as
// accepted that a garbled answer put in doubt.
//
// Input: one byte of options (bit 0: the link expects the echo), then chunks of answer bytes,
// each a length byte and that many bytes; every query of the receive queue lets one more chunk
// arrive.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <vector>

#include "console/device_driver.h"
#include "console/plotter_link.h"
#include "platform/files.h"

namespace {

class AnswerDevice : public platform::FtdiDevice {
 public:
  AnswerDevice(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  int CountDevices(int& count) override {
    count = 1;
    return 0;
  }
  int SerialNumber(int index, std::string& serial) override {
    if (index != 0) return platform::kFtDeviceNotFound;
    serial = "LP40950";
    return 0;
  }
  int OpenBySerial(const std::string&) override { return 0; }
  int Close() override { return 0; }
  int Read(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) override {
    got = static_cast<std::uint32_t>(std::min<std::size_t>(n, queue_.size()));
    std::copy_n(queue_.begin(), got, buffer);
    queue_.erase(queue_.begin(), queue_.begin() + got);
    return 0;
  }
  int Write(const std::uint8_t*, std::uint32_t n, std::uint32_t& written) override {
    written = n;
    return 0;
  }
  int SetTimeouts(std::uint32_t, std::uint32_t) override { return 0; }
  int QueueStatus(std::uint32_t& count) override {
    if (at_ < size_) {
      const std::size_t wanted = data_[at_++];
      const std::size_t length = std::min(wanted, size_ - at_);
      queue_.insert(queue_.end(), data_ + at_, data_ + at_ + length);
      at_ += length;
    }
    count = static_cast<std::uint32_t>(queue_.size());
    return 0;
  }
  int SetResetPipeRetryCount(std::uint32_t) override { return 0; }
  int SetUsbParameters(std::uint32_t, std::uint32_t) override { return 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_, at_ = 0;
  std::deque<std::uint8_t> queue_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string job = [] {
    const auto path = std::filesystem::temp_directory_path() / ("link-answers-fuzz-" + std::to_string(::getpid()) + ".ljb");
    platform::WriteFileAtomically(path.string(), std::vector<std::uint8_t>(2 * formats::kJobUploadBlock, 0x5A));
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove(std::filesystem::temp_directory_path() / ("link-answers-fuzz-" + std::to_string(::getpid()) + ".ljb"), error);
    });
    return path.string();
  }();
  if (size == 0) return 0;
  platform::SilentInteraction ui;
  console::DeviceDriver driver(std::make_unique<AnswerDevice>(data + 1, size - 1), ui);
  formats::LinkConfig config;
  config.openPauseMs = 0;
  config.answerWaitMs = 2;
  config.handshakeAttempts = 1;
  config.handshakeWaitMs = 2;
  config.blockAttempts = 3;
  config.answerEcho = (data[0] & 1) != 0;
  console::PlotterLink link(driver, config);
  link.FindPlotter();
  if (!link.OpenLink()) return 0;
  const bool sent = link.UploadJobFile(console::StartMode::OnDevice, job);
  if (sent && link.InDoubt()) std::abort();
  const std::uint8_t probe[64] = {};
  link.SendFrame(0, probe, sizeof probe);
  link.Finish();
  link.CloseLink();
  return 0;
}
