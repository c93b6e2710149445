#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/setup_record.h"
#include "platform/interaction.h"

namespace console {

using formats::kSetupFileName;
using formats::kSetupTableSize;
using formats::LooksLikeSetupTable;
inline constexpr int kLaserCount = 4;
inline constexpr int kProfiles = 20;

inline constexpr std::string_view kTableDamagedAtStart = "Configuration table damaged";
inline constexpr std::string_view kTableDamaged = "Table is damaged";


// The machine's setup table: one 5,044-byte record, held byte for byte as the file stores it,
// with typed access to its fields (little-endian numbers; names are a length byte and at most
// 64 characters in 65 bytes). Indices are 1-based where the operator sees them so.
class SetupTable {
 public:
  SetupTable() { bytes_.fill(0); }

  std::array<std::uint8_t, kSetupTableSize>& Bytes() { return bytes_; }
  const std::array<std::uint8_t, kSetupTableSize>& Bytes() const { return bytes_; }

  // Linearity corrections, mm: element i belongs to position 10 i mm (i = 0..127).
  double ScrewLinearity(int i) const { return Double(4 + 8 * i); }
  void SetScrewLinearity(int i, double v) { SetDouble(4 + 8 * i, v); }
  double DrumLinearity(int i) const { return Double(1028 + 8 * i); }
  void SetDrumLinearity(int i, double v) { SetDouble(1028 + 8 * i, v); }

  // Laser intensity profiles p = 1..20: a name and values for columns c = 1..8 (lasers 1..4).
  std::string ProfileName(int p) const { return Name(2052 + 65 * (p - 1)); }
  void SetProfileName(int p, const std::string& name) { SetName(2052 + 65 * (p - 1), name); }
  std::int32_t ProfileValue(int column, int p) const { return Int(3352 + 80 * (column - 1) + 4 * (p - 1)); }
  void SetProfileValue(int column, int p, std::int32_t v) { SetInt(3352 + 80 * (column - 1) + 4 * (p - 1), v); }

  // Drum diameter entries n = 1..4.
  std::string DiameterName(int n) const { return Name(3992 + 65 * (n - 1)); }
  void SetDiameterName(int n, const std::string& name) { SetName(3992 + 65 * (n - 1), name); }
  std::uint8_t DiameterCheck(int n) const { return bytes_[static_cast<std::size_t>(4252 + n - 1)]; }
  void SetDiameterCheck(int n, std::uint8_t v) { bytes_[static_cast<std::size_t>(4252 + n - 1)] = v; }
  double Diameter(int n) const { return Double(4256 + 8 * (n - 1)); }
  void SetDiameter(int n, double v) { SetDouble(4256 + 8 * (n - 1), v); }
  std::int32_t ActiveDiameter() const { return Int(4288); }
  void SetActiveDiameter(std::int32_t n) { SetInt(4288, n); }
  // The diameter in use, mm (0 when the active entry is not 1..4).
  double ActiveDiameterMm() const {
    const std::int32_t n = ActiveDiameter();
    return n >= 1 && n <= 4 ? Diameter(n) : 0.0;
  }

  double AngleError() const { return Double(4292); }
  void SetAngleError(double v) { SetDouble(4292, v); }
  double GuideCurve() const { return Double(4300); }
  void SetGuideCurve(double v) { SetDouble(4300, v); }
  double ScrewErrorPer300mm() const { return Double(4308); }
  void SetScrewErrorPer300mm(double v) { SetDouble(4308, v); }
  double RightSideDifference() const { return Double(4316); }
  void SetRightSideDifference(double v) { SetDouble(4316, v); }

  std::int32_t AlignHor(int i) const { return Int(4324 + 4 * (i - 1)); }
  void SetAlignHor(int i, std::int32_t v) { SetInt(4324 + 4 * (i - 1), v); }
  std::int32_t AlignVert(int i) const { return Int(4360 + 4 * (i - 1)); }
  void SetAlignVert(int i, std::int32_t v) { SetInt(4360 + 4 * (i - 1), v); }
  std::int32_t Overburn() const { return Int(4396); }
  std::int32_t CarriageError(int k) const { return Int(4400 + 4 * (k - 1)); }
  std::int32_t LaserDisplacement(int r) const { return Int(4440 + 4 * (r - 1)); }
  std::int32_t LightCorrection(int laser) const { return Int(4480 + 4 * (laser - 2)); }  // lasers 2..4
  std::array<std::int32_t, 3> LightCorrections() const { return {LightCorrection(2), LightCorrection(3), LightCorrection(4)}; }
  void SetLightCorrection(int laser, std::int32_t v) { SetInt(4480 + 4 * (laser - 2), v); }

  // Initial values of the plot dialog.
  std::int32_t InitialTopBorder() const { return Int(4492); }
  std::int32_t InitialLeftBorder() const { return Int(4496); }
  std::int32_t InitialMirror() const { return Int(4504); }
  std::int32_t InitialNegative() const { return Int(4508); }
  std::int32_t InitialResolution() const { return Int(4512); }
  std::int32_t InitialProfile() const { return Int(4516); }
  void SetInitial(std::size_t offset, std::int32_t v) { SetInt(offset, v); }

  bool UseLinearEncoder() const { return bytes_[4532] != 0; }

  // The two default sets.
  void ApplyStartupDefaults();
  void ApplyClearDefaults();

  std::int32_t Int(std::size_t offset) const;
  void SetInt(std::size_t offset, std::int32_t v);
  double Double(std::size_t offset) const;
  void SetDouble(std::size_t offset, double v);
  std::string Name(std::size_t offset) const;
  void SetName(std::size_t offset, const std::string& name);

 private:
  void Defaults(double firstDiameter, bool clearValues);

  std::array<std::uint8_t, kSetupTableSize> bytes_;
};

// How loading or importing a table went.
enum class TableLoad { Loaded, Created, Damaged, Unreadable };

// "MX700.phs" in the program directory.
std::string SetupTablePath(const std::string& programDirectory);

// What a table file holds: a whole record, nothing (no file), a damaged record (another size), or
// nothing that could be read (permission, a directory); `reason` says which.
enum class TableFileState { Whole, Missing, Damaged, Unreadable };
struct TableFile {
  TableFileState state = TableFileState::Missing;
  std::string reason;
  SetupTable table;  // the record when Whole
};
TableFile ReadSetupTableFile(const std::string& path);

// Start-up: reads the table file; a missing file is created with the start-up defaults. A damaged
// or unreadable one is left as it is: the live table gets the defaults, "Configuration table
// damaged" says why, and the console does not plot on them (see ConsoleWindow::TableFitForPlotting).
TableLoad LoadSetupTable(const std::string& path, SetupTable& table, platform::Interaction& ui);
// Writes the table as the file's only record, atomically (the previous file survives a failed
// write). Returns false after reporting an error.
bool SaveSetupTable(const std::string& path, const SetupTable& table, platform::Interaction& ui);
// The fields of `working` that differ from `baseline` (whole fields: a number, a name), written
// over `onDisk`: what another command changed meanwhile stays.
SetupTable MergeTableChanges(const SetupTable& onDisk, const SetupTable& baseline, const SetupTable& working);
// Writes what a command changed into the table file, under the table's lock, so that commands
// writing at once take turns and none reverts another's change: the file is read again and the
// fields of `working` that differ from `baseline` are written over it (`whole`: the whole of
// `working`, for an import). A damaged file is first kept beside it as
// "MX700.phs.damaged-YYYYMMDD-HHMMSS" (and the message says so); a file that could not be read
// (permission) is not written at all. Returns the table written, or nothing after the reason.
std::optional<SetupTable> WriteSetupTableChanges(const std::string& path, const SetupTable& baseline, const SetupTable& working,
                                                 bool whole, platform::Interaction& ui);
// Import: only a whole table file (exactly one record) is taken into `table`; anything else
// gives "Table is damaged" (caption "Warning") with the reason, and `table` stays as it was.
[[nodiscard]] TableLoad ImportSetupTable(const std::string& path, SetupTable& table, platform::Interaction& ui);
// Export: the live table as the chosen file's only record.
[[nodiscard]] bool ExportSetupTable(const std::string& path, const SetupTable& table, platform::Interaction& ui);

}  // namespace console
