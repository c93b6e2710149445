/*
 * Declares the "LightBar parameters" form. Its controls and the four action buttons are public
 * fields filled in by the constructor.
 */
#pragma once

#include "ui/qt/forms/console_form.h"

namespace ui_qt {

// "LightBar parameters" (LightbarDialog).
class LightbarForm : public ConsoleForm {
  Q_OBJECT
 public:
  LightbarForm(console::LightbarDialog& model, QWidget* parent = nullptr);
  void Load();
  QButtonGroup* resolution;
  QSpinBox *firstLight, *increment;
  QComboBox* speed;
  QPushButton *startOnDevice, *startDirect, *usbKey, *cancel;

 private:
  console::LightbarDialog& model_;
};

}  // namespace ui_qt
