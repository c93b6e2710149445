#pragma once

#include "composer/main_window.h"
#include "ui/qt/forms/form_base.h"

class QLabel;
class QTableWidget;

namespace ui_qt {

// "Import board": what goes where, and the slot map that chose it.
class ImportBoardForm : public FormBase {
  Q_OBJECT
 public:
  ImportBoardForm(composer::ImportBoardDialog& model, QWidget* parent = nullptr);
  void Load();
  QTableWidget* files = nullptr;
  QTableWidget* slotMap = nullptr;
  QLabel* notes = nullptr;

 private:
  bool Store() override { return true; }
  composer::ImportBoardDialog& model_;
};

}  // namespace ui_qt
