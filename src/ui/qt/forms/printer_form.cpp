/*
 * Lists the printing system's printers from a PrinterChoice in a combo box, followed by a final
 * "PDF file..." entry whose index equals printers.size(). Store writes the selected index back;
 * for the PDF entry it first asks for a file name.
 */
#include "ui/qt/forms/printer_form.h"

#include "ui/qt/form_fields.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <cups/cups.h>

#include <cmath>

#include "platform/pdf_print.h"

namespace ui_qt {

// --- the printer choice ---------------------------------------------------------------------

PrinterForm::PrinterForm(PrinterChoice& model, platform::Interaction& ui, QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model), ui_(ui) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Printer", this));
  printer = new QComboBox(this);
  printer->setMinimumWidth(300);
  layout->addWidget(printer);
  AddButtons(layout, "OK", "Cancel");
}

void PrinterForm::Load() {
  printer->clear();
  for (const std::string& name : model_.printers) printer->addItem(Q(name));
  printer->addItem("PDF file...");
  // std::clamp keeps an out-of-range selected value inside the list. With no printers the count is
  // 1, so the PDF entry is chosen.
  printer->setCurrentIndex(std::clamp(model_.selected, 0, printer->count() - 1));
}

bool PrinterForm::Store() {
  const int index = printer->currentIndex();
  // Cancelling the chooser returns false, so the form stays open and the model keeps its old
  // selected and pdfFile.
  if (index == static_cast<int>(model_.printers.size())) {
    auto path = ui_.ChooseFile({"", "PDF document (*.pdf)|*.pdf", "pdf", true, false, true, {}});
    if (!path) return false;
    model_.pdfFile = *path;
  }
  model_.selected = index;
  return true;
}

}  // namespace ui_qt
