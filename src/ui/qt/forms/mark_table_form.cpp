/*
 * Builds the mark table form: one row per mark, with number, name and Gerber path. Cells are
 * edited in place, and a button sets the current row's path from a file chooser. Load() creates
 * every cell item from the model, and the button and Store() read those items, so Load() must run
 * first. Store() checks the whole table before writing it to the model, so a refused table leaves
 * the model untouched.
 */
#include "ui/qt/forms/mark_table_form.h"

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

// --- The mark table (MarkTableDialog) -------------------------------------------------------

namespace {

// Text cells of at most 64 characters.
class ShortTextDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Applies to every editable cell, paths included, so no typed cell can exceed 64 characters.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    auto* editor = new QLineEdit(parent);
    editor->setMaxLength(64);
    return editor;
  }
};

}  // namespace

MarkTableForm::MarkTableForm(composer::MarkTableDialog& model, platform::Interaction& ui, QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  table = new QTableWidget(composer::kMarks, 3, this);
  table->setHorizontalHeaderLabels({"No.", "Name", "Path&Name of Gerber file"});
  table->verticalHeader()->hide();
  table->setItemDelegate(new ShortTextDelegate(table));
  // The path column takes the width left over.
  table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  table->setMinimumSize(560, 330);
  layout->addWidget(table);
  setPath = new QPushButton("&Set Path-Name", this);
  layout->addWidget(setPath);
  connect(setPath, &QPushButton::clicked, this, [this, &ui] {
    // With no current row, currentRow() is -1, and the path goes to row 0.
    const int row = std::max(0, table->currentRow());
    if (auto path = ui.ChooseFile({"", "Extended gerber data(RS274X)|*.*", "", false, true, false, {}})) {
      // The item exists only after Load() has run.
      table->item(row, 2)->setText(Q(*path));
    }
  });
  AddButtons(layout, "&Ok", "&Cancel");
}

void MarkTableForm::Load() {
  for (int row = 0; row < composer::kMarks; ++row) {
    auto* number = new QTableWidgetItem(QString::number(row + 1));
    // Number cells are enabled only, so they can be neither selected nor edited.
    number->setFlags(Qt::ItemIsEnabled);
    table->setItem(row, 0, number);
    table->setItem(row, 1, new QTableWidgetItem(Q(model_.marks[static_cast<std::size_t>(row)].name)));
    table->setItem(row, 2, new QTableWidgetItem(Q(model_.marks[static_cast<std::size_t>(row)].path)));
  }
  // Editing starts on the first name.
  table->setCurrentCell(0, 1);
}

bool MarkTableForm::Store() {
  std::array<composer::MarkEntry, composer::kMarks> marks;
  for (int row = 0; row < composer::kMarks; ++row) {
    // Each row becomes a name and path pair, taken from columns 1 and 2.
    marks[static_cast<std::size_t>(row)] = {S(table->item(row, 1)->text()), S(table->item(row, 2)->text())};
  }
  // A path too long for the settings is refused here, so that the table can be corrected.
  if (const std::string problem = composer::MarkTableProblem(marks); !problem.empty()) {
    QMessageBox::warning(this, windowTitle(), Q(problem));
    return false;
  }
  // Reached only when the table has passed the check.
  model_.marks = marks;
  return true;
}

}  // namespace ui_qt
