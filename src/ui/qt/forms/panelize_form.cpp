/*
 * Builds the panelize form: repeat counts in X and Y, limited to 0 through the model's kMaxRepeat,
 * and X and Y distances shown in the settings' unit. Load and Store copy the four values between
 * the widgets and the PanelizeDialog model, and Store always succeeds. Return and Enter move
 * through the fields and Escape does nothing, so only the OK and Cancel buttons close the form.
 */
#include "ui/qt/forms/panelize_form.h"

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

// --- "Panelize" -----------------------------------------------------------------------------

PanelizeForm::PanelizeForm(composer::PanelizeDialog& model, const composer::Settings& settings, QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  repeatX = Spin(0, composer::PanelizeDialog::kMaxRepeat, this);
  repeatY = Spin(0, composer::PanelizeDialog::kMaxRepeat, this);
  distanceX = Decimal(4, 3, false, this);
  distanceY = Decimal(4, 3, false, this);
  const QString unit = Q(settings.unit);
  grid->addWidget(new QLabel("Repeat X", this), 0, 0);
  grid->addWidget(repeatX, 0, 1);
  grid->addWidget(new QLabel("Repeat Y", this), 1, 0);
  grid->addWidget(repeatY, 1, 1);
  grid->addWidget(new QLabel("Distance X", this), 0, 2);
  grid->addWidget(distanceX, 0, 3);
  grid->addWidget(new QLabel(unit, this), 0, 4);
  grid->addWidget(new QLabel("Distance Y", this), 1, 2);
  grid->addWidget(distanceY, 1, 3);
  grid->addWidget(new QLabel(unit, this), 1, 4);
  layout->addLayout(grid);
  AddButtons(layout, "&Ok", "&Cancel");
  // Enter moves on; only the buttons close the dialog.
  okButton->setDefault(false);
  // Auto-default is cleared on both buttons so that Return on a focused button is not handled by
  // the button itself. The key then reaches keyPressEvent and moves focus instead.
  okButton->setAutoDefault(false);
  cancelButton->setAutoDefault(false);
}

// Return and Enter are consumed here and only move focus. Escape is swallowed, so the dialog's
// usual reject never runs. Every other key goes on to FormBase.
void PanelizeForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    focusNextChild();
    return;
  }
  if (event->key() == Qt::Key_Escape) return;
  FormBase::keyPressEvent(event);
}

void PanelizeForm::Load() {
  repeatX->setValue(model_.repeatX);
  repeatY->setValue(model_.repeatY);
  distanceX->setValue(model_.distanceX);
  distanceY->setValue(model_.distanceY);
}

bool PanelizeForm::Store() {
  model_.repeatX = repeatX->value();
  model_.repeatY = repeatY->value();
  model_.distanceX = distanceX->value();
  model_.distanceY = distanceY->value();
  return true;
}

}  // namespace ui_qt
