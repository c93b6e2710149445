/*
 * Builds the panelize drill form, where the user picks an import and an export drill file, starts
 * a mark assignment through a callback, and sets a dX/dY offset between Gerber and drill data.
 * Chosen paths are kept in input_ and output_ and shown in the two blue labels. Nothing reaches
 * the model until Store runs. Load copies the model into these members and widgets; Store copies
 * them back and always succeeds.
 */
#include "ui/qt/forms/panelize_drill_form.h"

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

// --- "Panelize drill" -----------------------------------------------------------------------

PanelizeDrillForm::PanelizeDrillForm(composer::PanelizeDrillDialog& model, const composer::Settings& settings,
                                     platform::Interaction& ui, std::function<void()> assign, QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* reminder = new QLabel(Q(composer::kFormatReminder), this);
  reminder->setStyleSheet("color: red; font-weight: bold");
  layout->addWidget(reminder);
  inputButton = new QPushButton("Import file", this);
  inputName = new QLabel("Import file name:", this);
  outputButton = new QPushButton("Export file", this);
  outputName = new QLabel(" Export (panelized) file name", this);
  for (QLabel* l : {inputName, outputName}) l->setStyleSheet("color: blue");
  auto* files = new QGridLayout;
  files->addWidget(inputButton, 0, 0);
  files->addWidget(inputName, 0, 1);
  files->addWidget(outputButton, 1, 0);
  files->addWidget(outputName, 1, 1);
  layout->addLayout(files);
  assignButton = new QPushButton("Assign drill to mark", this);
  layout->addWidget(assignButton);
  auto* offset = new QGroupBox("Offset Gerber data from Drill data", this);
  auto* ol = new QGridLayout(offset);
  // The unit label follows the settings' inch mode; the spin box values are stored as typed, with
  // no conversion here.
  const QString unit = settings.InchMode() ? "inch" : "mm";
  // Row 0 builds dX and row 1 builds dY. Each new spin box is written through the member pointer,
  // so the loop itself sets dx and dy.
  for (auto [row, caption, field] : {std::tuple{0, "dX", &dx}, {1, "dY", &dy}}) {
    *field = new QDoubleSpinBox(offset);
    (*field)->setDecimals(3);
    (*field)->setRange(-999.999, 999.999);  // the mask "###.###"
    (*field)->setButtonSymbols(QAbstractSpinBox::NoButtons);
    ol->addWidget(new QLabel(caption, offset), row, 0);
    ol->addWidget(*field, row, 1);
    ol->addWidget(new QLabel(unit, offset), row, 2);
  }
  layout->addWidget(offset);
  // ui is captured by reference, so the Interaction object must outlive this form. A cancelled
  // chooser gives an empty optional and leaves the previous path in place.
  connect(inputButton, &QPushButton::clicked, this, [this, &ui] {
    if (auto path = ui.ChooseFile({"", "Excellon dril (*.drl)|*.DRL|All drill extension (*.*)|*.*", "", false, true, false, {}})) {
      input_ = *path;
      inputName->setText(Q(input_));
    }
  });
  connect(outputButton, &QPushButton::clicked, this, [this, &ui] {
    if (auto path =
            ui.ChooseFile({"", "Excellon drill (*.drl)|*.drl|All drill extension(*.*}|*.*", "drl", true, false, true, {}})) {
      output_ = *path;
      outputName->setText(Q(output_));
    }
  });
  // The callback is moved into the lambda; if it is empty, the button does nothing.
  connect(assignButton, &QPushButton::clicked, this, [assign = std::move(assign)] {
    if (assign) assign();
  });
  AddButtons(layout, "&Ok", "&Cancel");
}

void PanelizeDrillForm::Load() {
  input_ = model_.inputFile;
  output_ = model_.outputFile;
  // An empty path shows the placeholder caption instead of a blank label.
  inputName->setText(input_.empty() ? "Import file name:" : Q(input_));
  outputName->setText(output_.empty() ? " Export (panelized) file name" : Q(output_));
  dx->setValue(model_.dx);
  dy->setValue(model_.dy);
}

bool PanelizeDrillForm::Store() {
  model_.inputFile = input_;
  model_.outputFile = output_;
  model_.dx = dx->value();
  model_.dy = dy->value();
  return true;
}

}  // namespace ui_qt
