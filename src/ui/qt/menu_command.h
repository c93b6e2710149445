#pragma once

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QStringList>

namespace ui_qt {

// A menu command with its keys: the program's own first, the desktop's usual ones beside them
// (Ctrl+O beside F3); the menu shows them all after the caption.
inline QAction* AddMenuCommand(QMenu* menu, const QString& caption, const QList<QKeySequence>& keys) {
  QAction* a = menu->addAction(caption);
  if (keys.isEmpty()) return a;
  a->setShortcuts(keys);
  if (keys.size() > 1) {
    QStringList shown;
    for (const QKeySequence& key : keys) shown << key.toString(QKeySequence::NativeText);
    a->setText(caption + "\t" + shown.join(", "));
  }
  return a;
}

}  // namespace ui_qt
