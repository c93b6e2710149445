/*
 * Checks the setup table editor and its printout, starting from tables filled by
 * ApplyStartupDefaults. The editor is driven in a fixed order: LoadWorkingCopy copies the live
 * table, Show displays it, Enter stores a named field from text, and Accept then StoreWorkingCopy
 * copy the result back. Shown reads a field as displayed, so refused or cancelled edits can be
 * checked. The Console helper runs the same editor as a modal dialog from ConsoleWindow, so OK,
 * Cancel and saving to a temporary file can be tested. Printout tests draw into a RecordingPrinter
 * and find text and lines by page-unit positions derived from the page size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "console/console_window.h"
#include "console/setup_editor.h"
#include "console/setup_printout.h"
#include "support/recording_printer.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace console {
namespace {

using testing_support::RecordingPrinter;
using testing_support::ScriptedInteraction;
using testing_support::TempDir;

// Tests starting from Defaults rely on what ApplyStartupDefaults sets, such as diameter entries
// 2..4 left at 0 (see FindInvalidField).
SetupTable Defaults() {
  SetupTable t;
  t.ApplyStartupDefaults();
  return t;
}

// Each case gets a fresh editor, so a value stored by one case cannot affect the next. Values just
// inside a limit are stored and values just past it are refused: diameter[1] takes 159.99 but not
// 160, and drum-linearity takes -1.0000 but not 1.0001. Text with more decimals than the field
// keeps is refused, as are exponent forms, nan and empty text.
TEST(SetupEditor, FieldsTakeOnlyValuesWithinTheirLimits) {
  struct Case {
    const char* name;
    const char* text;
    EntryResult result;
  };
  // Indices are checked against each array: drum-linearity runs 1..69 and profile 1..20, so 70 and
  // 21 are unknown names, as is screw-linearity index 0. Service-page fields answer NotEditable
  // until MakeEditable is called.
  const Case cases[] = {
      {"diameter[1]", "120.02", EntryResult::Stored},
      {"diameter[1]", "159.99", EntryResult::Stored},
      {"diameter[1]", "160", EntryResult::Refused},
      {"diameter[1]", "9.9999", EntryResult::Refused},
      {"drum-linearity[12]", "0.004", EntryResult::Stored},
      {"drum-linearity[69]", "-1.0000", EntryResult::Stored},
      {"drum-linearity[12]", "1.0001", EntryResult::Refused},
      {"drum-linearity[12]", "0.00001", EntryResult::Refused},  // more than the field's 4 decimals
      {"drum-linearity[70]", "0", EntryResult::UnknownField},
      {"screw-linearity[0]", "0", EntryResult::UnknownField},
      {"angle-error", "-2", EntryResult::Stored},
      {"angle-error", "2.5", EntryResult::Refused},
      {"angle-error", "nan", EntryResult::Refused},
      {"angle-error", "1e-3", EntryResult::Refused},
      {"angle-error", "", EntryResult::Refused},
      {"screw-error", "-1.5", EntryResult::Refused},
      {"profile[20].intensity", "255", EntryResult::Stored},
      {"profile[20].intensity", "256", EntryResult::Refused},
      {"profile[3].intensity", "15.5", EntryResult::Refused},
      {"profile[3].intensity", "99999999999999999999", EntryResult::Refused},
      {"profile[21].intensity", "1", EntryResult::UnknownField},
      {"profile[3].intensity2", "1", EntryResult::UnknownField},  // four lasers: laser 1 only
      {"active-diameter", "4", EntryResult::Stored},
      {"active-diameter", "0", EntryResult::Refused},
      {"diameter[2].check", "1", EntryResult::Stored},
      {"diameter[2].check", "2", EntryResult::Refused},
      {"laser-displacement[1]", "10", EntryResult::NotEditable},  // service page, not enabled
      {"overburn", "3", EntryResult::NotEditable},
      {"diameter", "120", EntryResult::UnknownField},
      {"diameter[1]x", "120", EntryResult::UnknownField},
  };
  for (const Case& c : cases) {
    SetupTable live = Defaults();
    ScriptedInteraction ui;
    SetupTableEditor editor(live, ui);
    editor.LoadWorkingCopy();
    // Show must follow LoadWorkingCopy so that Shown reads the loaded values.
    editor.Show();
    // The text shown before the entry is kept so the test can check that a rejected entry leaves
    // the field's text unchanged.
    const std::string before = editor.Shown(c.name);
    const Entry entry = editor.Enter(c.name, c.text);
    EXPECT_EQ(c.result, entry.result) << c.name << "=" << c.text << ": " << entry.message;
    // Only results other than Stored must carry a message and leave the field unchanged.
    if (c.result == EntryResult::Stored) continue;
    EXPECT_FALSE(entry.message.empty());
    EXPECT_EQ(before, editor.Shown(c.name)) << c.name << ": a refused value must not be stored";
  }
}

// Names may be up to 64 characters long. The message for an unknown name lists the valid forms.
// Service-page fields can be changed only after MakeEditable, and only until the next Show.
TEST(SetupEditor, NamesAndTheServicePage) {
  SetupTable live = Defaults();
  ScriptedInteraction ui;
  SetupTableEditor editor(live, ui);
  editor.LoadWorkingCopy();
  editor.Show();
  // A 64-character name is the longest one taken; one more character is refused.
  EXPECT_TRUE(editor.Enter("profile[3].name", std::string(64, 'n')));
  EXPECT_EQ(EntryResult::Refused, editor.Enter("profile[3].name", std::string(65, 'n')).result);
  const Entry unknown = editor.Enter("diameters[1]", "1");
  // The message for an unknown name lists the accepted forms with their index ranges.
  EXPECT_NE(std::string::npos, unknown.message.find("drum-linearity[1..69]"));
  EXPECT_NE(std::string::npos, unknown.message.find("profile[1..20].intensity"));

  editor.MakeEditable();  // "Make editable"
  EXPECT_TRUE(editor.Enter("laser-displacement[8]", "-400"));
  EXPECT_EQ(EntryResult::Refused, editor.Enter("laser-displacement[8]", "-401").result);
  EXPECT_TRUE(editor.Enter("align-vert-c[3]", "500"));
  EXPECT_TRUE(editor.Enter("light-correction[4]", "-30"));
  EXPECT_EQ(EntryResult::Refused, editor.Enter("light-correction[4]", "31").result);
  // Index 1 is not a light-correction field, although index 4 is.
  EXPECT_EQ(EntryResult::UnknownField, editor.Enter("light-correction[1]", "0").result);
  EXPECT_TRUE(editor.Enter("use-linear-encoder", "0"));
  // Accept must succeed before StoreWorkingCopy copies the edits into another table. The target
  // starts from the defaults, so only the edited fields differ.
  ASSERT_TRUE(editor.Accept());
  SetupTable out = Defaults();
  editor.StoreWorkingCopy(out);
  EXPECT_EQ(-400, out.LaserDisplacement(8));
  EXPECT_EQ(500, out.AlignVert(9));  // Vert-C row 3 is entry 9
  EXPECT_EQ(-30, out.LightCorrection(4));
  EXPECT_FALSE(out.UseLinearEncoder());

  editor.Show();  // every show disables the service page again
  EXPECT_EQ(EntryResult::NotEditable, editor.Enter("align-hor[1]", "1").result);
}

// The active-diameter list shows each entry's name. Names of one character or none are bracketed,
// so "A" shows as "[A]" and "" as "[]", while "abc" appears as it is.
TEST(SetupEditor, ActiveEntryListBracketsShortNamesAndFollowsTheNameColumn) {
  SetupTable live = Defaults();
  live.SetDiameterName(2, "A");
  live.SetDiameterName(3, "");
  live.SetDiameterName(4, "abc");
  live.SetActiveDiameter(2);
  ScriptedInteraction ui;
  SetupTableEditor editor(live, ui);
  editor.LoadWorkingCopy();
  editor.Show();
  EXPECT_EQ((std::vector<std::string>{"Film 0.1 mm (4mils)", "[A]", "[]", "abc"}), editor.ActiveDiameterNames());
  // ActiveDiameterIndex is zero-based: active entry 2 selects list item 1.
  EXPECT_EQ(1, editor.ActiveDiameterIndex());

  // The list is rebuilt only when the cell moved to is in the Name column (column 2 here). Moving
  // on to column 3 keeps the old text, "[A]", until the next move back into column 2.
  editor.DiameterCellChanged(2, 2);
  ASSERT_TRUE(editor.Enter("diameter[2].name", "Alpha"));
  editor.DiameterCellChanged(2, 3);  // Enter moves on to the diameter: the list is not rebuilt
  EXPECT_EQ("[A]", editor.ActiveDiameterNames()[1]);
  editor.DiameterCellChanged(3, 2);  // into the "Name" column again
  EXPECT_EQ("Alpha", editor.ActiveDiameterNames()[1]);

  // ChooseActiveDiameter takes the zero-based item, so item 3 sets active-diameter to 4.
  editor.ChooseActiveDiameter(3);  // choosing an item makes that entry active at once
  EXPECT_EQ("4", editor.Shown("active-diameter"));

  // An active number outside 1..4 selects nothing.
  live.SetActiveDiameter(0);
  // The live table changed after the editor loaded it, so LoadWorkingCopy and Show must run again
  // before the editor sees the change.
  editor.LoadWorkingCopy();
  editor.Show();
  EXPECT_EQ(-1, editor.ActiveDiameterIndex());
}

// The "Setup table" command with the editor answered by `answer`.
struct Console {
  // Members are built in declaration order, so dir and ui exist before root takes them. Each
  // Console gets its own directory.
  TempDir dir;
  ScriptedInteraction ui;
  ConsoleWindow root{ui, dir.Path()};
  Console() { root.LoadTable(); }
  bool Edit(std::function<bool(SetupTableEditor&)> answer) {
    // The editor runs as a modal dialog, so the test answers it from onModal. If a different
    // dialog were shown, the reference dynamic_cast would throw std::bad_cast.
    ui.onModal = [answer](platform::ModalDialog& d) { return answer(dynamic_cast<SetupTableEditor&>(d)); };
    return root.EditSetupTable();
  }
  SetupTable Saved() const {
    SetupTable t;
    ScriptedInteraction quiet;
    // The file is read back through a separate interaction, so loading messages do not change ui's
    // LastMessage.
    LoadSetupTable(SetupTablePath(dir.Path()), t, quiet);
    return t;
  }
};

// Bytes the editor does not show are set first, so the test can prove OK copies back only the
// edited fields. Cancel leaves both the live table and the saved file as they were. OK updates the
// live table and writes it, so the file equals the live table byte for byte.
TEST(SetupEditor, OnlyOkTakesTheWorkingCopyBackAndSavesIt) {
  Console c;
  // Bytes outside the editor's ranges: the plot dialog's initial values and the reserved tail.
  c.root.table.SetInitial(4512, 5);
  c.root.table.Bytes()[2] = 0x5A;
  c.root.table.Bytes()[5000] = 0xA5;
  const SetupTable before = c.root.table;

  // Cancel: the live table and the file stay as they were.
  EXPECT_FALSE(c.Edit([](SetupTableEditor& e) {
    EXPECT_TRUE(e.Enter("diameter[1]", "130"));
    EXPECT_TRUE(e.Enter("angle-error", "0.5"));
    e.Cancel();
    return false;
  }));
  EXPECT_EQ(before.Bytes(), c.root.table.Bytes());
  // The file still holds the loaded 120, not the cancelled 130.
  EXPECT_EQ(120.0, c.Saved().Diameter(1));

  // OK: the working copy comes back and the file is saved; the other bytes are not touched.
  EXPECT_TRUE(c.Edit([](SetupTableEditor& e) {
    EXPECT_TRUE(e.Enter("diameter[1]", "130"));
    EXPECT_TRUE(e.Enter("angle-error", "0.5"));
    EXPECT_TRUE(e.Enter("profile[1].intensity", "150"));
    return e.Accept();
  }));
  EXPECT_EQ(130.0, c.root.table.Diameter(1));
  EXPECT_EQ(0.5, c.root.table.AngleError());
  EXPECT_EQ(5, c.root.table.InitialResolution());
  EXPECT_EQ(0x5A, c.root.table.Bytes()[2]);
  EXPECT_EQ(0xA5, c.root.table.Bytes()[5000]);
  const SetupTable saved = c.Saved();
  // The whole file matches the live table, so the bytes set at 2 and 5000 were saved as well.
  EXPECT_EQ(c.root.table.Bytes(), saved.Bytes());
  EXPECT_EQ(150, saved.ProfileValue(1, 1));
}

// ClearTables asks first, and a Cancel to that question leaves the table alone. Once confirmed,
// the clearing reaches the live table at once, so cancelling the editor afterwards does not
// restore the old values.
TEST(SetupEditor, ClearTablesAsksAndStaysClearedAfterCancel) {
  Console c;
  c.root.table.SetDiameter(1, 140.0);
  c.root.table.SetProfileValue(1, 1, 42);

  c.ui.answer = platform::MessageAnswer::Cancel;  // "Are you sure?" answered Cancel
  c.Edit([](SetupTableEditor& e) {
    EXPECT_FALSE(e.ClearTables());
    return false;
  });
  EXPECT_EQ(std::string(kAreYouSure), c.ui.LastMessage());
  EXPECT_EQ(140.0, c.root.table.Diameter(1));

  c.ui.answer = platform::MessageAnswer::Ok;
  c.Edit([](SetupTableEditor& e) {
    EXPECT_TRUE(e.ClearTables());
    // Cleared values are shown in the field's own format, four decimals for a diameter.
    EXPECT_EQ("128.0000", e.Shown("diameter[1]"));  // the editor shows the cleared table
    EXPECT_EQ("170", e.Shown("profile[1].intensity"));
    e.Cancel();
    return false;
  });
  // Cancel does not bring the old values back.
  EXPECT_EQ(128.0, c.root.table.Diameter(1));
  EXPECT_EQ(170, c.root.table.ProfileValue(1, 1));
}

// A table holding values outside the limits still opens and shows them, with NaN as "NAN". Accept
// refuses while any field is invalid and names the first one. After each fix the next invalid
// field is reported, until Accept succeeds and the live table passes FindInvalidField.
TEST(SetupEditor, ATableOutsideTheLimitsIsShownButRefusedOnOkUntilFixed) {
  Console c;
  c.root.table.SetDrumLinearity(5, std::nan(""));
  c.root.table.SetGuideCurve(3.0);
  // guide-curve is invalid too, but drum-linearity[5] is reported first; guide-curve is named only
  // after that field is fixed.
  EXPECT_EQ("drum-linearity[5]", FindInvalidField(c.root.table).value_or(""));
  EXPECT_TRUE(c.Edit([&](SetupTableEditor& e) {
    EXPECT_EQ("NAN", e.Shown("drum-linearity[5]"));
    EXPECT_FALSE(e.Accept());
    EXPECT_NE(std::string::npos, c.ui.LastMessage().find("drum-linearity[5]"));
    EXPECT_TRUE(e.Enter("drum-linearity[5]", "0.01"));
    EXPECT_FALSE(e.Accept());
    // The message gives the value and the allowed range, both in the field's four-decimal form.
    EXPECT_NE(std::string::npos, c.ui.LastMessage().find("guide-curve = 3.0000 is outside -2.0000..2.0000"));
    EXPECT_TRUE(e.Enter("guide-curve", "1.5"));
    return e.Accept();
  }));
  EXPECT_FALSE(FindInvalidField(c.root.table));
}

// FindInvalidField returns the first invalid field's name, or an empty optional when every field
// passes.
TEST(SetupEditor, FindInvalidField) {
  EXPECT_FALSE(FindInvalidField(Defaults()));  // the defaults leave entries 2..4 at 0: unused, fine
  SetupTable t = Defaults();
  t.SetActiveDiameter(3);  // ... until one of them is in use
  EXPECT_EQ("diameter[3]", FindInvalidField(t).value_or(""));
  t.SetActiveDiameter(0);
  EXPECT_EQ("active-diameter", FindInvalidField(t).value_or(""));
  // A table built without defaults has active-diameter 0, which is outside its range, so that
  // field is reported.
  EXPECT_EQ("active-diameter", FindInvalidField(SetupTable{}).value_or(""));  // an all-zero file

  t = Defaults();
  t.SetProfileValue(1, 9, -1);
  EXPECT_EQ("profile[9].intensity", FindInvalidField(t).value_or(""));
  t = Defaults();
  t.SetDiameter(4, std::numeric_limits<double>::infinity());
  EXPECT_EQ("diameter[4]", FindInvalidField(t).value_or(""));

  // Elements the editor does not show are not its business, but they must not poison a plot.
  t = Defaults();
  t.SetScrewLinearity(100, std::nan(""));
  EXPECT_FALSE(FindInvalidField(t));
  // FindUnplottableField also covers elements the editor does not show, such as
  // screw-linearity[100], and InvalidFieldMessage describes a NaN there as not a number.
  EXPECT_EQ("screw-linearity[100]", FindUnplottableField(t).value_or(""));
  EXPECT_NE(std::string::npos, InvalidFieldMessage(t, "screw-linearity[100]").find("NAN is not a number"));
}

// With 4 lasers there are 3 light-table headings and 3 alignment rows, each naming a pair of
// adjacent lasers. With 2 lasers there are 4 headings, only the first alignment row is named
// (without spaces), and profile[n].intensity2 is accepted and stored as laser 2's value.
TEST(SetupEditor, LaserCountRules) {
  SetupTable live = Defaults();
  ScriptedInteraction ui;
  SetupTableEditor four(live, ui, 4), two(live, ui, 2);
  EXPECT_EQ(3u, four.LightTableHeadings().size());
  EXPECT_EQ(4u, two.LightTableHeadings().size());
  EXPECT_EQ((std::vector<std::string>{"Las_1 - Las_2", "Las_2 - Las_3", "Las_3 - Las_4"}), four.AlignmentRowNames());
  EXPECT_EQ("Las_1-Las_2", two.AlignmentRowNames()[0]);
  EXPECT_EQ("", two.AlignmentRowNames()[1]);
  two.LoadWorkingCopy();
  two.Show();
  EXPECT_TRUE(two.Enter("profile[2].intensity2", "77"));
  ASSERT_TRUE(two.Accept());
  two.StoreWorkingCopy(live);
  EXPECT_EQ(77, live.ProfileValue(2, 2));
}

// FixedText shows four decimals, and NumberText adds thousands separators to the same digits. Only
// eight significant digits are kept, so -1234567.125 prints as -1234567.1000. NaN and negative
// infinity print as NAN and -INF.
TEST(SetupPrintout, NumberForms) {
  struct Case {
    double v;
    const char* fixed;
    const char* number;
  };
  const Case cases[] = {
      {120.02, "120.0200", "120.0200"},   {-0.0125, "-0.0125", "-0.0125"},
      {0.0, "0.0000", "0.0000"},          {1234.5, "1234.5000", "1,234.5000"},
      {-1234567.125, "-1234567.1000", "-1,234,567.1000"},  // eight significant digits
      {std::nan(""), "NAN", "NAN"},       {-HUGE_VAL, "-INF", "-INF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.fixed, FixedText(c.v)) << c.v;
    EXPECT_EQ(c.number, NumberText(c.v)) << c.v;
  }
  // A value with nine integer digits comes out in exponent form, rounded to eight significant
  // digits.
  EXPECT_EQ("1.2345679E+08", FixedText(123456789.0));
}

TEST(SetupPrintout, LayoutInPageUnits) {
  SetupTable t = Defaults();
  t.SetDrumLinearity(12, 0.004);
  t.SetScrewLinearity(40, -0.0125);
  RecordingPrinter printer(4960, 7015);  // A4 at 600 dpi
  PrintSetupTable(printer, t, "123/45", false, false);
  // L is one sixty-fifth of the page height and C one eighth of its width, so on this page L =
  // 7015 / 65 = 107 and C = 620; each text starts 50 units in from its column's left edge.
  const int L = 7015 / 65, C = 4960 / 8;
  EXPECT_EQ(1, printer.PageCount());
  EXPECT_EQ(std::string(kPrintTitle), printer.Log().title);

  const auto* title = printer.TextAt(50, L);
  ASSERT_NE(nullptr, title);
  EXPECT_EQ("Photoplotter setup table   SN 123/45", title->text);
  EXPECT_EQ("Courier New", title->font.name);
  // The title's font is half a line taller than the body's L - 10: 107 - 10 + 53 = 150.
  EXPECT_EQ(L - 10 + L / 2, title->font.height);
  EXPECT_TRUE(title->font.bold && title->font.underline);
  ASSERT_NE(nullptr, printer.TextAt(50, 4 * L));
  EXPECT_EQ("Drum diameter              120.0000 [mm]", printer.TextAt(50, 4 * L)->text);
  EXPECT_EQ(L - 10, printer.TextAt(50, 4 * L)->font.height);
  // Row 12 in the first half, row 40 (400 mm) in the second half.
  ASSERT_NE(nullptr, printer.TextAt(C + 50, 31 * L));
  EXPECT_EQ("0.0040", printer.TextAt(C + 50, 31 * L)->text);
  // Rows lie one line apart from 20 L, 10 mm per row. Row 12 (120 mm) is at 31 L in the first
  // half. The second half starts again at 20 L with row 33, so row 40 is at 27 L and row 64 (640
  // mm) at 51 L.
  EXPECT_EQ("120", printer.TextAt(50, 31 * L)->text);
  ASSERT_NE(nullptr, printer.TextAt(7 * C + 50, 27 * L));
  EXPECT_EQ("-0.0125", printer.TextAt(7 * C + 50, 27 * L)->text);
  EXPECT_EQ("400", printer.TextAt(6 * C + 50, 27 * L)->text);
  EXPECT_EQ("640", printer.TextAt(6 * C + 50, 51 * L)->text);

  // The thick line between the tables, four dashed and two solid column lines, 33 row lines.
  EXPECT_EQ(1, printer.CountLines(15, platform::PrintPen::Solid));
  // The thick divider is 15 units wide and runs 30 units left of column 4's text, from 16 L to 52
  // L.
  EXPECT_TRUE(printer.HasLine(4 * C + 50 - 30, 16 * L, 4 * C + 50 - 30, 52 * L, 15));
  EXPECT_EQ(4, printer.CountLines(2, platform::PrintPen::Dash));
  EXPECT_EQ(2, printer.CountLines(8, platform::PrintPen::Solid));
  EXPECT_EQ(33, printer.CountLines(2, platform::PrintPen::Solid));
  EXPECT_TRUE(printer.HasLine(50, 20 * L - 3, 4960, 20 * L - 3, 2));
  EXPECT_EQ(nullptr, printer.TextAt(50, 54 * L));  // no diameter table without the option
}

// With both options the diameter table follows on page one from 54 L, and the laser intensity
// table takes a second page. TextAt's third argument picks the page. Active entry 0 prints entry
// 1's diameter.
TEST(SetupPrintout, OptionsAndTheActiveEntry) {
  SetupTable t = Defaults();
  t.SetDiameter(2, 125.5);
  t.SetActiveDiameter(0);  // prints entry 1's diameter
  RecordingPrinter printer(2400, 3300);
  PrintSetupTable(printer, t, "", true, true);
  const int L = 3300 / 65, C = 2400 / 8;
  EXPECT_EQ(2, printer.PageCount());
  EXPECT_EQ("Drum diameter              120.0000 [mm]", printer.TextAt(50, 4 * L)->text);
  EXPECT_EQ("Drum diameter table", printer.TextAt(50, 54 * L)->text);
  EXPECT_EQ("2 By user defined text 2", printer.TextAt(50, 60 * L)->text);
  EXPECT_EQ("125.5000", printer.TextAt(4 * C + 50, 60 * L)->text);  // drawn over twenty blanks
  EXPECT_EQ("Laser intensity table", printer.TextAt(50, 2 * L, 2)->text);
  EXPECT_EQ(" 1 1625 dpi, fast speed", printer.TextAt(50, 6 * L, 2)->text);
  EXPECT_EQ("20 By user defined text 20", printer.TextAt(50, 25 * L, 2)->text);
  EXPECT_EQ("0", printer.TextAt(3 * C + 50, 25 * L, 2)->text);
  EXPECT_EQ(21, printer.CountLines(2, platform::PrintPen::Solid, 2));
  EXPECT_TRUE(printer.HasLine(50, 26 * L, 7 * C + 50, 26 * L, 2, 2));

  // Without the laser table option the printout stays on one page, even with the diameter table.
  RecordingPrinter one(2400, 3300);
  PrintSetupTable(one, t, "", true, false);
  EXPECT_EQ(1, one.PageCount());
}

// The "Print" button: printer, options, then the editor's values as shown (not yet OK'd).
TEST(SetupPrintout, PrintButtonUsesTheEditorsValues) {
  SetupTable live = Defaults();
  // ChoosePrinter hands out a RecordingPrinter sharing log, so what was printed can still be read
  // after the editor releases the printer.
  struct PrintingUi : ScriptedInteraction {
    std::shared_ptr<testing_support::PrintLog> log = std::make_shared<testing_support::PrintLog>();
    bool havePrinter = true;
    std::unique_ptr<platform::Printer> ChoosePrinter() override {
      if (!havePrinter) return nullptr;
      return std::make_unique<RecordingPrinter>(2400, 3300, log);
    }
  } ui;
  SetupTableEditor editor(live, ui);
  editor.LoadWorkingCopy();
  editor.Show();
  ASSERT_TRUE(editor.Enter("angle-error", "0.25"));
  ui.onModal = [](platform::ModalDialog& d) {
    auto& options = dynamic_cast<PrintOptionsDialog&>(d);
    // A 70-character serial is typed; the editor keeps only its first 64 characters.
    options.serialText = std::string(70, '9');
    options.Accept();
    return true;
  };
  ASSERT_TRUE(editor.Print());
  EXPECT_EQ(64u, editor.printOptions.serial.size());
  EXPECT_EQ(1, editor.printedPages);
  EXPECT_TRUE(ui.log->delivered);
  bool shown = false;
  // The printout is searched for the angle-error line carrying the entered, not yet accepted,
  // 0.25.
  for (const auto& t : ui.log->texts) shown |= t.text == "Angle error                0.2500 [mm]";
  EXPECT_TRUE(shown);                 // the field as shown ...
  EXPECT_EQ(0.0, live.AngleError());  // ... though nothing was accepted yet

  ui.havePrinter = false;  // the printer dialog cancelled
  EXPECT_FALSE(editor.Print());
  ui.havePrinter = true;
  ui.onModal = [](platform::ModalDialog&) { return false; };  // the options cancelled
  EXPECT_FALSE(editor.Print());
}

}  // namespace
}  // namespace console
