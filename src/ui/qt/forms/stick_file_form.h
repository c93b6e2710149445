#pragma once

#include "ui/qt/forms/console_form.h"

namespace ui_qt {

// "Export parameters" (StickFileDialog): the USB-stick file and its two description lines.
class StickFileForm : public ConsoleForm {
  Q_OBJECT
 public:
  StickFileForm(console::StickFileDialog& model, platform::Interaction& ui, QWidget* parent = nullptr);
  void Load();
  QPushButton* fileName;
  QLineEdit *description1, *description2;
  QPushButton *ok, *cancel;

 private:
  console::StickFileDialog& model_;
  platform::Interaction& ui_;
};

}  // namespace ui_qt
