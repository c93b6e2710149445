#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/qt/forms/form_base.h"

class QComboBox;
class QFileSystemModel;
class QTreeView;

namespace ui_qt {

// The printer choice: a printer of the printing system, or a PDF file.
class PrinterChoice : public platform::ModalDialog {
 public:
  std::string_view Caption() const override { return "Print"; }
  std::vector<std::string> printers;  // the printing system's printers, the default first
  int selected = 0;                   // index into printers; printers.size(): a PDF file
  std::string pdfFile;
};

class PrinterForm : public FormBase {
  Q_OBJECT
 public:
  PrinterForm(PrinterChoice& model, platform::Interaction& ui, QWidget* parent = nullptr);
  void Load();
  QComboBox* printer;

 private:
  bool Store() override;
  PrinterChoice& model_;
  platform::Interaction& ui_;
};

}  // namespace ui_qt
