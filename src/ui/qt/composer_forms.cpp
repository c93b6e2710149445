/*
 * Registers, in the window's form table, one handler per composer dialog model type. Each handler
 * builds the matching Qt form around the model on the stack, runs it through RunForm, and returns
 * that result as whether the dialog was accepted. Handlers capture `settings` and `ui` by
 * reference, so both must outlive the table and every dialog it shows.
 */
#include "ui/qt/composer_forms.h"

#include <QDialog>

#include "ui/qt/form_fields.h"

namespace ui_qt {

// --- binding ----------------------------------------------------------------------------------

void AddComposerForms(QtInteraction::FormTable& forms, const composer::Settings& settings, platform::Interaction& ui) {
  // Forms that need only the dialog model capture nothing.
  forms.On<composer::DataFormatDialog>([](composer::DataFormatDialog& d, QWidget* parent) {
    DataFormatForm form(d, parent);
    return RunForm(form);
  });
  forms.On<composer::PanelizeDialog>([&settings](composer::PanelizeDialog& d, QWidget* parent) {
    PanelizeForm form(d, settings, parent);
    return RunForm(form);
  });
  // MoveForm is constructed from both the absolute and the relative move models, so one form class
  // serves both dialogs.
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
  forms.On<composer::ImportBoardDialog>([](composer::ImportBoardDialog& d, QWidget* parent) {
    ImportBoardForm form(d, parent);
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
  // The mark table form is handed the interaction as well as the model.
  forms.On<composer::MarkTableDialog>([&ui](composer::MarkTableDialog& d, QWidget* parent) {
    MarkTableForm form(d, ui, parent);
    return RunForm(form);
  });
  forms.On<composer::ColoursDialog>([](composer::ColoursDialog& d, QWidget* parent) {
    ColoursForm form(d, parent);
    return RunForm(form);
  });
  // The export form is the only composer form given both the settings and the interaction.
  forms.On<composer::ExportDialog>([&settings, &ui](composer::ExportDialog& d, QWidget* parent) {
    ExportForm form(d, settings, ui, parent);
    return RunForm(form);
  });
}

}  // namespace ui_qt
