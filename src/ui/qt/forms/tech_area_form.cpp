/*
 * Builds the technological-area dialog: five decimal fields (distance from the board and the top,
 * left, right and bottom widths), each followed by the unit text taken from the settings. Load
 * copies the model's five values into the spin boxes. Store copies them back and always returns
 * true, so this form never refuses what FormBase hands to Store. The buttons come from FormBase's
 * AddButtons.
 */
#include "ui/qt/forms/tech_area_form.h"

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

// --- "Setting  for technological area" ------------------------------------------------------

TechAreaForm::TechAreaForm(composer::TechAreaDialog& model, const composer::Settings& settings, QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  int row = 0;
  // Each pair holds the address of a member pointer and its caption, so one loop can create the
  // spin box, store it in that member and lay it out on the next row: distance on row 0 through
  // bottom on row 4.
  for (auto [field, text] : {std::pair{&distance, "Distance from the board"}, {&top, "Top width"}, {&left, "Left width"},
                             {&right, "Right width"}, {&bottom, "Bottom width"}}) {
    *field = Decimal(3, 3, false, this);
    grid->addWidget(new QLabel(text, this), row, 0);
    grid->addWidget(*field, row, 1);
    // UnitText is read once per row at construction, so the unit labels do not follow later
    // changes to the settings.
    grid->addWidget(new QLabel(UnitText(settings), this), row, 2);
    ++row;
  }
  layout->addLayout(grid);
  AddButtons(layout, "&Ok", "&Cancel");
}

void TechAreaForm::Load() {
  distance->setValue(model_.distance);
  top->setValue(model_.top);
  left->setValue(model_.left);
  right->setValue(model_.right);
  bottom->setValue(model_.bottom);
}

bool TechAreaForm::Store() {
  model_.distance = distance->value();
  model_.top = top->value();
  model_.left = left->value();
  model_.right = right->value();
  model_.bottom = bottom->value();
  // No range or consistency check is made here; the spin boxes' own limits are the only bound on
  // what reaches the model.
  return true;
}

}  // namespace ui_qt
