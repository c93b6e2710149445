/*
 * Declares the technological-area dialog, whose five public decimal spin boxes are mirrored to and
 * from the model by Load and Store.
 */
#pragma once

#include "ui/qt/forms/form_base.h"

namespace ui_qt {

class TechAreaForm : public FormBase {
  Q_OBJECT
 public:
  TechAreaForm(composer::TechAreaDialog& model, const composer::Settings& settings, QWidget* parent = nullptr);
  void Load();
  QDoubleSpinBox *distance, *top, *left, *right, *bottom;

 private:
  bool Store() override;
  composer::TechAreaDialog& model_;
};

}  // namespace ui_qt
