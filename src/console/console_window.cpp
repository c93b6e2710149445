#include "console/console_window.h"

#include <algorithm>
#include <cstring>

#include "lbm/lbm_reader.h"
#include "platform/paths.h"

namespace console {

namespace {

using platform::MessageButtons;
using platform::MessageStyle;

}  // namespace

TRoot::TRoot(platform::Interaction& ui, std::string programDirectory)
    : outSet(table, plotSettings, ui),
      exterSet(ui),
      previewRaster(80000, 0xFF),
      previewBitmap(800, 800, platform::PixelFormat::Mono1),
      ui_(ui),
      programDirectory_(std::move(programDirectory)) {}

void TRoot::FormCreate() { LoadSetupTable(SetupTablePath(programDirectory_), table, ui_); }

void TRoot::FormClose() { SaveSetupTable(SetupTablePath(programDirectory_), table, ui_); }

std::string TRoot::LastPlotPath() const { return platform::JoinPath(programDirectory_, kLastPlotName); }

bool TRoot::OpenBitmap(const std::string& path) {
  bitmapPath = path.substr(0, 255);
  lbm::TNLBM reader;
  if (reader.LoadBitmapFile(path, 1) != lbm::TNLBM::kLoaded) {
    ui_.ShowMessage(kNotValidLbm, MessageStyle::Warning, MessageButtons::Ok);
    bitmapPath.clear();
    return false;
  }
  const lbm::Header& h = reader.FileHeader();
  previewRaster = h.preview;
  previewWidth = h.previewWidth;
  previewHeight = h.previewHeight;
  // The picture is cleared first, so that nothing of an earlier, larger preview stays.
  previewBitmap.Fill(platform::kWhite);
  if (previewWidth >= 8) {
    for (int row = 0; row < previewHeight && row < 800; ++row) {
      std::memcpy(previewBitmap.Row(row), previewRaster.data() + row * 100, std::min(previewWidth / 8, 100));
    }
  }
  return true;
}

std::optional<PlotJobResult> TRoot::PlotBitmap(bool fast) {
  if (bitmapPath.size() < 4) {
    ui_.ShowMessage(kNoDataSelected, MessageStyle::Information, MessageButtons::Ok, "Information");
    return std::nullopt;
  }
  // Pre-read for the estimate.
  {
    lbm::TNLBM reader;
    if (reader.LoadBitmapFile(bitmapPath, 16) != lbm::TNLBM::kLoaded) {
      ui_.ShowMessage(kNotValidLbm, MessageStyle::Warning, MessageButtons::Ok);
      return std::nullopt;
    }
    plotSettings.bitmapResolution = static_cast<std::int32_t>(reader.R());
    plotSettings.bitmapHeight = static_cast<std::int32_t>(reader.H());
    plotSettings.bitmapWidth = static_cast<std::int32_t>(reader.W());
  }
  plotSettings.testGrid = platform::FileNameOf(bitmapPath) == kTestGridName;
  outSet.FormShow();
  if (!ui_.ShowModal(outSet) || plotSettings.action == 0) return std::nullopt;

  const int action = plotSettings.action;
  std::string target = LastPlotPath();
  std::string text1 = platform::FileNameOf(bitmapPath).substr(0, 16), text2;
  if (action == 3) {
    exterSet.FormShow();
    if (!ui_.ShowModal(exterSet) || !exterSet.confirmed) return std::nullopt;
    target = exterSet.path;
    text1 = exterSet.description1;
    text2 = exterSet.description2;
  }
  std::optional<PlotJobResult> result;
  try {
    result = BuildPlotJob(bitmapPath, table, plotSettings, fast, target, text1, text2, ui_);
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return std::nullopt;
  }
  if (action == 3) {
    ui_.ShowMessage(kFileSaved, MessageStyle::Information, MessageButtons::Ok);
    return result;
  }
  // The job stays in lastplot.ljb whatever the link does, for a later upload.
  Transfer(action, target);
  return result;
}

bool TRoot::UploadJob(int mode, const std::string& path) {
  if (mode != 1 && mode != 2) return false;
  return Transfer(mode, path);
}

bool TRoot::Transfer(int mode, const std::string& path) {
  std::unique_ptr<JobUploader> link = makeLink ? makeLink() : nullptr;
  if (!link || !link->Connect()) {
    ui_.ShowMessage(kNotConnected, MessageStyle::Warning, MessageButtons::Ok);
    return false;
  }
  if (!link->UploadJobFile(mode, path)) {
    ui_.ShowMessage(kCommunicationError, MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  link->Close();
  ui_.ShowMessage(kTransferred, MessageStyle::Information, MessageButtons::Ok);
  return true;
}

}  // namespace console
