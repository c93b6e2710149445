// plotdeck setup: the machine's setup table on the command line.

#include "ui/cli/plotdeck_setup.h"

#include "platform/printable.h"
#include "ui/cli/file_guard.h"
#include "ui/cli/lengths.h"
#include "ui/cli/output_guard.h"
#include "ui/cli/output_target.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>

#include "console/setup_editor.h"
#include "ui/cli/file_kinds.h"
#include "platform/pdf_print.h"
#include "platform/text.h"

namespace cli {

namespace {

using console::FieldNumber;
using console::FieldText;
using console::SetupTable;

// Sets the dialog answers for one command and takes them away again afterwards.
class DialogAnswers {
 public:
  // The answers are moved into the terminal for this command. The destructor clears them and also
  // clears choosePrinter, which RunSetupPrint sets after constructing this object and which
  // captures that function's locals by reference.
  DialogAnswers(Terminal& terminal, platform::DialogTable<> answers) : terminal_(terminal) {
    terminal_.dialogAnswers = std::move(answers);
  }
  ~DialogAnswers() {
    terminal_.dialogAnswers.Clear();
    terminal_.choosePrinter = nullptr;
  }
  // Not copyable: a copy's destructor would clear the terminal's answers while the original still
  // expects them to be set.
  DialogAnswers(const DialogAnswers&) = delete;
  DialogAnswers& operator=(const DialogAnswers&) = delete;

 private:
  Terminal& terminal_;
};

// A name from the table as the terminal shows it: UTF-8, its control characters escaped.
std::string Utf8(const std::string& ansi) { return platform::Printable(platform::AnsiToUtf8(ansi)); }

// Pads with spaces up to width and never truncates, so "abc" at width 5 gives "abc  " and an
// overlong text keeps its full length.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Right-aligns within width: "7" at width 3 gives "  7"; a longer text is returned whole.
std::string Right(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// A label, its value and the names under which `setup set` changes it.
void Row(const std::string& label, const std::string& value, const std::string& names) {
  // The label is padded to 30 columns and the value to 14, so the names under which set changes
  // the field line up in a third column.
  std::cout << "  " << Padded(label, 30) << Padded(value, 14) << names << "\n";
}

// Values are read through FieldText by the same names that `setup set` takes, so what show prints
// is the text set accepts for that field.
void ShowText(const SetupTable& t, const std::string& path, bool all) {
  auto text = [&t](const std::string& name) { return FieldText(t, name); };
  std::cout << "Setup table " << path << "\n\nDrum diameters [mm]  (diameter[n], diameter[n].name, diameter[n].check, "
               "active-diameter)\n";
  // The four drum diameters: the active one is marked with "*", its check state with "[x]", and
  // the value is right-aligned to 9 columns.
  for (int n = 1; n <= 4; ++n) {
    const std::string e = "diameter[" + std::to_string(n) + "]";
    std::cout << (n == t.ActiveDiameter() ? "  * " : "    ") << n << (t.DiameterCheck(n) ? " [x] " : " [ ] ")
              << Right(text(e), 9) << "  " << Utf8(t.DiameterName(n)) << "\n";
  }
  // An active-diameter outside 1-4 marks no row above, so it is said here.
  if (t.ActiveDiameter() < 1 || t.ActiveDiameter() > 4) {
    std::cout << "  no active entry (active-diameter is " << t.ActiveDiameter() << ")\n";
  }
  std::cout << "\n";
  Row("Angle error [mm]", text("angle-error"), "angle-error");
  Row("Screw error for 300 mm", text("screw-error"), "screw-error");
  Row("Right side difference", text("right-side-difference"), "right-side-difference");
  Row("Guide curve [mm]", text("guide-curve"), "guide-curve");

  std::cout << "\nIntensity profiles, lasers 1-4  (profile[n].name, profile[n].intensity)\n";
  // One row per profile: its name, then its intensity for each laser in order from 1 to
  // kLaserCount.
  for (int p = 1; p <= console::kProfiles; ++p) {
    std::cout << "  " << Right(std::to_string(p), 2) << "  " << Padded(Utf8(t.ProfileName(p)), 30);
    for (int c = 1; c <= console::kLaserCount; ++c) std::cout << Right(std::to_string(t.ProfileValue(c, p)), 5);
    std::cout << "\n";
  }
  std::cout << "\nThe plot dialog opens with resolution item " << t.InitialResolution() << ", profile item "
            << t.InitialProfile() << ", left border " << t.InitialLeftBorder() << " mm, top border "
            << t.InitialTopBorder() << ", mirror " << t.InitialMirror() << ", negative " << t.InitialNegative() << "\n";
  // Without --all the output ends here.
  if (!all) return;

  std::cout << "\nLinearity [mm]  (drum-linearity[n], screw-linearity[n])\n     n  pos[mm]      drum     screw\n";
  // Linearity points 1-69 lie 10 mm apart: row 1 is at 10 mm and row 69 at 690 mm.
  for (int i = 1; i <= 69; ++i) {
    std::cout << "  " << Right(std::to_string(i), 4) << Right(std::to_string(10 * i), 9)
              << Right(text("drum-linearity[" + std::to_string(i) + "]"), 10)
              << Right(text("screw-linearity[" + std::to_string(i) + "]"), 10) << "\n";
  }
  std::cout << "\nService values (changed only with --service)\n";
  std::cout << "  Horizontal laser displacement [x 0.0025 mm]  (laser-displacement[n])\n";
  for (int r = 1; r <= 8; ++r) {
    char position[32];
    // Laser displacement rows are 32.5 mm apart from 130 mm: row 1 shows 130.00 and row 8 shows
    // 130 + 32.5 × 7 = 357.50.
    std::snprintf(position, sizeof position, "%10.2f", 130 + 32.5 * (r - 1));
    std::cout << "    " << r << "  " << position << " mm" << Right(text("laser-displacement[" + std::to_string(r) + "]"), 7)
              << "\n";
  }
  std::cout << "  Laser alignment  (align-hor[n], align-vert-a[n], align-vert-b[n], align-vert-c[n])\n"
            << "    " << Padded("", 16) << "    Hor. Vert-A Vert-B Vert-C\n";
  // The three alignment rows are the adjacent laser pairs, indexed by r - 1.
  const char* rows[] = {"Las_1 - Las_2", "Las_2 - Las_3", "Las_3 - Las_4"};
  for (int r = 1; r <= 3; ++r) {
    const std::string n = "[" + std::to_string(r) + "]";
    std::cout << "    " << r << " " << Padded(rows[r - 1], 14) << Right(text("align-hor" + n), 8)
              << Right(text("align-vert-a" + n), 7) << Right(text("align-vert-b" + n), 7)
              << Right(text("align-vert-c" + n), 7) << "\n";
  }
  Row("Carriage error [x 0.001 mm]",
      text("carriage-error[1]") + " " + text("carriage-error[2]") + " " + text("carriage-error[3]"), "carriage-error[1..3]");
  Row("Light correction, lasers 2-4",
      text("light-correction[2]") + " " + text("light-correction[3]") + " " + text("light-correction[4]"),
      "light-correction[2..4]");
  Row("Overburn [x 0.01 mm]", text("overburn"), "overburn");
  Row("Use linear encoder", t.UseLinearEncoder() ? "yes" : "no", "use-linear-encoder");
  // A field that makes the table unplottable is named after the listing, but show still exits 0.
  if (const auto bad = console::FindUnplottableField(t)) {
    std::cout << "\nwarning: " << console::InvalidFieldMessage(t, *bad) << "\n";
  }
}

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// JSON has no NaN or Infinity, so those values become null; to_chars gives the shortest form that
// round-trips, so 120.02 is written as 120.02.
std::string JsonNumber(double v) {
  if (!std::isfinite(v)) return "null";
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string(buffer, end) : "null";
}

// Fields are written in EditorFields order under the names set accepts; each entry after the first
// is preceded by a comma, so no trailing comma occurs.
void ShowJson(const SetupTable& t, const std::string& path) {
  std::cout << "{\n  \"file\": " << JsonString(path) << ",\n  \"fields\": {";
  bool first = true;
  for (const console::EditorField& f : console::EditorFields()) {
    std::cout << (first ? "\n" : ",\n") << "    " << JsonString(f.name) << ": ";
    first = false;
    // Text fields are converted from the table's encoding to UTF-8, as in the text view; a number
    // field without a value is written as 0.
    if (f.kind == console::FieldKind::Text) std::cout << JsonString(Utf8(FieldText(t, f.name)));
    else std::cout << JsonNumber(FieldNumber(t, f.name).value_or(0));
  }
  std::cout << "\n  },\n  \"plot-dialog\": {\"resolution-item\": " << t.InitialResolution()
            << ", \"profile-item\": " << t.InitialProfile() << ", \"left-border\": " << t.InitialLeftBorder()
            << ", \"top-border\": " << t.InitialTopBorder() << ", \"mirror\": " << t.InitialMirror()
            << ", \"negative\": " << t.InitialNegative() << "},\n  \"invalid-field\": ";
  // invalid-field is the first unplottable field's name, or null when the table can be plotted.
  const auto bad = console::FindUnplottableField(t);
  std::cout << (bad ? JsonString(*bad) : "null") << "\n}\n";
}

// The current cell of the drum diameter table moves to the column of a diameter field before a
// value is typed there, as it does in the editor.
void MoveToCell(console::SetupTableEditor& editor, const std::string& name) {
  // "diameter[" is 9 characters, so name[9] is the row digit and the rest starts after the "]" at
  // index 10. "diameter[2].name" gives row 2 and column 2, "diameter[3].check" gives column 1, and
  // "diameter[1]" leaves an empty rest and gives column 3. Only single-digit rows are read this
  // way, and names such as "active-diameter" are ignored. The size check keeps substr(11) in
  // range.
  if (name.rfind("diameter[", 0) != 0 || name.size() < 11) return;
  const int row = name[9] - '0';
  const std::string rest = name.substr(11);
  editor.DiameterCellChanged(row, rest == ".name" ? 2 : rest == ".check" ? 1 : 3);
}

}  // namespace

// The subcommand pointers are kept so that Run can ask which one was parsed; the option values are
// written straight into the member argument structs.
SetupCommands::SetupCommands(CLI::App& app) {
  setup_ = app.add_subcommand("setup", "show, change, clear, print, export or import the machine's setup table");
  setup_->require_subcommand(1);

  show_ = setup_->add_subcommand("show", "show the setup table");
  show_->add_flag("--all", showArgs_.all, "also the linearity tables and the service values");
  show_->add_flag("--json", showArgs_.json, "every field by its name, as JSON");

  set_ = setup_->add_subcommand("set", "change values through the setup table editor (all or none are taken)");
  set_->add_option("NAME=VALUE", setArgs_.assignments,
                   "e.g. diameter[1]=120.02 active-diameter=1 profile[3].intensity=150 profile[3].name=\"4064 dpi\" "
                   "drum-linearity[12]=0.004 angle-error=-0.01")
      ->required();
  set_->add_flag("--service", setArgs_.service, "\"Make editable\": allow the service values too");

  clear_ = setup_->add_subcommand("clear", "\"Clear tables\": the cleared defaults (profiles 1-7 with their intensities)");
  clear_->add_flag("--yes", clearYes_, "answer \"Are you sure?\" with OK");

  print_ = setup_->add_subcommand("print", "print the setup table (or write the printout as PDF)");
  print_->add_option("--serial", printArgs_.serial, "the plotter's serial number for the title, at most 64 characters")
      ->check(AtMostCharacters(64));
  print_->add_flag("--diameters", printArgs_.diameters, "also the drum diameter table");
  print_->add_flag("--light-profile", printArgs_.lightProfile, "a second page with the laser intensity table");
  auto* printer = print_->add_option("--printer", printArgs_.printer, "CUPS printer (default: the default printer)");
  auto* output = print_->add_option("-o,--output", printArgs_.output,
                                    "write a PDF file instead of printing; - writes it to standard output");
  // -o and --printer exclude each other: a PDF file and a CUPS printer are the two possible
  // targets.
  printer->excludes(output);
  AddForceFlag(print_, printArgs_.force, "replace a job, film, plot job, setup table, Gerber or Excellon file given as -o");

  export_ = setup_->add_subcommand("export", "write the setup table to a .phs file");
  export_->add_option("FILE", exportFile_, "setup table file (.phs)")->required();
  AddForceFlag(export_, exportForce_, "replace FILE even when it is not a setup table");
  import_ = setup_->add_subcommand("import", "read a .phs file into the setup table");
  import_->add_option("FILE", importFile_, "setup table file (.phs)")->required();
}

// setup requires exactly one subcommand, so when none of the first five was parsed, import is the
// one left.
int SetupCommands::Run(console::ConsoleWindow& root, Terminal& terminal) {
  if (show_->parsed()) return RunSetupShow(showArgs_, root);
  if (set_->parsed()) return RunSetupSet(setArgs_, root, terminal);
  if (clear_->parsed()) return RunSetupClear(clearYes_, root, terminal);
  if (print_->parsed()) return RunSetupPrint(printArgs_, root, terminal);
  if (export_->parsed()) return RunSetupExport(exportFile_, exportForce_, root, terminal);
  return RunSetupImport(importFile_, root, terminal);
}

// The table has already been loaded by main; show only reads it and always exits 0.
int RunSetupShow(const SetupShowArgs& args, console::ConsoleWindow& root) {
  const std::string path = console::SetupTablePath(root.ProgramDirectory());
  const console::ConsoleSession session(root);
  if (args.json) ShowJson(root.table, path);
  else ShowText(root.table, path, args.all);
  return 0;
}

// Every assignment is split and converted before the editor opens, so a malformed one changes
// nothing. The split is at the first "=", so "profile[3].name=a=b" sets the name to "a=b". A
// missing "=" or an empty name exits 2; text that the table's encoding cannot hold exits 1.
int RunSetupSet(const SetupSetArgs& args, console::ConsoleWindow& root, Terminal& terminal) {
  std::vector<std::pair<std::string, std::string>> values;
  for (const std::string& a : args.assignments) {
    const std::size_t eq = a.find('=');
    if (eq == std::string::npos || eq == 0) {
      std::cerr << "setup set: \"" << a << "\" is not NAME=VALUE\n";
      return 2;
    }
    const std::optional<std::string> value = platform::Utf8ToAnsi(a.substr(eq + 1));
    if (!value) {
      std::cerr << a.substr(0, eq) << ": the text has characters that the setup table cannot store\n";
      return 1;
    }
    values.emplace_back(a.substr(0, eq), *value);
  }
  int status = 0;
  platform::DialogTable<> table;
  // When EditSetupTable shows the editor, the values are entered in the order given. The first
  // refusal cancels the editor, so none are taken; an unknown field sets status 2 and any other
  // refusal sets 1.
  table.On<console::SetupTableEditor>([&](console::SetupTableEditor& edited) {
    console::SetupTableEditor* editor = &edited;
    // Make editable must come before any Enter, or service values would be refused.
    if (args.service) editor->MakeEditable();
    for (const auto& [name, value] : values) {
      MoveToCell(*editor, name);
      const console::Entry entry = editor->Enter(name, value);
      if (!entry) {
        std::cerr << entry.message << "\n";
        status = entry.result == console::EntryResult::UnknownField ? 2 : 1;
        editor->Cancel();
        return false;
      }
    }
    // Accept can still refuse a value that each Enter accepted on its own.
    if (!editor->Accept()) {  // the editor has named the field
      status = 1;
      return false;
    }
    return true;
  });
  const DialogAnswers answers(terminal, std::move(table));
  const bool saved = console::InConsoleSession(root, [&] { return root.EditSetupTable(); });
  // Without a save, the status from the handler is returned; if the handler never ran or failed
  // nothing, the exit is 1.
  if (!saved) return status != 0 ? status : 1;
  // Even after a save, an error the terminal reported (for example while writing the file) makes
  // the command fail.
  if (terminal.ReportedError()) return 1;
  std::cout << "Setup table " << console::SetupTablePath(root.ProgramDirectory()) << ": " << values.size()
            << (values.size() == 1 ? " value" : " values") << " set\n";
  return 0;
}

int RunSetupClear(bool yes, console::ConsoleWindow& root, Terminal& terminal) {
  // assumeYes answers the editor's "Are you sure?" with OK only when --yes was given.
  terminal.assumeYes = yes;
  bool cleared = false;
  platform::DialogTable<> table;
  table.On<console::SetupTableEditor>([&](console::SetupTableEditor& editor) {
    // "Clear tables" changes the live table at once; the editor is then left with Cancel.
    cleared = editor.ClearTables();
    editor.Cancel();
    return false;
  });
  const DialogAnswers answers(terminal, std::move(table));
  console::InConsoleSession(root, [&] { return root.EditSetupTable(); });  // the cleared table is written here
  // cleared stays false when the editor was never shown or ClearTables refused, so those cases
  // exit 1 as well.
  if (!cleared || terminal.ReportedError()) return 1;
  std::cout << "Setup table " << console::SetupTablePath(root.ProgramDirectory()) << " cleared\n";
  return 0;
}

int RunSetupPrint(const SetupPrintArgs& args, console::ConsoleWindow& root, Terminal& terminal) {
  // The -o target is checked before any dialog runs, so a refused replacement prints nothing.
  if (const int refused = CheckOutput(OutputPath(args.output), {}, "", args.force)) return refused;
  std::optional<OutputTarget> pdf;
  // pdf stays empty when printing to CUPS; its presence later chooses the printer, the finish step
  // and the name shown.
  if (!args.output.empty()) pdf.emplace(OutputPath(args.output), ".pdf");
  // The serial is converted to the table's encoding; text it cannot hold is a usage error (exit
  // 2).
  const std::optional<std::string> serial = platform::Utf8ToAnsi(args.serial);
  if (!serial) {
    std::cerr << "--serial: the text has characters that the printout cannot show\n";
    return 2;
  }
  bool printed = false;
  platform::DialogTable<> table;
  // The print options dialog is answered from the flags and accepted.
  table.On<console::PrintOptionsDialog>([&](console::PrintOptionsDialog& options) {
    options.serialText = *serial;
    options.diametersChecked = args.diameters;
    options.lightProfileChecked = args.lightProfile;
    options.Accept();
    return true;
  });
  table.On<console::SetupTableEditor>([&](console::SetupTableEditor& editor) {
    // The editor only prints and is then cancelled, so printing never changes the table.
    printed = editor.Print();
    editor.Cancel();
    return false;
  });
  const DialogAnswers answers(terminal, std::move(table));
  // Assigned after the DialogAnswers object, whose destructor resets it before pdf and args go out
  // of scope. An empty --printer name is passed as it stands; a PrintError is printed and yields a
  // null printer.
  terminal.choosePrinter = [&]() -> std::unique_ptr<platform::Printer> {
    try {
      if (pdf) return platform::OpenPdfFilePrinter(pdf->Path());
      return platform::OpenCupsPrinter(args.printer);
    } catch (const platform::PrintError& e) {
      std::cerr << e.what() << "\n";
      return nullptr;
    }
  };
  console::InConsoleSession(root, [&] { return root.EditSetupTable(); });
  // Finish is called only after a successful print, because || stops at !printed; a PDF that
  // cannot be finished also exits 1.
  if (!printed || (pdf && !pdf->Finish())) return 1;
  const int pages = root.setupEditor.printedPages;
  std::cout << "Printed the setup table (" << pages << (pages == 1 ? " page" : " pages") << ") to "
            << (pdf ? pdf->Name() : root.setupEditor.printTarget) << "\n";
  return 0;
}

// MayReplace runs first, and && keeps ExportSetupTable from running when the replacement is
// refused.
int RunSetupExport(const std::string& file, bool force, console::ConsoleWindow& root, Terminal& terminal) {
  const bool ok = console::InConsoleSession(root, [&] {
    return MayReplace(AbsolutePath(file), kSetupTableKind, force) &&
           console::ExportSetupTable(AbsolutePath(file), root.table, terminal);
  });
  if (ok) std::cout << "Exported the setup table to " << file << "\n";
  return ok ? 0 : 1;
}

int RunSetupImport(const std::string& file, console::ConsoleWindow& root, Terminal& terminal) {
  // The import is done only when the live table is written (a read-only or full program
  // directory must not look like success).
  if (!root.ImportTable(AbsolutePath(file))) return 1;
  const std::string tablePath = console::SetupTablePath(root.ProgramDirectory());
  std::cout << "Imported " << file << " into " << tablePath << "\n";
  // An unplottable field after import is only a warning: the import itself succeeded and the exit
  // stays 0.
  if (const auto bad = console::FindUnplottableField(root.table)) {
    std::cerr << "warning: " << console::InvalidFieldMessage(root.table, *bad) << "\n";
  }
  return 0;
}

}  // namespace cli
