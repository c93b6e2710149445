// The console's calibration films: test grid, lightbars and laser alignment patterns.

#include <filesystem>

#include "console/console_window.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace console {

namespace {

using platform::MessageButtons;
using platform::MessageStyle;

}  // namespace

// The grid film always sits under kTestGridName in the program directory, and PlotBitmap treats a
// film as the test grid when its file name equals that same name.
std::string ConsoleWindow::GridPath() const { return platform::JoinPath(programDirectory_, kTestGridName); }

// The order is dialog, then the plotter lock, then the drum check, then the write; the lock is
// held before grid.lbm in the program directory is rewritten. The current film's fields change
// only after a successful write, so a refused or failed grid leaves the previous film current.
// previewWidth and previewHeight go to 0 because the picture shown is a summary drawn from the
// request, not a preview block read from a file.
bool ConsoleWindow::GenerateTestGrid() {
  testGridDialog.Show();
  if (!ui_.ShowModal(testGridDialog) || !testGridDialog.accepted) return false;
  const GridRequest request = testGridDialog.result;
  const PlotterClaim claim(*this);
  if (!claim.Held()) return false;
  // A non-empty text from GridDrumProblem means the requested grid does not fit the drum the table
  // describes; it is shown as a warning and nothing is written.
  if (const std::string problem = GridDrumProblem(table, request); !problem.empty()) {
    ui_.ShowMessage(problem, MessageStyle::Warning, MessageButtons::Ok);
    return false;
  }
  // A false return from WriteTestGrid ends the command with no message of its own here; only a
  // thrown error is shown, as an error box.
  try {
    if (!WriteTestGrid(GridPath(), request, table, GridDateText(), ui_)) return false;
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  bitmapPath = GridPath();
  gridSizeText = GridSizeText(request.axisCm, request.circumferenceCm);
  previewBitmap = GridSummaryPicture(request.axisCm, request.circumferenceCm);
  previewWidth = previewHeight = 0;
  return true;
}

// Both lightbar commands end in Lightbar; they differ only in the dialog asked and the request it
// leaves behind.
bool ConsoleWindow::PlotLightbar() {
  lightbarDialog.Show();
  if (!ui_.ShowModal(lightbarDialog) || !lightbarDialog.request.accepted) return false;
  return Lightbar(lightbarDialog.request);
}

bool ConsoleWindow::PlotMultiLightbar() {
  multiLightbarDialog.Show();
  if (!ui_.ShowModal(multiLightbarDialog) || !multiLightbarDialog.request.accepted) return false;
  return Lightbar(multiLightbarDialog.request);
}

// Damaged and Unreadable come from LoadTable and block every film until SaveTableChanges writes a
// whole table and sets the state to Loaded.
bool ConsoleWindow::TableFitForPlotting() {
  if (tableState_ == TableLoad::Damaged || tableState_ == TableLoad::Unreadable) {
    ui_.ShowMessage("The setup table could not be read; the machine's calibration is not known. Restore it with "
                    "plotdeck setup import FILE (or Setup > Import in the window), or set it anew in the setup table; "
                    "nothing was plotted",
                    MessageStyle::Warning, MessageButtons::Ok);
    return false;
  }
  // A table with a value the editor would refuse (a damaged or hand-made file) must not drive
  // the plotter, whatever the film.
  if (const auto bad = FindUnplottableField(table)) {
    ui_.ShowMessage(InvalidFieldMessage(table, *bad) + "; correct it in the setup table first", MessageStyle::Warning,
                    MessageButtons::Ok);
    return false;
  }
  return true;
}

// The test image and the drum check come first, then the table check, and only then the lock and
// the target file. A refusal therefore costs neither a lock wait nor a file dialog. A job for the
// stick takes no lock, because it neither writes lastplot.ljb nor opens the link.
bool ConsoleWindow::Lightbar(const LightbarRequest& request) {
  const PlotAction action = request.action;
  if (action == PlotAction::None) return false;
  // Everything that can refuse the job is checked before a file is asked for or written.
  std::string image;
  try {
    image = FindTestImage(programDirectory_);
    const TestImageInfo info = CheckTestImage(image);
    if (const std::string problem = LightbarDrumProblem(table, info, request); !problem.empty()) throw LightbarError(problem);
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  if (!TableFitForPlotting()) return false;
  std::optional<PlotterClaim> claim;
  if (action != PlotAction::UsbStick) {
    claim.emplace(*this);
    if (!claim->Held()) return false;
  }
  std::string target = LastPlotPath();
  std::optional<std::string> text1;
  if (action == PlotAction::UsbStick) {
    stickFileDialog.Show();
    if (!ui_.ShowModal(stickFileDialog) || !stickFileDialog.confirmed) return false;
    target = stickFileDialog.path;
  } else if (request.multi) {
    // An uploaded multi-resolution job carries the current film's name.
    text1 = platform::FileNameOf(bitmapPath).substr(0, 16);
  }
  // This value is always read from the single lightbar dialog's last request, even when the
  // multi-resolution dialog ran. With no blocks there it is 0.
  const int lastFirstLight = lightbarDialog.request.blocks.empty() ? 0 : lightbarDialog.request.blocks.front().firstLight;
  // Cleared before the build and set only after it succeeds, so a failed build leaves keptJobPath
  // empty rather than naming a stale or partial job.
  keptJobPath.clear();
  LightbarJobResult result;
  try {
    result = BuildLightbarJob(request, table, image, target, text1, lastFirstLight, ui_);
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  keptJobPath = target;
  if (action == PlotAction::UsbStick) {
    ui_.ShowMessage(kFileSaved, MessageStyle::Information, MessageButtons::Ok);
    return true;
  }
  // The file handle BuildLightbarJob returned is what gets sent, so the bytes built are the bytes
  // uploaded. None returned at the top and UsbStick returned above, so only upload actions reach
  // StartModeOf.
  return Transfer(*StartModeOf(action), *result.job, JobFileKind::PlotJob);
}

// The table is checked before the dialog opens. A pattern that needs four lasers is dropped
// without a message when kLaserCount is not 4. The last lightbar request's first light and
// increment travel into the pattern header through extras, and the stick descriptions are added
// only for a stick job.
bool ConsoleWindow::PlotAlignPattern(AlignPattern pattern) {
  const AlignPatternInfo& info = InfoOf(pattern);
  if (!TableFitForPlotting()) return false;
  alignmentLightDialog.Show();
  if (!ui_.ShowModal(alignmentLightDialog) || alignmentLightDialog.request.action == PlotAction::None) return false;
  if (info.needsFourLasers && kLaserCount != 4) return false;
  const AlignRequest request = alignmentLightDialog.request;
  AlignHeaderExtras extras;
  if (!lightbarDialog.request.blocks.empty()) {
    extras.lastFirstLight = lightbarDialog.request.blocks.front().firstLight;
    extras.lastIncrement = lightbarDialog.request.increment;
  }
  std::optional<PlotterClaim> claim;
  if (request.action != PlotAction::UsbStick) {
    claim.emplace(*this);
    if (!claim->Held()) return false;
  }
  std::string target = LastPlotPath();
  if (request.action == PlotAction::UsbStick) {
    stickFileDialog.Show();
    if (!ui_.ShowModal(stickFileDialog) || !stickFileDialog.confirmed) return false;
    target = stickFileDialog.path;
    extras.description1 = stickFileDialog.description1;
    extras.description2 = stickFileDialog.description2;
  }
  keptJobPath.clear();
  platform::FileHandle written;
  try {
    // WriteAlignPattern fills written with the file it wrote, and Transfer below sends that open
    // handle as a pattern job.
    WriteAlignPattern(pattern, request, table, extras, target, ui_, &written);
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  keptJobPath = target;
  if (request.action == PlotAction::UsbStick) {
    ui_.ShowMessage(kFileSaved, MessageStyle::Information, MessageButtons::Ok);
    return true;
  }
  return Transfer(*StartModeOf(request.action), written, JobFileKind::PatternJob);
}

}  // namespace console
