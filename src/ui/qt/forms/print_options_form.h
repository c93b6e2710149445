#pragma once

#include "ui/qt/forms/console_form.h"

namespace ui_qt {

// The print options of the setup table's printout.
class PrintOptionsForm : public ConsoleForm {
  Q_OBJECT
 public:
  PrintOptionsForm(console::PrintOptionsDialog& model, QWidget* parent = nullptr);
  QLineEdit* serial;
  QCheckBox *diameters, *lightProfile;
  QPushButton *print, *cancel;
};

}  // namespace ui_qt
