#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

namespace testing_support {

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
