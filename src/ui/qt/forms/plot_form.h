#pragma once

#include "ui/qt/forms/console_form.h"

namespace ui_qt {

// "Plotting parameters settings" (PlotDialog), with the film's preview as it will be plotted.
class PlotForm : public ConsoleForm {
  Q_OBJECT
 public:
  PlotForm(console::ConsoleWindow& root, QWidget* parent = nullptr);
  void Load();

  std::array<QRadioButton*, 7> resolution{};  // "Output resolution [Dpi]"
  QSpinBox* intensity;                       // "Laser intensity"
  QPushButton* updateProfile;                // "Update selected profile"
  QComboBox* profile;                        // "Intensity profile"
  QComboBox* speed;                          // "Plot speed"
  QSpinBox* leftBorder;                      // "Left border"
  QCheckBox *negative, *mirror, *rotation;
  QLabel* timePlot;
  QLabel* resolutionNote;
  QLabel* preview;                           // the film picture
  QLabel* previewLabel;                      // what the picture shows
  QPushButton *startOnDevice, *startDirect, *usbKey, *cancel;
  QImage PreviewImage() const { return previewImage_; }

 private:
  void Refresh();
  void RedrawPreview();
  void Take();
  void Action(console::PlotAction action);
  console::ConsoleWindow& root_;
  console::PlotDialog& model_;
  QButtonGroup* resolutionGroup_;
  QImage previewImage_;
  bool loading_ = false;
};

}  // namespace ui_qt
