/*
 * Carries out the main window's commands. Each command shows a file chooser, message or modal
 * dialog through ui_, then changes `job` or `settings`, and settings changes are written back
 * through profile_. Unsaved changes are detected by comparing a fingerprint of the boards with
 * savedFingerprint_, which MarkSaved updates after every new, close, open and successful save.
 * Commands that would drop the job call AskToSave first. Lengths pass through ToDisplay and
 * FromDisplay, so dialogs show them in the current unit.
 */
#include "composer/main_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "composer/file_kinds.h"
#include "composer/job_file.h"
#include "composer/preflight.h"
#include "engine/apertures.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace composer {

namespace {

using platform::FileChoice;
using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageStyle;

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

const FileChoice kGerberChoice{"Import Gerber data",
                               "Gerber data  (*.dat)|*.dat|Gerber data (*.gbr;*.pho)|*.gbr;*.pho|Excellon data "
                               "(*.exc)|*.exc|All extension (*.*)|*.*",
                               "", false, true, false, {}};
const FileChoice kBoardChoice{"Import board: a Gerber job file, or any Gerber file of the board's folder",
                              "Gerber job file (*.gbrjob)|*.gbrjob|Any file of the board's folder (*.*)|*.*", "", false,
                              true, false, {}};
const FileChoice kSaveJobChoice{"", "Project file (*.WPR)|*.WPR", "WPR", true, false, true, {}};

}  // namespace

// Accepts 1 to 5 integer digits and 0 to 5 decimal digits.
std::string DataFormatDialog::CheckDigits(int integer, int decimal) {
  if (integer < 1 || integer > 5 || decimal < 0 || decimal > 5) return "the digits must be 1-5 (integer) and 0-5 (decimal)";
  return {};
}

std::string PanelizeDialog::Check() const {
  if (repeatX < 0 || repeatX > kMaxRepeat || repeatY < 0 || repeatY > kMaxRepeat) {
    return "the repeat counts must be from 0 to " + std::to_string(kMaxRepeat);
  }
  return {};
}

std::string AreaDialog::Check(bool inch) const {
  const double low = MinLength(inch);
  if (circumference >= low && circumference <= MaxCircumference(inch) && axis >= low && axis <= MaxAxis(inch)) return {};
  return inch ? "the circumference must be 4-25 inch and the axis 4-25 inch"
              : "the circumference must be 100-650 mm and the axis 100-520 mm";
}

// The negated test also rejects NaN, which fails both comparisons.
std::string TechAreaDialog::Check(bool inch) const {
  for (const double v : {distance, left, right, top, bottom}) {
    if (!(v >= 0 && v <= kMaxLength)) return std::string("each length must be from 0 to 999.999 ") + (inch ? "inch" : "mm");
  }
  return {};
}

MainWindow::MainWindow(platform::Interaction& interaction, std::string settingsPath, std::string programDirectory)
    : ui_(interaction), profile_(std::move(settingsPath)), programDirectory_(std::move(programDirectory)) {
  // Sets the fingerprint of the empty job, so a fresh window does not count as modified.
  MarkSaved();
}

// Reloads the profile from disk and shows each settings warning in its own message box.
void MainWindow::Show() {
  profile_.Reload();
  std::vector<std::string> warnings;
  settings = ReadSettings(profile_, &warnings);
  for (const std::string& w : warnings) ui_.ShowMessage(w, MessageStyle::Warning, MessageButtons::Ok);
  if (settings.memoryMB < 64) ui_.ShowMessage(kMemoryHint, MessageStyle::Information, MessageButtons::Ok);
}

// In mm mode a 10-inch width prints as "254.00" followed directly by settings.unit, with no space
// between.
std::string MainWindow::AreaCaption() const {
  const bool inch = settings.InchMode();
  const char* format = inch ? "%5.2f" : "%6.2f";
  const double w = inch ? settings.areaWidth : units::InchesToMm(settings.areaWidth);
  const double h = inch ? settings.areaHeight : units::InchesToMm(settings.areaHeight);
  return "Plotting area (" + Format(format, w) + settings.unit + " x " + Format(format, h) + settings.unit + ")";
}

std::string MainWindow::StatusPosition(double xInch, double yInch) const {
  if (settings.InchMode()) return Format("%5.2f", xInch) + " : " + Format("%5.2f", yInch);
  // Millimetre positions are rounded to whole mm, e.g. 1.0 inch becomes 25.4 mm and shows as 25.
  return std::to_string(std::lround(std::nearbyint(units::InchesToMm(xInch)))) + " : " +
         std::to_string(std::lround(std::nearbyint(units::InchesToMm(yInch))));
}

std::string MainWindow::StatusFormat() const {
  const DataFormat& f = job.dataFormat;
  static constexpr const char* kZeros[] = {"Leading", "Trailing", "None"};
  // A zeroSuppression value above 2 is shown as "None". For example, 2:4 absolute inch leading
  // gives "F: RS274 X,D 2:4,Abs Inch Leading".
  return "F: RS274 X,D " + std::to_string(f.intDigits) + ":" + std::to_string(f.decDigits) + "," +
         (f.absolute ? "Abs" : "Incr") + " " + (f.inchUnits ? "Inch" : "mm") + " " + kZeros[std::min<int>(f.zeroSuppression, 2)];
}

// Pixels per inch after 320 by 200 pixels are set aside; the tighter dimension decides. With a
// 1920 by 1080 screen and a 20 by 10 inch area, 1600/880 is about 1.82, which is less than 2, so
// the result is 1600/20 = 80.
double MainWindow::DisplayScale(int screenWidth, int screenHeight) const {
  const double a = screenWidth - 320.0, b = screenHeight - 200.0;
  if (a / b >= settings.areaWidth / settings.areaHeight) return b / settings.areaHeight;
  return a / settings.areaWidth;
}

namespace {

// A fingerprint of the boards as a job file keeps them, the selection left out.
std::uint64_t Fingerprint(const std::vector<Board>& boards) {
  std::uint64_t hash = 1469598103934665603ull;
  // Each board is copied so that active can be cleared, which means selecting a board never marks
  // the job as modified. The final xor with the count tells apart jobs with different numbers of
  // boards.
  for (Board board : boards) {
    board.active = false;
    for (const std::uint8_t b : EncodeBoard(board)) hash = (hash ^ b) * 1099511628211ull;
  }
  return hash ^ boards.size();
}

}  // namespace

bool MainWindow::Modified() const { return Fingerprint(job.boards) != savedFingerprint_; }

std::string MainWindow::RecoveryPath() const {
  // An untitled job recovers to NONAME.WPR.recovered in the program directory; a named job
  // recovers to its own path plus ".recovered".
  return (job.name == kNoName ? platform::JoinPath(programDirectory_, kNoName) : job.name) + ".recovered";
}

// Does nothing when the job is unmodified. Errors from SaveJobFile propagate. The saved
// fingerprint is not moved, so the job still counts as modified afterwards.
std::string MainWindow::SaveRecovery() {
  if (!Modified()) return {};
  SaveJobFile(RecoveryPath(), job.boards);
  return RecoveryPath();
}

void MainWindow::RecoveryNotice() {
  std::error_code error;
  // The error_code overload makes a missing or unreachable path return false instead of throwing.
  if (!std::filesystem::is_regular_file(RecoveryPath(), error)) return;
  ui_.ShowMessage("The changes to " + job.name + " that were not saved when filmsetter was stopped are kept in " +
                      RecoveryPath() + "; open that file to take them back (and save it under the job's name).",
                  MessageStyle::Information, MessageButtons::Ok);
}

void MainWindow::MarkSaved() { savedFingerprint_ = Fingerprint(job.boards); }

// Returns true when the job is unmodified or the operator answers No, in which case the changes
// are dropped. Returns false on Cancel, when the file chooser is closed, or when the save fails.
bool MainWindow::AskToSave(bool withCancel) {
  if (!Modified()) return true;
  const MessageAnswer answer = ui_.ShowMessage(kNotSaved, MessageStyle::Information,
                                               withCancel ? MessageButtons::YesNoCancel : MessageButtons::YesNo);
  if (answer == MessageAnswer::Cancel) return false;
  if (answer == MessageAnswer::Yes) {
    // A job with a name is saved in place; a new one asks for its name.
    if (job.name == kNoName) {
      const auto path = ui_.ChooseFile(kSaveJobChoice);
      if (!path) return false;
      return SaveJobAs(*path);
    }
    return SaveJob();
  }
  return true;
}

bool MainWindow::NewJob() {
  if (!AskToSave(true)) return false;
  // Clear(true) also resets the name to kNoName, whereas CloseJob below keeps it.
  job.Clear(true);
  MarkSaved();
  return true;
}

bool MainWindow::CloseJob() {
  if (!AskToSave(true)) return false;
  job.Clear(false);
  MarkSaved();
  return true;
}

bool MainWindow::Exit() { return AskToSave(true); }

// The file is tested before AskToSave, so a wrong file is turned down without asking about the
// current job.
bool MainWindow::OpenJob(const std::string& path) {
  // Only a job is read as one: anything else would read as an empty job, and saving it would
  // replace the file.
  try {
    std::uint64_t size = 0;
    platform::FileHandle file(platform::OpenRegularFile(path, "job file", &size));
    if (!LooksLikeJobFile(platform::ReadRegularFilePrefix(path, kBoardRecordSize, "job file"), size)) {
      const std::string kind = KindOfFile(path);
      ui_.ShowMessage(path + " is " + (kind.empty() ? "not a job file" : kind + ", not a job") + "; nothing was opened",
                      MessageStyle::Warning, MessageButtons::Ok);
      return false;
    }
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  if (!AskToSave(false)) return false;
  try {
    // Loading into a local vector first means a failed load leaves the current job untouched,
    // because Clear runs only after LoadJobFile returns.
    std::vector<Board> boards = LoadJobFile(path, lockOnOpen);
    job.Clear(false);
    job.name = path;
    job.boards = std::move(boards);
    job.boardSelected = !job.boards.empty();
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  MarkSaved();
  // Runs after job.name is set, so it looks for the recovery file of the job just opened.
  RecoveryNotice();
  return true;
}

bool MainWindow::SaveJob() {
  // An untitled job goes through the chooser and SaveJobAs, which comes back here with the chosen
  // name.
  if (job.name == kNoName) {
    const auto path = ui_.ChooseFile(kSaveJobChoice);
    if (!path) return false;
    return SaveJobAs(*path);
  }
  // What is there is replaced only when it is a job, or when the operator says so.
  if (job.name != replaceConfirmedFor) {
    std::uint64_t size = 0;
    // Starts true, so a missing or unreadable target is written anyway and any error comes from
    // SaveJobFile.
    bool job_there = true;
    try {
      platform::FileHandle file(platform::OpenRegularFile(job.name, "", &size));
      job_there = size == 0 || LooksLikeJobFile(platform::ReadRegularFilePrefix(job.name, kBoardRecordSize, ""), size);
    } catch (const std::exception&) {
      // Nothing there, or nothing that can be read: the writer says what it meets.
    }
    if (!job_there) {
      const std::string kind = KindOfFile(job.name);
      const std::string question = platform::FileNameOf(job.name) + " is " +
                                   (kind.empty() ? "not a job file" : kind + ", not a job") + ". Replace it?";
      if (ui_.ShowMessage(question, MessageStyle::Warning, MessageButtons::YesNo) != MessageAnswer::Yes) return false;
    }
  }
  try {
    SaveJobFile(job.name, job.boards);
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  MarkSaved();
  return true;
}

bool MainWindow::SaveJobAs(const std::string& path) {
  // The name changes before the save, so it stays even when the save is declined or fails.
  job.name = path;
  return SaveJob();
}

bool MainWindow::ImportMaster() {
  const auto path = ui_.ChooseFile(kGerberChoice);
  if (!path) return false;
  try {
    // The master board goes at (0, 0), the default position.
    job.InsertBoard(*path);
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  return true;
}

std::vector<ImportBoardDialog::Row> ImportBoardDialog::Rows() const {
  std::vector<Row> rows;
  for (const BoardFile& f : plan.files) {
    // Shows "?" for an unknown layer and "-" for a file without a slot. A placed file shows what
    // it was told; an unplaced one shows its reason.
    rows.push_back({platform::FileNameOf(f.path), f.layer.empty() ? "?" : f.layer, f.slot > 0 ? std::to_string(f.slot) : "-",
                    f.slot > 0 ? f.told : f.reason});
  }
  return rows;
}

int MainWindow::ImportBoard(std::string source, double x, double y) {
  if (source.empty()) {
    const auto path = ui_.ChooseFile(kBoardChoice);
    if (!path) return -1;
    source = *path;
    // Any file but a job file stands for its folder.
    if (!IsGerberJobFileName(source) && !std::filesystem::is_directory(source)) {
      source = std::filesystem::path(source).parent_path().string();
    }
  }
  // The plan is built inside PlaceBoardPlan's try block, so planning errors are reported by the
  // same message box.
  return PlaceBoardPlan([&] { return PlanBoardImport(source, settings.slotMap); }, x, y);
}

int MainWindow::ImportBoardFiles(const std::vector<std::string>& files, double x, double y) {
  return PlaceBoardPlan([&] { return PlanBoardImportOfFiles(files, settings.slotMap); }, x, y);
}

// The dialog may edit the plan before PlaceBoard uses it. Layer names are written to the profile
// only after the board is placed. Any error is shown and -1 is returned.
int MainWindow::PlaceBoardPlan(const std::function<BoardPlan()>& plan, double x, double y) {
  try {
    importBoardDialog.plan = plan();
    importBoardDialog.slotMap = settings.slotMap;
    if (!ui_.ShowModal(importBoardDialog)) return -1;
    const int index = PlaceBoard(job, importBoardDialog.plan, settings.layerNames, units::Length::FromInch(x),
                                 units::Length::FromInch(y));
    WriteLayers(profile_, settings);
    return index;
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return -1;
  }
}

std::pair<int, std::string> MainWindow::SlotOfFile(const std::string& path) const {
  std::string head;
  try {
    // Reads the first 64 KiB. An unreadable file, or a file function that maps to no slot, gives
    // {0, ""}.
    const std::vector<std::uint8_t> bytes = platform::ReadRegularFilePrefix(path, 64 * 1024, "Gerber file");
    head.assign(bytes.begin(), bytes.end());
  } catch (const std::exception&) {
    return {0, {}};
  }
  const std::string layer = LayerOfFunction(ReadFileAttributes(head).fileFunction);
  const int slot = SlotOfLayer(settings.slotMap, layer);
  return slot > 0 ? std::pair<int, std::string>{slot, layer} : std::pair<int, std::string>{0, {}};
}

void MainWindow::SetSlotMap(const SlotMap& slots) {
  settings.slotMap = slots;
  WriteSlotMap(profile_, settings);
}

void MainWindow::NameLayer(int slot, const std::string& name) {
  // Slots outside 1..kLayerSlots are ignored silently.
  if (slot < 1 || slot > kLayerSlots) return;
  settings.layerNames[static_cast<std::size_t>(slot - 1)] = name;
  WriteLayers(profile_, settings);
}

bool MainWindow::ImportAssociated() {
  // Does nothing until a board has been inserted, selected or loaded.
  if (!job.boardSelected) return false;
  const auto path = ui_.ChooseFile(kGerberChoice);
  if (!path) return false;
  try {
    job.AddLayerFile(*path);
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  return true;
}

bool MainWindow::CheckBeforeExport() {
  if (!exportDialog.checkFirst) return true;
  const PreflightReport report = Preflight(job, settings, exportDialog.Parameters());
  if (report.Clean()) return true;
  std::string text = "The check at " + std::to_string(report.resolution) + " dpi found " +
                     std::to_string(report.warnings.size()) + " thing(s) that may spoil the film:\n";
  // At most 12 findings are listed. With 15 findings the text shows 12 and ends "... and 3 more".
  constexpr std::size_t kShown = 12;
  for (std::size_t i = 0; i < report.warnings.size() && i < kShown; ++i) {
    const PreflightFinding& f = report.warnings[i];
    text += "\n- ";
    // A board number of 0 marks a finding that belongs to the whole job, so no board or layer
    // prefix is added.
    if (f.board > 0) {
      text += "board " + std::to_string(f.board) + (f.copies > 0 ? " (and " + std::to_string(f.copies) + " more)" : "") +
              ", " + settings.layerNames[static_cast<std::size_t>(f.slot - 1)] + ": ";
    }
    text += f.text;
  }
  if (report.warnings.size() > kShown) text += "\n- ... and " + std::to_string(report.warnings.size() - kShown) + " more";
  text += "\n\nExport anyway?";
  return ui_.ShowMessage(text, MessageStyle::Warning, MessageButtons::YesNo, "Check before export") == MessageAnswer::Yes;
}

bool MainWindow::Export(ExportResult* result) {
  exportDialog.Show(programDirectory_, job.name);
  if (!ui_.ShowModal(exportDialog)) return false;
  // The dialog's own problem is checked after it closes, so invalid parameters stop the export
  // before any file is touched.
  if (const std::string problem = exportDialog.Problem(); !problem.empty()) {
    ui_.ShowMessage(problem + "; nothing was exported", MessageStyle::Warning, MessageButtons::Ok);
    return false;
  }
  try {
    // Aperture lists named in the job that are devices, FIFOs or giant files are refused by the
    // engine's reader, before the film is opened.
    ExportResult exported = ExportFilm(job, settings, exportDialog.Parameters(), ui_);
    if (result) *result = std::move(exported);
  } catch (const platform::CancelledError&) {
    return false;  // the operator stopped it: nothing to report
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  return true;
}

void MainWindow::DeleteBoard() { job.DeleteActive(); }

void MainWindow::EditDataFormat() {
  dataFormatDialog.format = job.dataFormat;
  if (ui_.ShowModal(dataFormatDialog)) job.dataFormat = dataFormatDialog.format;
}

int MainWindow::Panelize() {
  if (!job.boardSelected) return 0;
  // The dialog is reset on every call to no repeats and a spacing of 0.2 inch or 5 mm, given in
  // the display unit.
  panelizeDialog.repeatX = panelizeDialog.repeatY = 0;
  panelizeDialog.distanceX = panelizeDialog.distanceY = settings.InchMode() ? 0.2 : 5.0;
  if (!ui_.ShowModal(panelizeDialog)) return 0;
  // Clamped again because the dialog can return counts outside 0..kMaxRepeat.
  const int rx = std::clamp(panelizeDialog.repeatX, 0, PanelizeDialog::kMaxRepeat);
  const int ry = std::clamp(panelizeDialog.repeatY, 0, PanelizeDialog::kMaxRepeat);
  return job.Panelize(rx, ry, FromDisplay(panelizeDialog.distanceX), FromDisplay(panelizeDialog.distanceY),
                      settings.areaWidth, settings.areaHeight);
}

void MainWindow::MoveBoardTo(int board) {
  if (board < 0 || board >= static_cast<int>(job.boards.size())) return;
  // The dialog is filled with the board's current position, converted to the display unit.
  moveToDialog.x = ToDisplay(units::Length::FromInch(job.boards[static_cast<std::size_t>(board)].posX));
  moveToDialog.y = ToDisplay(units::Length::FromInch(job.boards[static_cast<std::size_t>(board)].posY));
  if (ui_.ShowModal(moveToDialog)) job.MoveTo(board, FromDisplay(moveToDialog.x), FromDisplay(moveToDialog.y));
}

void MainWindow::LockBoard(int board, bool locked) { job.SetLocked(board, locked); }

void MainWindow::MoveLockedBoards() {
  relativeMoveDialog.dx = relativeMoveDialog.dy = 0;
  if (!ui_.ShowModal(relativeMoveDialog)) return;
  // Only locked boards move, as Job::RelativeMove defines.
  job.RelativeMove(FromDisplay(relativeMoveDialog.dx), FromDisplay(relativeMoveDialog.dy));
}

int MainWindow::InsertMark() {
  selectMarkDialog.marks = Job::DefinedMarks(settings);
  selectMarkDialog.selected = -1;
  if (selectMarkDialog.marks.empty()) {
    ui_.ShowMessage(kNoMark, MessageStyle::Information, MessageButtons::Ok);
    return -1;
  }
  if (!ui_.ShowModal(selectMarkDialog)) return -1;
  const int chosen = selectMarkDialog.selected;
  // A selection outside the listed marks, including the initial -1, inserts nothing.
  if (chosen < 0 || chosen >= static_cast<int>(selectMarkDialog.marks.size())) return -1;
  try {
    return job.InsertMark(selectMarkDialog.marks[static_cast<std::size_t>(chosen)]);
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return -1;
  }
}

bool MainWindow::DragBoard(int board, double x, double y) {
  if (board < 0 || board >= static_cast<int>(job.boards.size())) return false;
  // Job::MoveTo ignores the lock, so dragging checks it here and refuses with a message.
  if (job.boards[static_cast<std::size_t>(board)].locked) {
    ui_.ShowMessage(kLocked, MessageStyle::Confirmation, MessageButtons::Ok);
    return false;
  }
  job.MoveTo(board, units::Length::FromInch(x), units::Length::FromInch(y));
  return true;
}

void MainWindow::EditUnits() {
  unitsDialog.inch = settings.InchMode();
  if (!ui_.ShowModal(unitsDialog)) return;
  settings.unit = unitsDialog.inch ? "Inch" : "mm";
  WriteUnit(profile_, settings);
}

void MainWindow::EditMemory() {
  memoryDialog.memoryMB = settings.memoryMB;
  if (!ui_.ShowModal(memoryDialog)) return;
  // Values outside kMinMemory..kMaxMemory are clamped, not refused.
  settings.memoryMB = std::clamp(memoryDialog.memoryMB, kMinMemory, kMaxMemory);
  WriteMemory(profile_, settings);
}

void MainWindow::EditArea() {
  areaDialog.circumference = ToDisplay(units::Length::FromInch(settings.areaWidth));
  areaDialog.axis = ToDisplay(units::Length::FromInch(settings.areaHeight));
  if (!ui_.ShowModal(areaDialog)) return;
  const bool inch = settings.InchMode();
  // The values are clamped to the unit's limits, converted back to inches, and then Show reloads
  // the profile and rereads every setting.
  const double c = std::clamp(areaDialog.circumference, AreaDialog::MinLength(inch), AreaDialog::MaxCircumference(inch));
  const double a = std::clamp(areaDialog.axis, AreaDialog::MinLength(inch), AreaDialog::MaxAxis(inch));
  settings.areaWidth = FromDisplay(c).ToInches();
  settings.areaHeight = FromDisplay(a).ToInches();
  WriteArea(profile_, settings);
  Show();
}

void MainWindow::EditTechArea() {
  techAreaDialog.distance = ToDisplay(settings.tech.distance);
  techAreaDialog.top = ToDisplay(settings.tech.top);
  techAreaDialog.left = ToDisplay(settings.tech.left);
  techAreaDialog.right = ToDisplay(settings.tech.right);
  techAreaDialog.bottom = ToDisplay(settings.tech.bottom);
  if (!ui_.ShowModal(techAreaDialog)) return;
  // The brace order is distance, left, right, top, bottom, which differs from the order the dialog
  // fields were filled above.
  settings.tech = {FromDisplay(techAreaDialog.distance), FromDisplay(techAreaDialog.left),
                   FromDisplay(techAreaDialog.right), FromDisplay(techAreaDialog.top), FromDisplay(techAreaDialog.bottom)};
  WriteTechArea(profile_, settings);
}

void MainWindow::EditMarkTable() {
  markTableDialog.marks = settings.marks;
  if (!ui_.ShowModal(markTableDialog)) return;
  // An invalid table is reported and the stored table is left as it was.
  if (const std::string problem = MarkTableProblem(markTableDialog.marks); !problem.empty()) {
    ui_.ShowMessage(problem + "; the mark table was not changed", MessageStyle::Warning, MessageButtons::Ok);
    return;
  }
  settings.marks = markTableDialog.marks;
  WriteMarks(profile_, settings);
}

void MainWindow::EditColours() {
  coloursDialog.names = settings.layerNames;
  coloursDialog.colours = settings.layerColours;
  if (!ui_.ShowModal(coloursDialog)) return;
  // Names and colours are written together with a single WriteLayers call.
  settings.layerNames = coloursDialog.names;
  settings.layerColours = coloursDialog.colours;
  WriteLayers(profile_, settings);
}

}  // namespace composer
