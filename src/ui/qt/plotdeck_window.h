#pragma once

#include <QDialog>
#include <QMainWindow>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "console/console_window.h"
#include "ui/qt/qt_interaction.h"

class QAction;
class QLabel;
class QToolButton;

namespace ui_qt {

class BitmapView;
class ProgressGauge;

// The console's interaction: a stop asked for with the gauge's Cancel is not reported again as
// a failure, and every later progress report refuses to go on.
// Asked when the window is closed while a command runs.
inline constexpr const char* kQuitDuringTransfer =
    "A transfer is running; the plotter will hold an incomplete job. Stop it and quit?";

class ConsoleInteraction : public QtInteraction {
 public:
  using QtInteraction::QtInteraction;
  platform::MessageAnswer ShowMessage(std::string_view text, platform::MessageStyle style,
                                      platform::MessageButtons buttons, std::string_view caption = {}) override;
  bool Progress(double fraction, std::string_view status) override;
  // The printer dialog; the choice is offered again next time.
  std::unique_ptr<platform::Printer> ChoosePrinter() override;

 private:
  bool toFile_ = false;
  QString printerName_, filePath_;
};

// The direct Gerber view: the rendered file in the shared bitmap view, Y up.
class GerberViewWindow : public QDialog {
  Q_OBJECT
 public:
  GerberViewWindow(const QString& path, platform::Bitmap raster, QWidget* parent = nullptr);
  BitmapView* View() { return view_; }
  const platform::Bitmap& Raster() const { return raster_; }

 private:
  platform::Bitmap raster_;
  BitmapView* view_;
};

// The console's main window: the film's picture, the menus and toolbar of the console's
// commands, the status panel with the connection check, and the transfer gauge with Cancel.
// Every command runs on a worker thread, so that the window stays responsive while a job is
// built or sent; its dialogs and messages are shown on the window's thread meanwhile. While a
// command runs the other commands are disabled.
class PlotdeckWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit PlotdeckWindow(const std::string& programDirectory, QWidget* parent = nullptr);
  ~PlotdeckWindow() override;

  console::ConsoleWindow& Model() { return root_; }
  QtInteraction& Interaction() { return interaction_; }
  ProgressGauge* Gauge() { return gauge_; }
  BitmapView* Picture() { return picture_; }
  QLabel* StatusPanel() { return status_; }
  QLabel* OrientationPanel() { return orientation_; }
  QAction* Action(const QString& caption) const;
  GerberViewWindow* GerberView() { return gerberView_; }

  // Show: clears the current film and checks the connection (status panel).
  void ShowModel();
  // Opens a film (Open after the file was chosen); runs like every command.
  void OpenFilm(const std::string& path);
  // A file dropped on the window: a film opens, a Gerber file is viewed directly.
  void DropFile(const std::string& path);
  // The direct Gerber view of a file (after it was chosen), in a window of its own.
  void ViewGerberFile(const std::string& path);
  // Starts a command on the worker thread; false when another one runs.
  bool Run(const QString& name, std::function<bool()> command);
  bool Running() const { return running_; }
  // The browse preview of the open dialog for `path` (empty labels when it does not qualify).
  static QWidget* MakeBrowsePanel(QWidget* parent);

 signals:
  // A command ended (its result: the model's true when the work was done).
  void commandFinished(QString name, bool done);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenus();
  void ShowFilm();
  void Open();
  void ViewGerber();
  void Finished(const QString& name, bool done);

  ConsoleInteraction interaction_;
  console::ConsoleWindow root_;
  BitmapView* picture_ = nullptr;
  platform::Bitmap shown_;  // what the picture shows
  ProgressGauge* gauge_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* orientation_ = nullptr;  // what the film picture shows
  QList<QAction*> commands_;
  GerberViewWindow* gerberView_ = nullptr;
  std::thread worker_;
  std::atomic<bool> running_{false};
};

// plotdeck's window: runs the application (file: a film to open, or empty).
int PlotdeckMain(int argc, char** argv, const char* file);

}  // namespace ui_qt
