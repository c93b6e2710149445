// filmsetter's aperture, drill, preview, print and clipboard-bitmap subcommands, each a small
// function over the main window's model.

#include "ui/cli/filmsetter_tools.h"

#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "composer/main_window.h"
#include "platform/picture_orientation.h"
#include "platform/paths.h"
#include "platform/pdf_print.h"
#include "platform/png_file.h"
#include "platform/printable.h"
#include "ui/cli/filmsetter_jobs.h"
#include "ui/cli/file_guard.h"
#include "ui/cli/output_guard.h"
#include "ui/cli/output_target.h"
#include "ui/cli/terminal.h"

namespace cli {

namespace {

using composer::MainWindow;


// The command line's answers to the composer's file dialogs, in order.
using Session = FilmsetterSession;

// --yes is a flag of the top-level app, so each command reads it from there rather than from its
// own subcommand.
bool StartSession(Session& s, const CLI::App& app) { return s.Start(app.count("--yes") > 0); }

// The options of the preview form of "Select export layer".
struct PreviewArgs {
  // Slots as typed for ParseLayerList; empty means slot 1.
  std::string layers;
  bool techArea = false, mirror = false;
  // Only preview has a --zoom option; every other command keeps 1.
  int zoom = 1;
};

void AddPreviewOptions(CLI::App* c, PreviewArgs& a, bool withMirror) {
  c->add_option("--layers", a.layers, "layers to draw, slots 1-18 or names, e.g. 1,2 or top,bottom (default 1)");
  c->add_flag("--tech-area", a.techArea, "draw the boards inside the technological frame");
  // Only preview passes withMirror, so for drill, print and clip, mirror stays false.
  if (withMirror) c->add_flag("--mirror", a.mirror, "\"Mirror horizontal\": the picture mirrored top to bottom, the artwork's bottom edge on top (default: as designed)");
}

// The layer list is parsed first, so a bad layer refuses the command before any answer is
// registered. The answer copies the layers, the args and jobs, so it holds its own values whenever
// the window opens the export dialog; jobs stays 0 except for clip's --jobs.
bool AnswerPreviewForm(Session& s, const PreviewArgs& a, int jobs = 0) {
  std::array<bool, composer::kLayerSlots> layers{};
  if (!ParseLayerList(s.window->settings, a.layers, layers)) return false;
  s.terminal.dialogAnswers.On<composer::ExportDialog>([layers, a, jobs](composer::ExportDialog& d) {
    d.layers = layers;
    d.useTechArea = a.techArea;
    d.mirror = a.mirror;
    d.zoom = a.zoom;
    d.jobs = jobs;
    return true;
  });
  return true;
}

// Makes the given boards (1-based) the active ones.
bool SelectBoards(MainWindow& w, const std::vector<int>& numbers) {
  // Every number is checked before any board changes, so a bad one leaves the selection as it was:
  // with three boards, {4} prints "There is no board 4 in the job (it has 3)".
  for (const int n : numbers) {
    if (n < 1 || n > static_cast<int>(w.job.boards.size())) {
      std::cerr << "There is no board " << n << " in the job (it has " << w.job.boards.size() << ")\n";
      return false;
    }
  }
  // Afterwards exactly the listed boards are active; a number listed twice does no harm.
  for (auto& b : w.job.boards) b.active = false;
  for (const int n : numbers) w.job.boards[static_cast<std::size_t>(n - 1)].active = true;
  w.job.boardSelected = true;
  return true;
}

std::string Mils(double v) {
  char text[32];
  // Nine characters wide with two decimals, right-aligned: 60 gives "    60.00".
  std::snprintf(text, sizeof text, "%9.2f", v);
  return text;
}

}  // namespace

// filmsetter drill JOB IN -o OUT [--offset DX,DY] [--assign MARK=TOOL ...] [--picture PNG]
FilmsetterTool AddDrillCommand(CLI::App& app) {
  // The tool captures this in a shared_ptr, so CLI11 writes into it at parse time and the tool
  // reads it later.
  struct Args {
    std::string job, input, output, offset, picture, format, zeros, units;
    std::vector<std::string> assign;
    PreviewArgs preview;
    bool force = false, verify = false;
  };
  auto a = std::make_shared<Args>();
  CLI::App* c = app.add_subcommand("drill", "panelize an Excellon drill file like the job's boards (marks included)");
  c->add_option("JOB", a->job, "job file (.WPR)")->required();
  c->add_option("INPUT", a->input, "drill file of one board (Excellon)")->required();
  c->add_option("-o,--output", a->output, "panelized drill file to write; - writes it to standard output")->required();
  c->add_option("--offset", a->offset,
                "offset DX,DY between Gerber and drill data: lengths in the display unit (settings --unit) or with mm, "
                "in or mil (default 0,0)");
  c->add_option("--assign", a->assign, "tool line for a mark's holes, MARK=TOOLLINE (default T01F095S3)");
  c->add_option("--picture", a->picture,
                "write the 180 pixels-per-inch picture with the holes as a PNG; - writes it to standard output");
  c->add_option("--format", a->format,
                "integer:decimal digits to write the panel in, 1-5 and 0-5 (default: the drill file's; the first board's "
                "for a file that states none)");
  c->add_option("--zeros", a->zeros, "zero suppression to write the panel in (default: the drill file's, or the first board's)")->check(CLI::IsMember({"leading", "trailing", "none"}));
  c->add_option("--units", a->units, "units to write the panel in (default: the drill file's, or the first board's)")->check(CLI::IsMember({"inch", "metric"}));
  c->add_flag("--verify", a->verify, "read the written file back and compare it with the input's holes moved per board (always done)");
  AddPreviewOptions(c, a->preview, false);
  AddForceFlag(c, a->force, "replace a job, film, plot job, setup table or Gerber file given as -o or --picture");
  // The checks that need no settings, the two outputs and --assign, come before the session
  // starts, so they fail with kUsage without reading the settings.
  return [c, a, &app]() -> std::optional<int> {
    if (!c->parsed()) return std::nullopt;
    // Both outputs going to standard output is refused before anything is read.
    if (OutputTarget::Named(a->output) && OutputTarget::Named(a->picture)) {
      std::cerr << "Only one of -o and --picture can be standard output (-)\n";
      return kUsage;
    }
    std::map<std::string, std::string> tools;
    // Each --assign splits at its first '=': "fiducial=T02F095S3" maps the mark fiducial to that
    // tool line. An empty mark or tool line is refused, and a mark given twice keeps its later
    // line.
    for (const std::string& entry : a->assign) {
      const auto eq = entry.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == entry.size()) {
        std::cerr << "--assign needs MARK=TOOLLINE, such as fiducial=T02F095S3\n";
        return kUsage;
      }
      // Only the part after '=' counts against kMaxToolLine.
      if (entry.size() - eq - 1 > composer::kMaxToolLine) {
        std::cerr << "--assign " << entry << ": a tool line holds at most " << composer::kMaxToolLine << " characters\n";
        return kUsage;
      }
      tools[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    Session s;
    if (!StartSession(s, app)) return 1;
    Pair offset;
    // The offset can be parsed only once the session has read the settings, because plain numbers
    // are in the display unit: 0.5 in inch mode is half an inch.
    if (!a->offset.empty() && !ParsePair(a->offset, offset, DisplayUnitInches(*s.window))) {
      std::cerr << "--offset needs DX,DY, such as 0.5,-0.25 or 1mm,-0.5mm\n";
      return kUsage;
    }
    if (!OpenJob(*s.window, a->job, false)) return 1;
    MainWindow& w = *s.window;
    // What the drill file does not state is read in the first design board's data format; the
    // output is written in the drill file's own format unless --format, --zeros or --units say
    // otherwise (and these also stand for what the file does not state).
    for (const auto& b : w.job.boards) {
      // The first board that is not a mark sets the job's data format; a job made only of marks
      // keeps the format it has.
      if (!b.isMark) {
        w.job.dataFormat = b.format;
        break;
      }
    }
    std::optional<std::pair<int, int>> digits;
    if (!a->format.empty()) {
      int i = 0, d = 0;
      // "2:4" gives 2 integer and 4 decimal digits, and CheckDigits then applies the 1-5 and 0-5
      // ranges. The digits go into the job's format and, through digits, into the output format
      // below.
      if (std::sscanf(a->format.c_str(), "%d:%d", &i, &d) != 2) {
        std::cerr << "--format needs INTEGER:DECIMAL digits, 1-5 and 0-5, such as 2:4\n";
        return kUsage;
      }
      if (const std::string problem = composer::DataFormatDialog::CheckDigits(i, d); !problem.empty()) {
        std::cerr << "--format: " << problem << ", such as 2:4\n";
        return kUsage;
      }
      w.job.dataFormat.intDigits = static_cast<std::uint8_t>(i);
      w.job.dataFormat.decDigits = static_cast<std::uint8_t>(d);
      digits = std::make_pair(i, d);
    }
    // The job's format codes zero suppression as 0 for leading, 1 for trailing and 2 for none; the
    // dialog below uses the ExcellonFormat names for the same choice.
    if (!a->zeros.empty()) w.job.dataFormat.zeroSuppression = a->zeros == "trailing" ? 1 : (a->zeros == "none" ? 2 : 0);
    if (!a->units.empty()) w.job.dataFormat.inchUnits = a->units == "inch";
    // Every --assign mark must be a used mark of this job; otherwise the used marks are listed and
    // the command stops with kUsage.
    const composer::MarkDrillTable table = composer::DrillMarkTable(w.job);
    for (const auto& [name, tool] : tools) {
      bool known = false;
      for (const auto& m : table) known = known || (m.used && m.name == name);
      if (!known) {
        std::cerr << "The job has no mark \"" << name << "\"; its marks:";
        for (const auto& m : table) {
          if (m.used) std::cerr << " " << m.name;
        }
        std::cerr << "\n";
        return kUsage;
      }
    }
    // The picture's export form is answered as preview's is, but with no mirror.
    if (!AnswerPreviewForm(s, a->preview)) return kUsage;
    const std::string input = AbsolutePath(a->input);
    {
      // The job file, every file its boards name and the drill input are all inputs that neither
      // -o nor --picture may overwrite; a nonzero result from CheckOutput becomes the exit status.
      std::vector<std::string> inputs = JobInputs(w, a->job);
      inputs.push_back(input);
      if (const int refused = CheckOutput(OutputPath(a->output), inputs, "an Excellon drill file", a->force)) return refused;
      if (const int refused = CheckOutput(OutputPath(a->picture), inputs, "", a->force)) return refused;
    }
    // Panelization writes to Path(), and the file counts as done only after Finish succeeds below.
    OutputTarget outputFile(OutputPath(a->output), ".drl");
    const std::string output = outputFile.Path();
    // Answers the panelize dialog from the parsed options. Without --format, outputDigits stays
    // empty; zeros and units are set only when given. The by-reference captures hold because
    // PanelizeDrillFile runs before the tool returns.
    s.terminal.dialogAnswers.On<composer::PanelizeDrillDialog>([&](composer::PanelizeDrillDialog& d) {
      d.inputFile = input;
      d.outputFile = output;
      d.dx = offset.a;
      d.dy = offset.b;
      using Zeros = composer::ExcellonFormat::Zeros;
      d.outputDigits = digits;
      if (!a->zeros.empty()) {
        d.outputZeros = a->zeros == "trailing" ? Zeros::TrailingOmitted : a->zeros == "none" ? Zeros::Kept : Zeros::LeadingOmitted;
      }
      if (!a->units.empty()) d.outputMetric = a->units == "metric";
      // With --assign given, the assign dialog opens from inside this answer, and the
      // AssignDrillDialog answer below fills it.
      if (!tools.empty()) w.AssignDrillToMarks();
      return true;
    });
    s.terminal.dialogAnswers.On<composer::AssignDrillDialog>([&](composer::AssignDrillDialog& d) {
      // Only used marks named in --assign get a new tool line; the rest keep theirs.
      for (auto& m : d.marks) {
        const auto it = tools.find(m.name);
        if (m.used && it != tools.end()) m.toolLine = it->second;
      }
      return true;
    });
    // The dialog answers are registered before this check, but neither runs until
    // PanelizeDrillFile is called, so a refusal here writes nothing.
    if (input.size() > 192 || output.size() > 192) {
      std::cerr << "File names of the drill panelization are limited to 192 characters\n";
      return kUsage;
    }
    const composer::DrillPanelizeResult r = w.PanelizeDrillFile();
    // When no drill file was written, the status is 1.
    if (!r.written) return 1;
    // Only what the file does not state comes from the job's data format: then the caution.
    if (r.formatFromJob) std::cerr << composer::kFormatReminder << w.StatusFormat() << "\n";
    // Nothing is reported before everything is written: a full disk or a closed pipe fails
    // the command without a success line.
    std::string pictureName;
    // The picture is finished before the drill file, so a failure in either returns 1 before the
    // summary line.
    if (!a->picture.empty()) {
      try {
        OutputTarget picture(OutputPath(a->picture), ".png");
        platform::WritePng(picture.Path(), r.picture);
        if (!picture.Finish()) return 1;
        pictureName = picture.Name();
      } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
      }
    }
    if (!outputFile.Finish()) return 1;
    std::cout << "Panelized drill file " << outputFile.Name() << ": " << r.lines << " lines, " << r.holes << " holes";
    if (r.slotCount > 0) std::cout << ", " << r.slotCount << " slots";
    if (r.routePoints > 0) std::cout << ", " << r.routePoints << " rout points";
    std::cout << "; read as " << r.formatRead << ", written as " << r.formatWritten << "; read back and checked\n";
    if (!pictureName.empty()) std::cout << platform::PictureOrientation::AsDesigned().Sentence("The picture " + pictureName) << "\n";
    return 0;
  };
}

// filmsetter apertures JOB [--board N] [--layer L] [--set D10=round,60 ...] [-o FILE.Env]
FilmsetterTool AddAperturesCommand(CLI::App& app) {
  struct Args {
    std::string job, output;
    // Board and layer default to 1; CLI11 checks the layer's range and SelectBoards checks the
    // board's.
    int board = 1, layer = 1;
    std::vector<std::string> set;
    bool force = false;
  };
  auto a = std::make_shared<Args>();
  CLI::App* c = app.add_subcommand("apertures", "show the aperture table of a board's layer, or edit and save it");
  c->add_option("JOB", a->job, "job file (.WPR)")->required();
  c->add_option("--board", a->board, "board number (default 1)");
  c->add_option("--layer", a->layer, "layer slot (1-18, default 1)")->check(CLI::Range(1, 18));
  c->add_option("--set", a->set, "edit a row: D10=SHAPE,X[,Y[,THIRD]] in mils (shapes: none round square rectangle "
                                 "octagon oblong thermal target custom)");
  c->add_option("-o,--output", a->output, "aperture file to save into when the layer has none (.Env)");
  AddForceFlag(c, a->force, "replace a job, film, plot job, setup table, Gerber or Excellon file given as -o");
  return [c, a, &app]() -> std::optional<int> {
    if (!c->parsed()) return std::nullopt;
    // One --set row: the D-code, the shape's index in kShapeNames and up to three sizes in mils.
    struct Edit {
      int dcode, shape;
      double x = 0, y = 0, third = 0;
    };
    std::vector<Edit> edits;
    for (const std::string& entry : a->set) {
      Edit e{};
      const auto eq = entry.find('=');
      int consumed = 0;
      // %n records how many characters "D%d" consumed, and that count must reach exactly the '=':
      // "D10=round,60" passes with 3 and 3, "D10x=round" does not.
      if (eq == std::string::npos || std::sscanf(entry.c_str(), "D%d%n", &e.dcode, &consumed) != 1 ||
          static_cast<std::size_t>(consumed) != eq) {
        std::cerr << "--set needs D<code>=SHAPE,X[,Y[,THIRD]], such as D10=round,60\n";
        return kUsage;
      }
      std::stringstream in(entry.substr(eq + 1));
      std::string shape;
      std::getline(in, shape, ',');
      // The shape is matched against kShapeNames ignoring case, and its index becomes the shape
      // code; no match leaves -1, which marks the entry bad.
      for (auto& ch : shape) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      e.shape = -1;
      for (std::size_t i = 0; i < composer::kShapeNames.size(); ++i) {
        std::string name = composer::kShapeNames[i];
        for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (name == shape) e.shape = static_cast<int>(i);
      }
      double* values[3] = {&e.x, &e.y, &e.third};
      std::string number;
      bool bad = e.shape < 0;
      // stod must consume each size whole, so "60mil" is refused. Missing sizes stay 0, and text
      // left after the third size, as in "D10=round,60,40,0,5", is refused through in_avail.
      for (int i = 0; i < 3 && std::getline(in, number, ','); ++i) {
        try {
          std::size_t used = 0;
          *values[i] = std::stod(number, &used);
          bad = bad || used != number.size();
        } catch (...) {
          bad = true;
        }
      }
      if (bad || in.rdbuf()->in_avail() > 0) {
        std::cerr << "--set " << entry << ": the shape must be one of none, round, square, rectangle, octagon, oblong, "
                  << "thermal, target, custom, followed by up to three sizes in mils\n";
        return kUsage;
      }
      edits.push_back(e);
    }
    Session s;
    // SelectBoards checks the board number, so the index on the following lines is in range.
    if (!StartSession(s, app) || !OpenJob(*s.window, a->job, false) || !SelectBoards(*s.window, {a->board})) return 1;
    MainWindow& w = *s.window;
    w.job.activeLayer = a->layer;
    const std::string& list = w.job.boards[static_cast<std::size_t>(a->board - 1)].Apertures(a->layer);
    // A layer with its own aperture file saves into that file, and -o may only repeat it.
    if (!edits.empty() && !list.empty() && !a->output.empty() && AbsolutePath(a->output) != list) {
      std::cerr << "The layer's aperture file " << list << " is the one saved; -o is for layers without one\n";
      return kUsage;
    }
    if (!edits.empty() && list.empty() && a->output.empty()) {
      std::cerr << "The layer has no aperture file; give -o FILE.Env to save the table\n";
      return kUsage;
    }
    if (!edits.empty() && !a->output.empty()) {
      if (const int refused = CheckOutput(AbsolutePath(a->output), JobInputs(w, a->job), "", a->force)) return refused;
    }
    // The assumed yes and the queued -o path answer the save question and the file chooser that
    // the dialog may raise.
    if (!edits.empty()) {
      s.terminal.assumeYes = true;  // the edits on the command line are the answer to "Save ...?"
      s.terminal.files.push_back(AbsolutePath(a->output));
    }
    std::string refused;
    // Applies the edits in order and stops at the first one SetRow refuses, keeping the reason. It
    // then prints every row that has a shape or an edit, marking edited rows with '*'. The answer
    // is true only when there were edits, so a plain listing is never saved.
    s.terminal.dialogAnswers.On<composer::ApertureTableDialog>([&](composer::ApertureTableDialog& table) {
      composer::ApertureTableDialog* d = &table;
      for (const Edit& e : edits) {
        refused = d->SetRow(e.dcode, e.shape, e.x, e.y, e.third);
        if (!refused.empty()) {
          refused = "D" + std::to_string(e.dcode) + ": " + refused;
          return false;
        }
      }
      // The row's kind is folded onto these three labels with % 3.
      static constexpr const char* kKinds[] = {"list", "%ADD", "macro"};
      std::cout << "D-code  Shape         X [mil]   Y [mil]   Rot/Int.Dia.  Source  Name\n";
      for (int dcode = engine::kFirstDCode; dcode <= engine::kLastDCode; ++dcode) {
        const engine::ApertureTableRow& r = d->rows[static_cast<std::size_t>(dcode)];
        if (r.shape == 0 && !d->edited[static_cast<std::size_t>(dcode)]) continue;
        char head[32];
        std::snprintf(head, sizeof head, "D%-5d  %-10s", dcode, composer::kShapeNames[static_cast<std::size_t>(r.shape)]);
        std::cout << head << Mils(r.sizeX) << " " << Mils(r.sizeY) << "    " << Mils(r.third) << "  "
                  << kKinds[static_cast<int>(r.kind) % 3] << (d->edited[static_cast<std::size_t>(dcode)] ? "*" : " ")
                  << "   " << platform::Printable(r.customName) << "\n";
      }
      return !edits.empty();
    });
    const bool saved = w.EditApertureTable();
    // A refused edit is reported as a usage error, even though the dialog has already closed.
    if (!refused.empty()) {
      std::cerr << refused << "\n";
      return kUsage;
    }
    // A listing without edits fails only when the terminal reported an error while showing it.
    if (edits.empty()) return s.terminal.ReportedError() ? 1 : 0;
    if (!saved) return 1;
    std::cout << "Aperture table saved into " << (list.empty() ? AbsolutePath(a->output) : list) << "\n";
    return 0;
  };
}

// filmsetter import-apertures JOB FILE --type TYPE [--board N ...] --layer L
FilmsetterTool AddImportAperturesCommand(CLI::App& app) {
  struct Args {
    std::string job, file, type;
    std::vector<int> boards;
    int layer = 1;
  };
  auto a = std::make_shared<Args>();
  CLI::App* c = app.add_subcommand("import-apertures", "convert a CAM aperture file and give it to a board's layer");
  c->add_option("JOB", a->job, "job file (.WPR)")->required();
  c->add_option("FILE", a->file, "the CAM system's aperture file")->required()->check(CLI::ExistingFile);
  c->add_option("--type", a->type, "list (no conversion), isocam, ecam, gccam, polski, or converter (the external dcodefix)")
      ->required()
      ->check(CLI::IsMember({"list", "isocam", "ecam", "gccam", "polski", "converter"}));
  c->add_option("--board", a->boards, "board number(s) that get the apertures (default 1)");
  c->add_option("--layer", a->layer, "layer slot (1-18) that gets the apertures")->required()->check(CLI::Range(1, 18));
  return [c, a, &app]() -> std::optional<int> {
    if (!c->parsed()) return std::nullopt;
    // Filter index for ChooseFilter, in the order of --type's choices; the keys match the IsMember
    // list, so at() always finds the parsed type.
    static const std::map<std::string, int> kTypes = {{"list", 0},   {"isocam", 1}, {"ecam", 2},
                                                      {"gccam", 3}, {"polski", 4}, {"converter", 5}};
    Session s;
    if (!StartSession(s, app) || !OpenJob(*s.window, a->job, false)) return 1;
    MainWindow& w = *s.window;
    // Without --board only board 1 is selected; otherwise every listed board is selected and gets
    // the apertures.
    if (!SelectBoards(w, a->boards.empty() ? std::vector<int>{1} : a->boards)) return 1;
    w.job.activeLayer = a->layer;
    const std::string file = AbsolutePath(a->file);
    s.terminal.dialogAnswers.On<composer::ImportApertureDialog>([&](composer::ImportApertureDialog& d) {
      d.file = file;
      d.ChooseFilter(kTypes.at(a->type));
      return true;
    });
    // An interrupted import exits with the cancel status and any other failure with 1. The job is
    // saved only after a successful import.
    if (!w.ImportApertures()) return Terminal::Interrupted() ? Terminal::CancelledExit() : 1;
    if (!w.SaveJob()) return 1;
    // The report names the file of the first selected board, whose number SelectBoards has already
    // checked.
    const auto& board = w.job.boards[static_cast<std::size_t>((a->boards.empty() ? 1 : a->boards.front()) - 1)];
    std::cout << "Layer " << a->layer << " takes its apertures from " << board.Apertures(a->layer) << "\n";
    return 0;
  };
}

// filmsetter preview JOB -o PNG [--layers ...] [--zoom 1|2|3] [--size WxH] [--mirror] [--tech-area]
FilmsetterTool AddPreviewCommand(CLI::App& app) {
  struct Args {
    std::string job, output, size = "1024x768";
    PreviewArgs preview;
    bool force = false;
  };
  auto a = std::make_shared<Args>();
  CLI::App* c = app.add_subcommand("preview", "draw the selected layers in their colours as a PNG");
  c->add_option("JOB", a->job, "job file (.WPR)")->required();
  c->add_option("-o,--output", a->output, "picture to write (.png); - writes it to standard output")->required();
  c->add_option("--zoom", a->preview.zoom, "1 fit the window, 2 = 2:1, 3 = 3:1 (default 1)")->check(CLI::Range(1, 3));
  c->add_option("--size", a->size, "the preview window's client size WxH in pixels, 16-8192 each (default 1024x768)");
  AddPreviewOptions(c, a->preview, true);
  AddForceFlag(c, a->force, "replace a job, film, plot job, setup table, Gerber or Excellon file given as -o");
  return [c, a, &app]() -> std::optional<int> {
    if (!c->parsed()) return std::nullopt;
    int width = 0, height = 0;
    char extra = 0;
    // %c catches trailing text: "1024x768" yields 2 and passes, "1024x768px" yields 3 and is
    // refused, as is any side outside 16-8192.
    if (std::sscanf(a->size.c_str(), "%dx%d%c", &width, &height, &extra) != 2 || width < 16 || height < 16 ||
        width > 8192 || height > 8192) {
      std::cerr << "--size needs WIDTHxHEIGHT from 16 to 8192 pixels, such as 1024x768\n";
      return kUsage;
    }
    Session s;
    if (!StartSession(s, app) || !OpenJob(*s.window, a->job, false)) return 1;
    // Unlike the other commands, preview's --mirror reaches the export form.
    if (!AnswerPreviewForm(s, a->preview)) return kUsage;
    // The output is checked against the job's inputs before any drawing.
    if (const int refused = CheckOutput(OutputPath(a->output), JobInputs(*s.window, a->job), "", a->force)) return refused;
    platform::Bitmap picture;
    std::string label;
    if (!s.window->DrawPreview(width, height, picture, &label)) return 1;
    try {
      OutputTarget output(OutputPath(a->output), ".png");
      // The label band is added only to the written PNG; the size printed below is that of the
      // drawn picture without it.
      platform::WritePng(output.Path(), platform::WithLabelBand(picture, label));
      if (!output.Finish()) return 1;
      std::cout << "Preview " << output.Name() << ": " << picture.Width() << " x " << picture.Height() << " pixels\n"
                << platform::PictureOrientation::Of(a->preview.mirror).Sentence("It") << "\n";
      return 0;
    } catch (const std::exception& e) {
      std::cerr << e.what() << '\n';
      return 1;
    }
  };
}

// filmsetter print JOB [--printer NAME | -o FILE.pdf] [--layers ...] [--tech-area]
FilmsetterTool AddPrintCommand(CLI::App& app) {
  struct Args {
    std::string job, printer, output;
    PreviewArgs preview;
    bool force = false;
  };
  auto a = std::make_shared<Args>();
  CLI::App* c = app.add_subcommand("print", "print the selected layers on one page (default printer, or a PDF file)");
  c->add_option("JOB", a->job, "job file (.WPR)")->required();
  auto* p = c->add_option("--printer", a->printer, "CUPS printer (default: the default printer)");
  auto* o = c->add_option("-o,--output", a->output, "write the page as a PDF file instead; - writes it to standard output");
  // CLI11 refuses --printer together with -o.
  p->excludes(o);
  AddPreviewOptions(c, a->preview, false);
  AddForceFlag(c, a->force, "replace a job, film, plot job, setup table, Gerber or Excellon file given as -o");
  return [c, a, &app]() -> std::optional<int> {
    if (!c->parsed()) return std::nullopt;
    Session s;
    if (!StartSession(s, app) || !OpenJob(*s.window, a->job, false)) return 1;
    if (!AnswerPreviewForm(s, a->preview)) return kUsage;
    if (const int refused = CheckOutput(OutputPath(a->output), JobInputs(*s.window, a->job), "", a->force)) return refused;
    std::optional<OutputTarget> pdfFile;
    try {
      // Only -o gets an output target; its construction can throw, which is reported with status
      // 1.
      if (!a->output.empty()) pdfFile.emplace(OutputPath(a->output), ".pdf");
    } catch (const std::exception& e) {
      std::cerr << e.what() << '\n';
      return 1;
    }
    const std::string pdf = pdfFile ? pdfFile->Path() : std::string();
    // Print calls this when it needs a printer: a PDF printer on the target's path when -o was
    // given, otherwise the named CUPS printer, or the default one when no name was given. An
    // opening error is printed and answered with nullptr.
    s.terminal.choosePrinter = [&]() -> std::unique_ptr<platform::Printer> {
      try {
        return pdf.empty() ? platform::OpenCupsPrinter(a->printer) : platform::OpenPdfFilePrinter(pdf);
      } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return nullptr;
      }
    };
    composer::PrintPlan plan;
    if (!s.window->Print(&plan)) return 1;
    // The PDF counts as written only once Finish succeeds after printing.
    if (pdfFile && !pdfFile->Finish()) return 1;
    char k[32];
    std::snprintf(k, sizeof k, "%.3f", plan.k);
    std::cout << "Printed to "
              << (pdf.empty() ? "printer " + (a->printer.empty() ? std::string("(default)") : a->printer) : pdfFile->Name())
              << ": " << plan.rasterWidth << " x " << plan.rasterHeight << " dots, reduction " << k << "\n"
              << platform::PictureOrientation::Of(a->preview.mirror).Sentence("The page") << "\n";
    return 0;
  };
}

// filmsetter clip JOB [--layers ...] [--tech-area] [--jobs N]
FilmsetterTool AddClipCommand(CLI::App& app) {
  struct Args {
    std::string job;
    int jobs = 0;
    PreviewArgs preview;
    bool force = false;
  };
  auto a = std::make_shared<Args>();
  CLI::App* c = app.add_subcommand("clip", "write the selected layers at 25,400 dpi as Clip.Bmp in the program directory");
  c->add_option("JOB", a->job, "job file (.WPR)")->required();
  // 0 leaves the number of bands to every core; the value reaches the export form as jobs.
  c->add_option("--jobs", a->jobs, "bands drawn at once (0: every core; default 0)")->check(CLI::Range(0, 256));
  AddPreviewOptions(c, a->preview, false);
  AddForceFlag(c, a->force, "replace a job, film, plot job, setup table, Gerber or Excellon file that is Clip.Bmp");
  return [c, a, &app]() -> std::optional<int> {
    if (!c->parsed()) return std::nullopt;
    Session s;
    if (!StartSession(s, app) || !OpenJob(*s.window, a->job, false)) return 1;
    if (!AnswerPreviewForm(s, a->preview, a->jobs)) return kUsage;
    try {
      // The place of Clip.Bmp depends on the program directory, so this check can throw, and the
      // error exits with 1.
      const std::string clip = platform::JoinPath(platform::ProgramDirectory(), composer::kClipName);
      if (const int refused = CheckOutput(clip, JobInputs(*s.window, a->job), "", a->force)) return refused;
    } catch (const std::exception& e) {
      std::cerr << e.what() << '\n';
      return 1;
    }
    composer::ClipLayout layout;
    // An interrupted bitmap exits with the cancel status and any other failure with 1.
    if (!s.window->SaveClipBitmap(&layout)) return Terminal::Interrupted() ? Terminal::CancelledExit() : 1;
    std::cout << layout.width << " x " << layout.height << " pixels in " << layout.bands << " band(s)\n"
              << "Its rows are stored from the plotting area's top edge down in a bottom-up BMP, so a BMP viewer "
                 "shows the artwork as designed (Y up); \"Mirror horizontal\" does not apply to it.\n";
    return 0;
  };
}

}  // namespace cli
