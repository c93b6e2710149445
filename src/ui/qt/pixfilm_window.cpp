/*
 * Holds the converter's main window and its resolution dialog. ResolutionForm keeps two models:
 * the caller's, written only on accept, and a copy that follows the resolution spin, so the size
 * text previews a change without touching the real model. PixfilmWindow registers that form with
 * its Interaction, so a ResolutionDialog request from the converter model opens it modally and
 * reports whether it was accepted. The buttons feed the input and output paths and the mirror flag
 * to the model. Convert locks the controls, repaints the picture on each progress report, and then
 * restores them.
 */
#include "ui/qt/pixfilm_window.h"

#include <QApplication>
#include <QGridLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include "ui/qt/about_box.h"
#include "ui/qt/bitmap_view.h"
#include "ui/qt/progress_gauge.h"

namespace ui_qt {

ResolutionForm::ResolutionForm(pixfilm::ResolutionDialog& model, QWidget* parent)
    : QDialog(parent), model_(model), shown_(model) {
  setWindowTitle(Q(model.Caption()));
  auto* layout = new QGridLayout(this);
  imageText = new QLabel(this);
  resolution = new QSpinBox(this);
  resolution->setRange(0, 65535);
  threshold = new QSpinBox(this);
  // This range matches the "1-99 [%]" label beside it.
  threshold->setRange(1, 99);
  sizeText = new QLabel(this);
  layout->addWidget(imageText, 0, 0, 1, 3);
  layout->addWidget(new QLabel("Bmp resolution", this), 1, 0);
  layout->addWidget(resolution, 1, 1);
  layout->addWidget(new QLabel("Black threshold", this), 2, 0);
  layout->addWidget(threshold, 2, 1);
  layout->addWidget(new QLabel("1-99 [%]", this), 2, 2);
  layout->addWidget(sizeText, 3, 0, 1, 3);
  run = new QPushButton("Run", this);
  cancel = new QPushButton("Cancel", this);
  run->setDefault(true);
  layout->addWidget(run, 4, 1);
  layout->addWidget(cancel, 4, 2);
  connect(run, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Only resolution drives the preview; threshold changes do not affect the size text.
  connect(resolution, &QSpinBox::valueChanged, this, [this](int value) {
    shown_.SetResolution(value);
    sizeText->setText(Q(shown_.SizeText()));
  });
}

void ResolutionForm::Load() {
  // Resetting shown_ drops any preview left from an earlier cancelled showing.
  shown_ = model_;
  imageText->setText(Q(shown_.ImageText()));
  resolution->setValue(shown_.Resolution());
  threshold->setValue(shown_.Threshold());
  // setValue emits valueChanged only when the value differs, so the size text is also set directly
  // here for the case where it does not.
  sizeText->setText(Q(shown_.SizeText()));
}

// Run is connected through &QDialog::accept, and that call dispatches virtually to this override,
// so both values are written to the real model only on Run.
void ResolutionForm::accept() {
  model_.SetResolution(resolution->value());
  model_.SetThreshold(threshold->value());
  QDialog::accept();
}

// model_ receives interaction_, so interaction_ must be declared before model_ in the class to be
// constructed first.
PixfilmWindow::PixfilmWindow(QWidget* parent) : QMainWindow(parent), interaction_(this), model_(interaction_) {
  setWindowTitle(Q(pixfilm::ConverterWindow::kCaption));
  // A new form is built on the stack for each request and loaded before exec; the handler returns
  // true only when Run closed it.
  interaction_.Forms().On<pixfilm::ResolutionDialog>([](pixfilm::ResolutionDialog& d, QWidget* parent) {
    ResolutionForm form(d, parent);
    form.Load();
    return form.exec() == QDialog::Accepted;
  });
  auto* central = new QWidget(this);
  auto* layout = new QGridLayout(central);
  inputButton = new QPushButton("Input file", central);
  outputButton = new QPushButton("Output file", central);
  input = new QLineEdit(central);
  output = new QLineEdit(central);
  input->setReadOnly(true);
  output->setReadOnly(true);
  convert = new QPushButton("Convert !", central);
  mirror = new QCheckBox("Mirror", central);
  mirror->setToolTip("Turn the rows over: the film starts with the BMP's last stored row");
  picture_ = new BitmapView(central);
  picture_->setMinimumSize(484, 484);
  layout->addWidget(inputButton, 0, 0);
  layout->addWidget(input, 0, 1);
  layout->addWidget(outputButton, 1, 0);
  layout->addWidget(output, 1, 1);
  layout->addWidget(convert, 2, 0);
  layout->addWidget(mirror, 2, 1);
  layout->addWidget(picture_, 3, 0, 1, 2);
  // Under the picture: which way up the film is (the picture shows it in file order).
  orientation_ = new QLabel(central);
  orientation_->setObjectName("orientation");
  orientation_->setWordWrap(true);
  // Three lines plus 4 pixels are reserved so the layout does not jump when the orientation text
  // first appears.
  orientation_->setMinimumHeight(3 * orientation_->fontMetrics().lineSpacing() + 4);  // room before the text comes
  layout->addWidget(orientation_, 4, 0, 1, 2);
  setCentralWidget(central);
  gauge_ = new ProgressGauge(this);
  statusBar()->addPermanentWidget(gauge_);
  interaction_.SetGauge(gauge_);

  QMenu* menu = menuBar()->addMenu("File");
  menu->addAction("Exit", QKeySequence("Alt+X"), this, &QWidget::close);
  menuBar()->addAction("About", this, [this] {
    ShowAbout(this, "pixfilm", "Converts a monochrome BMP image into a photoplotter file (LBM).");
  });
  connect(inputButton, &QPushButton::clicked, this, [this] {
    model_.ChooseInputFile();
    input->setText(Q(model_.inputPath));
    // The orientation text is recomputed whenever the input path or the mirror flag changes, and
    // again after each conversion.
    orientation_->setText(Q(pixfilm::FilmOrientation(model_.inputPath, model_.mirror)));
  });
  connect(mirror, &QCheckBox::toggled, this, [this](bool on) {
    model_.mirror = on;
    orientation_->setText(Q(pixfilm::FilmOrientation(model_.inputPath, model_.mirror)));
  });
  connect(outputButton, &QPushButton::clicked, this, [this] {
    model_.ChooseOutputFile();
    output->setText(Q(model_.outputPath));
  });
  connect(convert, &QPushButton::clicked, this, [this] { Convert(); });
}

// Runs the model's conversion in this call, showing progress in the gauge and the picture as it
// grows, and returns the model's result.
pixfilm::ConversionResult PixfilmWindow::Convert() {
  const std::initializer_list<QWidget*> buttons{inputButton, outputButton, convert, mirror};
  // These controls stay disabled while model_.Convert runs, so paths and mirror cannot change
  // mid-conversion.
  for (QWidget* w : buttons) w->setEnabled(false);
  // Clearing first keeps the previous run's bitmap from showing while the new one is built.
  picture_->SetBitmap(nullptr);
  gauge_->Start("Converting");
  // The picture fills in as groups are converted: each report of progress repaints it.
  const auto repaint = connect(gauge_, &ProgressGauge::progressed, this, [this] {
    // The view is pointed at the model's picture on the first report only; later reports just
    // repaint.
    if (picture_->Bitmap() != &model_.Picture()) picture_->SetBitmap(&model_.Picture());
    picture_->viewport()->update();
  });
  const pixfilm::ConversionResult result = model_.Convert();
  // Disconnecting here keeps later progress reports from repainting through this connection.
  disconnect(repaint);
  gauge_->Finish();
  // An empty picture leaves the view with no bitmap rather than an empty one.
  picture_->SetBitmap(model_.Picture().Empty() ? nullptr : &model_.Picture());
  orientation_->setText(Q(pixfilm::FilmOrientation(model_.inputPath, model_.mirror)));
  for (QWidget* w : buttons) w->setEnabled(true);
  return result;
}

// The QApplication must exist before any widget is created; the third parameter is unused.
int PixfilmMain(int argc, char** argv, const char*) {
  QApplication app(argc, argv);
  NameApplication("pixfilm", "pixfilm");
  PixfilmWindow window;
  window.show();
  CloseOnStopSignal(window);
  ShowLabelsAsPlainText();
  return ExitStatus(app.exec());
}

}  // namespace ui_qt
