#pragma once

// The console's forms, and the table that gives each dialog model its form.

#include "ui/qt/forms/plot_form.h"
#include "ui/qt/forms/stick_file_form.h"
#include "ui/qt/forms/upload_start_form.h"
#include "ui/qt/forms/setup_table_form.h"
#include "ui/qt/forms/print_options_form.h"
#include "ui/qt/forms/test_grid_form.h"
#include "ui/qt/forms/lightbar_form.h"
#include "ui/qt/forms/multi_lightbar_form.h"
#include "ui/qt/forms/alignment_light_form.h"
#include "ui/qt/forms/printer_choice_form.h"
#include "ui/qt/qt_interaction.h"

namespace ui_qt {

// Puts the form of each of the console's dialogs into the window's table.
void AddConsoleForms(QtInteraction::FormTable& forms, console::ConsoleWindow& root, platform::Interaction& ui);

}  // namespace ui_qt
