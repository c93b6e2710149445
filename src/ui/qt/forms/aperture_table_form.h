#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/qt/forms/form_base.h"

class QComboBox;
class QFileSystemModel;
class QTreeView;

namespace ui_qt {

// The composer's aperture, drill and printer dialogs, each a form over its model like the
// others: Load() presets, OK stores, Cancel leaves the model alone.

// "Aperture table": D-codes 10..999 in a grid. Starting to edit a row beeps and marks it; only
// marked rows are stored, through the model's checks.
class ApertureTableForm : public FormBase {
  Q_OBJECT
 public:
  enum Column { kMarker, kDCode, kShape, kX, kY, kThird, kName, kColumns };
  ApertureTableForm(composer::ApertureTableDialog& model, platform::Interaction& ui, QWidget* parent = nullptr);
  void Load();
  QTableWidget* table;
  // The row of a D-code.
  static int RowOf(int dcode);

 private:
  bool Store() override;
  composer::ApertureTableDialog& model_;
  platform::Interaction& ui_;
  std::vector<bool> edited_;
  bool loading_ = false;
};

}  // namespace ui_qt
