#pragma once

#include <QDialog>
#include <QSpinBox>

// What the dialog forms of every program build the same way.
namespace ui_qt {

// A whole-number field with its range.
inline QSpinBox* Spin(int low, int high, QWidget* parent) {
  auto* s = new QSpinBox(parent);
  s->setRange(low, high);
  return s;
}

// Shows a form with its model's values; true when the user accepted it.
template <typename Form>
bool RunForm(Form& form) {
  form.Load();
  return form.exec() == QDialog::Accepted;
}

}  // namespace ui_qt
