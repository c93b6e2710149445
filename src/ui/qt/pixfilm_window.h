#pragma once

#include <QDialog>
#include <QMainWindow>

#include "pixfilm/converter.h"
#include "ui/qt/qt_interaction.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace ui_qt {

class BitmapView;
class ProgressGauge;

// "Input BMP resolution": the image size, "Bmp resolution", "Black threshold" and the film size
// that follows, recomputed as the resolution is typed.
class ResolutionForm : public QDialog {
  Q_OBJECT
 public:
  ResolutionForm(pixfilm::ResolutionDialog& model, QWidget* parent = nullptr);
  void Load();
  QLabel* imageText;
  QSpinBox* resolution;
  QSpinBox* threshold;
  QLabel* sizeText;
  QPushButton* run;
  QPushButton* cancel;

 protected:
  void accept() override;

 private:
  pixfilm::ResolutionDialog& model_;
  pixfilm::ResolutionDialog shown_;  // what the fields say, until Run takes it
};

// "Monochrome BMP file to photoplotter file (lbm) converter".
class PixfilmWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit PixfilmWindow(QWidget* parent = nullptr);

  pixfilm::ConverterWindow& Model() { return model_; }
  QtInteraction& Interaction() { return interaction_; }
  BitmapView* Picture() { return picture_; }
  QLabel* Orientation() { return orientation_; }
  QLineEdit *input, *output;
  QPushButton *inputButton, *outputButton, *convert;
  QCheckBox* mirror;  // "Mirror": the rows turned over (unticked: as the command line without --mirror)

  // "Convert !": converts on the window's thread, which repaints the picture between groups.
  pixfilm::ConversionResult Convert();

 private:
  QtInteraction interaction_;
  pixfilm::ConverterWindow model_;
  BitmapView* picture_;
  QLabel* orientation_;
  ProgressGauge* gauge_;
};

int PixfilmMain(int argc, char** argv, const char* file);

}  // namespace ui_qt
