#include "console/console_window.h"

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <cmath>
#include <cstring>

#include "console/pattern_job.h"
#include "console/plot_job.h"
#include "lbm/header.h"
#include "lbm/lbm_reader.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace console {

namespace {

using platform::MessageButtons;
using platform::MessageStyle;

}  // namespace

std::string AnsweredLateText(std::string_view what) {
  return "The photoplotter answered late; the " + std::string(what) +
         " may be incomplete on it. Send it again, with a longer AnswerWait in plotter.ini.";
}

std::string CommunicationErrorText(const tUSB* link, std::string_view what) {
  std::string text(kCommunicationError);
  if (link && link->InDoubt()) text += "\n" + AnsweredLateText(what);
  return text;
}

TRoot::TRoot(platform::Interaction& ui, std::string programDirectory)
    : outSet(table, plotSettings, ui),
      exterSet(ui),
      photoParam(table, ui),
      previewRaster(80000, 0xFF),
      previewBitmap(800, 800, platform::PixelFormat::Mono1),
      grset(ui),
      lightBar(ui),
      mlbForm(ui),
      alignSetLight(table, ui),
      ui_(ui),
      programDirectory_(std::move(programDirectory)) {}

void TRoot::FormCreate() { LoadSetupTable(SetupTablePath(programDirectory_), table, ui_); }

void TRoot::FormClose() { SaveSetupTable(SetupTablePath(programDirectory_), table, ui_); }

bool TRoot::Setuptable1Click() {
  photoParam.LoadWorkingCopy();
  photoParam.FormShow();
  if (!ui_.ShowModal(photoParam) || !photoParam.accepted) return false;
  photoParam.StoreWorkingCopy(table);
  return SaveSetupTable(SetupTablePath(programDirectory_), table, ui_);
}

std::string TRoot::LastPlotPath() const { return platform::JoinPath(programDirectory_, kLastPlotName); }

bool TRoot::OpenBitmap(const std::string& path) {
  bitmapPath = path.substr(0, 255);
  lbm::TNLBM reader;
  if (reader.LoadBitmapFile(path, 1) != lbm::LoadResult::Loaded) {
    ui_.ShowMessage(kNotValidLbm, MessageStyle::Warning, MessageButtons::Ok);
    bitmapPath.clear();
    return false;
  }
  const lbm::Header& h = reader.FileHeader();
  bitmapResolution = h.resolution;
  previewRaster = h.preview;
  previewWidth = h.previewWidth;
  previewHeight = h.previewHeight;
  // The picture is cleared first, so that nothing of an earlier, larger preview stays.
  previewBitmap.Fill(platform::kWhite);
  if (previewWidth >= 8) {
    const platform::Bitmap stored = lbm::PreviewBitmap(h);
    const std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(previewWidth) / 8, previewBitmap.Stride());
    for (int row = 0; row < stored.Height() && row < previewBitmap.Height(); ++row) {
      std::memcpy(previewBitmap.Row(row), stored.Row(row), bytes);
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
    if (reader.LoadBitmapFile(bitmapPath, 16) != lbm::LoadResult::Loaded) {
      ui_.ShowMessage(kNotValidLbm, MessageStyle::Warning, MessageButtons::Ok);
      return std::nullopt;
    }
    plotSettings.bitmapResolution = static_cast<std::int32_t>(reader.R());
    plotSettings.bitmapHeight = static_cast<std::int32_t>(reader.H());
    plotSettings.bitmapWidth = static_cast<std::int32_t>(reader.W());
  }
  // A table with a value the editor would refuse (a damaged or hand-made file) must not drive
  // the plotter.
  if (const auto bad = FindUnplottableField(table)) {
    ui_.ShowMessage(InvalidFieldMessage(table, *bad) + "; correct it in the setup table first", MessageStyle::Warning,
                    MessageButtons::Ok);
    return std::nullopt;
  }
  plotSettings.testGrid = platform::FileNameOf(bitmapPath) == kTestGridName;
  outSet.FormShow();
  if (!ui_.ShowModal(outSet) || plotSettings.action == PlotAction::None) return std::nullopt;

  const PlotAction action = plotSettings.action;
  std::string target = LastPlotPath();
  std::string text1 = platform::FileNameOf(bitmapPath).substr(0, 16), text2;
  if (action == PlotAction::UsbStick) {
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
  if (action == PlotAction::UsbStick) {
    ui_.ShowMessage(kFileSaved, MessageStyle::Information, MessageButtons::Ok);
    return result;
  }
  // The job stays in lastplot.ljb whatever the link does, for a later upload.
  Transfer(*StartModeOf(action), target);
  return result;
}

bool TRoot::UploadJob(StartMode mode, const std::string& path) {
  return Transfer(mode, path);
}

bool TRoot::SpeedButton4Click() {
  platform::FileChoice choice;
  choice.title = "Open";
  choice.filter = "Generated photoplotter file(*.Ljb)|*.Ljb";
  choice.mustExist = true;
  choice.initialDirectory = programDirectory_;
  const std::optional<std::string> path = ui_.ChooseFile(choice);
  if (!path) return false;
  // Any file of whole blocks goes through the link; a film or a picture sent by mistake would
  // be plotted as garbage, so it is sent only when confirmed.
  try {
    const std::vector<std::uint8_t> head = platform::ReadRegularFilePrefix(*path, kPatternHeaderSize, "job file");
    const std::uint64_t size = std::filesystem::file_size(*path);
    if (!LooksLikePlotJob(head, size) && !LooksLikePatternJob(head, size) &&
        ui_.ShowMessage(*path + std::string(kNotAJobQuestion), MessageStyle::Warning, MessageButtons::YesNo) !=
            platform::MessageAnswer::Yes) {
      return false;
    }
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  formOut.FormShow(*path);
  if (!ui_.ShowModal(formOut) || !formOut.mode) return false;
  return Transfer(*formOut.mode, *path);
}

void TRoot::UseDevice(std::unique_ptr<platform::FtdiDevice> device) {
  link_.reset();
  driver_ = std::make_unique<DeviceDriver>(std::move(device), ui_);
}

void TRoot::FormShow() {
  bitmapPath.clear();
  speedButton4Hint = kUploadButtonHint;
  CheckConnection();
}

bool TRoot::CheckConnection() {
  bool connected = false;
  if (driver_) {
    driver_->GetFTDeviceCount();
    for (int index = 0; index < driver_->deviceCount; ++index) {
      if (driver_->GetFTDeviceSerialNo(index) == 0 && driver_->serial == kPlotterSerial) connected = true;
    }
  }
  statusText = connected ? kConnected : kNotConnectedStatus;
  return connected;
}

bool TRoot::Pump(std::string_view status) {
  if (!link_) return true;
  // The gauge shows progress / total x 100, rounded.
  const auto [done, total] = link_->GetProgress();
  const double percent = total > 0 ? std::nearbyint(static_cast<double>(done) * 100 / total) : 0.0;
  return ui_.Progress(std::clamp(percent / 100, 0.0, 1.0), status);
}

bool TRoot::Connect() {
  link_.reset();
  if (driver_) {
    link_ = std::make_unique<tUSB>(*driver_, linkConfig, [this] { return Pump("Transfer"); });
    link_->FindPlotter();
    if (link_->OpenLink()) return true;
  }
  if (link_ && link_->Cancelled()) return false;
  ui_.ShowMessage(kNotConnected, MessageStyle::Warning, MessageButtons::Ok);
  return false;
}

bool TRoot::Transfer(StartMode mode, const std::string& path) {
  // The waiting loops keep the front end alive; a second transfer inside a running one is
  // ignored.
  if (transferring_) return false;
  const TransferRunning running(transferring_);
  lastUploadResult = false;
  if (!Connect()) return false;
  const bool ok = link_->UploadJobFile(mode, path);
  lastUploadResult = ok;
  ui_.Progress(ok ? 1.0 : 0.0, {});
  if (link_->Cancelled()) return false;
  if (!ok) {
    // lastplot.ljb (or the file sent) stays as it is, for another upload.
    ui_.ShowMessage(CommunicationErrorText(link_.get(), "job"), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  link_->CloseLink();
  ui_.ShowMessage(kTransferred, MessageStyle::Information, MessageButtons::Ok);
  return true;
}

std::optional<AnswerTiming> TRoot::MeasureAnswerTime(int frames) {
  if (transferring_) return std::nullopt;
  const TransferRunning running(transferring_);
  if (!Connect()) return std::nullopt;
  AnswerTiming timing = link_->MeasureAnswers(frames, 4 * linkConfig.answerWaitMs);
  link_->CloseLink();
  return timing;
}

bool TRoot::Updatefirmware1Click() { return ChooseServiceImage(ServiceImage::Firmware); }

bool TRoot::Uploadencodertable1Click() { return ChooseServiceImage(ServiceImage::EncoderTable); }

bool TRoot::ChooseServiceImage(ServiceImage kind) {
  platform::FileChoice choice;
  choice.title = "Open";
  choice.filter = kind == ServiceImage::Firmware ? "Photoplotter firmware(*.BIN)|*.BIN"
                                                 : "Linear encoder correction table(*.ERR)|*.ERR";
  choice.mustExist = true;
  const std::optional<std::string> path = ui_.ChooseFile(choice);
  return path && UploadServiceImage(kind, *path);
}

bool TRoot::UploadServiceImage(ServiceImage kind, const std::string& path) {
  if (transferring_) return false;
  const bool firmware = kind == ServiceImage::Firmware;
  const std::uint64_t required = firmware ? 262144 : 524288;
  const std::uint8_t command = firmware ? 0 : 1;
  std::vector<std::uint8_t> image;
  try {
    image = platform::ReadFileBytes(path, required + 1);
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  if (image.size() != required) {
    ui_.ShowMessage(firmware ? kBadFirmware : kBadEncoderTable, MessageStyle::Warning, MessageButtons::Ok);
    return false;
  }
  // An erased or never written image has the right size; sending it would leave the plotter
  // without firmware (or without its encoder correction).
  if (std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == 0; }) &&
      ui_.ShowMessage(kZeroImageQuestion, MessageStyle::Warning, MessageButtons::YesNo) != platform::MessageAnswer::Yes) {
    return false;
  }
  const TransferRunning running(transferring_);
  if (!Connect()) return false;
  auto failed = [&](bool refused) {
    if (!refused && !link_->DeviceLost() && !link_->Cancelled()) return false;
    if (!link_->Cancelled()) {
      ui_.ShowMessage(CommunicationErrorText(link_.get(), firmware ? "firmware" : "encoder table"), MessageStyle::Error,
                      MessageButtons::Ok);
    }
    return true;
  };
  // The probe: only an outright refusal stops the upload; no answer at all lets it go on.
  if (failed(link_->SendFrame(command, image.data(), 64) == 0)) return false;
  // The image: a plotter that refuses it does not hold it; answers that came late may show
  // that it did not take it whole.
  const std::int32_t result = link_->SendFrame(command, image.data(), static_cast<std::uint32_t>(image.size()));
  if (failed(result == 0 || !link_->Finish())) return false;
  link_->CloseLink();
  ui_.ShowMessage(firmware ? kFirmwareTransferred : kEncoderTransferred, MessageStyle::Information, MessageButtons::Ok);
  return true;
}

std::optional<BrowsePreview> PreviewWhileBrowsing(const std::string& path) {
  if (path.size() < 4) return std::nullopt;
  std::string extension = path.substr(path.size() - 4);
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (extension != ".LBM") return std::nullopt;
  std::vector<std::uint8_t> head;
  try {
    head = platform::ReadFileBytes(path, lbm::kHeaderSize);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const lbm::ParsedHeader parsed = lbm::DecodeHeader(head);
  if (parsed.status != lbm::HeaderStatus::Ok) return std::nullopt;
  const lbm::Header& h = parsed.header;
  BrowsePreview preview;
  preview.caption = h.notes;
  auto millimetres = [&](std::uint32_t pixels) {
    return h.resolution == 0 ? std::string("-") : std::to_string(std::lround(pixels / double(h.resolution) * 25.4));
  };
  preview.size = millimetres(h.width) + " mm x " + millimetres(h.height) + " mm";
  preview.dpi = std::to_string(h.resolution) + " dpi";
  preview.thumbnail = lbm::ThumbnailBitmap(h);
  return preview;
}

}  // namespace console
