/*
 * Builds one form that serves two dialogs: the absolute board location, which edits x and y, and
 * the relative move, which edits dx and dy. Each constructor stores pointers to its model's two
 * fields and builds the same layout, with different labels and sign limits. Load() and Store() go
 * only through those pointers, so the model must outlive the form.
 */
#include "ui/qt/forms/move_form.h"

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

// --- " New board location coordinates", "Relative move of locked boards" -------------------

MoveForm::MoveForm(composer::MoveToDialog& model, const composer::Settings& settings, QWidget* parent)
    : FormBase(model.Caption(), parent), modelX_(&model.x), modelY_(&model.y) {
  // Low 0 allows no negative values, so the absolute fields range from 0 to 999.9999.
  Build(settings, "X", "- Y", 0, "0,0 is left top  corner");
}

MoveForm::MoveForm(composer::RelativeMoveDialog& model, const composer::Settings& settings, QWidget* parent)
    : FormBase(model.Caption(), parent), modelX_(&model.dx), modelY_(&model.dy) {
  // Low -1 allows negative values, so the offsets range from -999.9999 to 999.9999.
  Build(settings, "dX", "- dY", -1, QString());
}

void MoveForm::Build(const composer::Settings& settings, const QString& xLabel, const QString& yLabel, double low,
                     const QString& note) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  // Only the sign of low matters here: Decimal(3, 4) fields take four decimals and at most
  // 999.9999.
  x = Decimal(3, 4, low < 0, this);
  y = Decimal(3, 4, low < 0, this);
  grid->addWidget(new QLabel(xLabel, this), 0, 0);
  grid->addWidget(x, 0, 1);
  grid->addWidget(new QLabel(UnitText(settings), this), 0, 2);
  grid->addWidget(new QLabel(yLabel, this), 1, 0);
  grid->addWidget(y, 1, 1);
  grid->addWidget(new QLabel(UnitText(settings), this), 1, 2);
  layout->addLayout(grid);
  // The relative move passes an empty note, so it gets no note line.
  if (!note.isEmpty()) layout->addWidget(new QLabel(note, this));
  AddButtons(layout, "&Ok", "&Cancel");
}

void MoveForm::Load() {
  x->setValue(*modelX_);
  y->setValue(*modelY_);
}

bool MoveForm::Store() {
  *modelX_ = x->value();
  *modelY_ = y->value();
  // The field ranges are the only checks, so OK always closes.
  return true;
}

}  // namespace ui_qt
