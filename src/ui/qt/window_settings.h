#pragma once

#include <QCoreApplication>
#include <QSettings>

namespace ui_qt {

// What the windows remember between runs (recent jobs, the last folder of each kind of file,
// window geometry): <XDG config directory>/drumplot/<program>.conf, beside the program's own
// settings. The job's and the machine's settings never go here.
inline QSettings WindowSettings() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, "drumplot", QCoreApplication::applicationName());
}

}  // namespace ui_qt
