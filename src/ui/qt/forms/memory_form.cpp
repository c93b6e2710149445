/*
 * Builds the memory setting form: one spin box in megabytes, limited to the model's minimum and
 * maximum memory. Load() presets the box from memoryMB, and Store() writes it back and always
 * accepts.
 */
#include "ui/qt/forms/memory_form.h"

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

// --- "Memory setting" -----------------------------------------------------------------------

MemoryForm::MemoryForm(composer::MemoryDialog& model, QWidget* parent) : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  // The limits are cast to int for the spin box, so a value outside them cannot be entered.
  memory = Spin(static_cast<int>(composer::kMinMemory), static_cast<int>(composer::kMaxMemory), this);
  memory->setToolTip("Used memory = approx ( computer RAM memory - 384MB )(max 768 MB)");
  row->addWidget(new QLabel("Used memory", this));
  row->addWidget(memory);
  row->addWidget(new QLabel("[MB]", this));
  layout->addLayout(row);
  AddButtons(layout, "OK", "Cancel");
}

// memoryMB is cast to int to suit the spin box.
void MemoryForm::Load() { memory->setValue(static_cast<int>(model_.memoryMB)); }

bool MemoryForm::Store() {
  // The spin box range keeps the value within kMinMemory and kMaxMemory, so no check is made here.
  model_.memoryMB = memory->value();
  return true;
}

}  // namespace ui_qt
