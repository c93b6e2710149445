#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/qt/forms/form_base.h"

class QComboBox;
class QFileSystemModel;
class QTreeView;

namespace ui_qt {

// "Import aperture": directory tree, the files of the chosen type, the type box.
class ImportApertureForm : public FormBase {
  Q_OBJECT
 public:
  ImportApertureForm(composer::ImportApertureDialog& model, QWidget* parent = nullptr);
  void Load();
  // Shows the files of `directory` that match the chosen type.
  void ShowDirectory(const QString& directory);
  QTreeView* directories;
  QListWidget* files;
  QComboBox* type;

 private:
  bool Store() override;
  composer::ImportApertureDialog& model_;
  QFileSystemModel* tree_;
  QString directory_;
};

}  // namespace ui_qt
