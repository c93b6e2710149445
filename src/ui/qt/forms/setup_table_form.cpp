/*
 * Builds the photoplotter parameter editor: three tabs of tables and line edits, each cell or
 * field bound to a named value of the SetupTableEditor model. Bind records cells in cells_ and
 * BindField records fields in fields_. Load shows every bound value through model_.Shown. Each
 * user edit goes to model_.Enter, which either takes it or refuses it with a message. A refused
 * cell stays red and as typed, flagged by kRefusedRole, until it is corrected or Esc brings back
 * the stored value. OK will not accept while any cell is flagged. loading_ suppresses change
 * handling while the form writes values itself. The Special tab's widgets, gathered in service_,
 * follow the model's editable state.
 */
#include "ui/qt/forms/setup_table_form.h"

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

// --- "Photoplotter parameter" -----------------------------------------------------------------

namespace {

// Builds a bound value name; for example, Indexed("diameter", 2, ".name") gives
// "diameter[2].name".
std::string Indexed(const char* prefix, int i, const char* suffix = "") {
  return std::string(prefix) + "[" + std::to_string(i) + "]" + suffix;
}

// The check-box cells of the tables.
bool IsCheck(const std::string& name) { return name.size() > 6 && name.compare(name.size() - 6, 6, ".check") == 0; }

QString PositionText(double mm) {
  char text[32];
  std::snprintf(text, sizeof text, "%10.2f", mm);
  return QString::fromLatin1(text).trimmed();
}

}  // namespace

// Creates a fixed-size, single-selection table and wires it to this form. Cell edits go to
// CellChanged, a committed editor moves down one row, and key presses pass through eventFilter.
QTableWidget* SetupTableForm::Table(const QStringList& headings, int rows, QWidget* parent) {
  auto* t = new QTableWidget(rows, static_cast<int>(headings.size()), parent);
  t->setHorizontalHeaderLabels(headings);
  // The row marker without heading; rows and columns keep their size.
  t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  t->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(t, &QTableWidget::cellChanged, this, [this, t](int row, int column) { CellChanged(t, row, column); });
  // Enter stores the value and moves down to the next cell, as in a spreadsheet; a refused
  // value keeps the cell, to be corrected.
  connect(t->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [t](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
    // Only an editor closed with SubmitModelCache, as Return gives, moves on; Tab, Esc and focus
    // loss leave the current cell alone. By this point the commit has already run CellChanged, so
    // a refused value is already flagged.
    if (hint != QAbstractItemDelegate::SubmitModelCache) return;
    const int row = t->currentRow(), column = t->currentColumn();
    if (QTableWidgetItem* item = t->item(row, column); item && item->data(kRefusedRole).toBool()) return;
    // On the last row the current cell does not move.
    if (row + 1 < t->rowCount()) t->setCurrentCell(row + 1, column);
  });
  t->installEventFilter(this);
  return t;
}

// The stored value is put back under loading_, so CellChanged does not send it to the model again.
// The message is cleared only when no other cell is still refused. Returning true consumes the
// key; every other event goes to ConsoleForm.
bool SetupTableForm::eventFilter(QObject* watched, QEvent* event) {
  // Esc on a refused value goes back to the stored one (and does not close the editor).
  auto* table = qobject_cast<QTableWidget*>(watched);
  if (table && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    QTableWidgetItem* item = table->currentItem();
    const Cell* cell = item ? Find(table, item->row(), item->column()) : nullptr;
    if (cell && item->data(kRefusedRole).toBool()) {
      loading_ = true;
      item->setText(Q(model_.Shown(cell->name)));
      item->setData(kRefusedRole, false);
      item->setBackground(palette().base());
      loading_ = false;
      if (!AnyRefused()) problem->clear();
      return true;
    }
  }
  return ConsoleForm::eventFilter(watched, event);
}

// Scans every bound cell for the kRefusedRole flag. Line edits are not counted, because their
// refusals show only as a timed style and a reset text.
bool SetupTableForm::AnyRefused() const {
  for (const Cell& c : cells_) {
    if (QTableWidgetItem* item = c.table->item(c.row, c.column); item && item->data(kRefusedRole).toBool()) return true;
  }
  return false;
}

// Each bound cell gets a fresh item with user-checkable removed; check cells get their flags set
// again afterwards. An empty name marks a label cell, which Load and CellChanged skip. Find
// searches cells_ linearly, so each table, row and column should be bound once.
void SetupTableForm::Bind(QTableWidget* table, int row, int column, std::string name, bool editable) {
  auto* item = new QTableWidgetItem;
  item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
  if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  table->setItem(row, column, item);
  cells_.push_back({table, row, column, std::move(name)});
}

// editingFinished fires on Return or focus loss. loading_ stops a commit while Load or CommitField
// is setting the text.
void SetupTableForm::BindField(QLineEdit* field, std::string name) {
  fields_.emplace_back(field, name);
  connect(field, &QLineEdit::editingFinished, this, [this, field, name] {
    if (!loading_) CommitField(field, name);
  });
}

// Unchanged text returns true without calling Enter. A refused value flashes the refused style for
// 1.5 seconds and puts the message in problem. In both cases the field is then reset to what the
// model shows, so a refused entry never stays typed. The result says whether the model took the
// value.
bool SetupTableForm::CommitField(QLineEdit* field, const std::string& name) {
  const std::string text = S(field->text().trimmed());
  if (text == model_.Shown(name)) return true;
  const console::Entry entry = model_.Enter(name, text);
  if (!entry) {
    field->setStyleSheet(kRefusedStyle);
    // The timer uses the field as its context, so it is dropped if the field is destroyed first.
    QTimer::singleShot(1500, field, [field] { field->setStyleSheet({}); });
    Refused(entry.message);
  } else {
    field->setStyleSheet({});
    problem->clear();
  }
  loading_ = true;
  field->setText(Q(model_.Shown(name)));
  loading_ = false;
  return static_cast<bool>(entry);
}

SetupTableForm::SetupTableForm(console::SetupTableEditor& model, QWidget* parent)
    : ConsoleForm(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  pages = new QTabWidget(this);
  layout->addWidget(pages);

  // "Mechanical"
  auto* mechanical = new QWidget(pages);
  auto* ml = new QHBoxLayout(mechanical);
  // Each linearity table has 69 rows. Column 0 holds read-only position labels 10, 20, ... 690 on
  // the window colour; column 1 is bound to prefix[1] through prefix[69].
  auto linearity = [&](const QString& title, const QString& positionHeading, const char* prefix) {
    auto* box = new QGroupBox(title, mechanical);
    auto* bl = new QVBoxLayout(box);
    QTableWidget* t = Table({positionHeading, "Delta[mm]"}, 69, box);
    for (int row = 0; row < 69; ++row) {
      Bind(t, row, 0, "", false);
      t->item(row, 0)->setText(QString::number(10 * (row + 1)));
      t->item(row, 0)->setBackground(palette().window());
      Bind(t, row, 1, Indexed(prefix, row + 1));
    }
    t->setMinimumWidth(260);
    bl->addWidget(t);
    ml->addWidget(box);
    return t;
  };
  drumTable = linearity("Drum linearity", "Pos.[mm]", "drum-linearity");
  screwTable = linearity("Screw linearity", "Pos[mm]", "screw-linearity");
  auto* side = new QVBoxLayout;
  auto* diameters = new QGroupBox("Drum diameter   [mm] ", mechanical);
  auto* dl = new QVBoxLayout(diameters);
  // Each of the four rows binds diameter[n].check, diameter[n].name and diameter[n] to columns 0,
  // 1 and 2.
  diameterTable = Table({"", "Name", "Dia[mm]"}, 4, diameters);
  diameterTable->setToolTip("Value is positiv (if plotted film >  original data)");
  diameterTable->setColumnWidth(0, 24);
  diameterTable->setColumnWidth(1, 200);
  for (int row = 0; row < 4; ++row) {
    Bind(diameterTable, row, 0, Indexed("diameter", row + 1, ".check"));
    // The flags are replaced so the check cell can be toggled and selected but not edited as text.
    diameterTable->item(row, 0)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    Bind(diameterTable, row, 1, Indexed("diameter", row + 1, ".name"));
    Bind(diameterTable, row, 2, Indexed("diameter", row + 1));
  }
  diameterTable->setMinimumWidth(420);
  // The height fits the header plus exactly four rows and a small margin, so no scroll bar
  // appears.
  diameterTable->setFixedHeight(diameterTable->horizontalHeader()->height() + 4 * diameterTable->rowHeight(0) + 4);
  // The model gets the 1-based row and column; the active diameter names are then rebuilt from it.
  connect(diameterTable, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
    model_.DiameterCellChanged(row + 1, column + 1);
    RebuildActiveDiameterNames();
  });
  dl->addWidget(diameterTable);
  side->addWidget(diameters);
  auto* active = new QHBoxLayout;
  active->addWidget(Label("Active drum diameter", mechanical));
  activeDiameter = new QComboBox(mechanical);
  activeDiameter->setMinimumWidth(200);
  active->addWidget(activeDiameter);
  side->addLayout(active);
  // activated fires only on a user choice, so RebuildActiveDiameterNames setting the index does
  // not call ChooseActiveDiameter.
  connect(activeDiameter, &QComboBox::activated, this, [this](int item) { model_.ChooseActiveDiameter(item); });
  auto* errors = new QGridLayout;
  // Adds a caption, a line edit and a unit label in the given grid row and binds the edit. These
  // fields are not in service_, so they are never locked.
  auto errorField = [&](int row, const QString& caption, const QString& unit, const char* name) {
    auto* e = new QLineEdit(mechanical);
    e->setMaximumWidth(100);
    errors->addWidget(Label(caption, mechanical), row, 0);
    errors->addWidget(e, row, 1);
    errors->addWidget(Label(unit, mechanical), row, 2);
    BindField(e, name);
    return e;
  };
  angleError = errorField(0, "Angle error", "[mm]", "angle-error");
  screwError = errorField(1, "Screw error", "for 300 mm [mm]", "screw-error");
  rightSideDifference = errorField(2, "Right side dif", "[mm]", "right-side-difference");
  guideCurve = errorField(3, "Guide curve", "[mm]", "guide-curve");
  side->addLayout(errors);
  side->addStretch();
  ml->addLayout(side);
  pages->addTab(mechanical, "Mechanical");

  // "Laser intensity"
  auto* light = new QWidget(pages);
  auto* ll = new QHBoxLayout(light);
  QStringList lightHeadings;
  for (const std::string& h : model_.LightTableHeadings()) lightHeadings << Q(h);
  lightHeadings.removeFirst();  // the row number is the row marker
  lightTable = Table(lightHeadings, 20, light);
  lightTable->setColumnWidth(0, 240);
  for (int row = 0; row < 20; ++row) {
    Bind(lightTable, row, 0, Indexed("profile", row + 1, ".name"));
    Bind(lightTable, row, 1, Indexed("profile", row + 1, ".intensity"));
    // A third column, bound to profile[n].intensity2, is bound only when more than two headings
    // remain after the first is removed.
    if (lightHeadings.size() > 2) Bind(lightTable, row, 2, Indexed("profile", row + 1, ".intensity2"));
  }
  lightTable->setMinimumWidth(420);
  ll->addWidget(lightTable);
  auto* alignment = Label("Laser alignment", light);
  alignment->setAlignment(Qt::AlignTop);
  ll->addWidget(alignment);
  pages->addTab(light, "Laser intensity");

  // "Special": the service values, locked until "Make editable".
  auto* special = new QWidget(pages);
  auto* sl = new QGridLayout(special);
  auto* displacement = new QGroupBox("Horizontal laser  displacement", special);
  auto* pl = new QVBoxLayout(displacement);
  displacementTable = Table({"Position [mm]", "Align [ x 0.0025mm]"}, 8, displacement);
  for (int row = 0; row < 8; ++row) {
    Bind(displacementTable, row, 0, "", false);
    // Positions run from 130 mm in 32.5 mm steps: row 0 shows "130.00" and row 7 shows "357.50".
    displacementTable->item(row, 0)->setText(PositionText(130 + 32.5 * row));
    Bind(displacementTable, row, 1, Indexed("laser-displacement", row + 1));
  }
  // Every heading whole, at any scale.
  for (int c = 0; c < displacementTable->columnCount(); ++c) {
    const int width = displacementTable->columnWidth(c);
    displacementTable->resizeColumnToContents(c);
    // A column never ends up narrower than its default width; 8 pixels are added to the content
    // width.
    displacementTable->setColumnWidth(c, std::max(width, displacementTable->columnWidth(c) + 8));
  }
  pl->addWidget(displacementTable);
  sl->addWidget(displacement, 0, 0, 2, 1);
  auto* alignBox = new QGroupBox("Laser alignment", special);
  auto* al = new QVBoxLayout(alignBox);
  alignmentTable = Table({"Position", "Hor.", "Vert-A", "Vert-B", "Vert-C"}, 3, alignBox);
  const std::vector<std::string> rowNames = model_.AlignmentRowNames();
  for (int row = 0; row < 3; ++row) {
    Bind(alignmentTable, row, 0, "", false);
    // AlignmentRowNames has to supply at least three names, read here at indexes 0 to 2.
    alignmentTable->item(row, 0)->setText(Q(rowNames[static_cast<std::size_t>(row)]));
    Bind(alignmentTable, row, 1, Indexed("align-hor", row + 1));
    Bind(alignmentTable, row, 2, Indexed("align-vert-a", row + 1));
    Bind(alignmentTable, row, 3, Indexed("align-vert-b", row + 1));
    Bind(alignmentTable, row, 4, Indexed("align-vert-c", row + 1));
  }
  // The values narrow enough for the five columns to show whole, their headings too.
  alignmentTable->resizeColumnsToContents();
  alignmentTable->setColumnWidth(0, std::max(120, alignmentTable->columnWidth(0) + 8));
  for (int c = 1; c < alignmentTable->columnCount(); ++c) alignmentTable->setColumnWidth(c, alignmentTable->columnWidth(c) + 16);
  al->addWidget(alignmentTable);
  sl->addWidget(alignBox, 0, 1);
  auto* values = new QGridLayout;
  // Like errorField, but the edit also goes into service_, so SetServiceEnabled locks and unlocks
  // it.
  auto serviceField = [&](int row, int column, const QString& caption, const std::string& name) {
    auto* e = new QLineEdit(special);
    e->setMaximumWidth(80);
    values->addWidget(Label(caption, special), row, column);
    values->addWidget(e, row, column + 1);
    BindField(e, name);
    service_.push_back(e);
    return e;
  };
  carriageError1 = serviceField(0, 0, "Carriage error", "carriage-error[1]");
  carriageError2 = serviceField(1, 0, "[x0.001 mm]", "carriage-error[2]");
  values->addWidget(Label("Correction laser light difference", special), 0, 2, 1, 2);
  lightCorrection2 = serviceField(1, 2, "Laser 2 -  light correction", "light-correction[2]");
  lightCorrection3 = serviceField(2, 2, "Laser 3 -  light correction", "light-correction[3]");
  lightCorrection4 = serviceField(3, 2, "Laser 4 -  light correction", "light-correction[4]");
  linearEncoder = new QCheckBox("Use linear encoder", special);
  values->addWidget(linearEncoder, 2, 0, 1, 2);
  service_.push_back(linearEncoder);
  // The encoder box is neither a bound cell nor a bound field. Each click goes straight to the
  // model as "1" or "0"; a refusal only shows the message, and the box keeps its clicked state
  // until the next Load.
  connect(linearEncoder, &QCheckBox::clicked, this, [this](bool checked) {
    if (const console::Entry e = model_.Enter("use-linear-encoder", checked ? "1" : "0"); !e) Refused(e.message);
  });
  sl->addLayout(values, 1, 1);
  makeEditable = new QPushButton("Make editable", special);
  sl->addWidget(makeEditable, 2, 1, Qt::AlignRight);
  // The model is made editable before the widgets are unlocked. Load afterwards follows
  // model_.ServiceEditable() again.
  connect(makeEditable, &QPushButton::clicked, this, [this] {
    model_.MakeEditable();
    SetServiceEnabled(true);
  });
  // The two Special tables join service_ so they lock together with the fields; EnterCell refuses
  // cells of a disabled table.
  service_.push_back(displacementTable);
  service_.push_back(alignmentTable);
  pages->addTab(special, "Special");

  problem = Label("", this);
  problem->setStyleSheet("color: #b00000");
  layout->addWidget(problem);
  auto* row = new QHBoxLayout;
  ok = AddButton(row, "OK");
  cancel = AddButton(row, "Cancel");
  clear = AddButton(row, "Clear tables");
  print = AddButton(row, "Print");
  ok->setDefault(true);
  ok->setAutoDefault(true);
  layout->addLayout(row);
  connect(ok, &QPushButton::clicked, this, [this] {
    // A cell or field still being edited is stored first.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    ok->setFocus();
    // A refused value keeps the editor open, with the field showing why.
    bool taken = true;
    for (auto& [field, name] : fields_) {
      // CommitField is called before "&& taken", so every enabled field is committed and shows its
      // own refusal, not just the first one.
      if (field->isEnabled()) taken = CommitField(field, name) && taken;
    }
    if (taken && AnyRefused()) {
      Refused("A red value is outside its range and was not taken: correct it, or press Esc on it for the stored value");
      taken = false;
    }
    // The form closes only when the model's Accept also succeeds.
    if (taken && model_.Accept()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    model_.Cancel();
    reject();
  });
  connect(clear, &QPushButton::clicked, this, [this] {
    // Load runs only when the model reports that it cleared the tables, and it then shows the
    // emptied values.
    if (model_.ClearTables()) Load();
  });
  connect(print, &QPushButton::clicked, this, [this] {
    // As with OK, focus is cleared first so an edit in progress reaches the model before it
    // prints.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    model_.Print();
  });
  resize(1000, 640);
}

// Returns nullptr for a position that was never bound.
const SetupTableForm::Cell* SetupTableForm::Find(QTableWidget* table, int row, int column) const {
  for (const Cell& c : cells_) {
    if (c.table == table && c.row == row && c.column == column) return &c;
  }
  return nullptr;
}

// Label cells keep their text and colour. A check cell is checked only when the shown value is
// "1". Read-only column-0 cells, such as the diameter check cells, get the window colour and all
// others the base colour, which removes any red and refused flag.
void SetupTableForm::Load() {
  loading_ = true;
  for (const Cell& c : cells_) {
    if (c.name.empty()) continue;
    QTableWidgetItem* item = c.table->item(c.row, c.column);
    if (IsCheck(c.name)) {
      item->setCheckState(model_.Shown(c.name) == "1" ? Qt::Checked : Qt::Unchecked);
    } else {
      item->setText(Q(model_.Shown(c.name)));
    }
    item->setBackground(c.column == 0 && !(item->flags() & Qt::ItemIsEditable) ? palette().window() : palette().base());
    item->setData(kRefusedRole, false);
  }
  for (auto& [field, name] : fields_) {
    field->setText(Q(model_.Shown(name)));
    field->setStyleSheet({});
  }
  linearEncoder->setChecked(model_.Shown("use-linear-encoder") == "1");
  loading_ = false;
  RebuildActiveDiameterNames();
  SetServiceEnabled(model_.ServiceEditable());
  problem->clear();
}

// The combo is refilled from the model each time, and the model's index is selected. clear,
// addItem and setCurrentIndex do not emit activated.
void SetupTableForm::RebuildActiveDiameterNames() {
  activeDiameter->clear();
  for (const std::string& name : model_.ActiveDiameterNames()) activeDiameter->addItem(Q(name));
  activeDiameter->setCurrentIndex(model_.ActiveDiameterIndex());
}

// Covers the Special tab's fields, the encoder box and its two tables; the error fields and the
// other tabs are unaffected.
void SetupTableForm::SetServiceEnabled(bool enabled) {
  for (QWidget* w : service_) w->setEnabled(enabled);
}

// Only shows the message; clearing it is left to the callers.
void SetupTableForm::Refused(const std::string& message) {
  problem->setText(Q(message));
}

// Ignores changes the form makes itself and label cells. The cell's text, or "1"/"0" for a check
// cell, is compared with model_.Shown, so setting the same text again never reaches Enter. A taken
// value is shown back as the model formats it, inside loading_, so this handler is not entered
// again.
void SetupTableForm::CellChanged(QTableWidget* table, int row, int column) {
  if (loading_) return;
  const Cell* cell = Find(table, row, column);
  if (!cell || cell->name.empty()) return;
  QTableWidgetItem* item = table->item(row, column);
  const bool check = IsCheck(cell->name);
  const std::string text = check ? (item->checkState() == Qt::Checked ? "1" : "0") : S(item->text().trimmed());
  if (text == model_.Shown(cell->name)) return;
  const console::Entry entry = model_.Enter(cell->name, text);
  loading_ = true;
  if (!entry) {
    // Red and as typed, with the range said, until it is corrected or Esc brings back the
    // stored value: a value out of range never silently becomes another one.
    Refused(entry.message);
    item->setBackground(QColor(0xff, 0x80, 0x80));
    // This flag lets AnyRefused, eventFilter and the Return handler find the cell.
    item->setData(kRefusedRole, true);
    // A check cell cannot stay as clicked, so a refused check goes back to its stored state while
    // still marked red.
    if (check) item->setCheckState(model_.Shown(cell->name) == "1" ? Qt::Checked : Qt::Unchecked);
    loading_ = false;
    return;
  }
  item->setData(kRefusedRole, false);
  item->setBackground(palette().base());
  // The message is cleared only once no other cell is still refused.
  if (!AnyRefused()) problem->clear();
  if (check) item->setCheckState(model_.Shown(cell->name) == "1" ? Qt::Checked : Qt::Unchecked);
  else item->setText(Q(model_.Shown(cell->name)));
  loading_ = false;
}

// Sets a cell's text as if it had been typed, returning false for a missing cell, a read-only cell
// or a disabled table. The resulting cellChanged sends the value through CellChanged and the
// model's checks, unless loading_ is set.
bool SetupTableForm::EnterCell(QTableWidget* table, int row, int column, const QString& text) {
  QTableWidgetItem* item = table->item(row, column);
  if (!item || !(item->flags() & Qt::ItemIsEditable) || !table->isEnabled()) return false;
  item->setText(text);
  return true;
}

}  // namespace ui_qt
