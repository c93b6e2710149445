/*
 * Declares the panelize drill form: public widgets for the two file choices, the assign button and
 * the offset, plus private copies of the chosen paths that Store writes into the referenced
 * PanelizeDrillDialog.
 */
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/qt/forms/form_base.h"

class QComboBox;
class QFileSystemModel;
class QTreeView;

namespace ui_qt {

// "Panelize drill": the two files, the mark assignment and the offset.
class PanelizeDrillForm : public FormBase {
  Q_OBJECT
 public:
  PanelizeDrillForm(composer::PanelizeDrillDialog& model, const composer::Settings& settings, platform::Interaction& ui,
                    std::function<void()> assign, QWidget* parent = nullptr);
  void Load();
  QLabel *inputName, *outputName;
  QPushButton *inputButton, *outputButton, *assignButton;
  QDoubleSpinBox *dx, *dy;

 private:
  bool Store() override;
  composer::PanelizeDrillDialog& model_;
  std::string input_, output_;
};

}  // namespace ui_qt
