/*
 * Declares the test-grid dialog; its public controls are filled by Load and read back by the OK
 * handler into the model it edits.
 */
#pragma once

#include "ui/qt/forms/console_form.h"

namespace ui_qt {

// "Test grid parameters" (TestGridDialog).
class TestGridForm : public ConsoleForm {
  Q_OBJECT
 public:
  TestGridForm(console::TestGridDialog& model, QWidget* parent = nullptr);
  void Load();
  QSpinBox *axis, *circumference;
  QComboBox* lineWidth;
  QLineEdit* serial;
  QCheckBox* includeTable;
  QPushButton *ok, *cancel;

 private:
  console::TestGridDialog& model_;
};

}  // namespace ui_qt
