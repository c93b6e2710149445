/*
 * Gives the console's FtdiDevice interface two backends: a Unix-socket link to the virtual plotter
 * and a real FTDI chip driven through libftdi1. OpenFtdiDevice picks one from the DRUMPLOT_DEVICE
 * environment variable. Both backends gather incoming bytes in a deque, so Read and QueueStatus
 * can report and hand out partial data. Callers are expected to run CountDevices, then
 * SerialNumber, then OpenBySerial, and only then do I/O. Each of these enumeration and open calls
 * first runs Close, which also throws away any queued bytes.
 */
#include "platform/ftdi_device.h"

#include <fcntl.h>
#include <libftdi1/ftdi.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Moves up to n bytes from the front of a receive queue into `buffer`; the count moved.
std::uint32_t TakeFromQueue(std::deque<std::uint8_t>& queue, std::uint8_t* buffer, std::uint32_t n) {
  // Moves min(n, queue size) bytes; with n = 10 and 4 bytes queued it moves 4 and leaves the queue
  // empty.
  const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(n, queue.size()));
  std::copy(queue.begin(), queue.begin() + count, buffer);
  // Erasing exactly what was copied keeps the remaining bytes in arrival order for the next call.
  queue.erase(queue.begin(), queue.begin() + count);
  return count;
}

// The virtual plotter: a Unix stream socket; the plotter greets every connection with a line
// "PLOTSIM <serial>", and from then on the socket carries the USB pipe's bytes both ways.
class SocketDevice : public FtdiDevice {
 public:
  // Only stores the path; nothing connects until CountDevices or OpenBySerial.
  explicit SocketDevice(std::string path) : path_(std::move(path)) {}
  ~SocketDevice() override { Close(); }

  int CountDevices(int& count) override {
    count = 0;
    // The plotter serves one connection at a time: an earlier link that was left open would
    // keep it from greeting the enumeration.
    Close();
    std::string serial;
    // A connection that fails or sends no valid greeting counts as zero devices and returns kFtOk,
    // not an error.
    const int fd = Connect(serial);
    if (fd < 0) return kFtOk;
    ::close(fd);
    serial_ = serial;
    count = 1;
    return kFtOk;
  }

  int SerialNumber(int index, std::string& serial) override {
    // Index 0 is the only device, and an empty serial_ means no enumeration has succeeded yet.
    if (index != 0 || serial_.empty()) return kFtDeviceNotFound;
    serial = serial_;
    return kFtOk;
  }

  int OpenBySerial(const std::string& serial) override {
    Close();
    std::string found;
    // Connect has already consumed the greeting line, so every byte read from fd_ afterwards is
    // pipe data.
    const int fd = Connect(found);
    if (fd < 0) return kFtDeviceNotFound;
    if (found != serial) {
      ::close(fd);
      return kFtDeviceNotFound;
    }
    fd_ = fd;
    return kFtOk;
  }

  int Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Clearing the queue keeps bytes from one connection from showing up on the next.
    queue_.clear();
    return kFtOk;
  }

  int Read(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) override {
    got = 0;
    if (fd_ < 0) return kFtDeviceNotOpened;
    // The deadline is fixed once, and each Fill waits only for the time still left. With a timeout
    // of 0 the loop never runs and only already-queued bytes are returned.
    const auto deadline = Clock::now() + std::chrono::milliseconds(readTimeout_);
    while (queue_.size() < n && Clock::now() < deadline) {
      // A hangup (-2) ends the wait early. Bytes already queued are still returned with kFtOk, so
      // a short read is signalled only through got.
      if (Fill(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count())) < 0) break;
    }
    got = TakeFromQueue(queue_, buffer, n);
    return kFtOk;
  }

  int Write(const std::uint8_t* buffer, std::uint32_t n, std::uint32_t& written) override {
    written = 0;
    if (fd_ < 0) return kFtDeviceNotOpened;
    const auto deadline = Clock::now() + std::chrono::milliseconds(writeTimeout_);
    while (written < n) {
      // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE. MSG_DONTWAIT makes a full socket
      // buffer return EAGAIN instead of blocking.
      const ssize_t k = ::send(fd_, buffer + written, n - written, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (k > 0) {
        written += static_cast<std::uint32_t>(k);
        continue;
      }
      // Any other error ends the write, and written keeps the number of bytes already sent.
      if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return kFtIoError;
      // The plotter is slow to take the bytes: read what it says meanwhile, so that neither
      // side blocks the other.
      if (Clock::now() >= deadline) return kFtIoError;
      // Waits at most 10 ms for either room to send or incoming data.
      pollfd p{fd_, POLLOUT | POLLIN, 0};
      ::poll(&p, 1, 10);
      // Draining incoming bytes into queue_ lets the plotter finish its own sends, so it can go
      // back to reading ours.
      if (p.revents & POLLIN) Fill(0);
      // This check comes after Fill, so data that arrived together with the hangup is still
      // queued.
      if (p.revents & (POLLERR | POLLHUP)) return kFtIoError;
    }
    return kFtOk;
  }

  int SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override {
    // The timeouts are stored even when no connection is open, and Close does not reset them, so
    // they carry over to the next connection.
    readTimeout_ = readMs;
    writeTimeout_ = writeMs;
    return fd_ < 0 ? kFtInvalidHandle : kFtOk;
  }

  int QueueStatus(std::uint32_t& count) override {
    count = 0;
    if (fd_ < 0) return kFtInvalidHandle;
    // A hangup is an error only when nothing is left to read. Bytes the plotter sent before
    // closing can still be drained, with kFtOk and their count.
    if (Fill(0) == -2) {
      count = static_cast<std::uint32_t>(queue_.size());
      return queue_.empty() ? kFtIoError : kFtOk;
    }
    count = static_cast<std::uint32_t>(queue_.size());
    return kFtOk;
  }

  // Accepted without effect on the socket; only the open state is checked.
  int SetResetPipeRetryCount(std::uint32_t) override { return fd_ < 0 ? kFtInvalidHandle : kFtOk; }
  int SetUsbParameters(std::uint32_t, std::uint32_t) override { return fd_ < 0 ? kFtInvalidHandle : kFtOk; }

 private:
  // Connects and reads the greeting; the descriptor, or -1.
  int Connect(std::string& serial) {
    // SOCK_CLOEXEC keeps the descriptor out of programs started with exec.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path plus its terminating null must fit in sun_path, otherwise the connection is
    // refused.
    if (path_.size() >= sizeof address.sun_path) {
      ::close(fd);
      return -1;
    }
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    std::string line;
    // The greeting must arrive within 2 seconds and in fewer than 100 characters. Polling in 50 ms
    // slices lets the deadline be checked between bytes.
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    char c;
    while (Clock::now() < deadline && line.size() < 100) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      // Reading one byte at a time consumes nothing past the newline, so the pipe bytes that
      // follow stay in the socket.
      if (::recv(fd, &c, 1, 0) != 1) break;
      if (c == '\n') {
        // This is a prefix test; the serial is what follows the 8-character prefix. For example,
        // "PLOTSIM AB12" gives "AB12". Any other line drops the connection.
        if (line.rfind("PLOTSIM ", 0) == 0) {
          serial = line.substr(8);
          return fd;
        }
        break;
      }
      line += c;
    }
    ::close(fd);
    return -1;
  }

  // Moves what arrived into the queue, waiting up to `waitMs`; -2 when the plotter hung up.
  int Fill(int waitMs) {
    pollfd p{fd_, POLLIN, 0};
    // A negative wait is treated as 0. A timeout with nothing readable returns 0.
    if (::poll(&p, 1, std::max(waitMs, 0)) <= 0) return 0;
    std::uint8_t chunk[65536];
    int total = 0;
    for (;;) {
      // Drains everything available without blocking, in chunks of up to 64 KiB.
      const ssize_t k = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (k > 0) {
        queue_.insert(queue_.end(), chunk, chunk + k);
        total += static_cast<int>(k);
        continue;
      }
      // An orderly close that follows new bytes returns their count. The hangup itself is then
      // reported as -2 by the next Fill.
      if (k == 0) return total > 0 ? total : -2;
      break;
    }
    return total;
  }

  std::string path_;
  int fd_ = -1;
  std::string serial_;
  std::deque<std::uint8_t> queue_;
  std::uint32_t readTimeout_ = 5000, writeTimeout_ = 5000;
};

// A real FTDI chip through libftdi1.
class UsbDevice : public FtdiDevice {
 public:
  // ctx_ stays null if ftdi_new fails, and CountDevices then reports kFtInsufficientResources.
  UsbDevice() : ctx_(ftdi_new()) {}
  ~UsbDevice() override {
    Close();
    // list_ owns the libusb devices that devices_ points to, so it is freed only here or before a
    // new enumeration.
    if (list_) ftdi_list_free(&list_);
    if (ctx_) ftdi_free(ctx_);
  }

  int CountDevices(int& count) override {
    count = 0;
    if (!ctx_) return kFtInsufficientResources;
    // Reading the devices' strings needs a context without an open device.
    Close();
    if (list_) ftdi_list_free(&list_);
    serials_.clear();
    devices_.clear();
    const int n = ftdi_usb_find_all(ctx_, &list_, 0, 0);
    if (n < 0) return kFtIoError;
    // serials_ and devices_ are filled in step, so index i in one matches index i in the other.
    for (ftdi_device_list* d = list_; d; d = d->next) {
      char serial[64] = {0};
      ftdi_usb_get_strings(ctx_, d->dev, nullptr, 0, nullptr, 0, serial, sizeof serial);
      serials_.emplace_back(serial);
      devices_.push_back(d->dev);
    }
    count = static_cast<int>(serials_.size());
    return kFtOk;
  }

  int SerialNumber(int index, std::string& serial) override {
    if (index < 0 || index >= static_cast<int>(serials_.size())) return kFtDeviceNotFound;
    // Only the first 15 characters are reported. OpenBySerial compares the same 15-character
    // prefix, so a serial returned here opens the same device.
    serial = serials_[static_cast<std::size_t>(index)].substr(0, 15);
    return kFtOk;
  }

  int OpenBySerial(const std::string& serial) override {
    Close();
    int count = 0;
    // Enumerates only if nothing is listed yet. A device plugged in after an earlier enumeration
    // needs another CountDevices.
    if (devices_.empty()) CountDevices(count);
    for (std::size_t i = 0; i < serials_.size(); ++i) {
      // When two devices share a 15-character prefix, the first one listed is opened.
      if (serials_[i].substr(0, 15) != serial) continue;
      if (ftdi_usb_open_dev(ctx_, devices_[i]) < 0) return kFtDeviceNotOpened;
      open_ = true;
      return kFtOk;
    }
    return kFtDeviceNotFound;
  }

  int Close() override {
    if (open_) ftdi_usb_close(ctx_);
    open_ = false;
    queue_.clear();
    return kFtOk;
  }

  int Read(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) override {
    got = 0;
    if (!open_) return kFtDeviceNotOpened;
    const auto deadline = Clock::now() + std::chrono::milliseconds(readTimeout_);
    while (queue_.size() < n && Clock::now() < deadline) {
      // A libftdi error aborts with got = 0 and leaves the queued bytes in place.
      if (Pull() < 0) return kFtIoError;
      // Sleeps 1 ms between pulls while data is still short; each Pull can also block up to
      // usb_read_timeout.
      if (queue_.size() < n) ::usleep(1000);
    }
    got = TakeFromQueue(queue_, buffer, n);
    return kFtOk;
  }

  int Write(const std::uint8_t* buffer, std::uint32_t n, std::uint32_t& written) override {
    written = 0;
    if (!open_) return kFtDeviceNotOpened;
    const int k = ftdi_write_data(ctx_, buffer, static_cast<int>(n));
    if (k < 0) return kFtIoError;
    written = static_cast<std::uint32_t>(k);
    return kFtOk;
  }

  int SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override {
    if (!open_) return kFtInvalidHandle;
    readTimeout_ = readMs;
    // The USB read timeout is capped at 1000 ms. With readMs = 5000, each pull waits at most 1 s,
    // and Read's own deadline enforces the 5 s total.
    ctx_->usb_read_timeout = static_cast<int>(std::min<std::uint32_t>(readMs, 1000));
    ctx_->usb_write_timeout = static_cast<int>(writeMs);
    return kFtOk;
  }

  int QueueStatus(std::uint32_t& count) override {
    count = 0;
    if (!open_) return kFtInvalidHandle;
    // Pulls once, so the count includes bytes the chip has already delivered.
    if (Pull() < 0) return kFtIoError;
    count = static_cast<std::uint32_t>(queue_.size());
    return kFtOk;
  }

  int SetResetPipeRetryCount(std::uint32_t) override { return open_ ? kFtOk : kFtInvalidHandle; }

  int SetUsbParameters(std::uint32_t inSize, std::uint32_t outSize) override {
    if (!open_) return kFtInvalidHandle;
    ftdi_read_data_set_chunksize(ctx_, inSize);
    ftdi_write_data_set_chunksize(ctx_, outSize);
    return kFtOk;
  }

 private:
  int Pull() {
    std::uint8_t chunk[4096];
    // Reads at most 4 KiB per call; a negative libftdi code is passed up and callers turn it into
    // kFtIoError.
    const int k = ftdi_read_data(ctx_, chunk, sizeof chunk);
    if (k < 0) return k;
    queue_.insert(queue_.end(), chunk, chunk + k);
    return k;
  }

  ftdi_context* ctx_;
  ftdi_device_list* list_ = nullptr;
  std::vector<std::string> serials_;
  std::vector<libusb_device*> devices_;
  bool open_ = false;
  std::deque<std::uint8_t> queue_;
  std::uint32_t readTimeout_ = 5000;
};

}  // namespace

std::unique_ptr<FtdiDevice> MakeUsbFtdiDevice() { return std::make_unique<UsbDevice>(); }

std::unique_ptr<FtdiDevice> MakeSocketFtdiDevice(const std::string& socketPath) {
  return std::make_unique<SocketDevice>(socketPath);
}

std::unique_ptr<FtdiDevice> OpenFtdiDevice() {
  const char* choice = std::getenv("DRUMPLOT_DEVICE");
  // Everything after the 4-character prefix is the socket path; for example, "sim:/tmp/plot.sock"
  // connects to "/tmp/plot.sock".
  if (choice && std::strncmp(choice, "sim:", 4) == 0) return MakeSocketFtdiDevice(choice + 4);
  return MakeUsbFtdiDevice();
}

}  // namespace platform
