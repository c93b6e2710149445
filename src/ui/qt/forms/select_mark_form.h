/*
 * Declares the select mark form: a list of mark names whose current row Store writes into the
 * SelectMarkDialog.
 */
#pragma once

#include "ui/qt/forms/form_base.h"

namespace ui_qt {

class SelectMarkForm : public FormBase {
  Q_OBJECT
 public:
  SelectMarkForm(composer::SelectMarkDialog& model, QWidget* parent = nullptr);
  void Load();
  QListWidget* list;

 private:
  bool Store() override;
  composer::SelectMarkDialog& model_;
};

}  // namespace ui_qt
