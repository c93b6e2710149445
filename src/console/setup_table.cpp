/*
 * Holds the machine's setup record as raw bytes with typed little-endian access, fills it with
 * either default set, and moves it between memory and its file. ReadSetupTableFile sorts a file
 * into whole, missing, damaged (wrong size) or unreadable. Load and import take only a whole
 * record, and load falls back to the start-up defaults. WriteSetupTableChanges rereads the file
 * under a lock file and writes back only the fields a command changed, using MergeTableChanges and
 * the field runs; a damaged file is first renamed aside. Failures are shown through the
 * Interaction and turned into return values.
 */
#include "console/setup_table.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"

#include "platform/byte_order.h"

namespace console {

namespace {

using platform::MessageButtons;
using platform::MessageStyle;

// Names that both default sets give profiles 1..7, over the generic user texts.
const char* const kFastProfiles[] = {"1625 dpi, fast speed", "2032 dpi, fast speed", "3251 dpi, fast speed",
                                     "4064 dpi, fast speed", "6502 dpi, fast speed", "8128 dpi, fast speed",
                                     "16384 dpi, fast speed"};

// The table's fields, as [begin, end) byte ranges: a change is written back a whole field at a
// time, never a mixture of two commands' bytes.
struct FieldRun {
  std::size_t begin, end, size;  // fields of `size` bytes from begin to end
};
// The runs cover every byte from 0 to the record's end with no gap. Each run's length is a whole
// number of its field size (2048 bytes of linearity are 256 doubles), so the merge never splits a
// field.
constexpr FieldRun kFieldRuns[] = {
    {0, 4, 1},          // header bytes
    {4, 2052, 8},       // lead-screw and drum linearity
    {2052, 3352, 65},   // profile names
    {3352, 3992, 4},    // profile values
    {3992, 4252, 65},   // diameter names
    {4252, 4256, 1},    // diameter checks
    {4256, 4288, 8},    // diameters
    {4288, 4292, 4},    // active diameter
    {4292, 4324, 8},    // angle, guide curve, screw error, right side
    {4324, 4532, 4},    // alignment, overburn, carriage, displacement, corrections, initial values
    {4532, kSetupTableSize, 1},
};

// "MX700.phs.damaged-20261213-104500" beside the table, not yet taken.
std::string DamagedName(const std::string& path) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = path + ".damaged-" + stamp;
  // symlink_status counts a dangling link as taken. A clash within the same second appends -2, -3
  // and so on until a free name turns up.
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(name)); ++n) {
    name = path + ".damaged-" + stamp + "-" + std::to_string(n);
  }
  return name;
}

}  // namespace

std::int32_t SetupTable::Int(std::size_t o) const {
  // The four bytes are read as an unsigned little-endian value and reinterpreted as signed, so
  // 0xFFFFFFFF reads as -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(platform::LoadLittleEndian<4>(&bytes_[o])));
}

void SetupTable::SetInt(std::size_t o, std::int32_t v) {
  platform::StoreLittleEndian<4>(&bytes_[o], static_cast<std::uint32_t>(v));
}

double SetupTable::Double(std::size_t o) const {
  const std::uint64_t bits = platform::LoadLittleEndian<8>(&bytes_[o]);
  double v;
  // memcpy moves the bit pattern into the double without a type-punning cast.
  std::memcpy(&v, &bits, 8);
  return v;
}

void SetupTable::SetDouble(std::size_t o, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  platform::StoreLittleEndian<8>(&bytes_[o], bits);
}

std::string SetupTable::Name(std::size_t o) const {
  // A length byte above 64 is clamped, so the read never runs past the 65-byte field.
  const std::size_t n = std::min<std::size_t>(bytes_[o], 64);
  return std::string(reinterpret_cast<const char*>(&bytes_[o + 1]), n);
}

void SetupTable::SetName(std::size_t o, const std::string& name) {
  const std::size_t n = std::min<std::size_t>(name.size(), 64);
  // The whole field is zeroed first so a shorter name leaves no tail of the old one. Equal names
  // then have equal bytes, which the byte-wise merge compares.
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
  // Set after the loop that zeroed every diameter, so entry 1 keeps firstDiameter.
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
  // Zeroes the 20 ints from 4400 up to the light corrections: carriage errors from 4400 and laser
  // displacements from 4440.
  for (std::size_t o = 4400; o < 4480; o += 4) SetInt(o, 0);
  for (int p = 1; p <= kProfiles; ++p) SetProfileName(p, "By user defined text " + std::to_string(p));
  for (int c = 1; c <= 8; ++c) {
    for (int p = 1; p <= kProfiles; ++p) SetProfileValue(c, p, 0);
  }
  // Only the clear set gives laser 1 starting intensities for the seven fast profiles; the
  // start-up set leaves them 0.
  if (clearValues) {
    const std::int32_t laser1[] = {170, 155, 150, 125, 110, 90, 65};
    for (int p = 1; p <= 7; ++p) SetProfileValue(1, p, laser1[p - 1]);
  }
  // Runs after the generic naming loop and replaces names 1..7, just as the last line replaces
  // diameter 1's generic name.
  for (int p = 1; p <= 7; ++p) SetProfileName(p, kFastProfiles[p - 1]);
  bytes_[0] = 1;
  bytes_[1] = 0;
  for (std::size_t o = 4492; o < 4512; o += 4) SetInt(o, 0);
  // Initial resolution 1 and profile 0. The five ints from 4492 (top, left, the one at 4500,
  // mirror, negative) were zeroed just before.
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

TableFile ReadSetupTableFile(const std::string& path) {
  TableFile file;
  struct stat st {};
  // lstat separates a missing path (ENOENT, treated as no file yet) from any other failure, and
  // does not follow a symbolic link.
  if (::lstat(path.c_str(), &st) != 0) {
    file.state = errno == ENOENT ? TableFileState::Missing : TableFileState::Unreadable;
    file.reason = std::strerror(errno);
    return file;
  }
  std::vector<std::uint8_t> bytes;
  try {
    // A larger file is read far enough to tell that it is not one record.
    bytes = platform::ReadRegularFilePrefix(path, kSetupTableSize + 1, "setup table");
  } catch (const platform::FileError& e) {
    file.state = TableFileState::Unreadable;
    file.reason = e.what();
    return file;
  }
  // A 100-byte file gives "it holds 100 bytes". A larger one stops one byte past the record and
  // gives "more than" the record size.
  if (bytes.size() != kSetupTableSize) {
    file.state = TableFileState::Damaged;
    file.reason = "it holds " + std::string(bytes.size() > kSetupTableSize ? "more than " : "") +
                  std::to_string(std::min(bytes.size(), kSetupTableSize)) + " bytes, not the " +
                  std::to_string(kSetupTableSize) + " of a setup table";
    return file;
  }
  file.state = TableFileState::Whole;
  std::copy(bytes.begin(), bytes.end(), file.table.Bytes().begin());
  return file;
}

TableLoad LoadSetupTable(const std::string& path, SetupTable& table, platform::Interaction& ui) {
  const TableFile file = ReadSetupTableFile(path);
  if (file.state == TableFileState::Whole) {
    table = file.table;
    return TableLoad::Loaded;
  }
  // The defaults go in before the Missing test, so both the created file and the table shown in
  // place of a damaged one hold the start-up set.
  table.ApplyStartupDefaults();
  if (file.state == TableFileState::Missing) {
    // No file yet: it is created with the defaults.
    SaveSetupTable(path, table, ui);
    // Returned even when the save failed; SaveSetupTable has then shown the error.
    return TableLoad::Created;
  }
  // The file is the machine's calibration: it is left as it is, whatever is wrong with it.
  ui.ShowMessage(std::string(kTableDamagedAtStart) + "\nThe setup table " + path + " could not be read (" + file.reason +
                     "); it is left as it is, and nothing is plotted on the defaults shown in its place. Restore it "
                     "with plotdeck setup import FILE.",
                 MessageStyle::Warning, MessageButtons::Ok);
  // Missing was handled above, so only Damaged and Unreadable reach here.
  return file.state == TableFileState::Damaged ? TableLoad::Damaged : TableLoad::Unreadable;
}

SetupTable MergeTableChanges(const SetupTable& onDisk, const SetupTable& baseline, const SetupTable& working) {
  // Starts from the disk's bytes, and a field is replaced only where working differs from the
  // baseline this command started from. When two commands changed the same field, the later
  // writer's value stands.
  SetupTable merged = onDisk;
  for (const FieldRun& run : kFieldRuns) {
    for (std::size_t at = run.begin; at < run.end; at += run.size) {
      const auto from = baseline.Bytes().begin() + static_cast<std::ptrdiff_t>(at);
      const auto to = working.Bytes().begin() + static_cast<std::ptrdiff_t>(at);
      if (!std::equal(from, from + static_cast<std::ptrdiff_t>(run.size), to)) {
        std::copy(to, to + static_cast<std::ptrdiff_t>(run.size), merged.Bytes().begin() + static_cast<std::ptrdiff_t>(at));
      }
    }
  }
  return merged;
}

std::optional<SetupTable> WriteSetupTableChanges(const std::string& path, const SetupTable& baseline, const SetupTable& working,
                                                 bool whole, platform::Interaction& ui) {
  try {
    // Every writer takes the same lock file before reading, so no other writer comes between the
    // reread and the write.
    platform::FileLock lock(path + ".lock");
    lock.Lock();
    const TableFile now = ReadSetupTableFile(path);
    // Starts as the whole working copy. It is used as is for an import, a missing file or a
    // damaged one, where there is nothing to merge into.
    SetupTable merged = working;
    switch (now.state) {
      case TableFileState::Whole:
        if (!whole) merged = MergeTableChanges(now.table, baseline, working);
        break;
      case TableFileState::Missing: break;
      case TableFileState::Damaged: {
        // A failed rename throws, is reported by the catch below, and nothing is written.
        const std::string kept = DamagedName(path);
        if (::rename(path.c_str(), kept.c_str()) != 0) platform::ThrowFileError("keep the damaged setup table as", kept);
        ui.ShowMessage("The damaged setup table " + path + " (" + now.reason + ") was kept as " + kept,
                       MessageStyle::Information, MessageButtons::Ok);
        break;
      }
      case TableFileState::Unreadable:
        ui.ShowMessage("cannot write the setup table " + path + ": it could not be read (" + now.reason +
                           "), and a table that cannot be read is never replaced; nothing was written",
                       MessageStyle::Error, MessageButtons::Ok);
        return std::nullopt;
    }
    platform::WriteFileAtomically(path, merged.Bytes());
    return merged;
  } catch (const std::exception& e) {
    ui.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return std::nullopt;
  }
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
  const TableFile file = ReadSetupTableFile(path);
  if (file.state == TableFileState::Whole) {
    table = file.table;
    return TableLoad::Loaded;
  }
  // The live table stays as it was: a damaged file must not replace a good calibration.
  ui.ShowMessage(std::string(kTableDamaged) + "\n" + path + ": " + file.reason + "; the setup table was not changed",
                 MessageStyle::Warning, MessageButtons::Ok, "Warning");
  // A missing file counts as Damaged here, unlike at start-up where it is created.
  return file.state == TableFileState::Unreadable ? TableLoad::Unreadable : TableLoad::Damaged;
}

bool ExportSetupTable(const std::string& path, const SetupTable& table, platform::Interaction& ui) {
  // Export is the same atomic single-record write as a save.
  return SaveSetupTable(path, table, ui);
}

}  // namespace console
