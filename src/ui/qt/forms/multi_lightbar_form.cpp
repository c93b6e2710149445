/*
 * Builds the form for the multi resolution light bar dialog and moves values between its widgets
 * and the MultiLightbarDialog model. Four columns each pair a resolution button group with a
 * first-light spin box limited by the model's kFirstLightMin and kFirstLightMax. A shared
 * increment and plot speed sit below the columns. Load pushes the model into the widgets, and the
 * action buttons write every widget back into the model before asking it to accept.
 */
#include "ui/qt/forms/multi_lightbar_form.h"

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

// --- "Multi resolution light bar" -------------------------------------------------------------

MultiLightbarForm::MultiLightbarForm(console::MultiLightbarDialog& model, QWidget* parent) : ConsoleForm(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  static const char* kTitles[] = {"Output resolution 1  [Dpi]", "Output resolution 2  [Dpi]", "Output resolution 3  [Dpi]",
                                  "Output resolution 4   [Dpi]"};
  for (std::size_t i = 0; i < 4; ++i) {
    auto* column = new QVBoxLayout;
    resolution[i] = ResolutionGroup(kTitles[i], column, this);
    auto* row = new QHBoxLayout;
    firstLight[i] = Spin(console::MultiLightbarDialog::kFirstLightMin, console::MultiLightbarDialog::kFirstLightMax, this);
    row->addWidget(Label("First light", this));
    row->addWidget(firstLight[i]);
    column->addLayout(row);
    columns->addLayout(column);
  }
  layout->addLayout(columns);
  auto* grid = new QHBoxLayout;
  increment = Spin(console::MultiLightbarDialog::kIncrementMin, console::MultiLightbarDialog::kIncrementMax, this);
  speed = Speeds(this);
  grid->addWidget(Label("Increment", this));
  grid->addWidget(increment);
  grid->addWidget(Label("Plot speed", this));
  grid->addWidget(speed);
  grid->addStretch();
  layout->addLayout(grid);
  // Each action button runs this lambda. All four columns, the increment and the speed are copied
  // into the model first, because Accept works from the model's fields. The form closes only when
  // Accept returns true; otherwise it stays open with the edited values already in the model.
  auto action = [this](console::PlotAction a) {
    for (std::size_t i = 0; i < 4; ++i) {
      model_.resolutionItems[i] = resolution[i]->checkedId();
      model_.firstLights[i] = firstLight[i]->value();
    }
    model_.increment = increment->value();
    model_.speedItem = speed->currentIndex();
    if (model_.Accept(a)) accept();
  };
  ActionButtons(layout, this, action, &startOnDevice, &startDirect, &usbKey, &cancel);
}

// Fills the widgets in the same index order the action lambda reads them, so loading and then
// accepting leaves unchanged values as they were.
void MultiLightbarForm::Load() {
  for (std::size_t i = 0; i < 4; ++i) {
    Select(resolution[i], model_.resolutionItems[i]);
    firstLight[i]->setValue(model_.firstLights[i]);
  }
  increment->setValue(model_.increment);
  speed->setCurrentIndex(model_.speedItem);
}

}  // namespace ui_qt
