#pragma once

#include "ui/qt/forms/console_form.h"

namespace ui_qt {

// The printer dialog: a printer of the printing system (empty name: the default one) or a PDF
// file.
class PrinterChoiceForm : public QDialog {
  Q_OBJECT
 public:
  explicit PrinterChoiceForm(QWidget* parent = nullptr);
  QRadioButton *toPrinter, *toFile;
  QLineEdit *printerName, *filePath;
  QPushButton *browse, *ok, *cancel;
};

}  // namespace ui_qt
