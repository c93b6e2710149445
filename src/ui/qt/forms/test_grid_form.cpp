/*
 * Builds the test-grid dialog: two spin boxes bounded by the console's axis and circumference
 * limits, a combo filled from the line-width captions, a serial field capped at kGridSerialMax
 * characters, and a checkbox. Load copies the model into the controls. OK copies every control
 * into the model and closes only when Accept returns true; otherwise the dialog stays open with
 * the model already holding the entered values. Cancel calls the model's Cancel and then rejects.
 */
#include "ui/qt/forms/test_grid_form.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "ui/qt/form_fields.h"
#include "ui/qt/qt_interaction.h"

namespace ui_qt {

using namespace console_parts;

// --- "Test grid parameters" -------------------------------------------------------------------

TestGridForm::TestGridForm(console::TestGridDialog& model, QWidget* parent) : ConsoleForm(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  axis = Spin(console::kGridAxisMin, console::kGridAxisMax, this);
  circumference = Spin(console::kGridCircumferenceMin, console::kGridCircumferenceMax, this);
  lineWidth = new QComboBox(this);
  // The combo's item index is what moves to and from the model as lineWidthItem, so the caption
  // order defines what each index means.
  for (const char* caption : console::kGridLineWidthCaptions) lineWidth->addItem(caption);
  serial = new QLineEdit(this);
  // The cast is needed because setMaxLength takes an int.
  serial->setMaxLength(static_cast<int>(console::kGridSerialMax));
  includeTable = new QCheckBox("Include setup table", this);
  grid->addWidget(Label("Drum axis", this), 0, 0);
  grid->addWidget(axis, 0, 1);
  grid->addWidget(Label("[cm]", this), 0, 2);
  grid->addWidget(Label("Drum circumference", this), 1, 0);
  grid->addWidget(circumference, 1, 1);
  grid->addWidget(Label("[cm]", this), 1, 2);
  grid->addWidget(Label("Line width", this), 2, 0);
  // Line width and S/N have no unit label, so they span columns 1 and 2.
  grid->addWidget(lineWidth, 2, 1, 1, 2);
  grid->addWidget(Label("S/N", this), 3, 0);
  grid->addWidget(serial, 3, 1, 1, 2);
  grid->addWidget(includeTable, 4, 0, 1, 3);
  layout->addLayout(grid);
  AddOkCancel(layout, &ok, &cancel);
  // Every control is copied before Accept, so the model validates the whole set at once rather
  // than field by field.
  connect(ok, &QPushButton::clicked, this, [this] {
    model_.axisCm = axis->value();
    model_.circumferenceCm = circumference->value();
    model_.lineWidthItem = lineWidth->currentIndex();
    model_.serial = S(serial->text());
    model_.includeTable = includeTable->isChecked();
    if (model_.Accept()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    model_.Cancel();
    reject();
  });
}

void TestGridForm::Load() {
  axis->setValue(model_.axisCm);
  circumference->setValue(model_.circumferenceCm);
  lineWidth->setCurrentIndex(model_.lineWidthItem);
  serial->setText(Q(model_.serial));
  includeTable->setChecked(model_.includeTable);
}

}  // namespace ui_qt
