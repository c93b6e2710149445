/*
 * Builds the board import form, which shows the model's plan. One table lists each Gerber file
 * with its slot, layer and note. Below it come the notes, warnings and drill files found beside
 * the board, then a table of the non-empty slot map entries. The form edits nothing: Store() only
 * returns true, and OK ("Place board") is enabled only when the plan places at least one file.
 */
#include "ui/qt/forms/import_board_form.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "platform/paths.h"
#include "ui/qt/qt_interaction.h"

namespace ui_qt {

namespace {

// Builds a read-only table with no selection, a hidden row header and a last column that
// stretches.
QTableWidget* Table(const QStringList& headers, QWidget* parent) {
  auto* t = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  t->setHorizontalHeaderLabels(headers);
  t->verticalHeader()->hide();
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionMode(QAbstractItemView::NoSelection);
  t->horizontalHeader()->setStretchLastSection(true);
  return t;
}

// Sets the table's height to show up to 12 rows. For example, 20 rows show 12, and 3 rows show 3,
// plus the header and 4 pixels.
void Fit(QTableWidget* t, int rows) {
  t->resizeColumnsToContents();
  const int shown = std::min(rows, 12);
  t->setMinimumHeight(t->horizontalHeader()->sizeHint().height() + shown * t->verticalHeader()->defaultSectionSize() + 4);
}

}  // namespace

ImportBoardForm::ImportBoardForm(composer::ImportBoardDialog& model, QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(Q("The board's Gerber files and the slots their layers take:"), this));
  files = Table({"File", "Slot", "Layer", "Told by / not placed because"}, this);
  files->setObjectName("boardFiles");
  layout->addWidget(files);
  notes = new QLabel(this);
  notes->setWordWrap(true);
  notes->setObjectName("boardNotes");
  layout->addWidget(notes);
  layout->addWidget(new QLabel(Q("The slot map (the settings' [Board import] Slot1 to Slot18):"), this));
  slotMap = Table({"Slot", "Layer"}, this);
  slotMap->setObjectName("slotMap");
  layout->addWidget(slotMap);
  AddButtons(layout, "&Place board", "&Cancel");
  setMinimumWidth(760);
}

void ImportBoardForm::Load() {
  const auto rows = model_.Rows();
  files->setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const auto& r = rows[static_cast<std::size_t>(i)];
    const QString cells[] = {Q(r.file), Q(r.slot), Q(r.layer), Q(r.note)};
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      // A slot of "-" marks a file that was not placed, so its whole row is drawn in dark red.
      if (r.slot == "-") item->setForeground(Qt::darkRed);
      files->setItem(i, c, item);
    }
  }
  Fit(files, static_cast<int>(rows.size()));

  QStringList text;
  for (const std::string& n : model_.plan.notes) text << Q(n);
  for (const std::string& w : model_.plan.warnings) text << Q("Warning: " + w);
  for (const std::string& d : model_.plan.drillFiles) {
    text << Q("Excellon drill file beside it: " + platform::FileNameOf(d) + " (Tools › Panelize drill panelizes it)");
  }
  notes->setText(text.join("\n"));
  // The notes label is hidden when there is nothing to say.
  notes->setVisible(!text.isEmpty());

  slotMap->setRowCount(0);
  // Slots are numbered from 1, and slot s reads slotMap[s - 1]. Slots with no layer name get no
  // row.
  for (int slot = 1; slot <= composer::kLayerSlots; ++slot) {
    const std::string& layer = model_.slotMap[static_cast<std::size_t>(slot - 1)];
    if (layer.empty()) continue;
    const int row = slotMap->rowCount();
    slotMap->insertRow(row);
    slotMap->setItem(row, 0, new QTableWidgetItem(QString::number(slot)));
    slotMap->setItem(row, 1, new QTableWidgetItem(Q(layer)));
  }
  // The slot map is sized for 6 rows, whatever its row count.
  Fit(slotMap, 6);
  // Placing is refused while no file of the plan is placed.
  okButton->setEnabled(model_.plan.Placed() > 0);
}

}  // namespace ui_qt
