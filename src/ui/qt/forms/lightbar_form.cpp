/*
 * Builds the "LightBar parameters" form over a console LightbarDialog model, with output
 * resolution, first light, increment and plot speed. Load() presets the controls. Each action
 * button runs one lambda that copies every control into the model, then lets the model's Accept
 * decide whether the dialog closes.
 */
#include "ui/qt/forms/lightbar_form.h"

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

// --- "LightBar parameters" --------------------------------------------------------------------

LightbarForm::LightbarForm(console::LightbarDialog& model, QWidget* parent) : ConsoleForm(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  // ResolutionGroup adds the resolution group to the columns row and returns its button group.
  resolution = ResolutionGroup("Output resolution [Dpi]", columns, this);
  auto* grid = new QGridLayout;
  // The spin boxes take the model's limits, so out-of-range values cannot be typed.
  firstLight = Spin(console::LightbarDialog::kFirstLightMin, console::LightbarDialog::kFirstLightMax, this);
  increment = Spin(console::LightbarDialog::kIncrementMin, console::LightbarDialog::kIncrementMax, this);
  speed = Speeds(this);
  grid->addWidget(Label("First light", this), 0, 0);
  grid->addWidget(firstLight, 0, 1);
  grid->addWidget(Label("Increment", this), 1, 0);
  grid->addWidget(increment, 1, 1);
  grid->addWidget(Label("Plot speed", this), 2, 0);
  grid->addWidget(speed, 2, 1);
  // The empty fourth row takes the extra height, so the fields stay at the top.
  grid->setRowStretch(3, 1);
  columns->addLayout(grid);
  layout->addLayout(columns);
  auto action = [this](console::PlotAction a) {
    // The model is written before Accept is asked, so it holds these values whatever Accept
    // returns.
    model_.resolutionItem = resolution->checkedId();
    model_.firstLight = firstLight->value();
    model_.increment = increment->value();
    model_.speedItem = speed->currentIndex();
    // The dialog closes only when Accept accepts the chosen action.
    if (model_.Accept(a)) accept();
  };
  // ActionButtons gets the lambda and the addresses of the four button fields.
  ActionButtons(layout, this, action, &startOnDevice, &startDirect, &usbKey, &cancel);
}

void LightbarForm::Load() {
  Select(resolution, model_.resolutionItem);
  firstLight->setValue(model_.firstLight);
  increment->setValue(model_.increment);
  speed->setCurrentIndex(model_.speedItem);
}

}  // namespace ui_qt
