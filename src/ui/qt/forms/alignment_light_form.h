#pragma once

#include "ui/qt/forms/console_form.h"

namespace ui_qt {

// "Light setting for alignment table - plotted in 8128 dpi" (AlignmentLightDialog).
class AlignmentLightForm : public ConsoleForm {
  Q_OBJECT
 public:
  AlignmentLightForm(console::AlignmentLightDialog& model, const console::SetupTable& table, QWidget* parent = nullptr);
  void Load();
  QComboBox* profile;
  std::array<QSpinBox*, 4> intensity{};
  QSpinBox* lineWidth;
  QPushButton *startOnDevice, *startDirect, *usbKey, *cancel;

 private:
  console::AlignmentLightDialog& model_;
};

}  // namespace ui_qt
