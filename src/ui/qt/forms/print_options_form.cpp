/*
 * Builds the print options form for the setup table's printout: a serial number field and two
 * check boxes for the diameter table and the user light profile. All three are filled from the
 * PrintOptionsDialog when the form is built. Print copies the three values into the model, calls
 * Accept and closes the form. Cancel calls the model's Cancel and rejects.
 */
#include "ui/qt/forms/print_options_form.h"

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

// --- "Print setup table" (print options) ---------------------------------------------------------

PrintOptionsForm::PrintOptionsForm(console::PrintOptionsDialog& model, QWidget* parent) : ConsoleForm(model.Caption(), parent) {
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(Label("S/N", this));
  serial = new QLineEdit(Q(model.serialText), this);
  row->addWidget(serial);
  layout->addLayout(row);
  auto* box = new QGroupBox("Print options", this);
  auto* bl = new QVBoxLayout(box);
  diameters = new QCheckBox("Drum diameter table", box);
  lightProfile = new QCheckBox("User light profile", box);
  diameters->setChecked(model.diametersChecked);
  lightProfile->setChecked(model.lightProfileChecked);
  bl->addWidget(diameters);
  bl->addWidget(lightProfile);
  layout->addWidget(box);
  auto* buttons = new QHBoxLayout;
  print = AddButton(buttons, "Print");
  cancel = AddButton(buttons, "Cancel");
  print->setDefault(true);
  layout->addLayout(buttons);
  // model is captured by reference, so the PrintOptionsDialog must outlive the form. The widgets
  // are read only here, and the form closes right after Accept, whatever that call does.
  connect(print, &QPushButton::clicked, this, [this, &model] {
    model.serialText = S(serial->text());
    model.diametersChecked = diameters->isChecked();
    model.lightProfileChecked = lightProfile->isChecked();
    model.Accept();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, [this, &model] {
    model.Cancel();
    reject();
  });
}

}  // namespace ui_qt
