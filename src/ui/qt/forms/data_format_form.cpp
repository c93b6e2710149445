/*
 * Edits the composer's data format: absolute or incremental type, integer and decimal digit
 * counts, zero suppression and units. A local helper builds a group box of radio buttons with one
 * button group per call, and stores each new button through the pointer it is given. Load checks
 * one button in each group from the model's format. Store maps the checked buttons and digit
 * counts back and always returns true.
 */
#include "ui/qt/forms/data_format_form.h"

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

// --- "Data Format" --------------------------------------------------------------------------

DataFormatForm::DataFormatForm(composer::DataFormatDialog& model, QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  // Buttons and texts are paired by position, so both lists must be the same length; the text
  // iterator advances once per button.
  auto group = [&](const QString& title, std::initializer_list<QRadioButton**> buttons, std::initializer_list<const char*> texts) {
    auto* box = new QGroupBox(title, this);
    auto* l = new QHBoxLayout(box);
    // Each box gets its own exclusive button group, so exactly one choice can be checked within
    // each box.
    auto* g = new QButtonGroup(box);
    auto text = texts.begin();
    for (QRadioButton** b : buttons) {
      *b = new QRadioButton(*text++, box);
      l->addWidget(*b);
      g->addButton(*b);
    }
    layout->addWidget(box);
  };
  group("Type", {&absolute, &incremental}, {"Absolute", "Incremental"});
  auto* digits = new QGroupBox("Digits", this);
  auto* dl = new QGridLayout(digits);
  // The integer count runs 1..5 and the decimal count 0..5; the spin boxes clamp to these ranges.
  integer = Spin(1, 5, digits);
  decimal = Spin(0, 5, digits);
  dl->addWidget(new QLabel("Integer", digits), 0, 0);
  dl->addWidget(integer, 0, 1);
  dl->addWidget(new QLabel("Decimal", digits), 1, 0);
  dl->addWidget(decimal, 1, 1);
  layout->addWidget(digits);
  group("Zero supression", {&leading, &trailing, &none}, {"Leading", "Trailing", "None"});
  group("Units", {&english, &metric}, {"English", "Metric"});
  AddButtons(layout, "OK", "Cancel");
}

void DataFormatForm::Load() {
  const composer::DataFormat& f = model_.format;
  (f.absolute ? absolute : incremental)->setChecked(true);
  integer->setValue(f.intDigits);
  decimal->setValue(f.decDigits);
  (f.zeroSuppression == 1 ? trailing : f.zeroSuppression == 2 ? none : leading)->setChecked(true);
  (f.inchUnits ? english : metric)->setChecked(true);
}

bool DataFormatForm::Store() {
  composer::DataFormat& f = model_.format;
  f.absolute = absolute->isChecked();
  // The spin ranges keep the values within 0..5, so the narrowing cast does not change them.
  f.intDigits = static_cast<std::uint8_t>(integer->value());
  f.decDigits = static_cast<std::uint8_t>(decimal->value());
  // This is the reverse of Load, with Leading saved as 0; a stored value other than 0, 1 or 2
  // therefore becomes 0 after a Store.
  f.zeroSuppression = trailing->isChecked() ? 1 : none->isChecked() ? 2 : 0;
  f.inchUnits = english->isChecked();
  return true;
}

}  // namespace ui_qt
