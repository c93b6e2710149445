/*
 * Binds each console dialog model type to its Qt form in the window's form table. Each handler
 * builds the form on the stack, runs it modally, and returns whether it was accepted. `root` and
 * `ui` are captured by reference, so they must outlive the table.
 */
#include "ui/qt/console_forms.h"

#include <QDialog>

#include "ui/qt/form_fields.h"

namespace ui_qt {

// --- the binder -------------------------------------------------------------------------------

void AddConsoleForms(QtInteraction::FormTable& forms, console::ConsoleWindow& root, platform::Interaction& ui) {
  // The plot form ignores its dialog model and works on the console window itself.
  forms.On<console::PlotDialog>([&root](console::PlotDialog&, QWidget* parent) {
    PlotForm form(root, parent);
    return RunForm(form);
  });
  forms.On<console::StickFileDialog>([&ui](console::StickFileDialog& d, QWidget* parent) {
    StickFileForm form(d, ui, parent);
    return RunForm(form);
  });
  forms.On<console::UploadStartDialog>([](console::UploadStartDialog& d, QWidget* parent) {
    UploadStartForm form(d, parent);
    // This form and the print options form are run with exec() rather than RunForm. They count as
    // accepted only on QDialog::Accepted.
    return form.exec() == QDialog::Accepted;
  });
  forms.On<console::SetupTableEditor>([](console::SetupTableEditor& d, QWidget* parent) {
    SetupTableForm form(d, parent);
    return RunForm(form);
  });
  forms.On<console::PrintOptionsDialog>([](console::PrintOptionsDialog& d, QWidget* parent) {
    PrintOptionsForm form(d, parent);
    return form.exec() == QDialog::Accepted;
  });
  forms.On<console::TestGridDialog>([](console::TestGridDialog& d, QWidget* parent) {
    TestGridForm form(d, parent);
    return RunForm(form);
  });
  forms.On<console::LightbarDialog>([](console::LightbarDialog& d, QWidget* parent) {
    LightbarForm form(d, parent);
    return RunForm(form);
  });
  forms.On<console::MultiLightbarDialog>([](console::MultiLightbarDialog& d, QWidget* parent) {
    MultiLightbarForm form(d, parent);
    return RunForm(form);
  });
  forms.On<console::AlignmentLightDialog>([&root](console::AlignmentLightDialog& d, QWidget* parent) {
    // The alignment light form also gets the console's setup table.
    AlignmentLightForm form(d, root.table, parent);
    return RunForm(form);
  });
}

}  // namespace ui_qt
