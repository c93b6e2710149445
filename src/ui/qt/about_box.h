#pragma once

#include <QString>

class QWidget;

namespace ui_qt {

// The About box: the program, what it does, the suite's version.
void ShowAbout(QWidget* parent, const QString& program, const QString& description);

// The application object's names and icon for one of the suite's programs; call after the
// QApplication exists.
void NameApplication(const QString& program, const QString& displayName);

}  // namespace ui_qt
