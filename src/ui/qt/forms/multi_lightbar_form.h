/*
 * Declares the multi resolution light bar form: four resolution groups and first-light spin boxes
 * indexed 0 to 3, plus increment, speed and action buttons.
 */
#pragma once

#include "ui/qt/forms/console_form.h"

namespace ui_qt {

// "Multi resolution light bar" (MultiLightbarDialog).
class MultiLightbarForm : public ConsoleForm {
  Q_OBJECT
 public:
  MultiLightbarForm(console::MultiLightbarDialog& model, QWidget* parent = nullptr);
  void Load();
  std::array<QButtonGroup*, 4> resolution{};
  std::array<QSpinBox*, 4> firstLight{};
  QSpinBox* increment;
  QComboBox* speed;
  QPushButton *startOnDevice, *startDirect, *usbKey, *cancel;

 private:
  console::MultiLightbarDialog& model_;
};

}  // namespace ui_qt
