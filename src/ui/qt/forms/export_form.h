#pragma once

#include "ui/qt/forms/form_base.h"

namespace ui_qt {

// "Select export layer".
class ExportForm : public FormBase {
  Q_OBJECT
 public:
  ExportForm(composer::ExportDialog& model, const composer::Settings& settings, platform::Interaction& ui,
             QWidget* parent = nullptr);
  void Load();
  std::array<QCheckBox*, composer::kLayerSlots> layers{};
  QButtonGroup* resolution;
  QSpinBox* dpi;
  QDoubleSpinBox *bothDirection, *horizontalLine;
  QSpinBox* holeSize;
  QLineEdit *noHole, *notes;
  QCheckBox *techArea, *mirror, *checkFirst;
  QLabel* exportName;
  QPushButton* exportNameButton;
  // The preview form's "Zoom": 1 "fit page", 2 "2:1", 3 "3:1".
  QButtonGroup* zoom;

 private:
  // What the preview form hides, and its "Zoom" group.
  QWidget *resolutionBox_, *dpiLabel_, *notesLabel_, *zoomBox_;

 private:
  bool Store() override;
  // The layers ticked and the resolution chosen in the form, before they are stored.
  std::array<bool, composer::kLayerSlots> TickedLayers() const;
  int ChosenResolution() const;
  composer::ExportDialog& model_;
  platform::Interaction& ui_;
  std::string name_;
  bool nameChosen_ = false;
};

}  // namespace ui_qt
