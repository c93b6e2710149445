#pragma once

#include "ui/qt/forms/console_form.h"

namespace ui_qt {

// UploadStartDialog: how an uploaded job starts.
class UploadStartForm : public ConsoleForm {
  Q_OBJECT
 public:
  UploadStartForm(console::UploadStartDialog& model, QWidget* parent = nullptr);
  QPushButton *onDevice, *direct, *cancel;
};

}  // namespace ui_qt
