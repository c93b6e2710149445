#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ftdi_device.h"
#include "platform/interaction.h"

namespace console {

// The console's thin layer over the FTDI device: one device at a time, fixed transmit and
// receive buffers, and every failing call turned into a message box while error display is on.
// The functions return the device status (or the byte count of a read or write) as given.
class DeviceDriver {
 public:
  static constexpr std::uint32_t kTransmitSize = 1048576;
  static constexpr std::uint32_t kReceiveSize = 65536;
  static constexpr std::size_t kOpenNameSize = 50;

  DeviceDriver(std::unique_ptr<platform::FtdiDevice> device, platform::Interaction& ui);

  std::int32_t GetFTDeviceCount();
  std::int32_t GetFTDeviceSerialNo(int index);
  std::int32_t OpenBySerialNumber(const std::string& serial);
  std::int32_t CloseDevice();
  // Reads up to n bytes (at most the receive buffer) into the receive buffer; the count read.
  std::uint32_t ReadDevice(std::uint32_t n);
  // Writes the first n bytes of the transmit buffer; the count written.
  std::uint32_t WriteDevice(std::uint32_t n);
  std::int32_t SetDeviceTimeouts(std::uint32_t readMs, std::uint32_t writeMs);
  std::int32_t GetDeviceQueueStatus();
  std::int32_t SetDeviceResetPipeRetryCount(std::uint32_t count);
  std::int32_t SetDeviceUSBParameters(std::uint32_t inSize, std::uint32_t outSize);

  // The message box of a failed call, when error display is on and the status is not 0.
  void ShowFtError(std::string_view operation, std::int32_t status);
  // Its text: the operation name and the status text (empty for unknown statuses).
  static std::string FtErrorText(std::string_view operation, std::int32_t status);

  std::int32_t deviceCount = 0;
  std::string serial;                       // serial number from the last GetFTDeviceSerialNo
  std::uint32_t queueCount = 0;             // from the last GetDeviceQueueStatus
  std::int32_t lastStatus = 0;              // status of the last read or write
  bool errorDisplay = true;                 // cleared for good by the first link object
  std::vector<std::uint8_t> transmit;       // kTransmitSize bytes
  std::vector<std::uint8_t> receive;        // kReceiveSize bytes

 private:
  std::int32_t Check(std::string_view operation, int status);

  std::unique_ptr<platform::FtdiDevice> device_;
  platform::Interaction& ui_;
};

}  // namespace console
