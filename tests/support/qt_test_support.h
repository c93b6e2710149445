#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

namespace testing_support {

// What the windows remember between runs (recent jobs, folders, geometry) goes to a directory of
// the test's own, never to the tester's configuration. Called first in main.
inline void IsolateWindowSettings() {
  static QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
}

// Runs `act` on the next modal window (dialog or message box) as soon as it is shown, so a test
// can answer a dialog that a command opens and waits for.
inline void WhenModal(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      act(modal);
    }
  });
  timer->start();
}

// The sample board shipped with the sources.
inline std::string Example(const std::string& name) { return std::string(DRUMPLOT_EXAMPLES) + "/" + name; }

}  // namespace testing_support
