/*
 * Builds a two-choice dialog that sets the model's single inch flag. Load checks the button that
 * matches the flag. Store sets the flag from the inch button and always returns true.
 */
#include "ui/qt/forms/units_form.h"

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

// --- "Select unit" --------------------------------------------------------------------------

UnitsForm::UnitsForm(composer::UnitsDialog& model, QWidget* parent) : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* box = new QGroupBox(this);
  // Both radio buttons share the group box as parent, so Qt's auto-exclusivity allows only one of
  // them to be checked at a time.
  auto* l = new QVBoxLayout(box);
  mm = new QRadioButton("mm", box);
  inch = new QRadioButton("inch", box);
  l->addWidget(mm);
  l->addWidget(inch);
  layout->addWidget(box);
  AddButtons(layout, "OK", "Cancel");
}

// Checking one button unchecks the other through that exclusivity, so Load needs no explicit
// uncheck.
void UnitsForm::Load() { (model_.inch ? inch : mm)->setChecked(true); }

bool UnitsForm::Store() {
  // Any state in which inch is not checked counts as millimetres.
  model_.inch = inch->isChecked();
  return true;
}

}  // namespace ui_qt
