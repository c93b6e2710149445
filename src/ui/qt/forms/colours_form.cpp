/*
 * Edits the names and colours of composer::kLayerSlots layers, laid out in columns of nine.
 * Colours are kept in colours_, a working copy: Load copies the model's colours into it, and
 * clicking a swatch opens a colour dialog and, on a valid choice, updates the copy and repaints
 * that swatch. Store writes the names and the working colours to the model, so cancelling the form
 * leaves the model's colours as they were.
 */
#include "ui/qt/forms/colours_form.h"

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

// --- "Edit color & name layer" --------------------------------------------------------------

ColoursForm::ColoursForm(composer::ColoursDialog& model, QWidget* parent) : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  for (int i = 0; i < composer::kLayerSlots; ++i) {
    names[static_cast<std::size_t>(i)] = new QLineEdit(this);
    auto* swatch = new QPushButton(this);
    swatch->setFixedSize(40, 20);
    swatches[static_cast<std::size_t>(i)] = swatch;
    // Slot i goes to row i % 9 and to the column block (i / 9) * 3; e.g. index 10 lands in row 1,
    // columns 3 to 5, labelled "11".
    grid->addWidget(new QLabel(QString::number(i + 1), this), i % 9, (i / 9) * 3);
    grid->addWidget(names[static_cast<std::size_t>(i)], i % 9, (i / 9) * 3 + 1);
    grid->addWidget(swatch, i % 9, (i / 9) * 3 + 2);
    connect(swatch, &QPushButton::clicked, this, [this, i] {
      // The dialog opens on the slot's current working colour, not on the model's colour.
      const QColor chosen = QColorDialog::getColor(ToQColor(colours_[static_cast<std::size_t>(i)]), this);
      // An invalid colour means the user cancelled the colour dialog, so the slot keeps its
      // colour.
      if (chosen.isValid()) {
        colours_[static_cast<std::size_t>(i)] = FromQColor(chosen);
        ShowSwatch(i);
      }
    });
  }
  layout->addLayout(grid);
  AddButtons(layout, "&Ok", "&Cancel");
}

void ColoursForm::ShowSwatch(int i) {
  // The swatch shows the colour through a style sheet in QColor's "#rrggbb" form.
  swatches[static_cast<std::size_t>(i)]->setStyleSheet("background-color: " + ToQColor(colours_[static_cast<std::size_t>(i)]).name());
}

void ColoursForm::Load() {
  // The working copy must be set before ShowSwatch, which reads colours_.
  colours_ = model_.colours;
  for (int i = 0; i < composer::kLayerSlots; ++i) {
    names[static_cast<std::size_t>(i)]->setText(Q(model_.names[static_cast<std::size_t>(i)]));
    ShowSwatch(i);
  }
}

bool ColoursForm::Store() {
  for (std::size_t i = 0; i < names.size(); ++i) model_.names[i] = S(names[i]->text());
  model_.colours = colours_;
  return true;
}

}  // namespace ui_qt
