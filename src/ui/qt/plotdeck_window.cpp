/*
 * The photoplotter console's main window and its helpers. ConsoleInteraction silences error and
 * warning messages and progress once a cancel is pending, and remembers the last printer choice.
 * GerberViewWindow is a dialog that keeps a rendered Gerber raster. In PlotdeckWindow, the menu
 * and toolbar commands other than Exit and About end in Run: it disables every action in
 * commands_, runs the command on worker_, and queues Finished back to the window thread. Finished
 * joins the thread, clears the cancel flag, re-enables the actions, redraws the film and emits
 * commandFinished. ViewGerberFile and closeEvent attach one-shot handlers to that signal so they
 * can act once the worker has ended.
 */
#include "ui/qt/plotdeck_window.h"

#include "ui/qt/menu_command.h"
#include "ui/qt/window_settings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstring>
#include <filesystem>

#include "console/gerber_view.h"
#include "lbm/header.h"
#include "platform/files.h"
#include "platform/picture_orientation.h"
#include "platform/cancel.h"
#include "platform/pdf_print.h"
#include "platform/paths.h"
#include "ui/qt/about_box.h"
#include "ui/qt/bitmap_view.h"
#include "ui/qt/console_forms.h"
#include "ui/qt/progress_gauge.h"

namespace ui_qt {

using platform::MessageButtons;
using platform::MessageStyle;

namespace {

// Window title; ShowFilm appends " - " and the film's file name when a film is open.
constexpr const char* kTitle = "Photoplotter console";

}  // namespace

platform::MessageAnswer ConsoleInteraction::ShowMessage(std::string_view text, MessageStyle style, MessageButtons buttons,
                                                        std::string_view caption) {
  // The person who pressed Cancel knows; the failure that the stop caused is not news.
  const bool failure = style == MessageStyle::Error || style == MessageStyle::Warning;
  // The answer is Cancel and no dialog is shown; information and confirmation messages still reach
  // the user during a cancel.
  if (failure && platform::CancelRequested()) return platform::MessageAnswer::Cancel;
  return QtInteraction::ShowMessage(text, style, buttons, caption);
}

bool ConsoleInteraction::Progress(double fraction, std::string_view status) {
  // Returning false tells the running command to stop, and it is checked before the base class
  // updates the gauge, so a pending cancel wins over any further progress.
  if (platform::CancelRequested()) return false;
  return QtInteraction::Progress(fraction, status);
}

std::unique_ptr<platform::Printer> ConsoleInteraction::ChoosePrinter() {
  std::unique_ptr<platform::Printer> printer;
  // The form is built inside OnWindowThread; printer is captured by reference and stays null when
  // the form is cancelled or opening fails.
  OnWindowThread([&] {
    PrinterChoiceForm form(Window());
    // The fields start from the last accepted choice, kept in the members.
    form.printerName->setText(printerName_);
    form.filePath->setText(filePath_);
    (toFile_ ? form.toFile : form.toPrinter)->setChecked(true);
    if (form.exec() != QDialog::Accepted) return;
    // The choice is stored before the printer is opened, so it is offered again even when opening
    // throws.
    toFile_ = form.toFile->isChecked();
    printerName_ = form.printerName->text().trimmed();
    filePath_ = form.filePath->text().trimmed();
    try {
      printer = toFile_ ? platform::OpenPdfFilePrinter(S(filePath_)) : platform::OpenCupsPrinter(S(printerName_));
    } catch (const std::exception& e) {
      // A failed open is only reported here; the caller gets a null printer.
      QMessageBox::warning(Window(), QApplication::applicationDisplayName(), QString::fromUtf8(e.what()));
    }
  });
  return printer;
}

GerberViewWindow::GerberViewWindow(const QString& path, platform::Bitmap raster, QWidget* parent)
    : QDialog(parent), raster_(std::move(raster)) {
  setWindowTitle(path);
  auto* layout = new QVBoxLayout(this);
  view_ = new BitmapView(this);
  // The view is given the address of raster_, the bitmap kept by this dialog.
  view_->SetBitmap(&raster_);
  layout->addWidget(view_);
  auto* size = new QLabel(QString("%1 x %2 pixels    %3 (Y up), as Gerber viewers show it")
                              .arg(raster_.Width())
                              .arg(raster_.Height())
                              .arg(Q(std::string(platform::PictureOrientation::AsDesigned().Word()))),
                          this);
  size->setObjectName("orientation");
  layout->addWidget(size);
  resize(900, 700);
}

PlotdeckWindow::PlotdeckWindow(const std::string& programDirectory, QWidget* parent)
    : QMainWindow(parent), interaction_(this), root_(interaction_, programDirectory) {
  setWindowTitle(kTitle);
  AddConsoleForms(interaction_.Forms(), root_, interaction_);
  picture_ = new BitmapView(this);
  picture_->SetFitting(true);
  picture_->setMinimumSize(320, 320);
  setCentralWidget(picture_);
  setAcceptDrops(true);
  status_ = new QLabel(this);
  statusBar()->addWidget(status_, 1);
  orientation_ = new QLabel(this);
  orientation_->setObjectName("orientation");
  statusBar()->addPermanentWidget(orientation_);
  gauge_ = new ProgressGauge(this);
  statusBar()->addPermanentWidget(gauge_);
  interaction_.SetGauge(gauge_);
  // The gauge's Cancel raises the global cancel flag that ConsoleInteraction and Finished read.
  connect(gauge_, &ProgressGauge::cancelRequested, this, [] { platform::RequestCancel(); });
  BuildMenus();
  // LoadTable: the setup table (created with the defaults when missing).
  root_.LoadTable();
  resize(900, 760);
}

PlotdeckWindow::~PlotdeckWindow() {
  // running_ is cleared only in Finished, which arrives as a queued call, so events must be
  // processed while waiting or the loop would never end.
  if (running_) platform::RequestCancel();
  while (running_) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // The thread is joined before destruction, because destroying a joinable std::thread terminates
  // the program.
  if (worker_.joinable()) worker_.join();
  // Leaves the global cancel flag cleared after the window is gone.
  platform::ResetCancel();
}

QAction* PlotdeckWindow::Action(const QString& caption) const {
  for (QAction* a : findChildren<QAction*>()) {
    // Comparing the text before the tab as well lets the alignment pattern actions be found by
    // caption alone; for the two that share a caption, the first match is returned.
    if (a->text() == caption || a->text().section('\t', 0, 0) == caption) return a;
  }
  return nullptr;
}

void PlotdeckWindow::BuildMenus() {
  // Actions made here go into commands_, which Run disables. Exit is added directly, so it stays
  // enabled while a command runs.
  auto command = [this](QMenu* menu, const QString& caption, QList<QKeySequence> keys, auto slot) {
    QAction* a = AddMenuCommand(menu, caption, keys);
    connect(a, &QAction::triggered, this, slot);
    commands_ << a;
    return a;
  };
  QMenu* file = menuBar()->addMenu("&File");
  QAction* open = command(file, "&Open", {QKeySequence(Qt::Key_F3), QKeySequence::Open}, [this] { Open(); });
  QAction* gerber = command(file, "Direct Gerber view", {}, [this] { ViewGerber(); });
  gerber->setStatusTip("Render a Gerber RS-274X file directly, without a film");
  file->addSeparator();
  QAction* exit = AddMenuCommand(file, "&Exit", {QKeySequence(Qt::ALT | Qt::Key_X), QKeySequence(Qt::CTRL | Qt::Key_Q)});
  connect(exit, &QAction::triggered, this, &QWidget::close);

  QMenu* tools = menuBar()->addMenu("&Tools");
  QAction* plot = command(tools, "Plot ", {QKeySequence(Qt::Key_F5)}, [this] {
    Run("Plot", [this] {
      // Done when the job reached its place: the stick file, or the plotter.
      return root_.PlotBitmap().has_value() && (root_.plotSettings.action == console::PlotAction::UsbStick || root_.lastUploadResult);
    });
  });
  command(tools, "Generate test grid", {QKeySequence(Qt::Key_F9)}, [this] { Run("Test grid", [this] { return root_.GenerateTestGrid(); }); });
  command(tools, "Plot lightbar", {QKeySequence(Qt::Key_F8)}, [this] { Run("Lightbar", [this] { return root_.PlotLightbar(); }); });
  command(tools, "&Multi resolution lightbar", {QKeySequence(Qt::Key_F7)},
          [this] { Run("Multi resolution lightbar", [this] { return root_.PlotMultiLightbar(); }); });
  QMenu* align = tools->addMenu("Alignment patterns");
  for (const console::AlignPatternInfo& info : console::kAlignPatterns) {
    // Two patterns share a caption; the resolution tells them apart.
    const console::AlignPattern pattern = info.pattern;
    // A resolution of 600, for example, gives "caption\t600 dpi"; Action can still match on the
    // part before the tab.
    command(align, QString(info.caption) + "\t" + QString::number(info.resolution) + " dpi", {},
            [this, pattern, info] { Run(info.caption, [this, pattern] { return root_.PlotAlignPattern(pattern); }); });
  }
  tools->addSeparator();
  QAction* upload = command(tools, "Upload photoplotter job", {},
                            [this] { Run("Upload", [this] { return root_.UploadJobFromDisk(); }); });

  QMenu* setup = menuBar()->addMenu("&Setup");
  QAction* table = command(setup, "Setup table", {QKeySequence(Qt::Key_F10)}, [this] {
    Run("Setup table", [this] { return root_.EditSetupTable(); });
  });
  command(setup, "Import (setup table)", {}, [this] {
    Run("Import (setup table)", [this] {
      platform::FileChoice choice;
      choice.title = "Open";
      choice.filter = "Photoplotter setup table(*.phs)|*.phs";
      choice.mustExist = true;
      choice.initialDirectory = root_.ProgramDirectory();
      // This lambda runs on the worker thread, so the file choice is asked for from there. Without
      // a chosen path the command ends as not done.
      const auto path = interaction_.ChooseFile(choice);
      return path && root_.ImportTable(*path);
    });
  });
  command(setup, "Export (setup table)", {}, [this] {
    Run("Export (setup table)", [this] {
      platform::FileChoice choice;
      choice.title = "Save as";
      choice.filter = "Photoplotter setup table(*.phs)|*.PHS";
      choice.defaultExtension = "phs";
      choice.save = true;
      choice.overwritePrompt = true;
      choice.initialDirectory = root_.ProgramDirectory();
      const auto path = interaction_.ChooseFile(choice);
      return path && console::ExportSetupTable(*path, root_.table, interaction_);
    });
  });
  setup->addSeparator();
  command(setup, "Update firmware", {}, [this] { Run("Update firmware", [this] { return root_.UpdateFirmware(); }); });
  command(setup, "Upload encoder table", {},
          [this] { Run("Upload encoder table", [this] { return root_.UploadEncoderTable(); }); });

  QAction* about = menuBar()->addAction("&About");
  connect(about, &QAction::triggered, this, [this] {
    ShowAbout(this, "plotdeck",
              "The photoplotter console: plots films, keeps the machine's setup table, and makes and sends its "
              "calibration films.");
  });

  // The toolbar: the same commands with their hints.
  QToolBar* bar = addToolBar("Commands");
  bar->setObjectName("toolbar");
  bar->setMovable(false);
  // Toolbar buttons trigger the menu actions and are also added to commands_, so they are disabled
  // together with them.
  auto button = [&](QAction* action, const QString& text, const QString& hint) {
    QAction* b = bar->addAction(text);
    b->setToolTip(hint);
    connect(b, &QAction::triggered, action, &QAction::trigger);
    commands_ << b;
  };
  button(open, "Open", "Open photoplotter file");
  button(plot, "Plot", "Generate & run photoplotter");
  button(upload, "Upload", Q(console::kUploadButtonHint));
  button(table, "Setup", "Setup photoplotter");
  // The upload menu action carries the same hint as its toolbar button.
  upload->setToolTip(Q(console::kUploadButtonHint));
}

void PlotdeckWindow::ShowModel() {
  root_.Show();
  status_->setText(Q(root_.statusText));
  ShowFilm();
}

void PlotdeckWindow::ShowFilm() {
  shown_ = root_.previewBitmap;
  // The view is pointed at shown_, a member assigned from the model's preview, not at the model's
  // own bitmap.
  picture_->SetBitmap(&shown_);
  picture_->Fit();
  const std::string& film = root_.bitmapPath;
  // The film is shown as it is stored and plotted: read in file order. Its own header does not
  // say whether it was exported mirrored.
  orientation_->setText(film.empty() ? QString()
                                     : QString("file order, as plotted  %1 dpi").arg(root_.bitmapResolution));
  orientation_->setToolTip("A film exported without mirror shows the artwork as designed");
  setWindowTitle(film.empty() ? QString(kTitle) : QString(kTitle) + " - " + Q(platform::FileNameOf(film)));
}

bool PlotdeckWindow::Run(const QString& name, std::function<bool()> command) {
  // Only one command runs at a time; ViewGerberFile relies on this false return.
  if (running_) return false;
  // Assigning to a joinable std::thread terminates the program, so a previous worker must be
  // joined first.
  if (worker_.joinable()) worker_.join();
  running_ = true;
  for (QAction* a : commands_) a->setEnabled(false);
  // Clears a cancel left over from an earlier command, so the new one does not stop at once.
  platform::ResetCancel();
  // The gauge shows once the command reports progress (after its dialogs).
  gauge_->Start(name);
  gauge_->hide();
  // The connection is removed in the queued call below, so only this command's progress reveals
  // the gauge.
  const auto show = connect(gauge_, &ProgressGauge::progressed, gauge_, [this] { gauge_->show(); });
  worker_ = std::thread([this, name, command = std::move(command), show] {
    bool done = false;
    try {
      // A CancelledError is swallowed, because Finished reports the cancel from the flags.
      done = command();
    } catch (const platform::CancelledError&) {
    } catch (const std::exception& e) {
      interaction_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    }
    // Finished is posted to the window's thread; it joins this thread, which ends right after
    // posting.
    QMetaObject::invokeMethod(
        this,
        [this, name, done, show] {
          disconnect(show);
          Finished(name, done);
        },
        Qt::QueuedConnection);
  });
  return true;
}

void PlotdeckWindow::Finished(const QString& name, bool done) {
  if (worker_.joinable()) worker_.join();
  // Read before ResetCancel clears the flag; a cancel through either the global flag or the gauge
  // counts.
  const bool cancelled = platform::CancelRequested() || gauge_->Cancelled();
  platform::ResetCancel();
  gauge_->Finish();
  for (QAction* a : commands_) a->setEnabled(true);
  running_ = false;
  ShowFilm();
  // The message stays for 15000 ms, that is 15 seconds.
  if (cancelled) statusBar()->showMessage(name + ": cancelled", 15000);
  else statusBar()->showMessage(name + (done ? ": done" : ": not done"), 15000);
  // Emitted last, after running_ is false, so handlers such as the close retry in closeEvent find
  // no command running.
  emit commandFinished(name, done);
}

QWidget* PlotdeckWindow::MakeBrowsePanel(QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName("browsePreview");
  auto* layout = new QVBoxLayout(panel);
  auto* image = new QLabel(panel);
  image->setObjectName("image");
  image->setFixedSize(200, 200);
  image->setFrameShape(QFrame::Box);
  layout->addWidget(image);
  // Open's handler finds these labels by their object names, so the names must match.
  for (const char* name : {"caption", "size", "dpi", "orientation"}) {
    auto* label = new QLabel(panel);
    label->setObjectName(name);
    layout->addWidget(label);
  }
  layout->addStretch();
  return panel;
}

void PlotdeckWindow::Open() {
  if (running_) return;
  QFileDialog dialog(this, "Open");
  // Only the non-native dialog has a QGridLayout to extend; with another layout the qobject_cast
  // fails and no panel is added.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilters(QtInteraction::QtFilter("Photoplotter file (*.lbm)|*.lbm").split(";;"));
  dialog.setDirectory(Q(root_.ProgramDirectory()));
  dialog.setFileMode(QFileDialog::ExistingFile);
  // The film's preview while choosing.
  QWidget* panel = MakeBrowsePanel(&dialog);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    // The panel goes into a new column that spans every row of the dialog.
    grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1);
  }
  connect(&dialog, &QFileDialog::currentChanged, panel, [panel](const QString& path) {
    const auto preview = console::PreviewWhileBrowsing(S(path));
    if (!preview) return;  // files that do not qualify leave the panel as it was
    panel->findChild<QLabel*>("image")->setPixmap(
        QPixmap::fromImage(PictureOf(preview->thumbnail)).scaled(200, 200, Qt::KeepAspectRatio));
    panel->findChild<QLabel*>("caption")->setText(Q(preview->caption));
    panel->findChild<QLabel*>("size")->setText(Q(preview->size));
    panel->findChild<QLabel*>("dpi")->setText(Q(preview->dpi));
    panel->findChild<QLabel*>("orientation")->setText("file order, as plotted");
  });
  // Nothing opens unless the dialog is accepted with a file selected.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  OpenFilm(S(dialog.selectedFiles().front()));
}

void PlotdeckWindow::OpenFilm(const std::string& path) {
  // path is captured by value because the command runs on the worker after OpenFilm has returned.
  Run("Open", [this, path] { return root_.OpenBitmap(path); });
}

void PlotdeckWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only a single local file is accepted, and only while no command runs; otherwise the drop is
  // refused.
  if (urls.size() == 1 && urls.front().isLocalFile() && !running_) event->acceptProposedAction();
}

void PlotdeckWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return;
  event->acceptProposedAction();
  // A zero timer runs DropFile after dropEvent has returned; the path is converted now, while the
  // event's data is still available.
  QTimer::singleShot(0, this, [this, path = S(urls.front().toLocalFile())] { DropFile(path); });
}

void PlotdeckWindow::DropFile(const std::string& path) {
  if (running_) return;
  std::vector<std::uint8_t> head;
  std::uint64_t size = 0;
  try {
    // Only the first 4 bytes are read. Any read or size error is shown as a warning, and nothing
    // opens.
    head = platform::ReadRegularFilePrefix(path, 4, "file");
    size = std::filesystem::file_size(path);
  } catch (const std::exception& e) {
    interaction_.ShowMessage(e.what(), platform::MessageStyle::Warning, platform::MessageButtons::Ok);
    return;
  }
  // A film opens; anything else is drawn as Gerber data, as View Gerber does.
  if (lbm::LooksLikeLbm(head, size)) {
    OpenFilm(path);
  } else {
    ViewGerberFile(path);
  }
}

void PlotdeckWindow::ViewGerber() {
  if (running_) return;
  platform::FileChoice choice;
  choice.title = "Open";
  choice.filter = "Gerber RS274X|*.Gb?;*.pho";
  choice.defaultExtension = "gb?";
  choice.mustExist = true;
  if (const auto chosen = interaction_.ChooseFile(choice)) ViewGerberFile(*chosen);
}

void PlotdeckWindow::ViewGerberFile(const std::string& path) {
  // The raster is shared between the worker lambda and the finish handler, because both outlive
  // this call.
  auto raster = std::make_shared<platform::Bitmap>();
  if (!Run("Direct Gerber view", [this, raster, path] {
        interaction_.Progress(0.5, "Drawing");
        *raster = console::RenderGerberView(path);
        // Turned so Y points up, matching what the label of GerberViewWindow states.
        platform::PictureOrientation::AsDesigned().FromCanvas(*raster);
        return true;
      })) {
    // While another command runs, nothing is drawn and no handler is attached.
    return;
  }
  const auto once = std::make_shared<QMetaObject::Connection>();
  *once = connect(this, &PlotdeckWindow::commandFinished, this, [this, raster, path, once](const QString&, bool done) {
    disconnect(*once);
    // A render that threw, which leaves done false, or an empty raster opens no window.
    if (!done || raster->Empty()) return;
    // Any earlier Gerber view is replaced by the new one.
    delete gerberView_;
    gerberView_ = new GerberViewWindow(Q(path), std::move(*raster), this);
    gerberView_->show();
  });
}


void PlotdeckWindow::closeEvent(QCloseEvent* event) {
  if (running_) {
    // Quitting abandons the job half sent: the operator says so, or the command goes on.
    if (interaction_.ShowMessage(kQuitDuringTransfer, platform::MessageStyle::Confirmation, platform::MessageButtons::YesNo,
                                 "plotdeck") != platform::MessageAnswer::Yes ||
        !running_) {
      event->ignore();
      return;
    }
    // A running command is stopped first; the window closes when it has ended.
    gauge_->Cancel();
    event->ignore();
    const auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(this, &PlotdeckWindow::commandFinished, this, [this, once] {
      disconnect(*once);
      close();
    });
    return;
  }
  // Close: the setup table is written back.
  root_.Close();
  // Restored by PlotdeckMain at the next start.
  WindowSettings().setValue("geometry", saveGeometry());
  event->accept();
}

int PlotdeckMain(int argc, char** argv, const char* file) {
  QApplication app(argc, argv);
  NameApplication("plotdeck", "plotdeck");
  std::string programDirectory;
  try {
    programDirectory = platform::ProgramDirectory();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "plotdeck", QString::fromUtf8(e.what()));
    // Without the program directory the window cannot be built, so the program exits with status
    // 1.
    return 1;
  }
  PlotdeckWindow window(programDirectory);
  std::vector<std::string> problems;
  try {
    // Link configuration problems are collected, and a thrown error joins the same list. They are
    // shown after the window is visible.
    window.Model().linkConfig =
        formats::LoadLinkConfig(platform::JoinPath(platform::SettingsDirectory(), formats::kLinkConfigName), &problems);
  } catch (const std::exception& e) {
    problems.push_back(e.what());
  }
  window.Model().UseDevice(platform::OpenFtdiDevice());
  // Where it was when it was last closed.
  window.restoreGeometry(WindowSettings().value("geometry").toByteArray());
  window.show();
  // ShowModel fills the status panel and clears the film, so it follows show().
  window.ShowModel();
  if (!problems.empty()) {
    QString text = "plotter.ini:";
    for (const std::string& p : problems) text += "\n" + Q(p);
    QMessageBox::warning(&window, "plotdeck", text);
  }
  // A null or empty file name opens nothing; otherwise the film opens as a command, like Open.
  if (file && *file) window.OpenFilm(file);
  // A stop asks nothing: what the setup table's editing changed is written.
  CloseOnStopSignal(window, [&window] { window.Model().Close(); });
  ShowLabelsAsPlainText();
  // The event loop's result is passed through ExitStatus as the program's exit status.
  return ExitStatus(app.exec());
}

}  // namespace ui_qt
