#pragma once

#include <QMainWindow>

#include <array>
#include <atomic>
#include <string>
#include <thread>

#include "stripemaker/lightbar_image.h"
#include "ui/qt/qt_interaction.h"

class QDoubleSpinBox;
class QPushButton;

namespace ui_qt {

class ProgressGauge;

// "Generate image for lightbar": the seven sizes, the correction and the button that writes the
// image. The image (35000 x 14976 pixels) is drawn on a worker thread while the window waits.
class StripemakerWindow : public QMainWindow {
  Q_OBJECT
 public:
  StripemakerWindow(std::string outputPath, QWidget* parent = nullptr);
  ~StripemakerWindow() override;

  stripemaker::GeneratorWindow& Model() { return model_; }
  QtInteraction& Interaction() { return interaction_; }
  std::array<QDoubleSpinBox*, 7> sizes{};
  QDoubleSpinBox* correction;
  QPushButton* generate;

  // Presets the fields from the model (as whenever the window is shown).
  void Load();
  // "Generate(TestBitmap25400.bmp)": takes the fields and starts the drawing.
  void Generate();
  bool Running() const { return running_; }

 signals:
  void generated(bool written);

 private:
  QtInteraction interaction_;
  stripemaker::GeneratorWindow model_;
  std::string outputPath_;
  ProgressGauge* gauge_;
  std::thread worker_;
  std::atomic<bool> running_{false};
};

int StripemakerMain(int argc, char** argv, const char* file);

}  // namespace ui_qt
