/*
 * These are the console window's commands: loading and saving the setup table, opening films,
 * building plot jobs, checking job files, and sending jobs and service images to the plotter.
 * Every command that drives the plotter or writes lastplot.ljb first takes a PlotterClaim. Claims
 * nest on a counter over one file lock, and jobs for the stick skip the claim. A file is built or
 * checked and held open; Transfer then opens a fresh link through Connect and uploads from that
 * handle. transferring_ keeps a second transfer from starting inside a running one, and link_
 * survives the command so its upload count can be reported afterwards.
 */
#include "console/console_window.h"

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <cmath>
#include <cstring>
#include <thread>

#include <unistd.h>

#include "formats/pattern_job.h"
#include "formats/plot_job.h"
#include "lbm/header.h"
#include "lbm/lbm_reader.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "units/length.h"

namespace console {

namespace {

using platform::MessageButtons;
using platform::MessageStyle;

}  // namespace

std::string AnsweredLateText(std::string_view what) {
  return "The photoplotter answered late; the " + std::string(what) +
         " may be incomplete on it. Send it again, with a longer AnswerWait in plotter.ini.";
}

std::string CommunicationErrorText(const PlotterLink* link, std::string_view what) {
  std::string text(kCommunicationError);
  // A null link, or one whose transfer did not end in doubt, gives just kCommunicationError.
  if (link && link->InDoubt()) text += "\n" + AnsweredLateText(what);
  return text;
}

// The pattern test runs only when head holds at least kPatternHeaderSize bytes; a shorter head
// goes straight to the plot-job test. A plot job is recognised by its first four bytes being 100,
// 0, 0, 0, and LooksLikePlotJob then judges its size. Every return sets exactly one of kind and
// refusal, so a caller can test kind alone.
UploadCheck CheckUploadFile(const std::string& name, std::span<const std::uint8_t> head, std::uint64_t size) {
  UploadCheck check;
  const std::string bytes = std::to_string(size) + " bytes";
  if (head.size() >= formats::kPatternHeaderSize && formats::LooksLikePatternJob(head, size)) {
    if (formats::PatternJobIsWhole(head, size)) {
      check.kind = JobFileKind::PatternJob;
    } else {
      check.refusal = name + " is a pattern job of " + bytes + ", but its header describes " +
                      std::to_string(formats::PatternUploadSize(head)) + "; the plotter would not get it whole. Nothing was sent.";
    }
    return check;
  }
  if (head.size() >= 4 && head[0] == 100 && head[1] == 0 && head[2] == 0 && head[3] == 0) {
    if (formats::LooksLikePlotJob(head, size)) {
      check.kind = JobFileKind::PlotJob;
    } else {
      check.refusal = name + " is a plot job of " + bytes + ", not a whole number of " + std::to_string(formats::kJobUploadBlock) +
                      "-byte blocks (at least four); the plotter would not get it whole. Nothing was sent.";
    }
    return check;
  }
  check.refusal = name + " is neither a plot job nor a pattern job; nothing was sent.";
  return check;
}

// previewRaster starts as 80,000 bytes of 0xFF, which is 800 rows of 100 bytes, and each 100-byte
// row fills the 800 pixels of previewBitmap's one-bit rows.
ConsoleWindow::ConsoleWindow(platform::Interaction& ui, std::string programDirectory)
    : plotDialog(table, plotSettings, ui),
      stickFileDialog(ui),
      setupEditor(table, ui),
      previewRaster(80000, 0xFF),
      previewBitmap(800, 800, platform::PixelFormat::Mono1),
      testGridDialog(ui),
      lightbarDialog(ui),
      multiLightbarDialog(ui),
      alignmentLightDialog(table, ui),
      ui_(ui),
      programDirectory_(std::move(programDirectory)) {}

void ConsoleWindow::LoadTable() {
  tableState_ = LoadSetupTable(SetupTablePath(programDirectory_), table, ui_);
  // The copy is taken even when the table is Damaged; it is the baseline Close compares against to
  // find what a command changed.
  tableAtLoad_ = table;
}

void ConsoleWindow::Close() {
  // The live table's bytes are compared with the baseline's, so a command that changed nothing
  // writes nothing.
  if (table.Bytes() != tableAtLoad_.Bytes()) SaveTableChanges(false);
}

bool ConsoleWindow::SaveTableChanges(bool whole) {
  const std::optional<SetupTable> written =
      WriteSetupTableChanges(SetupTablePath(programDirectory_), tableAtLoad_, table, whole, ui_);
  if (!written) return false;
  // Only after a successful write do the live table, the baseline and the state move together. A
  // failed write leaves all three as they were, so the changes are still pending for the next
  // Close.
  table = *written;
  tableAtLoad_ = *written;
  tableState_ = TableLoad::Loaded;
  return true;
}

bool ConsoleWindow::ImportTable(const std::string& path) {
  // The import goes into a copy, so a damaged file leaves the live table untouched; a good one is
  // then written whole.
  SetupTable imported = table;
  if (ImportSetupTable(path, imported, ui_) != TableLoad::Loaded) return false;
  table = imported;
  return SaveTableChanges(true);
}

bool ConsoleWindow::EditSetupTable() {
  setupEditor.LoadWorkingCopy();
  setupEditor.Show();
  if (!ui_.ShowModal(setupEditor) || !setupEditor.accepted) return false;
  // The editor works on its own copy; the live table changes only after OK.
  setupEditor.StoreWorkingCopy(table);
  return SaveTableChanges(false);
}

std::string ConsoleWindow::LastPlotPath() const { return platform::JoinPath(programDirectory_, kLastPlotName); }

bool ConsoleWindow::OpenBitmap(const std::string& path) {
  // bitmapPath is set before the read and cleared on failure, so a bad file leaves no current
  // film.
  bitmapPath = path;
  lbm::LbmReader reader;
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
    // Each row copies previewWidth / 8 bytes, capped at the bitmap's stride: a width of 800 copies
    // 100 bytes. The guard above skips widths under 8, which would copy nothing. Rows stop at the
    // shorter of the two heights.
    const std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(previewWidth) / 8, previewBitmap.Stride());
    for (int row = 0; row < stored.Height() && row < previewBitmap.Height(); ++row) {
      std::memcpy(previewBitmap.Row(row), stored.Row(row), bytes);
    }
  }
  return true;
}

bool ConsoleWindow::ClaimPlotter() {
  // A nested claim only counts up; the file lock is taken once, by the outermost claim.
  if (plotterClaims_ > 0) {
    ++plotterClaims_;
    return true;
  }
  try {
    // The lock object is created on the first claim and kept for later claims.
    if (!plotterLock_) plotterLock_ = std::make_unique<platform::FileLock>(platform::JoinPath(programDirectory_, kPlotterLockName));
    if (!plotterLock_->TryLock()) {
      if (!waitForPlotter) {
        ui_.ShowMessage(kPlotterBusy, MessageStyle::Warning, MessageButtons::Ok);
        return false;
      }
      ui_.Notice(kPlotterBusyWaiting);
      while (!plotterLock_->TryLock()) {
        // The wait polls every 100 ms; a false answer from Progress, which ends the wait, leaves
        // the count at 0 and the lock untaken.
        if (!ui_.Progress(0.0, kPlotterBusyWaiting)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  plotterClaims_ = 1;
  return true;
}

void ConsoleWindow::ReleasePlotter() {
  // The lock is released only when the last nested claim ends; a release with no claim outstanding
  // does nothing.
  if (plotterClaims_ > 0 && --plotterClaims_ == 0 && plotterLock_) plotterLock_->Unlock();
}

std::optional<PlotJobResult> ConsoleWindow::PlotBitmap(bool fast) {
  // Any path under four characters counts as no film; Show clears bitmapPath to the empty string.
  if (bitmapPath.size() < 4) {
    ui_.ShowMessage(kNoDataSelected, MessageStyle::Information, MessageButtons::Ok, "Information");
    return std::nullopt;
  }
  // Pre-read for the estimate.
  {
    lbm::LbmReader reader;
    // This pre-read only fills in resolution, height and width for the plot dialog's estimate; the
    // reader is gone before the dialog opens.
    if (reader.LoadBitmapFile(bitmapPath, 16) != lbm::LoadResult::Loaded) {
      ui_.ShowMessage(kNotValidLbm, MessageStyle::Warning, MessageButtons::Ok);
      return std::nullopt;
    }
    plotSettings.bitmapResolution = static_cast<std::int32_t>(reader.R());
    plotSettings.bitmapHeight = static_cast<std::int32_t>(reader.H());
    plotSettings.bitmapWidth = static_cast<std::int32_t>(reader.W());
  }
  if (!TableFitForPlotting()) return std::nullopt;
  plotSettings.testGrid = platform::FileNameOf(bitmapPath) == kTestGridName;
  plotDialog.Show();
  if (!ui_.ShowModal(plotDialog) || plotSettings.action == PlotAction::None) return std::nullopt;

  const PlotAction action = plotSettings.action;
  // Building lastplot.ljb and sending it is one piece of work that no other command may cut
  // into; a job for the stick touches neither.
  std::optional<PlotterClaim> claim;
  if (action != PlotAction::UsbStick) {
    claim.emplace(*this);
    if (!claim->Held()) return std::nullopt;
  }
  std::string target = LastPlotPath();
  // text1 defaults to the first 16 characters of the film's name; a stick job replaces both texts
  // with what the stick dialog asked for.
  std::string text1 = platform::FileNameOf(bitmapPath).substr(0, 16), text2;
  if (action == PlotAction::UsbStick) {
    stickFileDialog.Show();
    if (!ui_.ShowModal(stickFileDialog) || !stickFileDialog.confirmed) return std::nullopt;
    target = stickFileDialog.path;
    text1 = stickFileDialog.description1;
    text2 = stickFileDialog.description2;
  }
  std::optional<PlotJobResult> result;
  keptJobPath.clear();
  // Reset here, so after a build failure or a stick job it stays false.
  lastUploadResult = false;
  try {
    result = BuildPlotJob(bitmapPath, table, plotSettings, fast, target, text1, text2, ui_);
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return std::nullopt;
  }
  keptJobPath = target;
  if (action == PlotAction::UsbStick) {
    ui_.ShowMessage(kFileSaved, MessageStyle::Information, MessageButtons::Ok);
    return result;
  }
  // The job stays in lastplot.ljb whatever the link does, for a later upload; what goes to the
  // plotter is the file just written, still open, whatever became of its name meanwhile.
  Transfer(*StartModeOf(action), *result->job, JobFileKind::PlotJob);
  // The built result is returned whether or not the transfer succeeded; lastUploadResult tells the
  // upload's outcome.
  return result;
}

std::optional<std::pair<platform::FileHandle, JobFileKind>> ConsoleWindow::OpenJobToSend(const std::string& path) {
  try {
    std::uint64_t size = 0;
    platform::FileHandle file(platform::OpenRegularFile(path, "job file", &size));
    std::vector<std::uint8_t> head(formats::kPatternHeaderSize);
    // pread reads from offset 0 of the open handle, and the buffer is cut to the bytes actually
    // read. A file shorter than kPatternHeaderSize yields a head of the file's own length.
    const ssize_t got = ::pread(file.Get(), head.data(), head.size(), 0);
    if (got < 0) platform::ThrowFileError("read", path);
    head.resize(static_cast<std::size_t>(got));
    const UploadCheck check = CheckUploadFile(path, head, size);
    if (!check.kind) {
      ui_.ShowMessage(check.refusal, MessageStyle::Warning, MessageButtons::Ok);
      return std::nullopt;
    }
    // The checked handle is moved into the result, so the file that was checked is the one that
    // will be sent.
    return std::make_pair(std::move(file), *check.kind);
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return std::nullopt;
  }
}

bool ConsoleWindow::UploadJob(StartMode mode, const std::string& path) {
  // The lock is taken before the file is opened, so no other command can rewrite it between the
  // check and the send.
  const PlotterClaim claim(*this);
  if (!claim.Held()) return false;
  auto job = OpenJobToSend(path);
  return job && Transfer(mode, job->first, job->second);
}

std::string ConsoleWindow::InterruptedUploadText() const {
  if (!link_) return {};
  const PlotterLink::UploadCount count = link_->Uploaded();
  // A total of zero means no upload has counted blocks yet, and the text is empty.
  if (count.total == 0) return {};
  if (count.whole) {
    return "Interrupted after the plotter accepted all " + std::to_string(count.total) +
           " blocks; it may hold the whole job, and sending it again would plot it twice.";
  }
  return "Interrupted after " + std::to_string(count.accepted) + " of " + std::to_string(count.total) +
         " blocks; the job on the plotter is incomplete. Send it again.";
}

bool ConsoleWindow::UploadJobFromDisk() {
  platform::FileChoice choice;
  choice.title = "Open";
  choice.filter = "Generated photoplotter file(*.Ljb)|*.Ljb";
  choice.mustExist = true;
  choice.initialDirectory = programDirectory_;
  const std::optional<std::string> path = ui_.ChooseFile(choice);
  if (!path) return false;
  // The file is opened and checked once; what was checked is what is sent. A film or a picture
  // sent by mistake would be plotted as garbage, a job cut short would plot half a film.
  auto job = OpenJobToSend(*path);
  if (!job) return false;
  uploadStartDialog.Show(*path);
  // The start-mode dialog comes before the claim, so the lock is not held while the user decides.
  // A null mode means the dialog was cancelled.
  if (!ui_.ShowModal(uploadStartDialog) || !uploadStartDialog.mode) return false;
  const PlotterClaim claim(*this);
  return claim.Held() && Transfer(*uploadStartDialog.mode, job->first, job->second);
}

void ConsoleWindow::UseDevice(std::unique_ptr<platform::FtdiDevice> device) {
  // Each link is built on a reference to the current driver, so the old link is dropped before
  // that driver is replaced.
  link_.reset();
  driver_ = std::make_unique<DeviceDriver>(std::move(device), ui_);
}

void ConsoleWindow::Show() {
  bitmapPath.clear();
  uploadButtonHint = kUploadButtonHint;
  CheckConnection();
}

bool ConsoleWindow::CheckConnection() {
  bool connected = false;
  if (driver_) {
    driver_->GetFTDeviceCount();
    for (int index = 0; index < driver_->deviceCount; ++index) {
      // A device counts when the serial query returns 0 and the serial it leaves equals
      // kPlotterSerial; any one such device makes the check true. With no driver the status is
      // always "not connected".
      if (driver_->GetFTDeviceSerialNo(index) == 0 && driver_->serial == formats::kPlotterSerial) connected = true;
    }
  }
  statusText = connected ? kConnected : kNotConnectedStatus;
  return connected;
}

bool ConsoleWindow::Pump(std::string_view status) {
  if (!link_) return true;
  // The gauge shows progress / total x 100, rounded.
  const auto [done, total] = link_->GetProgress();
  // For example, 1 of 3 blocks gives 33.3, rounded to 33 and shown as 0.33. A total of 0 shows 0,
  // and clamp keeps the value between 0 and 1.
  const double percent = total > 0 ? std::nearbyint(static_cast<double>(done) * 100 / total) : 0.0;
  return ui_.Progress(std::clamp(percent / 100, 0.0, 1.0), status);
}

bool ConsoleWindow::Connect() {
  // Every call replaces the previous link, so its upload count and cancel state belong to this
  // attempt only.
  link_.reset();
  if (driver_) {
    link_ = std::make_unique<PlotterLink>(*driver_, linkConfig, [this] { return Pump("Transfer"); });
    link_->FindPlotter();
    if (link_->OpenLink()) return true;
  }
  // A cancelled search ends quietly, without the "not connected" warning.
  if (link_ && link_->Cancelled()) return false;
  ui_.ShowMessage(kNotConnected, MessageStyle::Warning, MessageButtons::Ok);
  return false;
}

bool ConsoleWindow::Transfer(StartMode mode, const platform::FileHandle& job, JobFileKind kind) {
  // The waiting loops keep the front end alive; a second transfer inside a running one is
  // ignored.
  if (transferring_) return false;
  // TransferRunning clears transferring_ on every return path below, including the early ones.
  const TransferRunning running(transferring_);
  lastUploadResult = false;
  std::uint64_t size = 0;
  try {
    size = job.Size();
  } catch (const std::exception& e) {
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  if (!Connect()) return false;
  const bool pattern = kind == JobFileKind::PatternJob;
  const bool ok = pattern ? link_->UploadPattern(mode, job.Get(), size) : link_->UploadJob(mode, job.Get(), size);
  lastUploadResult = ok;
  ui_.Progress(ok ? 1.0 : 0.0, {});
  // A cancel returns false without a message; on any failure the link is left open rather than
  // closed.
  if (link_->Cancelled()) return false;
  if (!ok) {
    // lastplot.ljb (or the file sent) stays as it is, for another upload.
    ui_.ShowMessage(CommunicationErrorText(link_.get(), pattern ? "pattern job" : "job"), MessageStyle::Error,
                    MessageButtons::Ok);
    return false;
  }
  link_->CloseLink();
  ui_.ShowMessage(kTransferred, MessageStyle::Information, MessageButtons::Ok);
  return true;
}

std::optional<AnswerTiming> ConsoleWindow::MeasureAnswerTime(int frames) {
  // transferring_ is tested before the claim; the claim alone would pass for a measurement started
  // from inside a running transfer, because claims nest.
  if (transferring_) return std::nullopt;
  const PlotterClaim claim(*this);
  if (!claim.Held()) return std::nullopt;
  const TransferRunning running(transferring_);
  if (!Connect()) return std::nullopt;
  // Each frame waits four times the configured answer wait: with answerWaitMs at 500, that is
  // 2,000 ms.
  AnswerTiming timing = link_->MeasureAnswers(frames, 4 * linkConfig.answerWaitMs);
  link_->CloseLink();
  return timing;
}

bool ConsoleWindow::UpdateFirmware() { return ChooseServiceImage(ServiceImage::Firmware); }

bool ConsoleWindow::UploadEncoderTable() { return ChooseServiceImage(ServiceImage::EncoderTable); }

bool ConsoleWindow::ChooseServiceImage(ServiceImage kind) {
  platform::FileChoice choice;
  choice.title = "Open";
  choice.filter = kind == ServiceImage::Firmware ? "Photoplotter firmware(*.BIN)|*.BIN"
                                                 : "Linear encoder correction table(*.ERR)|*.ERR";
  choice.mustExist = true;
  const std::optional<std::string> path = ui_.ChooseFile(choice);
  return path && UploadServiceImage(kind, *path);
}

bool ConsoleWindow::UploadServiceImage(ServiceImage kind, const std::string& path) {
  if (transferring_) return false;
  const bool firmware = kind == ServiceImage::Firmware;
  // A firmware image must be exactly 262,144 bytes, an encoder table 524,288; command 0 or 1 tells
  // the plotter which of the two it gets.
  const std::uint64_t required = firmware ? 262144 : 524288;
  const std::uint8_t command = firmware ? 0 : 1;
  std::vector<std::uint8_t> image;
  try {
    // Asking for required + 1 bytes lets an oversized file show up as a size other than required,
    // so it is refused along with a short one.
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
  // The lock and the link are taken only after every file check has passed.
  const PlotterClaim claim(*this);
  if (!claim.Held()) return false;
  const TransferRunning running(transferring_);
  if (!Connect()) return false;
  // The probe may go unanswered; the image must be accepted: a plotter that refuses it, or
  // answers nothing, does not hold it.
  if (!link_->UploadImage(command, image)) {
    if (!link_->Cancelled()) {
      ui_.ShowMessage(CommunicationErrorText(link_.get(), firmware ? "firmware" : "encoder table"), MessageStyle::Error,
                      MessageButtons::Ok);
    }
    return false;
  }
  link_->CloseLink();
  ui_.ShowMessage(firmware ? kFirmwareTransferred : kEncoderTransferred, MessageStyle::Information, MessageButtons::Ok);
  return true;
}

std::optional<BrowsePreview> PreviewWhileBrowsing(const std::string& path) {
  // The extension check ignores case, so ".lbm" and ".Lbm" qualify as well as ".LBM".
  if (path.size() < 4) return std::nullopt;
  std::string extension = path.substr(path.size() - 4);
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (extension != ".LBM") return std::nullopt;
  std::vector<std::uint8_t> head;
  try {
    head = platform::ReadFileBytes(path, lbm::kHeaderSize);
  } catch (const std::exception&) {
    // Any read failure, or a header that does not decode, simply means no preview.
    return std::nullopt;
  }
  const lbm::ParsedHeader parsed = lbm::DecodeHeader(head);
  if (parsed.status != lbm::HeaderStatus::Ok) return std::nullopt;
  const lbm::Header& h = parsed.header;
  BrowsePreview preview;
  preview.caption = h.notes;
  auto millimetres = [&](std::uint32_t pixels) {
    // Pixels are divided by the dpi to get inches, then converted to mm and rounded: 2,362 pixels
    // at 600 dpi is 3.94 inches, which shows as 100 mm. A resolution of 0 shows "-".
    return h.resolution == 0 ? std::string("-") : std::to_string(std::lround(units::InchesToMm(pixels / double(h.resolution))));
  };
  preview.size = millimetres(h.width) + " mm x " + millimetres(h.height) + " mm";
  preview.dpi = std::to_string(h.resolution) + " dpi";
  preview.thumbnail = lbm::ThumbnailBitmap(h);
  return preview;
}

}  // namespace console
