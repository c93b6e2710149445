/*
 * Gives each of the suite's Qt programs its About box and its application names and icon. The
 * version is the DRUMPLOT_VERSION string macro, joined to the literal text when compiled.
 */
#include "ui/qt/about_box.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

namespace ui_qt {

void ShowAbout(QWidget* parent, const QString& program, const QString& description) {
  // Only the description is HTML-escaped. The program name goes into the heading as it is.
  QMessageBox::about(parent, "About " + program,
                     "<h3>" + program + "</h3><p>" + description.toHtmlEscaped() +
                         "</p><p>drumplot photoplotter suite, version " DRUMPLOT_VERSION "</p>");
}

void NameApplication(const QString& program, const QString& displayName) {
  QApplication::setApplicationName(program);
  QApplication::setApplicationDisplayName(displayName);
  QApplication::setApplicationVersion(DRUMPLOT_VERSION);
  // The desktop file name and the icon resource share one name built from `program`, so each
  // program needs an icon of that name among its resources.
  QApplication::setDesktopFileName("drumplot-" + program);
  QApplication::setWindowIcon(QIcon(":/icons/drumplot-" + program + ".svg"));
}

}  // namespace ui_qt
