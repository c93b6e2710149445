/*
 * Builds the aperture import form: a tree of directories, a list of the readable files in the
 * chosen directory that match the selected type, and the type box. Clicking a directory or
 * changing the type runs ShowDirectory, which remembers the directory and refills the list. Load()
 * picks the stored type and opens the stored file's folder with that file selected, or the current
 * directory when no file is stored. Store() needs a selected file, and writes its full path and
 * the type index to the model.
 */
#include "ui/qt/forms/import_aperture_form.h"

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

// --- "Import aperture" ----------------------------------------------------------------------

namespace {

// The type box's entries: name and mask, from the model's filter text.
std::vector<std::pair<QString, QString>> ApertureTypes() {
  // The filter text is alternating name and mask pieces separated by '|'. For example,
  // "A|*.x|B|*.y" gives the pairs (A, *.x) and (B, *.y), and an odd last piece is dropped.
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
  // The tree lists directories only. Files are shown in the separate list.
  tree_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  tree_->setRootPath(QDir::rootPath());
  directories = new QTreeView(this);
  directories->setModel(tree_);
  // Only the name column is kept in the tree.
  for (int c = 1; c < tree_->columnCount(); ++c) directories->hideColumn(c);
  directories->header()->hide();
  grid->addWidget(files, 1, 0);
  grid->addWidget(directories, 1, 1);
  grid->addWidget(new QLabel("Aperture type", this), 2, 0);
  type = new QComboBox(this);
  // Each entry's data is its mask, which ShowDirectory reads back through currentData().
  for (const auto& [name, mask] : ApertureTypes()) type->addItem(name, mask);
  grid->addWidget(type, 3, 0);
  layout->addLayout(grid);
  resize(620, 420);
  connect(directories, &QTreeView::clicked, this, [this](const QModelIndex& index) { ShowDirectory(tree_->filePath(index)); });
  // A new type lists the same directory again with the new mask.
  connect(type, &QComboBox::currentIndexChanged, this, [this] { ShowDirectory(directory_); });
  // A double click acts like OK, so it still needs a current file in Store().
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
  // A directory the tree model cannot index leaves the tree selection as it was.
  if (index.isValid()) {
    directories->setCurrentIndex(index);
    directories->scrollTo(index);
  }
}

void ImportApertureForm::Load() {
  {
    // Blocked so that the type change does not list directory_ before the start directory is
    // known.
    const QSignalBlocker block(type);
    type->setCurrentIndex(std::clamp(model_.filterIndex, 0, type->count() - 1));
  }
  // The stored file's folder is shown, or the current directory when no file is stored.
  QString start = model_.file.empty() ? QDir::currentPath() : QFileInfo(Q(model_.file)).absolutePath();
  ShowDirectory(start);
  if (!model_.file.empty()) {
    const auto found = files->findItems(QFileInfo(Q(model_.file)).fileName(), Qt::MatchExactly);
    // A stored file that is no longer listed leaves nothing selected.
    if (!found.isEmpty()) files->setCurrentItem(found.front());
  }
}

bool ImportApertureForm::Store() {
  QListWidgetItem* item = files->currentItem();
  // This return keeps the dialog open.
  if (!item) return false;  // OK needs a file
  // Joins the shown directory with the selected file name.
  model_.file = S(QDir(directory_).filePath(item->text()));
  model_.ChooseFilter(type->currentIndex());
  return true;
}

}  // namespace ui_qt
