#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Status codes of the FTDI device calls, as the console reports them.
enum FtStatus : int {
  kFtOk = 0,
  kFtInvalidHandle = 1,
  kFtDeviceNotFound = 2,
  kFtDeviceNotOpened = 3,
  kFtIoError = 4,
  kFtInsufficientResources = 5,
  kFtInvalidParameter = 6,
  kFtOtherError = 17,
};

// One FTDI USB device port as the console uses it: enumerate devices by serial number, open one,
// and move bytes both ways with a receive queue that can be asked how full it is. Two
// implementations: a real FTDI chip through libftdi1, and the virtual plotter reached over a
// Unix socket.
class FtdiDevice {
 public:
  virtual ~FtdiDevice() = default;

  virtual int CountDevices(int& count) = 0;
  virtual int SerialNumber(int index, std::string& serial) = 0;
  virtual int OpenBySerial(const std::string& serial) = 0;
  virtual int Close() = 0;
  // Reads up to n bytes of what has arrived (blocks at most the read timeout).
  virtual int Read(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) = 0;
  virtual int Write(const std::uint8_t* buffer, std::uint32_t n, std::uint32_t& written) = 0;
  virtual int SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) = 0;
  // Bytes waiting in the receive queue.
  virtual int QueueStatus(std::uint32_t& count) = 0;
  virtual int SetResetPipeRetryCount(std::uint32_t count) = 0;
  virtual int SetUsbParameters(std::uint32_t inSize, std::uint32_t outSize) = 0;
};

// The device chosen by DRUMPLOT_DEVICE: "sim:SOCKET" for the virtual plotter on that Unix socket,
// anything else (or nothing) for FTDI devices on USB.
std::unique_ptr<FtdiDevice> OpenFtdiDevice();
std::unique_ptr<FtdiDevice> MakeUsbFtdiDevice();
std::unique_ptr<FtdiDevice> MakeSocketFtdiDevice(const std::string& socketPath);

}  // namespace platform
