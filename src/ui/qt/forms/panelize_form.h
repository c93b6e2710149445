/*
 * Declares the panelize form, with its repeat and distance widgets and a key handler that keeps
 * Return and Escape from closing it.
 */
#pragma once

#include "ui/qt/forms/form_base.h"

namespace ui_qt {

class PanelizeForm : public FormBase {
  Q_OBJECT
 public:
  PanelizeForm(composer::PanelizeDialog& model, const composer::Settings& settings, QWidget* parent = nullptr);
  void Load();
  QSpinBox *repeatX, *repeatY;
  QDoubleSpinBox *distanceX, *distanceY;

 protected:
  void keyPressEvent(QKeyEvent* event) override;  // Enter moves to the next field

 private:
  bool Store() override;
  composer::PanelizeDialog& model_;
};

}  // namespace ui_qt
