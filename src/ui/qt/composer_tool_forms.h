#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "composer/main_window.h"
#include "ui/qt/composer_forms.h"
#include "ui/qt/qt_interaction.h"

class QComboBox;
class QFileSystemModel;
class QTreeView;

namespace ui_qt {

// The composer's aperture, drill and printer dialogs, each a form over its model like the
// others: Load() presets, OK stores, Cancel leaves the model alone.

// "Aperture table": D-codes 10..999 in a grid. Starting to edit a row beeps and marks it; only
// marked rows are stored, through the model's checks.
class ApertureTableForm : public FormBase {
  Q_OBJECT
 public:
  enum Column { kMarker, kDCode, kShape, kX, kY, kThird, kName, kColumns };
  ApertureTableForm(composer::ApertureTableDialog& model, platform::Interaction& ui, QWidget* parent = nullptr);
  void Load();
  QTableWidget* table;
  // The row of a D-code.
  static int RowOf(int dcode);

 private:
  bool Store() override;
  composer::ApertureTableDialog& model_;
  platform::Interaction& ui_;
  std::vector<bool> edited_;
  bool loading_ = false;
};

// "Import aperture": directory tree, the files of the chosen type, the type box.
class ImportApertureForm : public FormBase {
  Q_OBJECT
 public:
  ImportApertureForm(composer::ImportApertureDialog& model, QWidget* parent = nullptr);
  void Load();
  // Shows the files of `directory` that match the chosen type.
  void ShowDirectory(const QString& directory);
  QTreeView* directories;
  QListWidget* files;
  QComboBox* type;

 private:
  bool Store() override;
  composer::ImportApertureDialog& model_;
  QFileSystemModel* tree_;
  QString directory_;
};

// "Panelize drill": the two files, the mark assignment and the offset.
class PanelizeDrillForm : public FormBase {
  Q_OBJECT
 public:
  PanelizeDrillForm(composer::PanelizeDrillDialog& model, const composer::Settings& settings, platform::Interaction& ui,
                    std::function<void()> assign, QWidget* parent = nullptr);
  void Load();
  QLabel *inputName, *outputName;
  QPushButton *inputButton, *outputButton, *assignButton;
  QDoubleSpinBox *dx, *dy;

 private:
  bool Store() override;
  composer::PanelizeDrillDialog& model_;
  std::string input_, output_;
};

// "Assign drill into mark": ten marks with their tool lines.
class AssignDrillForm : public FormBase {
  Q_OBJECT
 public:
  AssignDrillForm(composer::AssignDrillDialog& model, QWidget* parent = nullptr);
  void Load();
  std::array<QLabel*, composer::kDrillMarks> names{};
  std::array<QLineEdit*, composer::kDrillMarks> toolLines{};

 private:
  bool Store() override;
  composer::AssignDrillDialog& model_;
};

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

// Puts these forms into the window's table. `model` gives "Assign drill to mark" its dialog.
void AddComposerToolForms(QtInteraction::FormTable& forms, composer::MainWindow& model, platform::Interaction& ui);

// The desktop interaction of filmsetter: QtInteraction with the printer choice.
class ComposerInteraction : public QtInteraction {
 public:
  using QtInteraction::QtInteraction;
  std::unique_ptr<platform::Printer> ChoosePrinter() override;
  // The printers offered (tests replace the printing system's list).
  std::function<std::vector<std::string>()> listPrinters;
};

}  // namespace ui_qt
