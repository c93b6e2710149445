/*
 * Lists composer::kDrillMarks drill marks, each with its name as a label and its tool line in an
 * edit field of at most 64 characters. Load fills names and tool lines from the model's marks.
 * Store writes back only the tool lines, so names cannot be changed here, and it always returns
 * true.
 */
#include "ui/qt/forms/assign_drill_form.h"

#include "ui/qt/form_fields.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <cups/cups.h>

#include <cmath>

#include "platform/pdf_print.h"

namespace ui_qt {

// --- "Assign drill into mark" ------------------------------------------------------------

AssignDrillForm::AssignDrillForm(composer::AssignDrillDialog& model, QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  // Each mark gets grid row i, with its name in column 0 and its tool line in column 1.
  for (int i = 0; i < composer::kDrillMarks; ++i) {
    names[static_cast<std::size_t>(i)] = new QLabel(this);
    toolLines[static_cast<std::size_t>(i)] = new QLineEdit(this);
    toolLines[static_cast<std::size_t>(i)]->setMaxLength(64);
    grid->addWidget(names[static_cast<std::size_t>(i)], i, 0);
    grid->addWidget(toolLines[static_cast<std::size_t>(i)], i, 1);
  }
  layout->addLayout(grid);
  AddButtons(layout, "&Ok", "&Cancel");
}

void AssignDrillForm::Load() {
  // names.size() is kDrillMarks, so the model's marks must hold at least that many entries.
  for (std::size_t i = 0; i < names.size(); ++i) {
    names[i]->setText(Q(model_.marks[i].name));
    toolLines[i]->setText(Q(model_.marks[i].toolLine));
  }
}

bool AssignDrillForm::Store() {
  // Tool lines are taken as typed, with no checks, which is why Store cannot refuse.
  for (std::size_t i = 0; i < names.size(); ++i) model_.marks[i].toolLine = S(toolLines[i]->text());
  return true;
}

}  // namespace ui_qt
