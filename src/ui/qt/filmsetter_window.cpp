/*
 * Main window of filmsetter, wrapping the composer model (model_) with menus, a toolbar, a
 * plotting area, a layer panel and a status bar. Edits go through Run: it calls the model, records
 * an undo step when the boards differ from the snapshot in recorded_, and refreshes the views.
 * Long work (export, preview, clip bitmap, drill panelization) runs on one background thread at a
 * time, over copies of the job and settings, and reports through the shared gauge. The result
 * comes back to the GUI thread as a queued call to ExportDone or ToolDone.
 */
#include "ui/qt/filmsetter_window.h"

#include "ui/qt/menu_command.h"
#include "ui/qt/window_settings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

#include "composer/export.h"
#include "platform/paths.h"
#include "platform/picture_orientation.h"
#include "ui/qt/about_box.h"
#include "ui/qt/bitmap_view.h"
#include "ui/qt/composer_forms.h"
#include "ui/qt/plotting_area.h"
#include "ui/qt/preview_window.h"
#include "ui/qt/progress_gauge.h"

namespace ui_qt {

namespace {

// Appended to the toolbar tooltip of a command that is disabled when the toolbar is built.
constexpr const char* kNotYet = "not yet available";
const platform::FileChoice kOpenJob{"Open project", "Project file (*.WPR)|*.WPR", "WPR", false, true, false, {}};
const platform::FileChoice kSaveJob{"", "Project file (*.WPR)|*.WPR", "WPR", true, false, true, {}};

}  // namespace

// model_ is given interaction_, so the dialogs the model opens are served by this window's form
// table.
FilmsetterWindow::FilmsetterWindow(const std::string& settingsPath, const std::string& programDirectory, QWidget* parent)
    : QMainWindow(parent), interaction_(this), model_(interaction_, settingsPath, programDirectory),
      programDirectory_(programDirectory) {
  // The forms are registered before any model call can ask for a dialog.
  AddComposerForms(interaction_.Forms(), model_.settings, interaction_);
  AddComposerToolForms(interaction_.Forms(), model_, interaction_);

  auto* central = new QWidget(this);
  auto* layout = new QHBoxLayout(central);
  auto* left = new QVBoxLayout;
  areaCaption_ = new QLabel(central);
  areaCaption_->setStyleSheet("font-weight: bold");
  area_ = new PlottingArea(model_, central);
  scroll_ = new QScrollArea(central);
  scroll_->setWidget(area_);
  scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  left->addWidget(areaCaption_);
  left->addWidget(scroll_, 1);
  layout->addLayout(left, 1);
  setCentralWidget(central);
  setAcceptDrops(true);
  // The undo stack exists before BuildMenus, which makes the Undo and Redo actions from it.
  undo_ = new QUndoStack(this);
  BuildLayerList();
  // BuildLayerList gives its panel the object name "layerList", found here to place it to the
  // right of the plotting area.
  layout->addWidget(findChild<QWidget*>("layerList"));
  BuildMenus();
  BuildStatusBar();

  connect(area_, &PlottingArea::pointerMoved, this, [this](double x, double y) {
    // Negative coordinates, off the area, leave the position panel unchanged.
    if (x >= 0 && y >= 0) status_[0]->setText(Q(model_.StatusPosition(x, y)));
    status_[2]->setText(Q(model_.StatusFormat()));
    // The board under the pointer: its caption and master file, as a tooltip and in the status
    // bar's last panel while no work is reported there.
    QString about;
    // A negative index means no board under the pointer.
    const int board = area_->BoardAt(area_->ToWidget(x, y));
    if (board >= 0) {
      const composer::Board& b = model_.job.boards[static_cast<std::size_t>(board)];
      int slot = 1;
      while (slot < composer::kLayerSlots && !b.HasFile(slot)) ++slot;
      // A mark is titled by its mark name, any other board by its caption. An empty title shows
      // just the file.
      const std::string title = b.isMark ? "Mark " + b.markName : b.caption;
      about = Q(title.empty() ? b.File(slot) : title + ": " + b.File(slot));
    }
    area_->setToolTip(about);
    // Panel 4 is also written by the work timer, so the board text stays out while work is
    // running.
    if (!exportRunning_ && !toolRunning_) status_[4]->setText(about);
  });
  connect(area_, &PlottingArea::boardSelected, this, [this] { RefreshLayers(); });
  connect(area_, &PlottingArea::boardMenu, this, &FilmsetterWindow::ShowBoardMenu);
  // A drag has already changed the boards, so it is only recorded, not run through Run.
  connect(area_, &PlottingArea::jobChanged, this, [this] { RecordEdit("Move board"); });
  connect(area_, &PlottingArea::draggedToEdge, this, [this] {
    interaction_.ShowMessage("The board's origin corner (its lower left) must stay on the plotting area, so the board "
                             "stopped at its edge. Use \"Move to\" (right mouse button) to type a position.",
                             platform::MessageStyle::Information, platform::MessageButtons::Ok);
  });
  setWindowTitle(Q(model_.Caption()));
}

// Running work finishes through a queued ToolDone or ExportDone, which clears its flag and joins
// the thread. Events are pumped until that happens, so the thread is never destroyed while
// joinable.
FilmsetterWindow::~FilmsetterWindow() {
  if (toolThread_.joinable()) {
    if (gauge_) gauge_->Cancel();
    while (toolRunning_) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (toolThread_.joinable()) toolThread_.join();
  }
  if (exportThread_.joinable()) {
    // Closing during an export: stop it and wait, letting its last reports arrive.
    if (gauge_) gauge_->Cancel();
    while (exportRunning_) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    exportThread_.join();
  }
}

// Matches either the whole text or the part before a tab.
QAction* FilmsetterWindow::Action(const QString& caption) const {
  for (QAction* a : findChildren<QAction*>()) {
    if (a->text() == caption || a->text().section('\t', 0, 0) == caption) return a;
  }
  return nullptr;
}

bool FilmsetterWindow::ConfirmDelete() {
  const composer::Job& job = model_.job;
  const int index = job.ActiveIndex();
  if (index < 0) return false;
  const auto active = std::count_if(job.boards.begin(), job.boards.end(), [](const composer::Board& b) { return b.active; });
  const composer::Board& board = job.boards[static_cast<std::size_t>(index)];
  // Example: three active boards ask "Delete the 3 selected boards?". A single board at index 0
  // asks "Delete board 1 (name)?".
  const std::string what = active > 1 ? "the " + std::to_string(active) + " selected boards"
                                      : "board " + std::to_string(index + 1) + " (" +
                                            (board.isMark ? board.markName : platform::FileNameOf(board.caption)) + ")";
  return interaction_.ShowMessage("Delete " + what + "?", platform::MessageStyle::Confirmation,
                                  platform::MessageButtons::YesNo, "Delete board") == platform::MessageAnswer::Yes;
}

namespace {

// The boards as a job file keeps them (which board is selected is no part of an edit).
bool SameBoards(const std::vector<composer::Board>& a, const std::vector<composer::Board>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The encoded board plus its caption stands for what the job file keeps. Other fields, such as
    // the selection, are ignored.
    if (composer::EncodeBoard(a[i]) != composer::EncodeBoard(b[i]) || a[i].caption != b[i].caption) return false;
  }
  return true;
}

}  // namespace

// One edit of the job: the boards before and after it.
class JobEditCommand : public QUndoCommand {
 public:
  // Holds full copies of the boards before and after one edit. Undo and redo swap them in through
  // RestoreBoards.
  JobEditCommand(FilmsetterWindow* window, std::vector<composer::Board> before, std::vector<composer::Board> after,
                 const QString& name)
      : QUndoCommand(name), window_(window), before_(std::move(before)), after_(std::move(after)) {}
  void undo() override { window_->RestoreBoards(before_); }
  void redo() override {
    // QUndoStack::push calls redo at once. The first call is skipped because the edit is already
    // applied.
    if (std::exchange(first_, false)) return;  // pushed after it was done
    window_->RestoreBoards(after_);
  }

 private:
  FilmsetterWindow* window_;
  std::vector<composer::Board> before_, after_;
  bool first_ = true;
};

template <typename Command>
void FilmsetterWindow::Run(Command&& command, QString name) {
  const auto* action = qobject_cast<const QAction*>(sender());
  // The undo text comes from the triggering action, without shortcut and mnemonic: "&Panelize
  // board" gives "Panelize board". Without an action it is "Edit".
  if (name.isEmpty()) name = action ? action->text().section('\t', 0, 0).remove('&').trimmed() : QString("Edit");
  command();
  // Recorded after the command, so a command that leaves the boards unchanged (cancelled dialog,
  // save) adds no undo step.
  RecordEdit(name);
  Refresh();
}

void FilmsetterWindow::RecordEdit(const QString& name) {
  // The new step holds the last recorded boards and the current ones; then the current boards
  // become the baseline.
  if (SameBoards(recorded_, model_.job.boards)) return;
  undo_->push(new JobEditCommand(this, recorded_, model_.job.boards, name));
  recorded_ = model_.job.boards;
}

void FilmsetterWindow::ResetHistory() {
  undo_->clear();
  // After new, open or close, the loaded boards become the baseline and the older steps are
  // dropped.
  recorded_ = model_.job.boards;
}

void FilmsetterWindow::RestoreBoards(const std::vector<composer::Board>& boards) {
  model_.job.boards = boards;
  model_.job.boardSelected = !boards.empty();
  // The baseline follows the restored boards, so the next RecordEdit does not count the undo
  // itself as an edit.
  recorded_ = boards;
  // The plotting area's cached drawings no longer match the boards, so they are cleared.
  area_->ClearCache();
  Refresh();
}

void FilmsetterWindow::BuildMenus() {
  auto add = [this](QMenu* menu, const char* caption, QList<QKeySequence> keys, auto slot) {
    QAction* a = AddMenuCommand(menu, caption, keys);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  QMenu* job = menuBar()->addMenu("Job");
  job->setToolTipsVisible(true);
  add(job, "&New", {QKeySequence("Ctrl+N")}, [this] {
    // History resets only when the model reports that the job was replaced; the view refreshes
    // either way.
    if (model_.NewJob()) ResetHistory();
    Refresh();
  });
  add(job, "&Open", {QKeySequence("F3"), QKeySequence::Open}, [this] {
    // ChooseFile gives nothing when the user cancels.
    if (auto path = interaction_.ChooseFile(kOpenJob)) OpenJob(*path);
  });
  recentJobs_ = job->addMenu("Recent jobs");
  RefreshRecentJobs();
  add(job, "&Save", {QKeySequence("F2"), QKeySequence::Save}, [this] {
    Run([this] {
      if (model_.SaveJob()) RememberJob(model_.job.name);
    });
  });
  add(job, "Save as...", {QKeySequence("Ctrl+Shift+S")}, [this] {
    if (auto path = interaction_.ChooseFile(kSaveJob)) {
      // Capturing by reference is enough: Run calls the command before it returns.
      Run([&] {
        if (model_.SaveJobAs(*path)) RememberJob(model_.job.name);
      });
    }
  });
  add(job, "&Close", {}, [this] {
    if (model_.CloseJob()) ResetHistory();
    Refresh();
  });
  job->addSeparator();
  QAction* print = add(job, "&Print", {QKeySequence::Print}, [this] { Run([this] { model_.Print(); }); });
  exportAction_ = add(job, "E&xport photoplotter bitmap", {QKeySequence("F4")}, [this] { StartExport(); });
  // Actions listed in toolActions_ are disabled while a background tool runs.
  toolActions_.push_back(add(job, "250 dpi bitmap (CLIP.BMP)", {}, [this] { StartClipBitmap(); }));
  QAction* preview = add(job, "Preview", {QKeySequence("F6")}, [this] { StartPreview(); });
  toolActions_.push_back(preview);
  job->addSeparator();
  importMaster_ = add(job, "Import Master Gerber (insert new board)", {QKeySequence("Ctrl+I")},
                      [this] { Run([this] { model_.ImportMaster(); }); });
  add(job, "Import board (folder or Gerber job file)...", {QKeySequence("Ctrl+Shift+I")},
      [this] { Run([this] { model_.ImportBoard(); }); });
  QAction* associated = add(job, "Import associated Gerber's (active layer)", {},
                            [this] { Run([this] { model_.ImportAssociated(); }); });
  QAction* apertures = add(job, "Import apertures (active layer)", {}, [this] { Run([this] { model_.ImportApertures(); }); });
  job->addSeparator();
  add(job, "&Exit", {QKeySequence("Alt+X"), QKeySequence("Ctrl+Q")}, [this] { close(); });

  QMenu* edit = menuBar()->addMenu("Edit");
  edit->setToolTipsVisible(true);
  // The stack's own actions keep their enabled state and "Undo <name>" text up to date.
  QAction* undo = undo_->createUndoAction(this, "&Undo");
  undo->setShortcuts({QKeySequence::Undo});
  QAction* redo = undo_->createRedoAction(this, "&Redo");
  redo->setShortcuts({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")});
  edit->addAction(undo);
  edit->addAction(redo);
  edit->addSeparator();
  add(edit, "&Insert mark", {}, [this] { Run([this] { model_.InsertMark(); }); });
  QAction* remove = add(edit, "Delete board", {QKeySequence("Ctrl+Del"), QKeySequence::Delete}, [this] {
    if (ConfirmDelete()) Run([this] { model_.DeleteBoard(); });
  });
  add(edit, "Lock all boards", {}, [this] { Run([this] { model_.LockBoard(-1, true); }); });
  add(edit, "Unlock all boards", {}, [this] { Run([this] { model_.LockBoard(-1, false); }); });
  add(edit, "Relative move of locked boards ", {}, [this] { Run([this] { model_.MoveLockedBoards(); }); });

  QMenu* tools = menuBar()->addMenu("Tools");
  tools->setToolTipsVisible(true);
  QAction* panelize = add(tools, "&Panelize board", {}, [this] { Run([this] { model_.Panelize(); }); });
  toolActions_.push_back(add(tools, "Panelize drill", {}, [this] { StartDrillPanelization(); }));
  add(tools, "View text file", {}, [this] {
    TextViewer()->show();
    TextViewer()->raise();
  });
  // Hidden, as it always was: hands a file to the converter without waiting.
  QAction* convert = add(tools, "Convert aperture", {}, [this] { model_.StartApertureConverter(); });
  convert->setVisible(false);

  QMenu* preference = menuBar()->addMenu("Preference");
  preference->setToolTipsVisible(true);
  add(preference, "Memory settings", {}, [this] { Run([this] { model_.EditMemory(); }); });
  add(preference, "&Plotting area size", {}, [this] {
    Run([this] { model_.EditArea(); });
    // The display scale depends on the plotting area's size, so it is recomputed after that edit.
    ComputeScale();
  });
  add(preference, "&Units", {}, [this] { Run([this] { model_.EditUnits(); }); });
  add(preference, "&Colors", {}, [this] {
    Run([this] { model_.EditColours(); });
    // Cached board drawings carry the old colours, so they are dropped.
    area_->ClearCache();
  });
  add(preference, "&Mark", {}, [this] { Run([this] { model_.EditMarkTable(); }); });
  add(preference, "&Tech area", {}, [this] { Run([this] { model_.EditTechArea(); }); });
  add(preference, "Data format", {QKeySequence("F9")}, [this] { Run([this] { model_.EditDataFormat(); }); });
  QAction* table = add(preference, "Aperture table", {QKeySequence("F8")}, [this] { Run([this] { model_.EditApertureTable(); }); });

  QMenu* info = menuBar()->addMenu("Info");
  add(info, "&About", {}, [this] {
    ShowAbout(this, "filmsetter",
              "Composes boards and their Gerber layers on the photoplotter's drum area and exports them as one film.");
  });

  // The toolbar: the same commands, with the program's hints.
  QToolBar* bar = addToolBar("Tools");
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->setMovable(false);
  // Each button copies its action's enabled state only once, here; the tooltip says "not yet
  // available" when the action is disabled. Triggering the button triggers the action.
  auto button = [bar](QAction* action, const char* text, const char* hint) {
    QAction* b = bar->addAction(text);
    b->setToolTip(action->isEnabled() ? QString(hint) : QString(hint) + " (" + kNotYet + ")");
    b->setEnabled(action->isEnabled());
    connect(b, &QAction::triggered, action, &QAction::trigger);
    return b;
  };
  // The object name lets RefreshStatus find this button to update its tooltip.
  button(importMaster_, "Import", "Import master Gerber data")->setObjectName("importButton");
  // "Gbr" shows the active layer's aperture table first, then imports as the menu item does.
  QAction* gbr = button(associated, "Gbr", "Gbr");
  gbr->setObjectName("gbrButton");
  // The forwarding set up by `button` is removed, so Gbr runs its own two steps instead.
  disconnect(gbr, &QAction::triggered, associated, &QAction::trigger);
  connect(gbr, &QAction::triggered, this, [this] {
    // Both model calls run inside one Run, so they form a single undo step.
    Run([this] {
      model_.EditApertureTable();
      model_.ImportAssociated();
    });
  });
  button(apertures, "Apt", "Apt");
  bar->addSeparator();
  button(remove, "Delete", "Delete selected board");
  button(panelize, "Panelize", "Panelize selected board");
  bar->addSeparator();
  button(table, "Apertures", "View & modify aperture table(active board and active layers}");
  button(preview, "Preview", "Preview");
  button(print, "Print", "Print preview");
  button(exportAction_, "Export", "Export Gerber into bitmap file ");
}

void FilmsetterWindow::BuildLayerList() {
  auto* panel = new QWidget(this);
  panel->setObjectName("layerList");
  auto* layout = new QVBoxLayout(panel);
  layout->addWidget(new QLabel("Active layer", panel));
  activeLayer_ = new QComboBox(panel);
  layout->addWidget(activeLayer_);
  connect(activeLayer_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Combo row 0 is layer slot 1.
    if (index >= 0) model_.job.activeLayer = index + 1;
  });
  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(2);
  QFont captionFont("Arial");
  captionFont.setBold(true);
  captionFont.setPixelSize(16);
  // The caption row is grid row 0, over the Gerber and aperture columns.
  for (auto [column, text] : {std::pair{1, "Gerber"}, {2, "Aperture"}}) {
    auto* caption = new QLabel(text, panel);
    caption->setFont(captionFont);
    grid->addWidget(caption, 0, column);
  }
  // Grid row `slot` holds the layer name in column 0, the Gerber file in column 1 and the aperture
  // file in column 2.
  for (int slot = 1; slot <= composer::kLayerSlots; ++slot) {
    auto& row = layerCells_[static_cast<std::size_t>(slot - 1)];
    row[0] = new QLabel(panel);
    row[0]->setStyleSheet("color: red");
    for (int c = 1; c < 3; ++c) {
      row[static_cast<std::size_t>(c)] = new QLabel(panel);
      row[static_cast<std::size_t>(c)]->setStyleSheet("background: white; color: black; padding: 0 2px");
      row[static_cast<std::size_t>(c)]->setFixedWidth(c == 1 ? 110 : 80);
    }
    for (int c = 0; c < 3; ++c) grid->addWidget(row[static_cast<std::size_t>(c)], slot, c);
  }
  layout->addLayout(grid);
  layout->addStretch();
}

void FilmsetterWindow::BuildStatusBar() {
  // Panel 4 has no minimum width and takes the stretch, so it gets the remaining space.
  const int widths[5] = {110, 50, 260, 10, 0};
  for (int i = 0; i < 5; ++i) {
    status_[static_cast<std::size_t>(i)] = new QLabel(this);
    if (widths[i]) status_[static_cast<std::size_t>(i)]->setMinimumWidth(widths[i]);
    statusBar()->addWidget(status_[static_cast<std::size_t>(i)], i == 4 ? 1 : 0);
  }
  gauge_ = new ProgressGauge(this);
  statusBar()->addPermanentWidget(gauge_);
  // Progress reported through interaction_, also from worker threads, reaches this gauge.
  interaction_.SetGauge(gauge_);
  // The window filters the bar and every panel, so a double-click on any of them opens the data
  // format dialog.
  statusBar()->installEventFilter(this);
  for (QLabel* panel : status_) panel->installEventFilter(this);
  // Panel 4 follows the drawing's progress.
  workTimer_ = new QTimer(this);
  // 333 ms refreshes the work text about three times a second.
  workTimer_->setInterval(333);
  connect(workTimer_, &QTimer::timeout, this, [this] {
    if (!exportRunning_ && !toolRunning_) {
      status_[4]->clear();
      return;
    }
    char percent[32];
    // Example: a fraction of 0.1234 prints "12.34".
    std::snprintf(percent, sizeof percent, "%.2f", gauge_->Fraction() * 100);
    // The Gerber file being drawn, as the export's status names it after the film.
    const QString status = gauge_->Status();
    // A status such as "Export film.bmp: top.gbr" shows "top.gbr". Without ": " the panel names
    // exportFile_, which a tool sets to its own status, such as "Preview".
    const qsizetype colon = status.indexOf(": ");
    const QString drawing = colon >= 0 ? status.mid(colon + 2) : Q(platform::FileNameOf(exportFile_));
    status_[4]->setText("Work " + drawing + "  " + percent + " %");
  });
  workTimer_->start();
}

bool FilmsetterWindow::eventFilter(QObject* watched, QEvent* event) {
  // Every double-click on a watched object opens the data format dialog and is consumed there.
  if (event->type() == QEvent::MouseButtonDblClick) {
    Run([this] { model_.EditDataFormat(); });
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void FilmsetterWindow::ComputeScale() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // With no screen at all, a 1280x1024 screen is assumed for the scale.
  const QSize size = screen ? screen->size() : QSize(1280, 1024);
  area_->SetScale(model_.DisplayScale(size.width(), size.height()));
}

void FilmsetterWindow::ShowModel() {
  model_.Show();
  ComputeScale();
  Refresh();
}

void FilmsetterWindow::Refresh() {
  setWindowTitle(Q(model_.Caption()));
  areaCaption_->setText(Q(model_.AreaCaption()) + "    " +
                        Q(std::string(platform::PictureOrientation::AsDesigned().Word())) +
                        " (Y up), as the film reads when exported without mirror");
  const int current = model_.job.activeLayer - 1;
  {
    // Blocks currentIndexChanged while the list is rebuilt, so clearing it does not write a layer
    // back to the job.
    const QSignalBlocker block(activeLayer_);
    activeLayer_->clear();
    for (const std::string& name : model_.settings.layerNames) activeLayer_->addItem(Q(name));
    // activeLayer is 1-based. The clamp keeps an out-of-range layer on a valid row.
    activeLayer_->setCurrentIndex(std::clamp(current, 0, composer::kLayerSlots - 1));
  }
  RefreshLayers();
  RefreshStatus();
  area_->update();
}

void FilmsetterWindow::RefreshLayers() {
  const int active = model_.job.ActiveIndex();
  // Empty paths when no board is active, so every cell is cleared.
  auto pathOf = [&](int slot, int column) -> std::string {
    if (active < 0) return {};
    const composer::Board& b = model_.job.boards[static_cast<std::size_t>(active)];
    return column == 1 ? b.File(slot) : b.Apertures(slot);
  };
  // The files of one board usually share a long prefix ("myboard-F_Cu.gbr", "myboard-B_Cu.gbr"):
  // a name that does not fit drops that prefix first, so the part that tells them apart shows.
  std::array<QString, 3> prefix;
  for (int c = 1; c < 3; ++c) {
    int named = 0;
    for (int slot = 1; slot <= composer::kLayerSlots; ++slot) {
      const QString name = Q(platform::FileNameOf(pathOf(slot, c)));
      if (name.isEmpty()) continue;
      if (named++ == 0) {
        prefix[static_cast<std::size_t>(c)] = name;
        continue;
      }
      QString& common = prefix[static_cast<std::size_t>(c)];
      int n = 0;
      while (n < common.size() && n < name.size() && common[n] == name[n]) ++n;
      common.truncate(n);
    }
    if (named < 2) prefix[static_cast<std::size_t>(c)].clear();
  }
  for (int slot = 1; slot <= composer::kLayerSlots; ++slot) {
    auto& row = layerCells_[static_cast<std::size_t>(slot - 1)];
    row[0]->setText(Q(model_.settings.layerNames[static_cast<std::size_t>(slot - 1)]));
    for (int c = 1; c < 3; ++c) {
      const std::string path = pathOf(slot, c);
      QLabel* cell = row[static_cast<std::size_t>(c)];
      // Four pixels are left for the cell's padding.
      const int room = cell->width() - 4;
      QString name = Q(platform::FileNameOf(path));
      const QString& common = prefix[static_cast<std::size_t>(c)];
      // The prefix is replaced by an ellipsis only when the name is too wide, the prefix is longer
      // than three characters, and the name starts with it. Whatever is still too wide is then
      // elided in the middle.
      if (cell->fontMetrics().horizontalAdvance(name) > room && common.size() > 3 && name.startsWith(common)) {
        name = QString::fromUtf8("\u2026") + name.mid(common.size());
      }
      cell->setText(cell->fontMetrics().elidedText(name, Qt::ElideMiddle, room));
      cell->setToolTip(Q(path));
    }
  }
}

void FilmsetterWindow::RefreshStatus() {
  status_[1]->setText(Q(model_.StatusUnit()));
  status_[2]->setText(Q(model_.StatusFormat()));
  // The same hint goes on the menu action and on its toolbar button.
  const QString hint = "Import master Gerber(insert new board)\nCurrent format :" + status_[2]->text();
  importMaster_->setToolTip(hint);
  if (auto* b = findChild<QAction*>("importButton")) b->setToolTip(hint);
}

void FilmsetterWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // A drag is accepted only when every URL is a local file.
  if (!urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); })) {
    event->acceptProposedAction();
  }
}

void FilmsetterWindow::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& u : event->mimeData()->urls()) paths << u.toLocalFile();
  event->acceptProposedAction();
  // Handled after the drop returns: the import shows a dialog.
  QTimer::singleShot(0, this, [this, paths, at = event->position()] { DropFiles(paths, at); });
}

void FilmsetterWindow::DropFiles(const QStringList& paths, QPointF at) {
  if (paths.isEmpty()) return;
  const QFileInfo first(paths.front());
  // A single .WPR file, in any letter case, opens as a job instead of being imported.
  if (paths.size() == 1 && first.suffix().compare("WPR", Qt::CaseInsensitive) == 0) {
    OpenJob(S(paths.front()));  // asks to save a changed job first, as Open does
    return;
  }
  // The drop point on the plotting area is the board's origin corner.
  const QPointF onArea = area_->mapFrom(this, at);
  QPointF inches(0, 0);
  if (area_->rect().contains(onArea.toPoint())) {
    inches = area_->ToInches(onArea);
    inches.setX(std::clamp(inches.x(), 0.0, model_.settings.areaWidth));
    inches.setY(std::clamp(inches.y(), 0.0, model_.settings.areaHeight));
  }
  // One undo step named "Import board". A folder or .gbrjob file goes to ImportBoard; any other
  // files are imported together through ImportBoardFiles.
  Run([&] {
    if (paths.size() == 1 && (first.isDir() || first.suffix().compare("gbrjob", Qt::CaseInsensitive) == 0)) {
      model_.ImportBoard(S(paths.front()), inches.x(), inches.y());
    } else {
      std::vector<std::string> files;
      for (const QString& p : paths) files.push_back(S(p));
      model_.ImportBoardFiles(files, inches.x(), inches.y());
    }
    }, "Import board");
}

bool FilmsetterWindow::OpenJob(const std::string& path) {
  // History is reset only when the job was opened; the view is refreshed either way.
  const bool opened = model_.OpenJob(path);
  if (opened) {
    RememberJob(model_.job.name);
    ResetHistory();
  }
  Refresh();
  return opened;
}

void FilmsetterWindow::RememberJob(const std::string& path) {
  // Jobs with no path, or still called kNoName, are not remembered.
  if (path.empty() || platform::FileNameOf(path) == composer::kNoName) return;
  QSettings settings = WindowSettings();
  QStringList recent = settings.value("recentJobs").toStringList();
  recent.removeAll(Q(path));
  recent.prepend(Q(path));
  while (recent.size() > kRecentJobs) recent.removeLast();
  settings.setValue("recentJobs", recent);
  RefreshRecentJobs();
}

void FilmsetterWindow::RefreshRecentJobs() {
  recentJobs_->clear();
  const QStringList recent = WindowSettings().value("recentJobs").toStringList();
  for (int i = 0; i < recent.size(); ++i) {
    const QString path = recent[i];
    // Only the first nine entries get the digits 1 to 9 as mnemonics.
    QAction* a = recentJobs_->addAction((i < 9 ? "&" : "") + QString::number(i + 1) + "  " + path);
    a->setData(path);
    connect(a, &QAction::triggered, this, [this, path] { OpenJob(S(path)); });
  }
  recentJobs_->setEnabled(!recent.isEmpty());
}

bool FilmsetterWindow::RestoreGeometry() {
  // False when no geometry was stored, in which case FilmsetterMain shows the window maximized.
  return restoreGeometry(WindowSettings().value("geometry").toByteArray());
}

void FilmsetterWindow::ShowBoardMenu(int board, QPoint at) {
  QMenu menu(this);
  menu.setToolTipsVisible(true);
  menu.addAction("Move to", this, [this, board] { Run([&] { model_.MoveBoardTo(board); }); });
  menu.addAction("Lock", this, [this, board] { Run([&] { model_.LockBoard(board, true); }); });
  menu.addAction("Unlock", this, [this, board] { Run([&] { model_.LockBoard(board, false); }); });
  menu.addAction("Add gerber on  active layer", this, [this] { Run([this] { model_.ImportAssociated(); }); });
  menu.addAction("Add aperture on  active layer", this, [this] { Run([this] { model_.ImportApertures(); }); });
  menu.exec(at);
}

bool FilmsetterWindow::StartExport() {
  // The export and the tools share one gauge and one status panel, so only one runs at a time.
  if (exportRunning_ || toolRunning_) return false;  // one gauge, one piece of work
  model_.exportDialog.Show(programDirectory_, model_.job.name);
  // The dialog, the model's checks and the confirmation to replace a file come in that order; any
  // refusal starts nothing.
  if (!interaction_.ShowModal(model_.exportDialog)) return false;
  if (!model_.CheckBeforeExport()) return false;
  if (!model_.exportDialog.MayReplace(interaction_)) return false;
  // The export draws a copy of the job, so the window stays usable while it runs.
  auto job = std::make_shared<composer::Job>(model_.job);
  auto settings = std::make_shared<composer::Settings>(model_.settings);
  const composer::ExportParameters parameters = model_.exportDialog.Parameters();
  exportFile_ = parameters.path;
  lastMirror_ = parameters.mirror;
  // The previous export's thread has finished but may still be joinable; assigning to a joinable
  // std::thread would terminate the program.
  if (exportThread_.joinable()) exportThread_.join();
  gauge_->Start("Export " + Q(platform::FileNameOf(parameters.path)));
  exportAction_->setEnabled(false);
  exportRunning_ = true;
  exportThread_ = std::thread([this, job, settings, parameters] {
    bool written = false, cancelled = false;
    QString message;
    composer::ExportResult result;
    try {
      // The export reports progress and cancellation through interaction_ from this worker thread.
      result = composer::ExportFilm(*job, *settings, parameters, interaction_);
      written = true;
    } catch (const platform::CancelledError& e) {
      cancelled = true;
      message = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
      message = QString::fromUtf8(e.what());
    }
    // The outcome is queued to the window's thread, where ExportDone may touch widgets.
    QMetaObject::invokeMethod(
        this,
        [this, written, cancelled, message, result = std::move(result)]() mutable {
          ExportDone(written, cancelled, message, std::move(result));
        },
        Qt::QueuedConnection);
  });
  return true;
}

void FilmsetterWindow::ExportDone(bool written, bool cancelled, const QString& message, composer::ExportResult result) {
  // The worker has already posted this call, so the join returns promptly.
  if (exportThread_.joinable()) exportThread_.join();
  exportRunning_ = false;
  gauge_->Finish();
  exportAction_->setEnabled(true);
  status_[4]->clear();
  if (written) {
    // The thumbnail is kept as a member because BitmapView only borrows the raster it shows.
    lastThumbnail_ = std::move(result.thumbnail);
    statusBar()->showMessage("Exported " + Q(exportFile_), 10000);
    ShowExportPicture();
  } else if (cancelled) {
    statusBar()->showMessage(message, 10000);
  } else {
    interaction_.ShowMessage(S(message), platform::MessageStyle::Error, platform::MessageButtons::Ok);
  }
  // Emitted for success, cancellation and failure alike.
  emit exportFinished(written, message);
}

void FilmsetterWindow::ShowExportPicture() {
  // The dialog is created once and found again later by its object name.
  auto* dialog = findChild<QDialog*>("exportPicture");
  if (!dialog) {
    dialog = new QDialog(this);
    dialog->setObjectName("exportPicture");
    dialog->setWindowTitle("Preview exported data");
    auto* layout = new QVBoxLayout(dialog);
    exportPicture_ = new BitmapView(dialog);
    exportPicture_->setMinimumSize(404, 404);
    layout->addWidget(exportPicture_);
    auto* label = new QLabel(dialog);
    label->setObjectName("orientation");
    layout->addWidget(label);
  }
  // Fitting is switched on again for each export, undoing any zoom from before.
  exportPicture_->SetFitting(true);
  exportPicture_->SetBitmap(&lastThumbnail_);
  dialog->findChild<QLabel*>("orientation")
      ->setText(Q(platform::PictureLabel(platform::PictureOrientation::Of(lastMirror_), 20)));
  dialog->show();
  dialog->raise();
}

PreviewWindow* FilmsetterWindow::Preview() {
  if (!preview_) preview_ = new PreviewWindow(this);
  // A child widget with the Qt::Window flag shows as its own top-level window.
  preview_->setWindowFlag(Qt::Window);
  return preview_;
}

TextViewerWindow* FilmsetterWindow::TextViewer() {
  if (!textViewer_) {
    textViewer_ = new TextViewerWindow(this);
    textViewer_->setWindowFlag(Qt::Window);
  }
  return textViewer_;
}

// `work` runs on the worker thread and returns a Finish closure, which ToolDone runs on the
// window's thread. exportFile_ takes the status so the work panel and closeEvent can name the
// tool.
bool FilmsetterWindow::StartTool(const QString& status, std::function<Finish()> work) {
  if (toolRunning_ || exportRunning_) return false;
  if (toolThread_.joinable()) toolThread_.join();
  gauge_->Start(status);
  exportFile_ = S(status);
  for (QAction* a : toolActions_) a->setEnabled(false);
  toolRunning_ = true;
  toolThread_ = std::thread([this, work = std::move(work)] {
    Finish finish;
    bool cancelled = false;
    try {
      finish = work();
    } catch (const platform::CancelledError&) {
      cancelled = true;
    } catch (const std::exception& e) {
      // The models say what failed themselves; this is only what they did not expect.
      const QString message = QString::fromUtf8(e.what());
      // An unexpected exception becomes a finish that shows the message and reports false.
      finish = [this, message] {
        interaction_.ShowMessage(S(message), platform::MessageStyle::Error, platform::MessageButtons::Ok);
        return false;
      };
    }
    QMetaObject::invokeMethod(this, [this, cancelled, finish = std::move(finish)] { ToolDone(cancelled, finish); },
                              Qt::QueuedConnection);
  });
  return true;
}

void FilmsetterWindow::ToolDone(bool cancelled, const Finish& finish) {
  if (toolThread_.joinable()) toolThread_.join();
  // Work that cannot stop half way (the preview) still ends when Cancel was pressed: its picture
  // is not shown.
  cancelled = cancelled || gauge_->Cancelled();
  gauge_->Finish();
  toolRunning_ = false;
  for (QAction* a : toolActions_) a->setEnabled(true);
  bool done = false;
  if (cancelled) {
    statusBar()->showMessage("Cancelled", 10000);
  } else if (finish) {
    done = finish();
  }
  emit toolFinished(done);
}

bool FilmsetterWindow::StartPreview() {
  if (toolRunning_ || exportRunning_) return false;
  const std::optional<composer::PreviewOptions> options = model_.ChoosePreviewOptions();
  if (!options) return false;
  // The picture fits the preview window's client area (less 6 pixels each way).
  PreviewWindow* window = Preview();
  // The window opens at once (empty until the picture comes), so its client area is known.
  if (!window->isVisible()) {
    window->SetPicture(platform::Bitmap());
    window->show();
  }
  const QSize client = window->View()->viewport()->size();
  // Example: a 400x300 client area gives a 394x294 picture. The picture is never smaller than
  // 16x16.
  const int width = std::max(16, client.width() - 6), height = std::max(16, client.height() - 6);
  auto job = std::make_shared<composer::Job>(model_.job);
  auto settings = std::make_shared<composer::Settings>(model_.settings);
  return StartTool("Preview", [this, job, settings, options = *options, width, height]() -> Finish {
    // A failure is shown by the tool runner.
    std::string label;
    // Held by shared_ptr, so the closure stays copyable as std::function requires, and copies
    // share the picture.
    auto picture = std::make_shared<platform::Bitmap>(composer::RenderPreview(*job, *settings, options, width, height, &label));
    return [this, picture, label] {
      QApplication::beep();
      PreviewWindow* window = Preview();
      window->SetPicture(std::move(*picture), label);
      window->show();
      window->raise();
      return true;
    };
  });
}

bool FilmsetterWindow::StartClipBitmap() {
  if (toolRunning_ || exportRunning_) return false;
  const std::optional<composer::PreviewOptions> options = model_.ChoosePreviewOptions();
  if (!options) return false;
  // The clip bitmap is always written to kClipName in the program directory.
  const std::string path = platform::JoinPath(programDirectory_, composer::kClipName);
  auto job = std::make_shared<composer::Job>(model_.job);
  auto settings = std::make_shared<composer::Settings>(model_.settings);
  const int jobs = model_.exportDialog.jobs;
  return StartTool(composer::kClipName, [this, job, settings, options = *options, path, jobs]() -> Finish {
    std::string failure;
    try {
      composer::WriteClipBitmap(path, *job, *settings, options, interaction_, 0, jobs);
    } catch (const platform::CancelledError&) {
      // Rethrown so StartTool marks the work as cancelled.
      throw;  // the tool's end says "Cancelled"
    } catch (const std::exception& e) {
      // Other failures are kept and reported by the finish on the window's thread.
      failure = e.what();
    }
    return [this, failure, path] {
      if (!failure.empty()) {
        interaction_.ShowMessage(failure, platform::MessageStyle::Error, platform::MessageButtons::Ok);
        return false;
      }
      interaction_.ShowMessage("Data is transferred into " + path, platform::MessageStyle::Information,
                               platform::MessageButtons::Ok);
      return true;
    };
  });
}

bool FilmsetterWindow::StartDrillPanelization() {
  if (toolRunning_ || exportRunning_) return false;
  composer::PreviewOptions options;
  // The drill dialogs run here on the window's thread. A refusal starts no thread.
  if (!model_.PanelizeDrillForms(options)) return false;
  auto job = std::make_shared<composer::Job>(model_.job);
  auto settings = std::make_shared<composer::Settings>(model_.settings);
  // The dialog is copied by value, so the thread does not read the model while the user goes on
  // editing.
  const composer::PanelizeDrillDialog dialog = model_.panelizeDrillDialog;
  return StartTool("Panelize drill", [this, job, settings, dialog, options]() -> Finish {
    auto result = std::make_shared<composer::DrillPanelizeResult>(
        composer::MainWindow::RunDrillPanelization(*job, *settings, dialog, options, interaction_));
    return [this, result] {
      // When nothing was written the result shows nothing and reports false.
      if (!result->written) return false;
      statusBar()->showMessage(QString("Panelized drill file: %1 lines, %2 holes").arg(result->lines).arg(result->holes), 10000);
      PreviewWindow* window = Preview();
      window->SetPicture(std::move(result->picture), platform::PictureLabel(platform::PictureOrientation::AsDesigned(), 180));
      window->show();
      window->raise();
      return true;
    };
  });
}

void FilmsetterWindow::closeEvent(QCloseEvent* event) {
  if (exportRunning_ || toolRunning_) {
    const std::string running = exportRunning_ ? std::string("An export") : exportFile_;
    if (interaction_.ShowMessage(running + " is running. Stop it and close the window?", platform::MessageStyle::Confirmation,
                                 platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes) {
      event->ignore();
      return;
    }
    // After the gauge is cancelled, the model may still refuse to exit; the destructor then waits
    // for the cancelled work.
    gauge_->Cancel();
  }
  if (!model_.Exit()) {
    event->ignore();
    return;
  }
  // Geometry is saved only when the close goes ahead.
  WindowSettings().setValue("geometry", saveGeometry());
  event->accept();
}

int FilmsetterMain(int argc, char** argv, const char* file) {
  QApplication app(argc, argv);
  NameApplication("filmsetter", "filmsetter");
  std::string settingsPath, programDirectory;
  // Without a settings path or program directory, the window cannot start: the error is shown and
  // the exit status is 1.
  try {
    settingsPath = composer::SettingsPath();
    programDirectory = platform::ProgramDirectory();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "filmsetter", QString::fromUtf8(e.what()));
    return 1;
  }
  FilmsetterWindow window(settingsPath, programDirectory);
  if (window.RestoreGeometry()) {
    window.show();
  } else {
    window.showMaximized();
  }
  window.ShowModel();
  // A file from the command line is opened; otherwise the model gives its recovery notice.
  if (file && *file) window.OpenJob(file);
  else window.Model().RecoveryNotice();
  // A stop asks nothing: a changed job goes into its recovery file.
  CloseOnStopSignal(window, [&window] { window.Model().SaveRecovery(); });
  ShowLabelsAsPlainText();
  return ExitStatus(app.exec());
}

}  // namespace ui_qt
