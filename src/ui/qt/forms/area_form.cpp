/*
 * Edits the plotting area's drum circumference and axis in the unit named by the settings. Inch
 * mode decides the decimal places (three for inches, two otherwise) and the ranges, which come
 * from the model's static limits. Load copies both values into the fields, and Store copies them
 * back and always returns true, because the spin boxes already clamp to range.
 */
#include "ui/qt/forms/area_form.h"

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

// --- "Plotting area size" -------------------------------------------------------------------

AreaForm::AreaForm(composer::AreaDialog& model, const composer::Settings& settings, QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  // Inch mode is read once here; the decimals and ranges do not follow later changes to the
  // settings.
  const bool inch = settings.InchMode();
  circumference = Decimal(3, inch ? 3 : 2, false, this);
  axis = Decimal(3, inch ? 3 : 2, false, this);
  // The fields clamp typed values to these bounds, so Store needs no range check of its own.
  circumference->setRange(composer::AreaDialog::MinLength(inch), composer::AreaDialog::MaxCircumference(inch));
  axis->setRange(composer::AreaDialog::MinLength(inch), composer::AreaDialog::MaxAxis(inch));
  grid->addWidget(new QLabel("Drum circumference", this), 0, 0);
  grid->addWidget(circumference, 0, 1);
  grid->addWidget(new QLabel(Q(settings.unit), this), 0, 2);
  grid->addWidget(new QLabel("Drum axis", this), 1, 0);
  grid->addWidget(axis, 1, 1);
  grid->addWidget(new QLabel(Q(settings.unit), this), 1, 2);
  layout->addLayout(grid);
  AddButtons(layout, "&Ok", "&Cancel");
}

void AreaForm::Load() {
  circumference->setValue(model_.circumference);
  axis->setValue(model_.axis);
}

bool AreaForm::Store() {
  model_.circumference = circumference->value();
  model_.axis = axis->value();
  return true;
}

}  // namespace ui_qt
