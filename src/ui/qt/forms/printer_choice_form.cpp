/*
 * Builds a plain print dialog that chooses between a named printer, where an empty name means the
 * default, and a PDF file path. It keeps no model: callers read the public radio buttons and line
 * edits after the dialog ends. Typing into either field, or picking a file with Browse, switches
 * the radio choice to match. OK will not close the dialog while PDF is chosen with a blank path.
 */
#include "ui/qt/forms/printer_choice_form.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "ui/qt/form_fields.h"
#include "ui/qt/qt_interaction.h"

namespace ui_qt {

using namespace console_parts;

// --- the printer dialog ---------------------------------------------------------------------

PrinterChoiceForm::PrinterChoiceForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Print");
  setObjectName("printerChoice");
  auto* layout = new QGridLayout(this);
  toPrinter = new QRadioButton("Printer", this);
  printerName = new QLineEdit(this);
  printerName->setPlaceholderText("the default printer");
  toFile = new QRadioButton("PDF file", this);
  filePath = new QLineEdit(this);
  browse = new QPushButton("Browse...", this);
  layout->addWidget(toPrinter, 0, 0);
  layout->addWidget(printerName, 0, 1, 1, 2);
  layout->addWidget(toFile, 1, 0);
  layout->addWidget(filePath, 1, 1);
  layout->addWidget(browse, 1, 2);
  auto* row = new QHBoxLayout;
  row->addStretch();
  ok = new QPushButton("OK", this);
  cancel = new QPushButton("Cancel", this);
  ok->setDefault(true);
  row->addWidget(ok);
  row->addWidget(cancel);
  layout->addLayout(row, 2, 0, 1, 3);
  // Printer starts checked. Both radio buttons share this dialog as parent, so Qt's
  // auto-exclusivity keeps exactly one of them checked.
  toPrinter->setChecked(true);
  filePath->setMinimumWidth(320);
  // textEdited fires only on user typing, not on setText, so the Browse handler checks the PDF
  // radio button itself.
  connect(filePath, &QLineEdit::textEdited, this, [this] { toFile->setChecked(true); });
  connect(printerName, &QLineEdit::textEdited, this, [this] { toPrinter->setChecked(true); });
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, "Print to file", filePath->text(), "PDF (*.pdf)");
    if (!path.isEmpty()) {
      filePath->setText(path);
      toFile->setChecked(true);
    }
  });
  // A path of only spaces counts as empty. OK then does nothing, with no message, until a path is
  // given or Printer is chosen.
  connect(ok, &QPushButton::clicked, this, [this] {
    if (toFile->isChecked() && filePath->text().trimmed().isEmpty()) return;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace ui_qt
