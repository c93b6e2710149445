/*
 * Shows the composer's aperture table as a grid with one row per D-code from kFirstDCode to
 * kLastDCode, and stores it back through the model's checks. A delegate supplies an editor for
 * each column: a shape list from kShapeNames, two-decimal size boxes up to kMaxMils, and a
 * 128-character name field. Load rebuilds every cell while loading_ is set and clears edited_.
 * After that, the first change to a row beeps, sets its edited_ flag and puts a star in the marker
 * column. Store validates only the marked rows on a copy of the model and assigns the copy only
 * when every marked row passes.
 */
#include "ui/qt/forms/aperture_table_form.h"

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

namespace {

constexpr double kMaxMils = 99999.99;  // the size columns' mask "#####.##"


// Always two decimals, so a size reads like the mask, e.g. 12.5 becomes "12.50".
QString Number(double v) { return QString::number(v, 'f', 2); }

// The grid's editors: the shape list, sizes within the mask, names of at most 128 characters.
class ApertureDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The marker and D-code cells are made read-only in Load, so in practice only the other columns
  // ask for an editor here; any column not listed falls back to the default editor.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    switch (index.column()) {
      case ApertureTableForm::kShape: {
        auto* box = new QComboBox(parent);
        for (const char* name : composer::kShapeNames) box->addItem(name);
        return box;
      }
      case ApertureTableForm::kX:
      case ApertureTableForm::kY:
      case ApertureTableForm::kThird: {
        auto* box = new QDoubleSpinBox(parent);
        box->setDecimals(2);
        box->setRange(0, kMaxMils);
        // Without step buttons, sizes can only be typed in, and the range clamps them to
        // 0..kMaxMils.
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        return box;
      }
      case ApertureTableForm::kName: {
        auto* edit = new QLineEdit(parent);
        edit->setMaxLength(128);
        return edit;
      }
      default: return QStyledItemDelegate::createEditor(parent, option, index);
    }
  }
  // The editor's type decides the branch, matching the editors that createEditor made for each
  // column.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
      box->setCurrentText(index.data().toString());
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor)) {
      spin->setValue(index.data().toDouble());
    } else {
      QStyledItemDelegate::setEditorData(editor, index);
    }
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
      model->setData(index, box->currentText());
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor)) {
      // Commits text the user is still typing, so value() reflects it and not the last committed
      // number.
      spin->interpretText();
      model->setData(index, Number(spin->value()));
    } else {
      QStyledItemDelegate::setModelData(editor, model, index);
    }
  }
};

// Returns the position of the name in kShapeNames, or -1 when the text matches no name; SetRow
// decides whether -1 is acceptable.
int ShapeCode(const QString& name) {
  for (std::size_t i = 0; i < composer::kShapeNames.size(); ++i) {
    if (name == composer::kShapeNames[i]) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// --- "Aperture table" -----------------------------------------------------------------------

int ApertureTableForm::RowOf(int dcode) { return dcode - engine::kFirstDCode; }

ApertureTableForm::ApertureTableForm(composer::ApertureTableDialog& model, platform::Interaction& ui, QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model), ui_(ui) {
  auto* layout = new QVBoxLayout(this);
  // One row per D-code, both ends included; RowOf maps a D-code to its row, so kFirstDCode is row
  // 0.
  table = new QTableWidget(engine::kLastDCode - engine::kFirstDCode + 1, kColumns, this);
  table->setHorizontalHeaderLabels({"", "D-code", "Shape", "X", "Y", "Rotation/Int.Dia.", "Custom Name"});
  table->verticalHeader()->hide();
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
  table->setItemDelegate(new ApertureDelegate(table));
  table->setColumnWidth(kMarker, 14);
  table->setColumnWidth(kName, 160);
  // AnyKeyPressed starts editing as soon as the user types in a cell, not only on double-click or
  // the edit key.
  table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  layout->addWidget(table);
  resize(720, 520);
  // Starting to edit a row beeps and marks it, as the table's editors always did.
  connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Load and the marker write below set loading_, so their cell changes are not taken as user
    // edits.
    if (loading_) return;
    const std::size_t row = static_cast<std::size_t>(item->row());
    // Only the first change to a row beeps and marks it; later changes to the same row pass
    // silently.
    if (!edited_[row]) {
      QApplication::beep();
      edited_[row] = true;
      // Writing the star emits itemChanged again; loading_ makes that nested call return at once.
      loading_ = true;
      table->item(item->row(), kMarker)->setText("*");
      loading_ = false;
    }
  });
  AddButtons(layout, "&Save", "&Cancel");
}

void ApertureTableForm::Load() {
  loading_ = true;
  // One false flag per row. edited_ is indexed by grid row, while the model's rows and edited
  // flags are indexed by D-code.
  edited_.assign(static_cast<std::size_t>(table->rowCount()), false);
  for (int d = engine::kFirstDCode; d <= engine::kLastDCode; ++d) {
    const engine::ApertureTableRow& r = model_.rows[static_cast<std::size_t>(d)];
    const int row = RowOf(d);
    // Cells are listed in Column enum order, since the loop below places cells[c] in column c; the
    // star here reflects the model's own edited flag.
    const QString cells[kColumns] = {model_.edited[static_cast<std::size_t>(d)] ? "*" : "",
                                     QString::number(d),
                                     r.shape >= 0 && r.shape <= 8 ? composer::kShapeNames[static_cast<std::size_t>(r.shape)] : "None",
                                     Number(r.sizeX),
                                     Number(r.sizeY),
                                     Number(r.third),
                                     Q(r.customName)};
    for (int c = 0; c < kColumns; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      // Marker and D-code cells drop the editable flag, so only shape, sizes and name can change.
      if (c == kMarker || c == kDCode) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      if (c >= kX && c <= kThird) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table->setItem(row, c, item);
    }
  }
  loading_ = false;
}

bool ApertureTableForm::Store() {
  // Errors return before the assignment at the end, so a failing row leaves model_ exactly as
  // before, even for rows that already passed.
  composer::ApertureTableDialog edited = model_;  // the model changes only when every row is taken
  for (int row = 0; row < table->rowCount(); ++row) {
    // Unmarked rows are skipped, so their cells are never parsed or checked.
    if (!edited_[static_cast<std::size_t>(row)]) continue;
    const int d = row + engine::kFirstDCode;
    auto value = [&](int c, bool& ok) { return table->item(row, c)->text().toDouble(&ok); };
    bool okX = false, okY = false, okT = false;
    const double x = value(kX, okX), y = value(kY, okY), t = value(kThird, okT);
    // A size that does not parse gives the fixed message; otherwise SetRow's result is used, with
    // an empty string meaning the row was accepted.
    std::string reason = !okX || !okY || !okT ? "sizes are mils from 0 to 99999.99"
                                                : edited.SetRow(d, ShapeCode(table->item(row, kShape)->text()), x, y, t);
    if (!reason.empty()) {
      const QString message = QString("D%1: ").arg(d) + Q(reason);
      ui_.ShowMessage(S(message), platform::MessageStyle::Error, platform::MessageButtons::Ok);
      // Moves the cursor to the failing row's X cell and stops at the first error, so later rows
      // are not checked.
      table->setCurrentCell(row, kX);
      return false;
    }
    // The name is stored only after SetRow accepts the row, and is cut to 128 characters to match
    // the editor's limit.
    edited.rows[static_cast<std::size_t>(d)].customName = S(table->item(row, kName)->text().left(128));
  }
  model_ = edited;
  return true;
}

}  // namespace ui_qt
