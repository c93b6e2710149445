/*
 * Declares the memory setting form, with its one spin box and a reference to its model.
 */
#pragma once

#include "ui/qt/forms/form_base.h"

namespace ui_qt {

class MemoryForm : public FormBase {
  Q_OBJECT
 public:
  MemoryForm(composer::MemoryDialog& model, QWidget* parent = nullptr);
  void Load();
  QSpinBox* memory;

 private:
  bool Store() override;
  composer::MemoryDialog& model_;
};

}  // namespace ui_qt
