#include "console/setup_table.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"

#include "platform/byte_order.h"

namespace console {

namespace {

using platform::MessageButtons;
using platform::MessageStyle;

const char* const kFastProfiles[] = {"1625 dpi, fast speed", "2032 dpi, fast speed", "3251 dpi, fast speed",
                                     "4064 dpi, fast speed", "6502 dpi, fast speed", "8128 dpi, fast speed",
                                     "16384 dpi, fast speed"};

// Reads the first record of a table file: true when 5,044 bytes could be read. Only a regular
// file is read, and only its first record, whatever its size.
bool ReadRecord(const std::string& path, std::array<std::uint8_t, kSetupTableSize>& record, bool& opened) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = platform::ReadRegularFilePrefix(path, kSetupTableSize, "setup table");
  } catch (const platform::FileError&) {
    opened = false;
    return false;
  }
  opened = true;
  if (bytes.size() != kSetupTableSize) return false;
  std::copy(bytes.begin(), bytes.end(), record.begin());
  return true;
}

}  // namespace

std::int32_t SetupTable::Int(std::size_t o) const {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(platform::LoadLittleEndian<4>(&bytes_[o])));
}

void SetupTable::SetInt(std::size_t o, std::int32_t v) {
  platform::StoreLittleEndian<4>(&bytes_[o], static_cast<std::uint32_t>(v));
}

double SetupTable::Double(std::size_t o) const {
  const std::uint64_t bits = platform::LoadLittleEndian<8>(&bytes_[o]);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

void SetupTable::SetDouble(std::size_t o, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  platform::StoreLittleEndian<8>(&bytes_[o], bits);
}

std::string SetupTable::Name(std::size_t o) const {
  const std::size_t n = std::min<std::size_t>(bytes_[o], 64);
  return std::string(reinterpret_cast<const char*>(&bytes_[o + 1]), n);
}

void SetupTable::SetName(std::size_t o, const std::string& name) {
  const std::size_t n = std::min<std::size_t>(name.size(), 64);
  std::memset(&bytes_[o], 0, 65);
  bytes_[o] = static_cast<std::uint8_t>(n);
  std::memcpy(&bytes_[o + 1], name.data(), n);
}

void SetupTable::Defaults(double firstDiameter, bool clearValues) {
  for (int i = 0; i <= 80; ++i) {
    SetScrewLinearity(i, 0.0);
    SetDrumLinearity(i, 0.0);
  }
  for (int n = 1; n <= 4; ++n) {
    SetDiameterName(n, "By user defined text " + std::to_string(n));
    SetDiameterCheck(n, 0);
    SetDiameter(n, 0.0);
  }
  SetActiveDiameter(1);
  SetDiameter(1, firstDiameter);
  SetAngleError(0.0);
  SetGuideCurve(0.0);
  SetScrewErrorPer300mm(0.0);
  SetRightSideDifference(0.0);
  for (int laser = 2; laser <= 4; ++laser) SetLightCorrection(laser, 0);
  for (int i = 1; i <= 7; ++i) {
    SetAlignHor(i, 0);
    SetAlignVert(i, 0);
  }
  bytes_[4532] = 1;  // use linear encoder
  SetInt(4396, 1);   // overburn
  for (std::size_t o = 4400; o < 4480; o += 4) SetInt(o, 0);
  for (int p = 1; p <= kProfiles; ++p) SetProfileName(p, "By user defined text " + std::to_string(p));
  for (int c = 1; c <= 8; ++c) {
    for (int p = 1; p <= kProfiles; ++p) SetProfileValue(c, p, 0);
  }
  if (clearValues) {
    const std::int32_t laser1[] = {170, 155, 150, 125, 110, 90, 65};
    for (int p = 1; p <= 7; ++p) SetProfileValue(1, p, laser1[p - 1]);
  }
  for (int p = 1; p <= 7; ++p) SetProfileName(p, kFastProfiles[p - 1]);
  bytes_[0] = 1;
  bytes_[1] = 0;
  for (std::size_t o = 4492; o < 4512; o += 4) SetInt(o, 0);
  SetInt(4512, 1);
  SetInt(4516, 0);
  std::memset(&bytes_[4520], 0, 8);
  std::memset(&bytes_[4533], 0, kSetupTableSize - 4533);
  SetDiameterName(1, "Film 0.1 mm (4mils)");
}

void SetupTable::ApplyStartupDefaults() { Defaults(120.0, false); }
void SetupTable::ApplyClearDefaults() { Defaults(128.0, true); }

std::string SetupTablePath(const std::string& programDirectory) {
  return platform::JoinPath(programDirectory, kSetupFileName);
}

TableLoad LoadSetupTable(const std::string& path, SetupTable& table, platform::Interaction& ui) {
  std::array<std::uint8_t, kSetupTableSize> record{};
  bool opened = false;
  if (ReadRecord(path, record, opened)) {
    table.Bytes() = record;
    return TableLoad::Loaded;
  }
  table.ApplyStartupDefaults();
  struct stat st {};
  if (!opened && ::stat(path.c_str(), &st) != 0) {
    // No file yet: it is created with the defaults.
    SaveSetupTable(path, table, ui);
    return TableLoad::Created;
  }
  ui.ShowMessage(kTableDamagedAtStart, MessageStyle::Information, MessageButtons::Ok);
  return opened ? TableLoad::Damaged : TableLoad::Unreadable;
}

bool SaveSetupTable(const std::string& path, const SetupTable& table, platform::Interaction& ui) {
  try {
    platform::WriteFileAtomically(path, table.Bytes());
  } catch (const std::exception& e) {
    ui.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  return true;
}

TableLoad ImportSetupTable(const std::string& path, SetupTable& table, platform::Interaction& ui) {
  std::array<std::uint8_t, kSetupTableSize> record{};
  bool opened = false;
  if (ReadRecord(path, record, opened)) {
    table.Bytes() = record;
    return TableLoad::Loaded;
  }
  ui.ShowMessage(kTableDamaged, MessageStyle::Warning, MessageButtons::Ok, "Warning");
  table.ApplyStartupDefaults();
  return TableLoad::Damaged;
}

bool ExportSetupTable(const std::string& path, const SetupTable& table, platform::Interaction& ui) {
  return SaveSetupTable(path, table, ui);
}

}  // namespace console
