#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/qt/forms/form_base.h"

class QComboBox;
class QFileSystemModel;
class QTreeView;

namespace ui_qt {

// "Assign drill into mark": ten marks with their tool lines.
class AssignDrillForm : public FormBase {
  Q_OBJECT
 public:
  AssignDrillForm(composer::AssignDrillDialog& model, QWidget* parent = nullptr);
  void Load();
  std::array<QLabel*, composer::kDrillMarks> names{};
  std::array<QLineEdit*, composer::kDrillMarks> toolLines{};

 private:
  bool Store() override;
  composer::AssignDrillDialog& model_;
};

}  // namespace ui_qt
