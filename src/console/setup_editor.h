#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/setup_table.h"
#include "platform/interaction.h"

namespace console {

inline constexpr std::string_view kAreYouSure = "Are you sure?";
inline constexpr std::string_view kPrintTitle = "Photoplotter parameters table";

// The kinds of value an editor field holds.
enum class FieldKind { Real, Integer, Text, Check };

// One field of the setup table editor under its stable name ("diameter[2]",
// "profile[3].intensity", "angle-error"), with the limits the editor's field enforces.
struct EditorField {
  std::string name;
  FieldKind kind = FieldKind::Real;
  double low = 0, high = 0;  // Real and Integer
  int decimals = 0;          // digits after the point that a Real field holds
  bool service = false;      // on the service page: editable only after "Make editable"
};

// Every field of the editor, in the editor's order. The laser count decides whether the
// intensity table has the laser-2 column ("profile[n].intensity2").
std::vector<EditorField> EditorFields(int laserCount = kLaserCount);
// The names in a compact form for messages: "drum-linearity[1..69]", "profile[1..20].name", ...
std::vector<std::string> EditorFieldPatterns(int laserCount = kLaserCount, bool withService = true);

// A field's value in `table` as the editor shows it: reals with the field's decimals, integers,
// names (8-bit text as stored), check boxes as 0 or 1. Empty for an unknown name.
std::string FieldText(const SetupTable& table, std::string_view name, int laserCount = kLaserCount);
// A field's number (Real, Integer and Check fields).
std::optional<double> FieldNumber(const SetupTable& table, std::string_view name, int laserCount = kLaserCount);

// The first field of `table` whose value the editor would refuse (outside its limits, not a
// number), by name; nothing when every field is acceptable. Drum diameter entries that the
// defaults leave at 0 are accepted unless they are the active entry; the active entry must be
// 1..4.
std::optional<std::string> FindInvalidField(const SetupTable& table, int laserCount = kLaserCount);
// As FindInvalidField, and also every linearity element the editor does not show but the plot
// corrections read must be a finite number: what a table must pass before it drives a plot.
std::optional<std::string> FindUnplottableField(const SetupTable& table, int laserCount = kLaserCount);
// "diameter[1] = 0.0000 is outside 10.0000..159.9900" and the like, for a field that
// FindInvalidField or FindUnplottableField named.
std::string InvalidFieldMessage(const SetupTable& table, std::string_view name, int laserCount = kLaserCount);

// Copies the byte ranges that the editor works on (linearity tables, profiles, diameters,
// error, alignment and service values, the encoder flag); the rest is never touched.
void CopyEditableRanges(const SetupTable& from, SetupTable& to);

// The print options of the setup table's printout.
class PrintOptionsDialog : public platform::ModalDialog {
 public:
  std::string_view Caption() const override { return "Print setup table"; }

  std::string serialText;        // "S/N"
  bool diametersChecked = false;    // "Drum diameter table"
  bool lightProfileChecked = false;  // "User light profile"

  bool accepted = false;
  bool diameterOption = false, lightOption = false;
  std::string serial;

  // Clears the result; the check boxes keep their marks.
  void Show() { accepted = diameterOption = lightOption = false; }
  // "Print".
  void Accept() {
    diameterOption = diametersChecked;
    lightOption = lightProfileChecked;
    serial = serialText.substr(0, 64);
    accepted = true;
  }
  // "Cancel".
  void Cancel() { accepted = false; }
};

// What became of a value entered in a field.
enum class EntryResult { Stored, UnknownField, NotEditable, Refused };
struct Entry {
  EntryResult result = EntryResult::Stored;
  std::string message;  // why it was not stored
  explicit operator bool() const { return result == EntryResult::Stored; }
};

// The setup table editor "SetupTableEditor" (caption "Photoplotter parameter"). It edits a working
// copy of the live table's editable ranges; only OK lets the caller copy it back. Table cells
// are stored in the working copy as they are entered; the single fields (the error values, the
// service values, the active entry) are held as the editor shows them and reach the working
// copy on OK.
class SetupTableEditor : public platform::ModalDialog {
 public:
  SetupTableEditor(SetupTable& live, platform::Interaction& ui, int laserCount = kLaserCount)
      : live_(live), ui_(ui), laserCount_(laserCount) {}
  std::string_view Caption() const override { return "Photoplotter parameter"; }

  // The "Setup table" command's first step: the working copy from the live table.
  void LoadWorkingCopy();
  // Copies the working copy back into `table` (after OK).
  void StoreWorkingCopy(SetupTable& table) const { CopyEditableRanges(work_, table); }

  // Shows the editor: every field from the working copy, the active-entry list rebuilt, the
  // service fields disabled, accepted cleared.
  void Show();

  // A value typed into a field (by stable name). A value outside the field's limits, or text
  // that is not a number of the field's form, is refused and not stored; a service field is
  // refused until "Make editable".
  Entry Enter(std::string_view name, std::string_view text);
  // The value a field shows now.
  std::string Shown(std::string_view name) const;

  // The current cell of the drum diameter table moved (column 0 row number, 1 check box,
  // 2 "Name", 3 "Dia[mm]"); entering the "Name" column rebuilds the active-entry list.
  void DiameterCellChanged(int row, int column);
  // The active-entry list: the diameter names, "[" + name + "]" for names shorter than 3.
  const std::vector<std::string>& ActiveDiameterNames() const { return activeDiameterNames_; }
  int ActiveDiameterIndex() const { return activeDiameter_ - 1; }  // -1: nothing selected
  // Choosing an item makes that entry active at once.
  void ChooseActiveDiameter(int item);

  // "Make editable": enables the service page's fields.
  void MakeEditable() { serviceEditable_ = true; }
  bool ServiceEditable() const { return serviceEditable_; }

  // "OK": refused (false, with the field named) while a value is outside its limits; otherwise
  // the single fields go into the working copy, accepted is set and the editor closes.
  bool Accept();
  // "Cancel".
  void Cancel() { accepted = false; }
  // "Clear tables": after "Are you sure?" is answered OK, the clear defaults go into the live
  // table at once and the editor shows them. True when cleared.
  bool ClearTables();
  // "Print": the printer, then the print options, then the printout of what the editor shows.
  // True when the document was delivered.
  bool Print();

  // The laser-count rules: the intensity table's column headings and the alignment rows' names.
  std::vector<std::string> LightTableHeadings() const;
  std::vector<std::string> AlignmentRowNames() const;

  // What the printout shows: the working copy's table entries with the single values as the
  // editor's fields show them.
  SetupTable PrintedValues() const;

  bool accepted = false;
  PrintOptionsDialog printOptions;
  // Where the last printout went and how many pages it had.
  std::string printTarget;
  int printedPages = 0;

 private:
  void RebuildActiveDiameterNames();
  void LoadFields();

  SetupTable& live_;
  platform::Interaction& ui_;
  int laserCount_;
  SetupTable work_;    // the working copy
  SetupTable fields_;  // what the single fields show (only those fields are used)
  int activeDiameter_ = 0;
  std::vector<std::string> activeDiameterNames_;
  bool serviceEditable_ = false;
};

}  // namespace console
