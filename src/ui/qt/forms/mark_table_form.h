/*
 * Declares the mark table form. It holds the editable table and the path button, and keeps a
 * reference to its model.
 */
#pragma once

#include "ui/qt/forms/form_base.h"

namespace ui_qt {

class MarkTableForm : public FormBase {
  Q_OBJECT
 public:
  MarkTableForm(composer::MarkTableDialog& model, platform::Interaction& ui, QWidget* parent = nullptr);
  void Load();
  QTableWidget* table;
  QPushButton* setPath;

 private:
  bool Store() override;
  composer::MarkTableDialog& model_;
};

}  // namespace ui_qt
