/*
 * Declares the unit dialog, whose two public radio buttons mirror the model's inch flag.
 */
#pragma once

#include "ui/qt/forms/form_base.h"

namespace ui_qt {

class UnitsForm : public FormBase {
  Q_OBJECT
 public:
  UnitsForm(composer::UnitsDialog& model, QWidget* parent = nullptr);
  void Load();
  QRadioButton *mm, *inch;

 private:
  bool Store() override;
  composer::UnitsDialog& model_;
};

}  // namespace ui_qt
