/*
 * Lists the model's marks by name and returns the chosen row in model_.selected. OK stays disabled
 * until a row is current, and a double click accepts directly.
 */
#include "ui/qt/forms/select_mark_form.h"

#include "lbm/header.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <cmath>

#include "ui/qt/form_fields.h"
#include "ui/qt/qt_interaction.h"

namespace ui_qt {

using namespace composer_parts;

// --- "Select mark" --------------------------------------------------------------------------

SelectMarkForm::SelectMarkForm(composer::SelectMarkDialog& model, QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  list = new QListWidget(this);
  layout->addWidget(list);
  AddButtons(layout, "&Select", "&Cancel");
  connect(list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(list, &QListWidget::currentRowChanged, this, [this](int row) { okButton->setEnabled(row >= 0); });
}

void SelectMarkForm::Load() {
  list->clear();
  for (const composer::MarkEntry& m : model_.marks) list->addItem(Q(m.name));
  // OK is disabled after refilling, so a row has to be picked before Select can be used.
  okButton->setEnabled(false);
}

// With no current row, selected becomes -1 and false keeps the form open.
bool SelectMarkForm::Store() {
  model_.selected = list->currentRow();
  return model_.selected >= 0;
}

}  // namespace ui_qt
