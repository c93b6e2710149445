/*
 * Builds the modal form for the alignment-light model: a profile list, four laser intensity fields
 * and a line width field, each spin box bounded by the model's own min and max constants. Load
 * copies the model's profile item, intensities and line width into the controls. Each action
 * button copies every control back into the model and closes the dialog only when the model's
 * Accept returns true for that action. Choosing a profile lets the model change its values, and
 * then the form reloads. Cancel runs the model's Cancel as well as rejecting the dialog.
 */
#include "ui/qt/forms/alignment_light_form.h"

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

// --- "Light setting for alignment table" ------------------------------------------------------

AlignmentLightForm::AlignmentLightForm(console::AlignmentLightDialog& model, const console::SetupTable& table, QWidget* parent)
    : ConsoleForm(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  profile = new QComboBox(this);
  // The list starts at profile 1, so combo index 0 shows profile 1 and index k shows profile k+1;
  // that index is what goes to the model.
  for (int p = 1; p <= console::kProfiles; ++p) profile->addItem("(" + Q(table.ProfileName(p)) + ")");
  grid->addWidget(Label("Intensity profile", this), 0, 0);
  grid->addWidget(profile, 0, 1, 1, 3);
  for (std::size_t k = 0; k < 4; ++k) {
    intensity[k] = Spin(console::AlignmentLightDialog::kIntensityMin, console::AlignmentLightDialog::kIntensityMax, this);
    grid->addWidget(Label("Laser" + QString::number(k + 1), this), 1 + static_cast<int>(k), 0);
    grid->addWidget(intensity[k], 1 + static_cast<int>(k), 1);
  }
  lineWidth = Spin(console::AlignmentLightDialog::kLineWidthMin, console::AlignmentLightDialog::kLineWidthMax, this);
  grid->addWidget(Label("Line width", this), 5, 0);
  grid->addWidget(lineWidth, 5, 1);
  grid->addWidget(Label("x 1/4 mil", this), 5, 2);
  layout->addLayout(grid);
  // activated fires only on a user choice, not on setCurrentIndex, so the Load inside this handler
  // cannot trigger it again.
  connect(profile, &QComboBox::activated, this, [this](int item) {
    model_.ChooseProfile(item);
    Load();
  });
  // Every control is copied before Accept, so the model checks what is on screen now; if Accept
  // refuses, the dialog stays open with the entries kept.
  auto action = [this](console::PlotAction a) {
    model_.profileItem = profile->currentIndex();
    for (std::size_t k = 0; k < 4; ++k) model_.intensity[k] = intensity[k]->value();
    model_.lineWidth = lineWidth->value();
    if (model_.Accept(a)) accept();
  };
  ActionButtons(layout, this, action, &startOnDevice, &startDirect, &usbKey, &cancel);
  // ActionButtons already connects Cancel to reject(); this second connection also tells the model
  // that the dialog was cancelled.
  connect(cancel, &QPushButton::clicked, this, [this] { model_.Cancel(); });
}

void AlignmentLightForm::Load() {
  profile->setCurrentIndex(model_.profileItem);
  for (std::size_t k = 0; k < 4; ++k) intensity[k]->setValue(model_.intensity[k]);
  lineWidth->setValue(model_.lineWidth);
}

}  // namespace ui_qt
