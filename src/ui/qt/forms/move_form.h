#pragma once

#include "ui/qt/forms/form_base.h"

namespace ui_qt {

// " New board location coordinates" and "Relative move of locked boards": two lengths.
class MoveForm : public FormBase {
  Q_OBJECT
 public:
  MoveForm(composer::MoveToDialog& model, const composer::Settings& settings, QWidget* parent = nullptr);
  MoveForm(composer::RelativeMoveDialog& model, const composer::Settings& settings, QWidget* parent = nullptr);
  void Load();
  QDoubleSpinBox *x, *y;

 private:
  void Build(const composer::Settings& settings, const QString& xLabel, const QString& yLabel, double low,
             const QString& note);
  bool Store() override;
  double* modelX_;
  double* modelY_;
};

}  // namespace ui_qt
