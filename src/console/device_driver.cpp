/*
 * Wraps a platform FtdiDevice so that each console call returns the device status and, through
 * Check, shows a message box for any non-zero status while errorDisplay is set. Calls made without
 * a device report kFtDeviceNotFound or kFtInvalidHandle and do not reach any device. Reads and
 * writes use the fixed receive and transmit buffers: counts are clamped to the buffer sizes and
 * the status is kept in lastStatus. Device counts, the serial number and the queue size are left
 * in public fields for the caller.
 */
#include "console/device_driver.h"

#include <algorithm>
#include <array>

namespace console {

namespace {

// Indexed by status: entry 0 is empty, and entries 1..17 hold the texts appended to the operation
// name.
constexpr std::array<std::string_view, 18> kStatusTexts = {
    "",
    " - Invalid handle...",
    " - Device not found...",
    " - Device not opened...",
    " - General IO error...",
    " - Insufficient resources...",
    " - Invalid parameter...",
    " - Invalid baud rate...",
    " Device not opened for erase...",
    " Device not opened for write...",
    " - Failed to write...",
    " - EEPROM read failed...",
    " - EEPROM write failed...",
    " - EEPROM erase failed...",
    " - EEPROM not present...",
    " - EEPROM not programmed...",
    " - Invalid arguments...",
    " - Other error ...",
};

}  // namespace

DeviceDriver::DeviceDriver(std::unique_ptr<platform::FtdiDevice> device, platform::Interaction& ui)
    : transmit(kTransmitSize, 0), receive(kReceiveSize, 0), device_(std::move(device)), ui_(ui) {}

std::string DeviceDriver::FtErrorText(std::string_view operation, std::int32_t status) {
  // Statuses outside 1..17, including 0 and negative values, give an empty text.
  if (status < 1 || status > 17) return {};
  std::string text(operation);
  text += kStatusTexts[static_cast<std::size_t>(status)];
  return text;
}

void DeviceDriver::ShowFtError(std::string_view operation, std::int32_t status) {
  // Status 0 is success and shows nothing.
  if (!errorDisplay || status == 0) return;
  ui_.ShowMessage(FtErrorText(operation, status), platform::MessageStyle::Error, platform::MessageButtons::Ok);
}

// Passes the status through unchanged, so callers can both show the error and branch on it.
std::int32_t DeviceDriver::Check(std::string_view operation, int status) {
  ShowFtError(operation, status);
  return status;
}

std::int32_t DeviceDriver::GetFTDeviceCount() {
  int count = 0;
  const int status = device_ ? device_->CountDevices(count) : platform::kFtDeviceNotFound;
  // A failed count leaves deviceCount at 0 rather than holding an old value.
  deviceCount = status == 0 ? count : 0;
  return Check("GetFTDeviceCount", status);
}

std::int32_t DeviceDriver::GetFTDeviceSerialNo(int index) {
  std::string found;
  const int status = device_ ? device_->SerialNumber(index, found) : platform::kFtDeviceNotFound;
  // The serial buffer holds 16 bytes: at most 15 characters and the terminating zero.
  if (status == 0) serial = found.substr(0, std::min(found.find('\0'), std::size_t{15}));
  return Check("GetFTDeviceSerialNo", status);
}

std::int32_t DeviceDriver::OpenBySerialNumber(const std::string& name) {
  // The name is cut to kOpenNameSize - 1 characters, leaving room for a terminator in a 50-byte
  // name.
  const std::string openName = name.substr(0, kOpenNameSize - 1);
  const int status = device_ ? device_->OpenBySerial(openName) : platform::kFtDeviceNotFound;
  return Check("Open_USB_Device_By_Serial_Number", status);
}

std::int32_t DeviceDriver::CloseDevice() {
  return Check("FT_Close", device_ ? device_->Close() : platform::kFtInvalidHandle);
}

std::uint32_t DeviceDriver::ReadDevice(std::uint32_t n) {
  std::uint32_t got = 0;
  // The clamp keeps the read inside the receive buffer; the caller sees the byte count, and the
  // status goes to lastStatus.
  n = std::min(n, kReceiveSize);
  lastStatus = device_ ? device_->Read(receive.data(), n, got) : platform::kFtInvalidHandle;
  Check("FT_Read", lastStatus);
  return got;
}

std::uint32_t DeviceDriver::WriteDevice(std::uint32_t n) {
  std::uint32_t written = 0;
  // The clamp keeps the write inside the transmit buffer; the caller fills the buffer first, then
  // passes the count.
  n = std::min(n, kTransmitSize);
  lastStatus = device_ ? device_->Write(transmit.data(), n, written) : platform::kFtInvalidHandle;
  Check("FT_Write", lastStatus);
  return written;
}

std::int32_t DeviceDriver::SetDeviceTimeouts(std::uint32_t readMs, std::uint32_t writeMs) {
  return Check("FT_SetTimeouts", device_ ? device_->SetTimeouts(readMs, writeMs) : platform::kFtInvalidHandle);
}

std::int32_t DeviceDriver::GetDeviceQueueStatus() {
  std::uint32_t count = 0;
  const int status = device_ ? device_->QueueStatus(count) : platform::kFtInvalidHandle;
  // queueCount is written whatever the status, so a failed call leaves whatever count the device
  // set, starting from 0.
  queueCount = count;
  return Check("FT_GetQueueStatus", status);
}

std::int32_t DeviceDriver::SetDeviceResetPipeRetryCount(std::uint32_t count) {
  return Check("FT_SetResetPipeRetryCount", device_ ? device_->SetResetPipeRetryCount(count) : platform::kFtInvalidHandle);
}

std::int32_t DeviceDriver::SetDeviceUSBParameters(std::uint32_t inSize, std::uint32_t outSize) {
  return Check("FT_SetUSBParameters ", device_ ? device_->SetUsbParameters(inSize, outSize) : platform::kFtInvalidHandle);
}

}  // namespace console
