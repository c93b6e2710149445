/*
 * Declares the layer colour form; clicking a swatch changes only colours_ until Store copies it
 * into the model.
 */
#pragma once

#include "ui/qt/forms/form_base.h"

namespace ui_qt {

class ColoursForm : public FormBase {
  Q_OBJECT
 public:
  ColoursForm(composer::ColoursDialog& model, QWidget* parent = nullptr);
  void Load();
  std::array<QLineEdit*, composer::kLayerSlots> names{};
  std::array<QPushButton*, composer::kLayerSlots> swatches{};

 private:
  void ShowSwatch(int slot);
  bool Store() override;
  composer::ColoursDialog& model_;
  std::array<platform::Colour, composer::kLayerSlots> colours_{};
};

}  // namespace ui_qt
