/*
 * Lets the filmsetter window choose a printer, and registers its aperture, drill and printer
 * forms. ChoosePrinter collects printer names, either from listPrinters or from the CUPS
 * destinations, and shows the PrinterChoice through the same modal form table. It then opens the
 * chosen CUPS queue, or a PDF file printer when the selection lies past the list.
 */
#include "ui/qt/composer_tool_forms.h"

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

std::unique_ptr<platform::Printer> ComposerInteraction::ChoosePrinter() {
  PrinterChoice choice;
  if (listPrinters) {
    // When set, listPrinters replaces the CUPS query entirely.
    choice.printers = listPrinters();
  } else {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
      // Named instances are skipped, so each destination appears once. The default printer goes to
      // the front of the list.
      if (dests[i].instance) continue;
      if (dests[i].is_default) {
        choice.printers.insert(choice.printers.begin(), dests[i].name);
      } else {
        choice.printers.emplace_back(dests[i].name);
      }
    }
    // Freed whatever the count, before the dialog runs.
    cupsFreeDests(count, dests);
  }
  if (!ShowModal(choice)) return nullptr;
  try {
    // An index past the list means PDF output. Example: with two printers, selection 2 writes to
    // choice.pdfFile.
    if (choice.selected >= static_cast<int>(choice.printers.size())) return platform::OpenPdfFilePrinter(choice.pdfFile);
    return platform::OpenCupsPrinter(choice.printers[static_cast<std::size_t>(choice.selected)]);
  } catch (const std::exception& e) {
    ShowMessage(e.what(), platform::MessageStyle::Error, platform::MessageButtons::Ok);
    return nullptr;
  }
}

// --- binding ----------------------------------------------------------------------------------

void AddComposerToolForms(QtInteraction::FormTable& forms, composer::MainWindow& model, platform::Interaction& ui) {
  forms.On<composer::ApertureTableDialog>([&ui](composer::ApertureTableDialog& d, QWidget* parent) {
    ApertureTableForm form(d, ui, parent);
    return RunForm(form);
  });
  forms.On<composer::ImportApertureDialog>([](composer::ImportApertureDialog& d, QWidget* parent) {
    ImportApertureForm form(d, parent);
    return RunForm(form);
  });
  forms.On<composer::PanelizeDrillDialog>([&model, &ui](composer::PanelizeDrillDialog& d, QWidget* parent) {
    // The form gets a callback that runs model.AssignDrillToMarks. `model` is captured by
    // reference and must outlive the table.
    PanelizeDrillForm form(d, model.settings, ui, [&model] { model.AssignDrillToMarks(); }, parent);
    return RunForm(form);
  });
  forms.On<composer::AssignDrillDialog>([](composer::AssignDrillDialog& d, QWidget* parent) {
    AssignDrillForm form(d, parent);
    return RunForm(form);
  });
  forms.On<PrinterChoice>([&ui](PrinterChoice& d, QWidget* parent) {
    PrinterForm form(d, ui, parent);
    return RunForm(form);
  });
}

}  // namespace ui_qt
