#pragma once

#include <QMainWindow>
#include <QUndoStack>
#include <QMenu>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <functional>
#include <thread>
#include <vector>

#include "composer/main_window.h"
#include "ui/qt/composer_tool_forms.h"
#include "ui/qt/qt_interaction.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QScrollArea;
class QTimer;

namespace ui_qt {

class BitmapView;
class PlottingArea;
class PreviewWindow;
class TextViewerWindow;
class ProgressGauge;

// The composer's main window: the plotting area with the boards, the layer list, the
// status bar, the menus and the toolbar, bound to the window model that holds the job.
class FilmsetterWindow : public QMainWindow {
  Q_OBJECT
 public:
  FilmsetterWindow(const std::string& settingsPath, const std::string& programDirectory, QWidget* parent = nullptr);
  ~FilmsetterWindow() override;

  composer::MainWindow& Model() { return model_; }
  ComposerInteraction& Interaction() { return interaction_; }
  PlottingArea* Area() { return area_; }
  ProgressGauge* Gauge() { return gauge_; }
  QLabel* StatusPanel(int panel) { return status_[static_cast<std::size_t>(panel)]; }
  QLabel* LayerCell(int slot, int column) { return layerCells_[static_cast<std::size_t>(slot - 1)][static_cast<std::size_t>(column)]; }
  QAction* Action(const QString& caption) const;
  // The Job menu's "Recent jobs": the last ten jobs opened or saved, newest first.
  QMenu* RecentJobs() const { return recentJobs_; }
  static constexpr int kRecentJobs = 10;
  // Puts the window where it was when it was last closed; false the first time.
  bool RestoreGeometry();

  // Reads the settings and lays the window out (the window's Show).
  void ShowModel();
  // Opens a job file (Job > Open after the file is chosen).
  bool OpenJob(const std::string& path);
  // Job > Export: the dialog, then the export on a worker thread. False when nothing started.
  bool StartExport();
  bool ExportRunning() const { return exportRunning_; }
  // Job > Preview, Job > "250 dpi bitmap (CLIP.BMP)" and Tools > "Panelize drill": the dialogs
  // on this thread, the drawing on a worker thread with the gauge. False when nothing started.
  bool StartPreview();
  bool StartClipBitmap();
  bool StartDrillPanelization();
  bool ToolRunning() const { return toolRunning_; }
  // "Preview exported data" (created on first use) and "View text file".
  PreviewWindow* Preview();
  TextViewerWindow* TextViewer();
  // The picture of the last export (empty before one finished).
  const platform::Bitmap& LastThumbnail() const { return lastThumbnail_; }
  // Refreshes everything that shows the model.
  void Refresh();
  // The edits of the job, for Edit › Undo and Redo.
  QUndoStack* UndoStack() const { return undo_; }
  // Files dropped on the window at `at` (window coordinates): a job file opens; a folder or a
  // Gerber job file is imported as a whole board, other files as one board, at the drop point.
  void DropFiles(const QStringList& paths, QPointF at);

 signals:
  void exportFinished(bool written, QString message);
  // A preview, Clip.Bmp or drill panelization ended (done: it was not cancelled nor failed).
  void toolFinished(bool done);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildLayerList();
  void BuildStatusBar();
  void RefreshLayers();
  void RefreshStatus();
  void ComputeScale();
  void ShowBoardMenu(int board, QPoint at);
  void ExportDone(bool written, bool cancelled, const QString& message, composer::ExportResult result);
  void ShowExportPicture();
  // Runs a model command that may change the job, then shows the result.
  // Asks before Delete board removes the selected boards (nothing brings them back).
  bool ConfirmDelete();
  // The edit takes the name of the menu command that ran it, or `name`.
  template <typename Command>
  void Run(Command&& command, QString name = {});
  // Records what changed in the job since the last record as one edit named `name` (nothing
  // when the boards are as they were: selecting is no edit).
  void RecordEdit(const QString& name);
  // A job opened, started or closed: its edits start afresh.
  void ResetHistory();
  friend class JobEditCommand;
  void RestoreBoards(const std::vector<composer::Board>& boards);
  // Runs `work` on the worker thread; what it returns runs on this thread afterwards unless
  // the gauge was cancelled. `work` returns false for work that failed (said by the model).
  using Finish = std::function<bool()>;
  bool StartTool(const QString& status, std::function<Finish()> work);
  void ToolDone(bool cancelled, const Finish& finish);

  ComposerInteraction interaction_;
  composer::MainWindow model_;
  std::string programDirectory_;

  PlottingArea* area_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QLabel* areaCaption_ = nullptr;
  QComboBox* activeLayer_ = nullptr;
  std::array<std::array<QLabel*, 3>, composer::kLayerSlots> layerCells_{};
  std::array<QLabel*, 5> status_{};
  ProgressGauge* gauge_ = nullptr;
  QTimer* workTimer_ = nullptr;
  QAction* importMaster_ = nullptr;
  QAction* exportAction_ = nullptr;
  QMenu* recentJobs_ = nullptr;
  QUndoStack* undo_ = nullptr;
  std::vector<composer::Board> recorded_;  // the boards as the last edit left them
  void RememberJob(const std::string& path);
  void RefreshRecentJobs();

  std::thread exportThread_;
  std::atomic<bool> exportRunning_{false};
  std::string exportFile_;
  platform::Bitmap lastThumbnail_;
  bool lastMirror_ = false;  // whether the last film was exported mirrored
  BitmapView* exportPicture_ = nullptr;

  std::thread toolThread_;
  std::atomic<bool> toolRunning_{false};
  PreviewWindow* preview_ = nullptr;
  TextViewerWindow* textViewer_ = nullptr;
  std::vector<QAction*> toolActions_;
};

// filmsetter's window: runs the application (file: a job to open, or empty).
int FilmsetterMain(int argc, char** argv, const char* file);

}  // namespace ui_qt
