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
  try {
    BuildLightbarJob(request, table, image, target, text1, lastFirstLight, ui_);
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  if (action == PlotAction::UsbStick) {
    ui_.ShowMessage(kFileSaved, MessageStyle::Information, MessageButtons::Ok);
    return true;
  }
  return UploadJob(*StartModeOf(action), target);
}

bool TRoot::AlignPatternClick(AlignPattern pattern) {
  const AlignPatternInfo& info = InfoOf(pattern);
  alignSetLight.FormShow();
  if (!ui_.ShowModal(alignSetLight) || alignSetLight.request.action == PlotAction::None) return false;
  if (info.needsFourLasers && kLaserCount != 4) return false;
  const AlignRequest request = alignSetLight.request;
  AlignHeaderExtras extras;
  if (!lightBar.request.blocks.empty()) {
    extras.lastFirstLight = lightBar.request.blocks.front().firstLight;
    extras.lastIncrement = lightBar.request.increment;
  }
  std::string target = LastPlotPath();
  if (request.action == PlotAction::UsbStick) {
    exterSet.FormShow();
    if (!ui_.ShowModal(exterSet) || !exterSet.confirmed) return false;
    target = exterSet.path;
    extras.description1 = exterSet.description1;
    extras.description2 = exterSet.description2;
  }
  try {
    WriteAlignPattern(pattern, request, table, extras, target, ui_);
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  if (request.action == PlotAction::UsbStick) {
    ui_.ShowMessage(kFileSaved, MessageStyle::Information, MessageButtons::Ok);
    return true;
  }
  return UploadPattern(*StartModeOf(request.action), target);
}

bool TRoot::UploadPattern(StartMode mode, const std::string& path) {
  if (transferring_) return false;
  std::vector<std::uint8_t> head;
  try {
    head = platform::ReadFileBytes(path, 64);
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  if (head.size() < 64) {
    ui_.ShowMessage(kCommunicationError, MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  const TransferRunning running(transferring_);
  lastUploadResult = false;
  if (!Connect()) return false;
  const std::int32_t answer = link_->SendFrame(mode == StartMode::OnDevice ? 0xFF : 0xFE, head.data(), 64);
  bool ok = answer != 0 && !link_->DeviceLost() && !link_->Cancelled();
  // A pattern that did not arrive whole is a failure, not a transfer.
  if (ok) ok = link_->UploadPatternFile(path);
  ui_.Progress(ok ? 1.0 : 0.0, {});
  lastUploadResult = ok;
  if (link_->Cancelled()) return false;
  if (!ok) {
    ui_.ShowMessage(CommunicationErrorText(link_.get(), "pattern job"), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  link_->CloseLink();
  ui_.ShowMessage(kTransferred, MessageStyle::Information, MessageButtons::Ok);
  return true;
}

}  // namespace console
