#pragma once

// The composer's forms, and the table that gives each dialog model its form.

#include "ui/qt/forms/data_format_form.h"
#include "ui/qt/forms/panelize_form.h"
#include "ui/qt/forms/move_form.h"
#include "ui/qt/forms/select_mark_form.h"
#include "ui/qt/forms/units_form.h"
#include "ui/qt/forms/memory_form.h"
#include "ui/qt/forms/area_form.h"
#include "ui/qt/forms/tech_area_form.h"
#include "ui/qt/forms/mark_table_form.h"
#include "ui/qt/forms/colours_form.h"
#include "ui/qt/forms/export_form.h"
#include "ui/qt/forms/import_board_form.h"
#include "ui/qt/qt_interaction.h"

namespace ui_qt {

// Puts the form of each of the composer's dialog models into the window's table.
void AddComposerForms(QtInteraction::FormTable& forms, const composer::Settings& settings, platform::Interaction& ui);

}  // namespace ui_qt
