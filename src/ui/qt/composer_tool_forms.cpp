#include "ui/qt/composer_tool_forms.h"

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


QString Number(double v) { return QString::number(v, 'f', 2); }

// The grid's editors: the shape list, sizes within the mask, names of at most 128 characters.
class ApertureDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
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
      spin->interpretText();
      model->setData(index, Number(spin->value()));
    } else {
      QStyledItemDelegate::setModelData(editor, model, index);
    }
  }
};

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
  table = new QTableWidget(engine::kLastDCode - engine::kFirstDCode + 1, kColumns, this);
  table->setHorizontalHeaderLabels({"", "D-code", "Shape", "X", "Y", "Rotation/Int.Dia.", "Custom Name"});
  table->verticalHeader()->hide();
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
  table->setItemDelegate(new ApertureDelegate(table));
  table->setColumnWidth(kMarker, 14);
  table->setColumnWidth(kName, 160);
  table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  layout->addWidget(table);
  resize(720, 520);
  // Starting to edit a row beeps and marks it, as the table's editors always did.
  connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (loading_) return;
    const std::size_t row = static_cast<std::size_t>(item->row());
    if (!edited_[row]) {
      QApplication::beep();
      edited_[row] = true;
      loading_ = true;
      table->item(item->row(), kMarker)->setText("*");
      loading_ = false;
    }
  });
  AddButtons(layout, "&Save", "&Cancel");
}

void ApertureTableForm::Load() {
  loading_ = true;
  edited_.assign(static_cast<std::size_t>(table->rowCount()), false);
  for (int d = engine::kFirstDCode; d <= engine::kLastDCode; ++d) {
    const engine::ApertureTableRow& r = model_.rows[static_cast<std::size_t>(d)];
    const int row = RowOf(d);
    const QString cells[kColumns] = {model_.edited[static_cast<std::size_t>(d)] ? "*" : "",
                                     QString::number(d),
                                     r.shape >= 0 && r.shape <= 8 ? composer::kShapeNames[static_cast<std::size_t>(r.shape)] : "None",
                                     Number(r.sizeX),
                                     Number(r.sizeY),
                                     Number(r.third),
                                     Q(r.customName)};
    for (int c = 0; c < kColumns; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      if (c == kMarker || c == kDCode) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      if (c >= kX && c <= kThird) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table->setItem(row, c, item);
    }
  }
  loading_ = false;
}

bool ApertureTableForm::Store() {
  composer::ApertureTableDialog edited = model_;  // the model changes only when every row is taken
  for (int row = 0; row < table->rowCount(); ++row) {
    if (!edited_[static_cast<std::size_t>(row)]) continue;
    const int d = row + engine::kFirstDCode;
    auto value = [&](int c, bool& ok) { return table->item(row, c)->text().toDouble(&ok); };
    bool okX = false, okY = false, okT = false;
    const double x = value(kX, okX), y = value(kY, okY), t = value(kThird, okT);
    std::string reason = !okX || !okY || !okT ? "sizes are mils from 0 to 99999.99"
                                                : edited.SetRow(d, ShapeCode(table->item(row, kShape)->text()), x, y, t);
    if (!reason.empty()) {
      const QString message = QString("D%1: ").arg(d) + Q(reason);
      ui_.ShowMessage(S(message), platform::MessageStyle::Error, platform::MessageButtons::Ok);
      table->setCurrentCell(row, kX);
      return false;
    }
    edited.rows[static_cast<std::size_t>(d)].customName = S(table->item(row, kName)->text().left(128));
  }
  model_ = edited;
  return true;
}

// --- "Import aperture" ----------------------------------------------------------------------

namespace {

// The type box's entries: name and mask, from the model's filter text.
std::vector<std::pair<QString, QString>> ApertureTypes() {
  const QStringList parts = QString(composer::ImportApertureDialog::kFilter).split('|');
  std::vector<std::pair<QString, QString>> types;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) types.emplace_back(parts[i], parts[i + 1]);
  return types;
}

}  // namespace

ImportApertureForm::ImportApertureForm(composer::ImportApertureDialog& model, QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Files", this), 0, 0);
  grid->addWidget(new QLabel("Directory tree", this), 0, 1);
  files = new QListWidget(this);
  tree_ = new QFileSystemModel(this);
  tree_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  tree_->setRootPath(QDir::rootPath());
  directories = new QTreeView(this);
  directories->setModel(tree_);
  for (int c = 1; c < tree_->columnCount(); ++c) directories->hideColumn(c);
  directories->header()->hide();
  grid->addWidget(files, 1, 0);
  grid->addWidget(directories, 1, 1);
  grid->addWidget(new QLabel("Aperture type", this), 2, 0);
  type = new QComboBox(this);
  for (const auto& [name, mask] : ApertureTypes()) type->addItem(name, mask);
  grid->addWidget(type, 3, 0);
  layout->addLayout(grid);
  resize(620, 420);
  connect(directories, &QTreeView::clicked, this, [this](const QModelIndex& index) { ShowDirectory(tree_->filePath(index)); });
  connect(type, &QComboBox::currentIndexChanged, this, [this] { ShowDirectory(directory_); });
  connect(files, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  AddButtons(layout, "OK", "Cancel");
}

void ImportApertureForm::ShowDirectory(const QString& directory) {
  directory_ = directory;
  files->clear();
  const QString mask = type->currentData().toString();
  const QDir dir(directory);
  // Files come from systems that do not tell case apart.
  const QStringList names = dir.entryList({mask, mask.toUpper()}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
  for (const QString& name : names) files->addItem(name);
  const QModelIndex index = tree_->index(directory);
  if (index.isValid()) {
    directories->setCurrentIndex(index);
    directories->scrollTo(index);
  }
}

void ImportApertureForm::Load() {
  {
    const QSignalBlocker block(type);
    type->setCurrentIndex(std::clamp(model_.filterIndex, 0, type->count() - 1));
  }
  QString start = model_.file.empty() ? QDir::currentPath() : QFileInfo(Q(model_.file)).absolutePath();
  ShowDirectory(start);
  if (!model_.file.empty()) {
    const auto found = files->findItems(QFileInfo(Q(model_.file)).fileName(), Qt::MatchExactly);
    if (!found.isEmpty()) files->setCurrentItem(found.front());
  }
}

bool ImportApertureForm::Store() {
  QListWidgetItem* item = files->currentItem();
  if (!item) return false;  // OK needs a file
  model_.file = S(QDir(directory_).filePath(item->text()));
  model_.ChooseFilter(type->currentIndex());
  return true;
}

// --- "Panelize drill" and "Assign drill into mark" -------------------------------------------

PanelizeDrillForm::PanelizeDrillForm(composer::PanelizeDrillDialog& model, const composer::Settings& settings,
                                     platform::Interaction& ui, std::function<void()> assign, QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* reminder = new QLabel(Q(composer::kFormatReminder), this);
  reminder->setStyleSheet("color: red; font-weight: bold");
  layout->addWidget(reminder);
  inputButton = new QPushButton("Import file", this);
  inputName = new QLabel("Import file name:", this);
  outputButton = new QPushButton("Export file", this);
  outputName = new QLabel(" Export (panelized) file name", this);
  for (QLabel* l : {inputName, outputName}) l->setStyleSheet("color: blue");
  auto* files = new QGridLayout;
  files->addWidget(inputButton, 0, 0);
  files->addWidget(inputName, 0, 1);
  files->addWidget(outputButton, 1, 0);
  files->addWidget(outputName, 1, 1);
  layout->addLayout(files);
  assignButton = new QPushButton("Assign drill to mark", this);
  layout->addWidget(assignButton);
  auto* offset = new QGroupBox("Offset Gerber data from Drill data", this);
  auto* ol = new QGridLayout(offset);
  const QString unit = settings.InchMode() ? "inch" : "mm";
  for (auto [row, caption, field] : {std::tuple{0, "dX", &dx}, {1, "dY", &dy}}) {
    *field = new QDoubleSpinBox(offset);
    (*field)->setDecimals(3);
    (*field)->setRange(-999.999, 999.999);  // the mask "###.###"
    (*field)->setButtonSymbols(QAbstractSpinBox::NoButtons);
    ol->addWidget(new QLabel(caption, offset), row, 0);
    ol->addWidget(*field, row, 1);
    ol->addWidget(new QLabel(unit, offset), row, 2);
  }
  layout->addWidget(offset);
  connect(inputButton, &QPushButton::clicked, this, [this, &ui] {
    if (auto path = ui.ChooseFile({"", "Excellon dril (*.drl)|*.DRL|All drill extension (*.*)|*.*", "", false, true, false, {}})) {
      input_ = *path;
      inputName->setText(Q(input_));
    }
  });
  connect(outputButton, &QPushButton::clicked, this, [this, &ui] {
    if (auto path =
            ui.ChooseFile({"", "Excellon drill (*.drl)|*.drl|All drill extension(*.*}|*.*", "drl", true, false, true, {}})) {
      output_ = *path;
      outputName->setText(Q(output_));
    }
  });
  connect(assignButton, &QPushButton::clicked, this, [assign = std::move(assign)] {
    if (assign) assign();
  });
  AddButtons(layout, "&Ok", "&Cancel");
}

void PanelizeDrillForm::Load() {
  input_ = model_.inputFile;
  output_ = model_.outputFile;
  inputName->setText(input_.empty() ? "Import file name:" : Q(input_));
  outputName->setText(output_.empty() ? " Export (panelized) file name" : Q(output_));
  dx->setValue(model_.dx);
  dy->setValue(model_.dy);
}

bool PanelizeDrillForm::Store() {
  model_.inputFile = input_;
  model_.outputFile = output_;
  model_.dx = dx->value();
  model_.dy = dy->value();
  return true;
}

AssignDrillForm::AssignDrillForm(composer::AssignDrillDialog& model, QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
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
  for (std::size_t i = 0; i < names.size(); ++i) {
    names[i]->setText(Q(model_.marks[i].name));
    toolLines[i]->setText(Q(model_.marks[i].toolLine));
  }
}

bool AssignDrillForm::Store() {
  for (std::size_t i = 0; i < names.size(); ++i) model_.marks[i].toolLine = S(toolLines[i]->text());
  return true;
}

// --- the printer choice ---------------------------------------------------------------------

PrinterForm::PrinterForm(PrinterChoice& model, platform::Interaction& ui, QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model), ui_(ui) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Printer", this));
  printer = new QComboBox(this);
  printer->setMinimumWidth(300);
  layout->addWidget(printer);
  AddButtons(layout, "OK", "Cancel");
}

void PrinterForm::Load() {
  printer->clear();
  for (const std::string& name : model_.printers) printer->addItem(Q(name));
  printer->addItem("PDF file...");
  printer->setCurrentIndex(std::clamp(model_.selected, 0, printer->count() - 1));
}

bool PrinterForm::Store() {
  const int index = printer->currentIndex();
  if (index == static_cast<int>(model_.printers.size())) {
    auto path = ui_.ChooseFile({"", "PDF document (*.pdf)|*.pdf", "pdf", true, false, true, {}});
    if (!path) return false;
    model_.pdfFile = *path;
  }
  model_.selected = index;
  return true;
}

std::unique_ptr<platform::Printer> ComposerInteraction::ChoosePrinter() {
  PrinterChoice choice;
  if (listPrinters) {
    choice.printers = listPrinters();
  } else {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
      if (dests[i].instance) continue;
      if (dests[i].is_default) {
        choice.printers.insert(choice.printers.begin(), dests[i].name);
      } else {
        choice.printers.emplace_back(dests[i].name);
      }
    }
    cupsFreeDests(count, dests);
  }
  if (!ShowModal(choice)) return nullptr;
  try {
    if (choice.selected >= static_cast<int>(choice.printers.size())) return platform::OpenPdfFilePrinter(choice.pdfFile);
    return platform::OpenCupsPrinter(choice.printers[static_cast<std::size_t>(choice.selected)]);
  } catch (const std::exception& e) {
    ShowMessage(e.what(), platform::MessageStyle::Error, platform::MessageButtons::Ok);
    return nullptr;
  }
}

// --- binding ----------------------------------------------------------------------------------

void AddComposerToolForms(QtInteraction::FormTable& forms, composer::MainWindow& model, platform::Interaction& ui) {
  forms.On<composer::ApertureTableDialog>([&ui](composer::ApertureTableDialog& d, QWidget* parent) {
    ApertureTableForm form(d, ui, parent);
    return RunForm(form);
  });
  forms.On<composer::ImportApertureDialog>([](composer::ImportApertureDialog& d, QWidget* parent) {
    ImportApertureForm form(d, parent);
    return RunForm(form);
  });
  forms.On<composer::PanelizeDrillDialog>([&model, &ui](composer::PanelizeDrillDialog& d, QWidget* parent) {
    PanelizeDrillForm form(d, model.settings, ui, [&model] { model.AssignDrillToMarks(); }, parent);
    return RunForm(form);
  });
  forms.On<composer::AssignDrillDialog>([](composer::AssignDrillDialog& d, QWidget* parent) {
    AssignDrillForm form(d, parent);
    return RunForm(form);
  });
  forms.On<PrinterChoice>([&ui](PrinterChoice& d, QWidget* parent) {
    PrinterForm form(d, ui, parent);
    return RunForm(form);
  });
}

}  // namespace ui_qt
