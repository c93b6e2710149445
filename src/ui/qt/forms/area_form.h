/*
 * Declares the plotting-area form, whose two decimal fields Load presets and Store writes back.
 */
#pragma once

#include "ui/qt/forms/form_base.h"

namespace ui_qt {

class AreaForm : public FormBase {
  Q_OBJECT
 public:
  AreaForm(composer::AreaDialog& model, const composer::Settings& settings, QWidget* parent = nullptr);
  void Load();
  QDoubleSpinBox *circumference, *axis;

 private:
  bool Store() override;
  composer::AreaDialog& model_;
};

}  // namespace ui_qt
