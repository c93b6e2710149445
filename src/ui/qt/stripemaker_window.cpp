/*
 * Shows a window with seven size fields and a correction field, in micrometres, that drive a
 * generator model writing one bitmap to a fixed path. Load copies the model's values into the
 * fields. Generate copies them back and runs the model on a worker thread. A queued call back on
 * the window thread then clears running_, joins the worker and re-enables the button. The
 * destructor waits for that call before the window goes away.
 */
#include "ui/qt/stripemaker_window.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

#include "platform/paths.h"
#include "ui/qt/about_box.h"
#include "ui/qt/progress_gauge.h"

namespace ui_qt {

namespace {

// A field after the mask "####.#".
QDoubleSpinBox* Micrometres(QWidget* parent, bool negative) {
  auto* s = new QDoubleSpinBox(parent);
  s->setDecimals(1);
  // Only the correction field may be negative; both fields hold one decimal, from -9999.9 or 0 up
  // to 9999.9.
  s->setRange(negative ? -9999.9 : 0, 9999.9);
  s->setButtonSymbols(QAbstractSpinBox::NoButtons);
  return s;
}

}  // namespace

StripemakerWindow::StripemakerWindow(std::string outputPath, QWidget* parent)
    : QMainWindow(parent), interaction_(this), model_(interaction_), outputPath_(std::move(outputPath)) {
  setWindowTitle(Q(stripemaker::GeneratorWindow::kCaption));
  auto* central = new QWidget(this);
  auto* layout = new QGridLayout(central);
  for (int i = 0; i < 7; ++i) {
    sizes[static_cast<std::size_t>(i)] = Micrometres(central, false);
    layout->addWidget(new QLabel("Size " + QString::number(i + 1), central), i, 0);
    layout->addWidget(sizes[static_cast<std::size_t>(i)], i, 1);
  }
  correction = Micrometres(central, true);
  layout->addWidget(new QLabel("Correction", central), 7, 0);
  layout->addWidget(correction, 7, 1);
  layout->addWidget(new QLabel(Q(stripemaker::GeneratorWindow::kNotice), central), 8, 0, 1, 2);
  generate = new QPushButton("Generate(TestBitmap25400.bmp)", central);
  layout->addWidget(generate, 9, 0, 1, 2);
  auto* where = new QLabel(Q(outputPath_), central);
  where->setStyleSheet("color: gray");
  where->setWordWrap(true);
  layout->addWidget(where, 10, 0, 1, 2);
  setCentralWidget(central);
  gauge_ = new ProgressGauge(this);
  statusBar()->addPermanentWidget(gauge_);
  interaction_.SetGauge(gauge_);
  connect(generate, &QPushButton::clicked, this, &StripemakerWindow::Generate);
  Load();
}

StripemakerWindow::~StripemakerWindow() {
  while (running_) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  if (worker_.joinable()) worker_.join();
}

void StripemakerWindow::Load() {
  model_.Show();
  for (std::size_t i = 0; i < sizes.size(); ++i) sizes[i]->setValue(model_.sizes[i]);
  correction->setValue(model_.correction);
}

void StripemakerWindow::Generate() {
  // Allows one run at a time; the fields are read into the model before the worker starts, so the
  // worker never reads the widgets.
  if (running_) return;
  for (std::size_t i = 0; i < sizes.size(); ++i) model_.sizes[i] = sizes[i]->value();
  model_.correction = correction->value();
  // A finished worker not yet joined is joined here, because assigning to a joinable std::thread
  // would terminate the program.
  if (worker_.joinable()) worker_.join();
  generate->setEnabled(false);
  gauge_->Start("Drawing " + Q(stripemaker::kFileName));
  gauge_->SetProgress(0.5, "Drawing " + Q(stripemaker::kFileName));
  running_ = true;
  worker_ = std::thread([this] {
    const bool written = model_.Generate(outputPath_);
    QMetaObject::invokeMethod(
        this,
        [this, written] {
          // Runs on the window's thread after model_.Generate has returned, so join waits only for
          // the worker's lambda to end.
          running_ = false;
          if (worker_.joinable()) worker_.join();
          gauge_->Finish();
          generate->setEnabled(true);
          if (written) statusBar()->showMessage("Wrote " + Q(outputPath_), 15000);
          emit generated(written);
        },
        Qt::QueuedConnection);
  });
}

int StripemakerMain(int argc, char** argv, const char*) {
  QApplication app(argc, argv);
  NameApplication("stripemaker", "stripemaker");
  std::string path;
  try {
    // The output lies next to the program; if that folder cannot be found, an error box is shown
    // and the program exits with 1.
    path = platform::JoinPath(platform::ProgramDirectory(), std::string(stripemaker::kFileName));
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "stripemaker", QString::fromUtf8(e.what()));
    return 1;
  }
  StripemakerWindow window(path);
  window.show();
  CloseOnStopSignal(window);
  ShowLabelsAsPlainText();
  return ExitStatus(app.exec());
}

}  // namespace ui_qt
