#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/plot_pipeline.h"
#include "console/plot_settings.h"
#include "console/setup_table.h"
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

// The way to the plotter, as the console's commands use it: find and open the plotter, send a
// job file in one of its start modes (1 start on device, 2 start directly), close.
class JobUploader {
 public:
  virtual ~JobUploader() = default;
  virtual bool Connect() = 0;
  virtual bool UploadJobFile(int mode, const std::string& path) = 0;
  virtual void Close() = 0;
  // Sent and total bytes of the transfer under way.
  virtual std::pair<std::uint64_t, std::uint64_t> Progress() const { return {0, 0}; }
};

// The console's main window "TRoot": the program directory, the live setup table, the current
// film with its preview, and the commands that plot it.
class TRoot {
 public:
  TRoot(platform::Interaction& ui, std::string programDirectory);

  SetupTable table;
  PlotSettings plotSettings;
  TOutSet outSet;
  TExterSet exterSet;

  std::string bitmapPath;                       // the current film
  std::vector<std::uint8_t> previewRaster;      // its preview block, 800 rows of 100 bytes
  int previewWidth = 0, previewHeight = 0;
  platform::Bitmap previewBitmap;               // 800 x 800 picture of the preview

  // Makes the link used by the transfer commands (each command makes a new one).
  std::function<std::unique_ptr<JobUploader>()> makeLink;

  // Loads the setup table (creating it with the defaults when missing).
  void FormCreate();
  // Writes the setup table back.
  void FormClose();

  // Open: reads the film's preview; "This is not valid LBM file" for anything else.
  bool OpenBitmap(const std::string& path);
  // Plot (the hidden "Fast" item with `fast`): the whole plot command. Returns the job's
  // result when one was built.
  std::optional<PlotJobResult> PlotBitmap(bool fast = false);
  // Upload of a job file from disk in a start mode.
  bool UploadJob(int mode, const std::string& path);

  std::string LastPlotPath() const;
  const std::string& ProgramDirectory() const { return programDirectory_; }

 private:
  bool Transfer(int mode, const std::string& path);

  platform::Interaction& ui_;
  std::string programDirectory_;
};

}  // namespace console
