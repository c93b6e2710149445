#include "ui/qt/composer_forms.h"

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

namespace {

// A decimal field after a mask such as "####.###": `digits` before the point, `decimals` after.
QDoubleSpinBox* Decimal(int digits, int decimals, bool negative, QWidget* parent) {
  auto* s = new QDoubleSpinBox(parent);
  const double high = std::pow(10.0, digits) - std::pow(10.0, -decimals);
  s->setDecimals(decimals);
  s->setRange(negative ? -high : 0, high);
  s->setButtonSymbols(QAbstractSpinBox::NoButtons);
  s->setMinimumWidth(90);
  return s;
}

QString UnitText(const composer::Settings& s) { return s.InchMode() ? "inch" : "mm"; }

}  // namespace

QColor ToQColor(platform::Colour c) { return QColor(platform::RedOf(c), platform::GreenOf(c), platform::BlueOf(c)); }
platform::Colour FromQColor(const QColor& c) { return platform::MakeColour(c.red(), c.green(), c.blue()); }

FormBase::FormBase(std::string_view caption, QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q(caption));
  setModal(true);
}

void FormBase::AddButtons(QBoxLayout* layout, const QString& ok, const QString& cancel) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  okButton = new QPushButton(ok, this);
  cancelButton = new QPushButton(cancel, this);
  okButton->setDefault(true);
  row->addWidget(okButton);
  row->addWidget(cancelButton);
  layout->addLayout(row);
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void FormBase::accept() {
  if (Store()) QDialog::accept();
}

// --- "Data Format" --------------------------------------------------------------------------

DataFormatForm::DataFormatForm(composer::DataFormatDialog& model, QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto group = [&](const QString& title, std::initializer_list<QRadioButton**> buttons, std::initializer_list<const char*> texts) {
    auto* box = new QGroupBox(title, this);
    auto* l = new QHBoxLayout(box);
    auto* g = new QButtonGroup(box);
    auto text = texts.begin();
    for (QRadioButton** b : buttons) {
      *b = new QRadioButton(*text++, box);
      l->addWidget(*b);
      g->addButton(*b);
    }
    layout->addWidget(box);
  };
  group("Type", {&absolute, &incremental}, {"Absolute", "Incremental"});
  auto* digits = new QGroupBox("Digits", this);
  auto* dl = new QGridLayout(digits);
  integer = Spin(1, 5, digits);
  decimal = Spin(0, 5, digits);
  dl->addWidget(new QLabel("Integer", digits), 0, 0);
  dl->addWidget(integer, 0, 1);
  dl->addWidget(new QLabel("Decimal", digits), 1, 0);
  dl->addWidget(decimal, 1, 1);
  layout->addWidget(digits);
  group("Zero supression", {&leading, &trailing, &none}, {"Leading", "Trailing", "None"});
  group("Units", {&english, &metric}, {"English", "Metric"});
  AddButtons(layout, "OK", "Cancel");
}

void DataFormatForm::Load() {
  const composer::DataFormat& f = model_.format;
  (f.absolute ? absolute : incremental)->setChecked(true);
  integer->setValue(f.intDigits);
  decimal->setValue(f.decDigits);
  (f.zeroSuppression == 1 ? trailing : f.zeroSuppression == 2 ? none : leading)->setChecked(true);
  (f.inchUnits ? english : metric)->setChecked(true);
}

bool DataFormatForm::Store() {
  composer::DataFormat& f = model_.format;
  f.absolute = absolute->isChecked();
  f.intDigits = static_cast<std::uint8_t>(integer->value());
  f.decDigits = static_cast<std::uint8_t>(decimal->value());
  f.zeroSuppression = trailing->isChecked() ? 1 : none->isChecked() ? 2 : 0;
  f.inchUnits = english->isChecked();
  return true;
}

// --- "Panelize" -----------------------------------------------------------------------------

PanelizeForm::PanelizeForm(composer::PanelizeDialog& model, const composer::Settings& settings, QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  repeatX = Spin(0, composer::PanelizeDialog::kMaxRepeat, this);
  repeatY = Spin(0, composer::PanelizeDialog::kMaxRepeat, this);
  distanceX = Decimal(4, 3, false, this);
  distanceY = Decimal(4, 3, false, this);
  const QString unit = Q(settings.unit);
  grid->addWidget(new QLabel("Repeat X", this), 0, 0);
  grid->addWidget(repeatX, 0, 1);
  grid->addWidget(new QLabel("Repeat Y", this), 1, 0);
  grid->addWidget(repeatY, 1, 1);
  grid->addWidget(new QLabel("Distance X", this), 0, 2);
  grid->addWidget(distanceX, 0, 3);
  grid->addWidget(new QLabel(unit, this), 0, 4);
  grid->addWidget(new QLabel("Distance Y", this), 1, 2);
  grid->addWidget(distanceY, 1, 3);
  grid->addWidget(new QLabel(unit, this), 1, 4);
  layout->addLayout(grid);
  AddButtons(layout, "&Ok", "&Cancel");
  // Enter moves on; only the buttons close the dialog.
  okButton->setDefault(false);
  okButton->setAutoDefault(false);
  cancelButton->setAutoDefault(false);
}

void PanelizeForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    focusNextChild();
    return;
  }
  if (event->key() == Qt::Key_Escape) return;
  FormBase::keyPressEvent(event);
}

void PanelizeForm::Load() {
  repeatX->setValue(model_.repeatX);
  repeatY->setValue(model_.repeatY);
  distanceX->setValue(model_.distanceX);
  distanceY->setValue(model_.distanceY);
}

bool PanelizeForm::Store() {
  model_.repeatX = repeatX->value();
  model_.repeatY = repeatY->value();
  model_.distanceX = distanceX->value();
  model_.distanceY = distanceY->value();
  return true;
}

// --- " New board location coordinates", "Relative move of locked boards" -------------------

MoveForm::MoveForm(composer::MoveToDialog& model, const composer::Settings& settings, QWidget* parent)
    : FormBase(model.Caption(), parent), modelX_(&model.x), modelY_(&model.y) {
  Build(settings, "X", "- Y", 0, "0,0 is left top  corner");
}

MoveForm::MoveForm(composer::RelativeMoveDialog& model, const composer::Settings& settings, QWidget* parent)
    : FormBase(model.Caption(), parent), modelX_(&model.dx), modelY_(&model.dy) {
  Build(settings, "dX", "- dY", -1, QString());
}

void MoveForm::Build(const composer::Settings& settings, const QString& xLabel, const QString& yLabel, double low,
                     const QString& note) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  x = Decimal(3, 4, low < 0, this);
  y = Decimal(3, 4, low < 0, this);
  grid->addWidget(new QLabel(xLabel, this), 0, 0);
  grid->addWidget(x, 0, 1);
  grid->addWidget(new QLabel(UnitText(settings), this), 0, 2);
  grid->addWidget(new QLabel(yLabel, this), 1, 0);
  grid->addWidget(y, 1, 1);
  grid->addWidget(new QLabel(UnitText(settings), this), 1, 2);
  layout->addLayout(grid);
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
  return true;
}

// --- "Select mark" --------------------------------------------------------------------------

SelectMarkForm::SelectMarkForm(composer::SelectMarkDialog& model, QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  list = new QListWidget(this);
  layout->addWidget(list);
  AddButtons(layout, "&Select", "&Cancel");
  connect(list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(list, &QListWidget::currentRowChanged, this, [this](int row) { okButton->setEnabled(row >= 0); });
}

void SelectMarkForm::Load() {
  list->clear();
  for (const composer::MarkEntry& m : model_.marks) list->addItem(Q(m.name));
  okButton->setEnabled(false);
}

bool SelectMarkForm::Store() {
  model_.selected = list->currentRow();
  return model_.selected >= 0;
}

// --- "Select unit" --------------------------------------------------------------------------

UnitsForm::UnitsForm(composer::UnitsDialog& model, QWidget* parent) : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* box = new QGroupBox(this);
  auto* l = new QVBoxLayout(box);
  mm = new QRadioButton("mm", box);
  inch = new QRadioButton("inch", box);
  l->addWidget(mm);
  l->addWidget(inch);
  layout->addWidget(box);
  AddButtons(layout, "OK", "Cancel");
}

void UnitsForm::Load() { (model_.inch ? inch : mm)->setChecked(true); }

bool UnitsForm::Store() {
  model_.inch = inch->isChecked();
  return true;
}

// --- "Memory setting" -----------------------------------------------------------------------

MemoryForm::MemoryForm(composer::MemoryDialog& model, QWidget* parent) : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  memory = Spin(static_cast<int>(composer::kMinMemory), static_cast<int>(composer::kMaxMemory), this);
  memory->setToolTip("Used memory = approx ( computer RAM memory - 384MB )(max 768 MB)");
  row->addWidget(new QLabel("Used memory", this));
  row->addWidget(memory);
  row->addWidget(new QLabel("[MB]", this));
  layout->addLayout(row);
  AddButtons(layout, "OK", "Cancel");
}

void MemoryForm::Load() { memory->setValue(static_cast<int>(model_.memoryMB)); }

bool MemoryForm::Store() {
  model_.memoryMB = memory->value();
  return true;
}

// --- "Plotting area size" -------------------------------------------------------------------

AreaForm::AreaForm(composer::AreaDialog& model, const composer::Settings& settings, QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  const bool inch = settings.InchMode();
  circumference = Decimal(3, inch ? 3 : 2, false, this);
  axis = Decimal(3, inch ? 3 : 2, false, this);
  circumference->setRange(composer::AreaDialog::MinLength(inch), composer::AreaDialog::MaxCircumference(inch));
  axis->setRange(composer::AreaDialog::MinLength(inch), composer::AreaDialog::MaxAxis(inch));
  grid->addWidget(new QLabel("Drum circumference", this), 0, 0);
  grid->addWidget(circumference, 0, 1);
  grid->addWidget(new QLabel(Q(settings.unit), this), 0, 2);
  grid->addWidget(new QLabel("Drum axis", this), 1, 0);
  grid->addWidget(axis, 1, 1);
  grid->addWidget(new QLabel(Q(settings.unit), this), 1, 2);
  layout->addLayout(grid);
  AddButtons(layout, "&Ok", "&Cancel");
}

void AreaForm::Load() {
  circumference->setValue(model_.circumference);
  axis->setValue(model_.axis);
}

bool AreaForm::Store() {
  model_.circumference = circumference->value();
  model_.axis = axis->value();
  return true;
}

// --- "Setting  for technological area" ------------------------------------------------------

TechAreaForm::TechAreaForm(composer::TechAreaDialog& model, const composer::Settings& settings, QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  int row = 0;
  for (auto [field, text] : {std::pair{&distance, "Distance from the board"}, {&top, "Top width"}, {&left, "Left width"},
                             {&right, "Right width"}, {&bottom, "Bottom width"}}) {
    *field = Decimal(3, 3, false, this);
    grid->addWidget(new QLabel(text, this), row, 0);
    grid->addWidget(*field, row, 1);
    grid->addWidget(new QLabel(UnitText(settings), this), row, 2);
    ++row;
  }
  layout->addLayout(grid);
  AddButtons(layout, "&Ok", "&Cancel");
}

void TechAreaForm::Load() {
  distance->setValue(model_.distance);
  top->setValue(model_.top);
  left->setValue(model_.left);
  right->setValue(model_.right);
  bottom->setValue(model_.bottom);
}

bool TechAreaForm::Store() {
  model_.distance = distance->value();
  model_.top = top->value();
  model_.left = left->value();
  model_.right = right->value();
  model_.bottom = bottom->value();
  return true;
}

// --- The mark table (MarkTableDialog) -------------------------------------------------------

namespace {

// Text cells of at most 64 characters.
class ShortTextDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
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
  table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  table->setMinimumSize(560, 330);
  layout->addWidget(table);
  setPath = new QPushButton("&Set Path-Name", this);
  layout->addWidget(setPath);
  connect(setPath, &QPushButton::clicked, this, [this, &ui] {
    const int row = std::max(0, table->currentRow());
    if (auto path = ui.ChooseFile({"", "Extended gerber data(RS274X)|*.*", "", false, true, false, {}})) {
      table->item(row, 2)->setText(Q(*path));
    }
  });
  AddButtons(layout, "&Ok", "&Cancel");
}

void MarkTableForm::Load() {
  for (int row = 0; row < composer::kMarks; ++row) {
    auto* number = new QTableWidgetItem(QString::number(row + 1));
    number->setFlags(Qt::ItemIsEnabled);
    table->setItem(row, 0, number);
    table->setItem(row, 1, new QTableWidgetItem(Q(model_.marks[static_cast<std::size_t>(row)].name)));
    table->setItem(row, 2, new QTableWidgetItem(Q(model_.marks[static_cast<std::size_t>(row)].path)));
  }
  table->setCurrentCell(0, 1);
}

bool MarkTableForm::Store() {
  std::array<composer::MarkEntry, composer::kMarks> marks;
  for (int row = 0; row < composer::kMarks; ++row) {
    marks[static_cast<std::size_t>(row)] = {S(table->item(row, 1)->text()), S(table->item(row, 2)->text())};
  }
  // A path too long for the settings is refused here, so that the table can be corrected.
  if (const std::string problem = composer::MarkTableProblem(marks); !problem.empty()) {
    QMessageBox::warning(this, windowTitle(), Q(problem));
    return false;
  }
  model_.marks = marks;
  return true;
}

// --- "Edit color & name layer" --------------------------------------------------------------

ColoursForm::ColoursForm(composer::ColoursDialog& model, QWidget* parent) : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  for (int i = 0; i < composer::kLayerSlots; ++i) {
    names[static_cast<std::size_t>(i)] = new QLineEdit(this);
    auto* swatch = new QPushButton(this);
    swatch->setFixedSize(40, 20);
    swatches[static_cast<std::size_t>(i)] = swatch;
    grid->addWidget(new QLabel(QString::number(i + 1), this), i % 9, (i / 9) * 3);
    grid->addWidget(names[static_cast<std::size_t>(i)], i % 9, (i / 9) * 3 + 1);
    grid->addWidget(swatch, i % 9, (i / 9) * 3 + 2);
    connect(swatch, &QPushButton::clicked, this, [this, i] {
      const QColor chosen = QColorDialog::getColor(ToQColor(colours_[static_cast<std::size_t>(i)]), this);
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
  swatches[static_cast<std::size_t>(i)]->setStyleSheet("background-color: " + ToQColor(colours_[static_cast<std::size_t>(i)]).name());
}

void ColoursForm::Load() {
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

// --- "Select export layer" ------------------------------------------------------------------

ExportForm::ExportForm(composer::ExportDialog& model, const composer::Settings& settings, platform::Interaction& ui,
                       QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model), ui_(ui) {
  auto* layout = new QHBoxLayout;
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(layout);
  auto* layerBox = new QGroupBox(this);
  auto* layerLayout = new QVBoxLayout(layerBox);
  layerLayout->setSpacing(1);
  for (int i = 0; i < composer::kLayerSlots; ++i) {
    layers[static_cast<std::size_t>(i)] = new QCheckBox(Q(settings.layerNames[static_cast<std::size_t>(i)]), layerBox);
    layerLayout->addWidget(layers[static_cast<std::size_t>(i)]);
  }
  layout->addWidget(layerBox);

  auto* right = new QVBoxLayout;
  layout->addLayout(right);
  auto* resolutionRow = new QHBoxLayout;
  auto* resolutionBox = new QGroupBox("Resolution [dpi]", this);
  resolutionBox_ = resolutionBox;
  auto* rl = new QGridLayout(resolutionBox);
  resolution = new QButtonGroup(this);
  for (int i = 0; i < static_cast<int>(composer::ExportDialog::kResolutionItems.size()); ++i) {
    auto* item = new QRadioButton(composer::ExportDialog::kResolutionItems[static_cast<std::size_t>(i)], resolutionBox);
    resolution->addButton(item, i);
    rl->addWidget(item, i % 6, i / 6);
  }
  resolutionRow->addWidget(resolutionBox);
  auto* dpiColumn = new QVBoxLayout;
  dpi = Spin(100, 65536, this);
  dpiLabel_ = new QLabel("Dpi", this);
  dpiColumn->addWidget(dpiLabel_);
  dpiColumn->addWidget(dpi);
  dpiColumn->addStretch();
  resolutionRow->addLayout(dpiColumn);
  right->addLayout(resolutionRow);
  // Choosing an item shows its value; "Other.." takes what is typed.
  connect(resolution, &QButtonGroup::idClicked, this, [this](int item) {
    composer::ExportDialog choice = model_;  // the model changes only on OK
    choice.ChooseResolution(item);
    dpi->setValue(choice.otherResolution);
    dpi->setEnabled(item == composer::ExportDialog::kOtherItem);
  });

  auto* widthBox = new QGroupBox("Increase/Decreace line width  [+/- mils]", this);
  auto* wl = new QGridLayout(widthBox);
  bothDirection = Decimal(3, 5, true, widthBox);
  horizontalLine = Decimal(3, 5, true, widthBox);
  wl->addWidget(new QLabel("Both direction", widthBox), 0, 0);
  wl->addWidget(bothDirection, 0, 1);
  wl->addWidget(new QLabel("Horizontal line", widthBox), 1, 0);
  wl->addWidget(horizontalLine, 1, 1);
  right->addWidget(widthBox);

  auto* grid = new QGridLayout;
  holeSize = Spin(0, composer::ExportDialog::kMaxHoleSize, this);
  noHole = new QLineEdit(this);
  noHole->setMaxLength(250);
  notes = new QLineEdit(this);
  notes->setMaxLength(static_cast<int>(lbm::kMaxNotes));
  techArea = new QCheckBox("Use tech. area", this);
  mirror = new QCheckBox("Mirror horizontal", this);
  grid->addWidget(new QLabel("Hole size in  pads :", this), 0, 0);
  grid->addWidget(holeSize, 0, 1);
  grid->addWidget(new QLabel("mils", this), 0, 2);
  grid->addWidget(new QLabel("D-code without  hole:", this), 1, 0);
  grid->addWidget(noHole, 1, 1, 1, 2);
  grid->addWidget(techArea, 2, 0);
  grid->addWidget(mirror, 2, 1);
  notesLabel_ = new QLabel("User notes", this);
  grid->addWidget(notesLabel_, 3, 0);
  grid->addWidget(notes, 3, 1, 1, 2);
  right->addLayout(grid);

  exportName = new QLabel(this);
  exportName->setStyleSheet("color: red");
  exportName->setWordWrap(true);
  exportNameButton = new QPushButton("&Export name", this);
  right->addWidget(exportName);
  right->addWidget(exportNameButton);
  auto* zoomBox = new QGroupBox("Zoom", this);
  zoomBox_ = zoomBox;
  auto* zl = new QHBoxLayout(zoomBox);
  zoom = new QButtonGroup(this);
  for (auto [id, text] : {std::pair{1, "fit page"}, {2, "2:1"}, {3, "3:1"}}) {
    auto* item = new QRadioButton(text, zoomBox);
    zoom->addButton(item, id);
    zl->addWidget(item);
  }
  right->addWidget(zoomBox);
  right->addStretch();
  connect(exportNameButton, &QPushButton::clicked, this, [this, &ui] {
    if (auto path = ui.ChooseFile({"", "Photoplotter  Bitmap(*.LBM)|*.LBM", "LBM", true, false, true, {}})) {
      name_ = *path;
      exportName->setText(Q(name_));
    }
  });
  AddButtons(outer, "OK", "Cancel");
}

void ExportForm::Load() {
  for (std::size_t i = 0; i < layers.size(); ++i) layers[i]->setChecked(model_.layers[i]);
  if (auto* item = resolution->button(model_.resolutionItem)) item->setChecked(true);
  dpi->setValue(model_.otherResolution);
  dpi->setEnabled(model_.resolutionItem == composer::ExportDialog::kOtherItem);
  bothDirection->setValue(model_.bothDirection);
  horizontalLine->setValue(model_.horizontalLine);
  holeSize->setValue(model_.holeSize);
  noHole->setText(Q(model_.noHoleText));
  techArea->setChecked(model_.useTechArea);
  notes->setText(Q(model_.notes));
  mirror->setChecked(model_.mirror);
  name_ = model_.exportName;
  exportName->setText(Q(name_));
  if (auto* item = zoom->button(std::clamp(model_.zoom, 1, 3))) item->setChecked(true);
  // The preview form draws on screen, paper or Clip.Bmp: no resolution, name or notes.
  const bool preview = model_.previewForm;
  for (QWidget* w : {resolutionBox_, static_cast<QWidget*>(dpi), dpiLabel_, notesLabel_, static_cast<QWidget*>(notes),
                     static_cast<QWidget*>(exportName), static_cast<QWidget*>(exportNameButton)}) {
    w->setVisible(!preview);
  }
  zoomBox_->setVisible(preview);
  adjustSize();
}

bool ExportForm::Store() {
  for (std::size_t i = 0; i < layers.size(); ++i) model_.layers[i] = layers[i]->isChecked();
  model_.resolutionItem = resolution->checkedId() < 0 ? model_.resolutionItem : resolution->checkedId();
  model_.otherResolution = dpi->value();
  model_.bothDirection = bothDirection->value();
  model_.horizontalLine = horizontalLine->value();
  model_.holeSize = holeSize->value();
  model_.noHoleText = S(noHole->text());
  model_.useTechArea = techArea->isChecked();
  model_.notes = S(notes->text());
  model_.mirror = mirror->isChecked();
  model_.exportName = name_;
  if (model_.previewForm && zoom->checkedId() > 0) model_.zoom = zoom->checkedId();
  if (const std::string problem = model_.Problem(); !problem.empty()) {
    ui_.ShowMessage(problem, platform::MessageStyle::Warning, platform::MessageButtons::Ok);
    return false;
  }
  return true;
}

// --- binding ----------------------------------------------------------------------------------

void AddComposerForms(QtInteraction::FormTable& forms, const composer::Settings& settings, platform::Interaction& ui) {
  forms.On<composer::DataFormatDialog>([](composer::DataFormatDialog& d, QWidget* parent) {
    DataFormatForm form(d, parent);
    return RunForm(form);
  });
  forms.On<composer::PanelizeDialog>([&settings](composer::PanelizeDialog& d, QWidget* parent) {
    PanelizeForm form(d, settings, parent);
    return RunForm(form);
  });
  forms.On<composer::MoveToDialog>([&settings](composer::MoveToDialog& d, QWidget* parent) {
    MoveForm form(d, settings, parent);
    return RunForm(form);
  });
  forms.On<composer::RelativeMoveDialog>([&settings](composer::RelativeMoveDialog& d, QWidget* parent) {
    MoveForm form(d, settings, parent);
    return RunForm(form);
  });
  forms.On<composer::SelectMarkDialog>([](composer::SelectMarkDialog& d, QWidget* parent) {
    SelectMarkForm form(d, parent);
    return RunForm(form);
  });
  forms.On<composer::UnitsDialog>([](composer::UnitsDialog& d, QWidget* parent) {
    UnitsForm form(d, parent);
    return RunForm(form);
  });
  forms.On<composer::MemoryDialog>([](composer::MemoryDialog& d, QWidget* parent) {
    MemoryForm form(d, parent);
    return RunForm(form);
  });
  forms.On<composer::AreaDialog>([&settings](composer::AreaDialog& d, QWidget* parent) {
    AreaForm form(d, settings, parent);
    return RunForm(form);
  });
  forms.On<composer::TechAreaDialog>([&settings](composer::TechAreaDialog& d, QWidget* parent) {
    TechAreaForm form(d, settings, parent);
    return RunForm(form);
  });
  forms.On<composer::MarkTableDialog>([&ui](composer::MarkTableDialog& d, QWidget* parent) {
    MarkTableForm form(d, ui, parent);
    return RunForm(form);
  });
  forms.On<composer::ColoursDialog>([](composer::ColoursDialog& d, QWidget* parent) {
    ColoursForm form(d, parent);
    return RunForm(form);
  });
  forms.On<composer::ExportDialog>([&settings, &ui](composer::ExportDialog& d, QWidget* parent) {
    ExportForm form(d, settings, ui, parent);
    return RunForm(form);
  });
}

}  // namespace ui_qt
