#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/align_patterns.h"
#include "console/lightbar.h"
#include "console/plot_pipeline.h"
#include "console/plot_settings.h"
#include "console/setup_editor.h"
#include "console/setup_table.h"
#include "console/test_grid.h"
#include "console/plotter_link.h"
#include "platform/bitmap.h"
#include "platform/interaction.h"

namespace console {

inline constexpr std::string_view kNotValidLbm = "This is not valid LBM file";
inline constexpr std::string_view kNoDataSelected = "You can't select data for plotting";
inline constexpr std::string_view kNotConnected = "Photoplotter isn't connected";
inline constexpr std::string_view kCommunicationError = "Communication error";
inline constexpr std::string_view kTransferred = "File was transferred, you can power-off your PC";
inline constexpr std::string_view kFileSaved = "File was saved";
inline constexpr const char* kLastPlotName = "lastplot.ljb";

// The second line of "Communication error" when the plotter's late answers left the transfer in
// doubt ("what" names what was sent).
std::string AnsweredLateText(std::string_view what);
// "Communication error", with the second line when the link's transfer ended in doubt.
std::string CommunicationErrorText(const PlotterLink* link, std::string_view what);

inline constexpr std::string_view kConnected = "Photoplotter is connected";
inline constexpr std::string_view kNotConnectedStatus = "Photoplotter is not connected";
inline constexpr std::string_view kBadFirmware = "Bad firmware file !";
inline constexpr std::string_view kBadEncoderTable = "Bad encoder correction table  file !";
inline constexpr std::string_view kFirmwareTransferred = "Firmware was transferred, you can reset the photoplotter";
inline constexpr std::string_view kEncoderTransferred = "Encoder table error was transferred, you can reset the photoplotter";
// Questions before sending what the plotter would take but cannot use.
inline constexpr std::string_view kZeroImageQuestion =
    "The image holds only zero bytes; the plotter would be left without a working image. Send it anyway?";
// Two commands that drive the plotter or write the program directory's files take turns.
inline constexpr std::string_view kPlotterBusyWaiting = "The plotter is busy with another command; waiting…";
inline constexpr std::string_view kPlotterBusy =
    "The plotter is busy with another command; try again when it has finished";
inline constexpr const char* kPlotterLockName = "plotdeck.lock";

// What a file given for an upload holds.
enum class JobFileKind { PlotJob, PatternJob };
// The kind of a file to upload, from its first 4,096 bytes (fewer when it is shorter) and its
// size; nothing, with the reason in `refusal`, when it is not a whole plot or pattern job.
struct UploadCheck {
  std::optional<JobFileKind> kind;
  std::string refusal;
};
UploadCheck CheckUploadFile(const std::string& name, std::span<const std::uint8_t> head, std::uint64_t size);
inline constexpr std::string_view kUploadButtonHint =
    "Upload photoplotter job from any disk file (*.ljb)\n\rLastplot.ljb is for last generated job";

// "UploadStartDialog": how an uploaded job starts on the plotter.
class UploadStartDialog : public platform::ModalDialog {
 public:
  static constexpr std::string_view kDeviceButton = "Upload to photoplotter, start on device";
  static constexpr std::string_view kDirectButton = "Upload to photoplotter, start direct";

  std::string_view Caption() const override { return caption; }
  void Show(const std::string& path) {
    caption = "Transfer file : " + path;
    mode.reset();
  }
  bool StartOnDevice() { mode = StartMode::OnDevice; return true; }
  bool StartDirect() { mode = StartMode::Direct; return true; }

  std::string caption;
  std::optional<StartMode> mode;  // nothing: cancelled
};

// The two service images the plotter takes over USB.
enum class ServiceImage { Firmware, EncoderTable };

// The browsing preview of the bitmap open dialog: what its labels and picture show for the
// selected file (nothing when the file does not qualify).
struct BrowsePreview {
  std::string caption;    // "CaptionLabel": the notes
  std::string size;       // "RozmXLabel": "W mm x H mm"
  std::string dpi;        // "DpiLabel": "R dpi"
  platform::Bitmap thumbnail;  // 200 x 200
};
std::optional<BrowsePreview> PreviewWhileBrowsing(const std::string& path);

// Marks a transfer as running for as long as it lives.
class TransferRunning {
 public:
  explicit TransferRunning(bool& flag) : flag_(flag) { flag_ = true; }
  ~TransferRunning() { flag_ = false; }
  TransferRunning(const TransferRunning&) = delete;
  TransferRunning& operator=(const TransferRunning&) = delete;

 private:
  bool& flag_;
};

// The console's main window: the program directory, the live setup table, the current
// film with its preview, and the commands that plot it.
class ConsoleWindow {
 public:
  ConsoleWindow(platform::Interaction& ui, std::string programDirectory);

  SetupTable table;
  PlotSettings plotSettings;
  PlotDialog plotDialog;
  StickFileDialog stickFileDialog;
  SetupTableEditor setupEditor;

  std::string bitmapPath;                       // the current film
  int bitmapResolution = 0;                     // its resolution, dpi
  std::vector<std::uint8_t> previewRaster;      // its preview block, 800 rows of 100 bytes
  int previewWidth = 0, previewHeight = 0;
  platform::Bitmap previewBitmap;               // 800 x 800 picture of the preview

  UploadStartDialog uploadStartDialog;
  // The calibration films' dialogs and what they leave behind.
  TestGridDialog testGridDialog;
  LightbarDialog lightbarDialog;
  MultiLightbarDialog multiLightbarDialog;
  AlignmentLightDialog alignmentLightDialog;
  std::string gridSizeText;                     // "300 mm x 20 mm" after the last test grid
  formats::LinkConfig linkConfig;                        // the plotter's constants and the link's waits
  std::string statusText;                       // the status bar after the connection check
  std::string uploadButtonHint;
  bool lastUploadResult = false;                // of the last job upload
  bool waitForPlotter = true;                   // wait while another command has the plotter
  std::string keptJobPath;                      // the job the last command wrote (for a re-send)

  // Loads the setup table (creating it with the defaults when missing; a damaged or unreadable
  // one is left as it is and the console plots nothing until it is restored).
  void LoadTable();
  // Writes back what the command changed in the setup table (nothing when it changed nothing).
  void Close();
  // How the setup table was found at start, or Loaded once a whole table was written.
  TableLoad TableState() const { return tableState_; }
  // "Import setup table": a whole table file replaces the live table and is written; a damaged
  // one changes nothing. True when the imported table was written.
  bool ImportTable(const std::string& path);
  // Clears the current film and checks whether the plotter is connected.
  void Show();
  // The device the console talks through (one for the console's life). Without one every
  // transfer finds no plotter.
  void UseDevice(std::unique_ptr<platform::FtdiDevice> device);
  // "Photoplotter is connected" when a device's serial number is exactly the plotter's.
  bool CheckConnection();

  // "Setup table": the editor on a working copy of the table; only after OK is the copy taken
  // over and the table file saved. True when the edit was accepted and saved.
  bool EditSetupTable();

  // Open: reads the film's preview; "This is not valid LBM file" for anything else.
  [[nodiscard]] bool OpenBitmap(const std::string& path);
  // Plot (the hidden "Fast" item with `fast`): the whole plot command. Returns the job's
  // result when one was built.
  std::optional<PlotJobResult> PlotBitmap(bool fast = false);
  // Upload of a job file from disk: the file and the start mode are asked for. A plot job goes
  // as a plot job, a pattern job with the pattern announcement; anything else, or a job that is
  // not whole, is refused before anything is sent.
  bool UploadJobFromDisk();
  // Upload of a job file in a start mode, as after the questions.
  [[nodiscard]] bool UploadJob(StartMode mode, const std::string& path);
  // What an interrupted upload leaves on the plotter, in one line (empty without an upload).
  std::string InterruptedUploadText() const;
  // The hidden service commands: a file is asked for, checked by size and sent.
  bool UpdateFirmware();
  bool UploadEncoderTable();
  [[nodiscard]] bool UploadServiceImage(ServiceImage kind, const std::string& path);
  // Sends `frames` status queries to the plotter and measures its answers (waiting four times
  // the link's wait for each); nothing (after "Photoplotter isn't connected") without a plotter.
  std::optional<AnswerTiming> MeasureAnswerTime(int frames);
  // The link of the last transfer command (its progress feeds the gauge), if any.
  const PlotterLink* Link() const { return link_.get(); }
  bool Transferring() const { return transferring_; }

  // The calibration films (calibration_commands.cpp). Each returns true when its film was
  // written and, for an upload, transferred.
  // "Generate test grid": grid.lbm in the program directory becomes the current film.
  bool GenerateTestGrid();
  // "Plot lightbar" and "Multi resolution lightbar".
  bool PlotLightbar();
  bool PlotMultiLightbar();
  // The six laser alignment patterns.
  bool PlotAlignPattern(AlignPattern pattern);
  std::string GridPath() const;

  std::string LastPlotPath() const;
  const std::string& ProgramDirectory() const { return programDirectory_; }

 private:
  // Sends the job held open in `job` (nothing else: the bytes built or checked are the bytes
  // sent); the link's result.
  bool Transfer(StartMode mode, const platform::FileHandle& job, JobFileKind kind);
  // A job file opened once and checked for an upload; nothing (after the reason) otherwise.
  std::optional<std::pair<platform::FileHandle, JobFileKind>> OpenJobToSend(const std::string& path);
  // Takes the program directory's lock for the command (waiting, or refusing with
  // `waitForPlotter` off); claims nest. False (after the reason) when it was not taken.
  bool ClaimPlotter();
  void ReleasePlotter();
  friend class PlotterClaim;
  // Asks for the image file of `kind` and uploads it.
  bool ChooseServiceImage(ServiceImage kind);
  // A new link, found and opened; nothing (after "Photoplotter isn't connected") otherwise.
  bool Connect();
  // The gauge timer's work while a transfer waits: shows the link's progress.
  bool Pump(std::string_view status);
  // False (after the reason) when the setup table could not be read at start (the machine's
  // calibration is not known) or holds a value the editor would refuse.
  bool TableFitForPlotting();
  // Writes the live table's changes since it was loaded (or all of it) into the table file.
  bool SaveTableChanges(bool whole);
  // The lightbar commands after their dialog.
  bool Lightbar(const LightbarRequest& request);

  platform::Interaction& ui_;
  std::string programDirectory_;
  std::unique_ptr<DeviceDriver> driver_;
  std::unique_ptr<PlotterLink> link_;
  bool transferring_ = false;
  std::unique_ptr<platform::FileLock> plotterLock_;
  int plotterClaims_ = 0;
  TableLoad tableState_ = TableLoad::Loaded;
  SetupTable tableAtLoad_;  // the table as the file held it: what a command changed is the difference
};

// The program directory's lock for as long as it lives; `Held()` false when it was not taken.
class PlotterClaim {
 public:
  explicit PlotterClaim(ConsoleWindow& root) : root_(root), held_(root.ClaimPlotter()) {}
  ~PlotterClaim() {
    if (held_) root_.ReleasePlotter();
  }
  PlotterClaim(const PlotterClaim&) = delete;
  PlotterClaim& operator=(const PlotterClaim&) = delete;
  bool Held() const { return held_; }

 private:
  ConsoleWindow& root_;
  bool held_;
};

// The console's form for the length of one command: however the command ends, the form is
// closed (the setup table written back) once, as closing the window does.
class ConsoleSession {
 public:
  explicit ConsoleSession(ConsoleWindow& root) : root_(root) {}
  ~ConsoleSession() { root_.Close(); }
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

 private:
  ConsoleWindow& root_;
};

// Runs one piece of work in a form session and closes the form (writing the table back) before
// the caller goes on: what the caller then reports includes the close's own failures.
template <class Work>
auto InConsoleSession(ConsoleWindow& root, Work&& work) {
  const ConsoleSession session(root);
  return work();
}

}  // namespace console
