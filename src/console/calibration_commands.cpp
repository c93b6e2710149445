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

std::string TRoot::GridPath() const { return platform::JoinPath(programDirectory_, kTestGridName); }

bool TRoot::EEE1Click() {
  grset.FormShow();
  if (!ui_.ShowModal(grset) || !grset.accepted) return false;
  const GridRequest request = grset.result;
  const PlotterClaim claim(*this);
  if (!claim.Held()) return false;
  if (const std::string problem = GridDrumProblem(table, request); !problem.empty()) {
    ui_.ShowMessage(problem, MessageStyle::Warning, MessageButtons::Ok);
    return false;
  }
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

bool TRoot::Plotlightbar1Click() {
  lightBar.FormShow();
  if (!ui_.ShowModal(lightBar) || !lightBar.request.accepted) return false;
  return Lightbar(lightBar.request);
}

bool TRoot::mu1Click() {
  mlbForm.FormShow();
  if (!ui_.ShowModal(mlbForm) || !mlbForm.request.accepted) return false;
  return Lightbar(mlbForm.request);
}

bool TRoot::TableFitForPlotting() {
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

bool TRoot::Lightbar(const LightbarRequest& request) {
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
    exterSet.FormShow();
    if (!ui_.ShowModal(exterSet) || !exterSet.confirmed) return false;
    target = exterSet.path;
  } else if (request.multi) {
    // An uploaded multi-resolution job carries the current film's name.
    text1 = platform::FileNameOf(bitmapPath).substr(0, 16);
  }
  const int lastFirstLight = lightBar.request.blocks.empty() ? 0 : lightBar.request.blocks.front().firstLight;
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
  return Transfer(*StartModeOf(action), *result.job, JobFileKind::PlotJob);
}

bool TRoot::AlignPatternClick(AlignPattern pattern) {
  const AlignPatternInfo& info = InfoOf(pattern);
  if (!TableFitForPlotting()) return false;
  alignSetLight.FormShow();
  if (!ui_.ShowModal(alignSetLight) || alignSetLight.request.action == PlotAction::None) return false;
  if (info.needsFourLasers && kLaserCount != 4) return false;
  const AlignRequest request = alignSetLight.request;
  AlignHeaderExtras extras;
  if (!lightBar.request.blocks.empty()) {
    extras.lastFirstLight = lightBar.request.blocks.front().firstLight;
    extras.lastIncrement = lightBar.request.increment;
  }
  std::optional<PlotterClaim> claim;
  if (request.action != PlotAction::UsbStick) {
    claim.emplace(*this);
    if (!claim->Held()) return false;
  }
  std::string target = LastPlotPath();
  if (request.action == PlotAction::UsbStick) {
    exterSet.FormShow();
    if (!ui_.ShowModal(exterSet) || !exterSet.confirmed) return false;
    target = exterSet.path;
    extras.description1 = exterSet.description1;
    extras.description2 = exterSet.description2;
  }
  keptJobPath.clear();
  platform::FileHandle written;
  try {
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
