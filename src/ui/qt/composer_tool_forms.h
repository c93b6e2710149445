#pragma once

// The composer's aperture, drill and printer forms, and the desktop interaction with the
// printer choice.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/qt/forms/aperture_table_form.h"
#include "ui/qt/forms/import_aperture_form.h"
#include "ui/qt/forms/panelize_drill_form.h"
#include "ui/qt/forms/assign_drill_form.h"
#include "ui/qt/forms/printer_form.h"
#include "ui/qt/qt_interaction.h"

namespace ui_qt {

// Puts these forms into the window's table. `model` gives "Assign drill to mark" its dialog.
void AddComposerToolForms(QtInteraction::FormTable& forms, composer::MainWindow& model, platform::Interaction& ui);

// The desktop interaction of filmsetter: QtInteraction with the printer choice.
class ComposerInteraction : public QtInteraction {
 public:
  using QtInteraction::QtInteraction;
  std::unique_ptr<platform::Printer> ChoosePrinter() override;
  // The printers offered (tests replace the printing system's list).
  std::function<std::vector<std::string>()> listPrinters;
};

}  // namespace ui_qt
