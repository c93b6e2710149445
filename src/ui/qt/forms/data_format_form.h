/*
 * Declares the form for a data format dialog: radio buttons and spin boxes that Load() presets
 * from the model and that Store() copies back on OK.
 */
#pragma once

#include "ui/qt/forms/form_base.h"

namespace ui_qt {

class DataFormatForm : public FormBase {
  Q_OBJECT
 public:
  DataFormatForm(composer::DataFormatDialog& model, QWidget* parent = nullptr);
  void Load();
  QRadioButton *absolute, *incremental, *leading, *trailing, *none, *english, *metric;
  QSpinBox *integer, *decimal;

 private:
  bool Store() override;
  composer::DataFormatDialog& model_;
};

}  // namespace ui_qt
