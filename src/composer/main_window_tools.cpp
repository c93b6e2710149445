// The main window's aperture, drill, preview, print and clipboard-bitmap commands.

#include <algorithm>
#include <cmath>

#include "composer/main_window.h"
#include "engine/gerber_file.h"
#include "platform/error.h"
#include "platform/canvas.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace composer {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageStyle;

namespace {

// Excellon files of real boards are well below this; anything larger is not a drill file.
constexpr std::size_t kMaxDrillFile = 256u << 20;

// Every preview, print, drill picture and clip bitmap takes its options from the export dialog
// through this one helper. It copies the layers, the technological-area tick and mirror, and
// clamps zoom to 1..3, so a dialog zoom of 0 draws at 1 and a zoom of 5 draws at 3.
PreviewOptions OptionsOf(const ExportDialog& d) {
  PreviewOptions o;
  o.layers = d.layers;
  o.techArea = d.useTechArea;
  o.mirror = d.mirror;
  o.zoom = std::clamp(d.zoom, 1, 3);
  return o;
}

// The save choice filters for .Env aperture files, for a layer that has no list yet; the converter
// choice below lists any file.
const platform::FileChoice kApertureSaveChoice{"", "Aperture file|*.Env|All files|*.*", "env", true, false, true, ""};
const platform::FileChoice kConvertChoice{"", "file of aperture|*.*", "", false, true, false, ""};

}  // namespace

// Mirror is cleared before each showing, so the dialog never opens with mirror ticked. previewForm
// is reset whether the operator confirms or cancels, so a later export command sees the dialog in
// its full form.
bool MainWindow::ShowPreviewForm() {
  exportDialog.previewForm = true;
  exportDialog.mirror = false;
  const bool ok = ui_.ShowModal(exportDialog);
  exportDialog.previewForm = false;
  return ok;
}

// Needs a selected board with an active index. Without a Gerber file on the active layer,
// unitScale stays 1.0 and the table comes from the aperture list alone.
bool MainWindow::EditApertureTable() {
  if (!job.boardSelected) return false;
  const int index = job.ActiveIndex();
  if (index < 0) return false;
  const Board& board = job.boards[static_cast<std::size_t>(index)];
  const std::string gerber = board.File(job.activeLayer);
  const std::string list = board.Apertures(job.activeLayer);
  // The apertures the file defines, then those of its list; without a file, the list alone.
  engine::ApertureTable apertures{};
  double unitScale = 1.0;
  try {
    if (!gerber.empty()) {
      const auto file = engine::GerberFile::Load(gerber, board.format.ForEngine());
      apertures = file->Layer().apertures;
      unitScale = file->Layer().UnitScale();
    }
    engine::LoadApertureListFile(list, apertures);
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  apertureTableDialog.Fill(apertures, unitScale);
  // Cancelling the table or answering anything but Yes drops the edits, and nothing is written.
  if (!ui_.ShowModal(apertureTableDialog)) return false;
  if (ui_.ShowMessage(kSaveApertures, MessageStyle::Confirmation, MessageButtons::YesNo) != MessageAnswer::Yes) {
    return false;
  }
  std::string target = list;
  // A layer without a list gets a file chosen by the operator. This method writes the table there
  // but does not give that file to the layer.
  if (target.empty()) {
    const auto chosen = ui_.ChooseFile(kApertureSaveChoice);
    if (!chosen) return false;
    target = *chosen;
  }
  // The job may name any file as a layer's list; only a list is replaced by the edited one.
  if (!engine::IsReplaceableApertureList(target)) {
    ui_.ShowMessage(target + " is not an aperture list (no .Env name, no aperture in it); it was not replaced. Save the "
                             "table into a new list and give that to the layer.",
                    MessageStyle::Warning, MessageButtons::Ok);
    return false;
  }
  try {
    engine::WriteApertureList(target, apertureTableDialog.rows, apertureTableDialog.edited);
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  return true;
}

// The file type is clamped to 0..5. Types 0..4 are converted as ApertureFormat values, and 5 is
// either handed to the external converter or taken as a list as it is.
bool MainWindow::ImportApertures() {
  if (!job.boardSelected) return false;
  if (!ui_.ShowModal(importApertureDialog)) return false;
  const std::string file = importApertureDialog.file;
  const int type = std::clamp(importApertureDialog.filterIndex, 0, 5);
  std::string result;
  try {
    // The list the job will name must fit the job file whole: a cut path would name the CAM
    // report itself, or another file.
    CheckStoredPath(type == 5 && !importApertureDialog.useConverter ? file : file + ".Env", "aperture list");
    if (type == 5 && importApertureDialog.useConverter) {
      const std::string setting = profile_.ReadString("Setup", kConverterKey, "");
      // The timeout is clamped to 0..86400 while still a long, so an out-of-range profile value
      // cannot overflow the int it is narrowed to.
      const long timeout = profile_.ReadInteger("Setup", kConverterTimeoutKey, kDefaultConverterTimeout);
      result = RunApertureConverter(file, ConverterCommand(setting, programDirectory_), programDirectory_, ui_,
                                    static_cast<int>(std::clamp<long>(timeout, 0, 86400)));
    } else if (type == 5) {
      // "All apert" without the converter option: the file is taken as an aperture list.
      result = file;
    } else {
      result = ImportApertureFile(file, static_cast<ApertureFormat>(type), ui_);
    }
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  // activeLayer counts from 1, hence the -1. Every active board gets the same result path, not
  // only the selected one.
  for (Board& b : job.boards) {
    if (b.active) b.apertureFile[static_cast<std::size_t>(job.activeLayer - 1)] = result;
  }
  return true;
}

void MainWindow::StartApertureConverter() {
  const auto file = ui_.ChooseFile(kConvertChoice);
  if (!file) return;
  std::vector<std::string> argv = ConverterCommand(profile_.ReadString("Setup", kConverterKey, ""), programDirectory_);
  argv.push_back(*file);
  try {
    // The process object lives only inside this block; only a failure to start the converter is
    // reported to the operator.
    platform::ChildProcess converter(argv, programDirectory_);
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
  }
}

// The marks come from the last "Panelize drill" dialog. Every tool line is checked before any is
// copied back, so either all edits apply or none.
void MainWindow::AssignDrillToMarks() {
  assignDrillDialog.marks = panelizeDrillDialog.marks;
  if (!ui_.ShowModal(assignDrillDialog)) return;
  for (const MarkDrill& mark : assignDrillDialog.marks) {
    if (mark.toolLine.size() > kMaxToolLine) {
      ui_.ShowMessage("The tool line of mark " + mark.name + " is " + std::to_string(mark.toolLine.size()) +
                          " characters long; a tool line holds at most " + std::to_string(kMaxToolLine) +
                          ". Nothing was changed.",
                      MessageStyle::Warning, MessageButtons::Ok);
      return;
    }
  }
  // Both lists are indexed by the panelize dialog's count, so the assign dialog must return its
  // marks in the same number and order it was given. Only tool lines are taken back.
  for (std::size_t i = 0; i < panelizeDrillDialog.marks.size(); ++i) {
    panelizeDrillDialog.marks[i].toolLine = assignDrillDialog.marks[i].toolLine;
  }
}

std::optional<PreviewOptions> MainWindow::ChoosePreviewOptions() {
  if (!ShowPreviewForm()) return std::nullopt;
  return OptionsOf(exportDialog);
}

bool MainWindow::PanelizeDrillForms(PreviewOptions& options) {
  // The mark table is rebuilt from the job and the offsets zeroed on each run, so marks and
  // offsets from an earlier run do not carry over.
  panelizeDrillDialog.marks = DrillMarkTable(job);
  panelizeDrillDialog.dx = panelizeDrillDialog.dy = 0;
  if (!ui_.ShowModal(panelizeDrillDialog)) return false;
  if (!ShowPreviewForm()) return false;
  options = OptionsOf(exportDialog);
  return true;
}

DrillPanelizeResult MainWindow::PanelizeDrillFile() {
  PreviewOptions options;
  if (!PanelizeDrillForms(options)) return {};
  return RunDrillPanelization(job, settings, panelizeDrillDialog, options, ui_);
}

// This method reads only its arguments, never the window, so it can run on copies of the job and
// settings away from the dialogs.
DrillPanelizeResult MainWindow::RunDrillPanelization(const Job& job, const Settings& settings,
                                                     const PanelizeDrillDialog& dialog, const PreviewOptions& options,
                                                     platform::Interaction& ui) {
  DrillPanelizeResult result;
  // The offsets are typed in the display unit and converted to inches; for example, 25.4 with the
  // unit set to mm gives 1.0.
  const double dx = units::Of(dialog.dx, settings.DisplayUnit()).ToInches();
  const double dy = units::Of(dialog.dy, settings.DisplayUnit()).ToInches();

  // The picture of the job at 180 pixels per inch; a layer file that cannot be drawn leaves it
  // out of the picture but does not stop the drill file.
  try {
    result.picture = RenderDrillPicture(job, settings, options);
  } catch (const std::exception& e) {
    ui.ShowMessage(std::string(e.what()) + " (the picture stays empty)", MessageStyle::Warning, MessageButtons::Ok);
    // The fallback renders an empty job with the same settings and options, giving a blank picture
    // that the hole crosses are still drawn on.
    result.picture = RenderDrillPicture(Job{}, settings, options);
  }

  // Paths are never cut: a cut path would read or write another file.
  if (dialog.inputFile.size() > kMaxDrillPath || dialog.outputFile.size() > kMaxDrillPath) {
    ui.ShowMessage(std::string(kDrillPathTooLong), MessageStyle::Warning, MessageButtons::Ok);
    return result;
  }
  const std::string& input = dialog.inputFile;
  const std::string& output = dialog.outputFile;
  std::vector<std::string> lines;
  // An input path shorter than 3 characters reads nothing. The run then ends at the empty-file
  // message, once the output path has been checked.
  if (input.size() >= 3) {
    try {
      // At most one byte past the limit is read, which is enough to tell an oversized file apart
      // without loading all of it.
      const std::vector<std::uint8_t> bytes = platform::ReadFileBytes(input, kMaxDrillFile + 1);
      if (bytes.size() > kMaxDrillFile) {
        ui.ShowMessage(input + " is larger than 256 MB; it is not a drill file", MessageStyle::Error, MessageButtons::Ok);
        return result;
      }
      lines = SplitDrillLines(bytes);
    } catch (const platform::FileError&) {
      lines.clear();  // an unreadable file reads as empty
    }
  }
  // The output path is checked before the empty-input case, so a run with neither input nor output
  // reports the missing output first.
  if (output.size() <= 1) {
    ui.ShowMessage(kNoOutput, MessageStyle::Confirmation, MessageButtons::Ok);
    return result;
  }
  if (lines.empty()) {
    ui.ShowMessage(kEmptyDrill, MessageStyle::Confirmation, MessageButtons::Ok);
    return result;
  }
  // The file is read in the format it states; what it does not state comes from the job.
  PanelizedDrill drill;
  ExcellonFormat outFormat;
  try {
    const ExcellonProgram program = ReadExcellon(lines, ExcellonFormat::FromDataFormat(job.dataFormat));
    outFormat = program.format;
    // A changed unit without explicit digits resets them: metric output gets 3:3, inch gets 2:4.
    // For example, an inch 2:4 file written metric becomes 3:3, while an unchanged unit keeps the
    // digits that were read.
    if (dialog.outputMetric) {
      outFormat.metric = *dialog.outputMetric;
      if (!dialog.outputDigits && outFormat.metric != program.format.metric) {
        outFormat.intDigits = outFormat.metric ? 3 : 2;
        outFormat.decDigits = outFormat.metric ? 3 : 4;
      }
    }
    // Explicit digits or zero suppression both switch the output to coordinates without a decimal
    // point.
    if (dialog.outputDigits) {
      outFormat.intDigits = dialog.outputDigits->first;
      outFormat.decDigits = dialog.outputDigits->second;
      outFormat.decimalPoint = false;
    }
    if (dialog.outputZeros) {
      outFormat.zeros = *dialog.outputZeros;
      outFormat.decimalPoint = false;
    }
    // These fields are filled before panelizing, so a run that fails in PanelizeDrill or
    // verification still returns the formats it found.
    result.formatRead = program.format.Describe();
    result.formatWritten = outFormat.Describe();
    result.formatFromJob = program.UsedFallback();
    drill = PanelizeDrill(program, job, outFormat, dx, dy, dialog.marks);
    // The file is read back before it is saved: every hole where it belongs, none merged.
    VerifyPanelizedDrill(drill, outFormat);
  } catch (const std::exception& e) {
    ui.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return result;
  }
  std::string text;
  // Each line, the last included, ends in CR LF.
  for (const std::string& line : drill.lines) text += line + "\r\n";
  try {
    platform::WriteFileAtomically(dialog.outputFile,
                                  std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  } catch (const std::exception& e) {
    ui.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return result;
  }
  // Counts and written are set only after the file is saved; every earlier return leaves written
  // false.
  result.written = true;
  result.lines = drill.lines.size();
  result.holes = drill.holes;
  result.slotCount = drill.slotCount;
  result.routePoints = drill.routePoints;

  // Crosses are drawn relative to the first board that is not a mark, or to (0, 0) when every
  // board is a mark. At 180 pixels per inch, a hole at x = 1.5 in with the reference at 0.5 in
  // lands at pixel 180.
  double refX = 0, refY = 0;
  for (const Board& b : job.boards) {
    if (!b.isMark) {
      refX = b.originX;
      refY = b.originY;
      break;
    }
  }
  platform::Canvas canvas(result.picture);
  canvas.pen.colour = platform::kBlack;
  canvas.pen.width = 1;
  for (const DrillPoint& h : drill.points) {
    const double px = (h.x - refX) * 180, py = (h.y - refY) * 180;
    // The negated test also skips NaN. Points at 1e6 pixels or beyond are dropped before the int
    // conversion, which they could overflow.
    if (!(std::fabs(px) < 1e6 && std::fabs(py) < 1e6)) continue;
    const int x = static_cast<int>(std::nearbyint(px)), y = static_cast<int>(std::nearbyint(py));
    // Each hole gets a small black cross, one arm reaching 3 pixels left and above it, the other 4
    // pixels right and below.
    canvas.MoveTo(x - 3, y);
    canvas.LineTo(x + 4, y);
    canvas.MoveTo(x, y - 3);
    canvas.LineTo(x, y + 4);
  }
  return result;
}

bool MainWindow::DrawPreview(int clientWidth, int clientHeight, platform::Bitmap& picture, std::string* label) {
  if (!ShowPreviewForm()) return false;
  try {
    picture = RenderPreview(job, settings, OptionsOf(exportDialog), clientWidth, clientHeight, label);
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  return true;
}

// The printer is chosen before the preview form, and cancelling either abandons the command. The
// printer canvas's units per inch serve as the drawing resolution.
bool MainWindow::Print(PrintPlan* plan) {
  std::unique_ptr<platform::Printer> printer = ui_.ChoosePrinter();
  if (!printer) return false;
  if (!ShowPreviewForm()) return false;
  try {
    const int dpi = printer->Canvas().UnitsPerInch();
    const PrintPlan used = PrintPreview(*printer, dpi, job, settings, OptionsOf(exportDialog));
    if (plan) *plan = used;
  } catch (const std::exception& e) {
    // The job is aborted before the message, so the printer holds no part-drawn page.
    printer->Abort();
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  return true;
}

bool MainWindow::SaveClipBitmap(ClipLayout* layout) {
  if (!ShowPreviewForm()) return false;
  // The bitmap always goes to kClipName in the program directory, replacing whatever an earlier
  // run left there.
  const std::string path = platform::JoinPath(programDirectory_, kClipName);
  try {
    const ClipLayout written = WriteClipBitmap(path, job, settings, OptionsOf(exportDialog), ui_, 0, exportDialog.jobs);
    if (layout) *layout = written;
  } catch (const platform::CancelledError&) {
    return false;  // the operator stopped it: nothing to report
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  ui_.ShowMessage("Data is transferred into " + path, MessageStyle::Information, MessageButtons::Ok);
  return true;
}

}  // namespace composer
