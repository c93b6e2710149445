/*
 * Provides the Qt side of the platform's user interaction, plus two program-wide helpers.
 * QtInteraction routes each message box, dialog form and file chooser through OnWindowThread. That
 * call runs the work at once on the GUI thread, or hands it there and blocks the calling worker
 * until the answer is stored in a local captured by reference. Progress reaches the gauge directly
 * on the GUI thread or through a non-blocking queued call otherwise, and the gauge's atomic cancel
 * flag is the answer. CloseOnStopSignal polls for a stop signal and records it in closingSignal,
 * which ExitStatus turns into 128 + signal.
 */
#include "ui/qt/qt_interaction.h"

#include "ui/qt/window_settings.h"

#include "platform/printable.h"

#include <QEvent>
#include <QLabel>

#include <QApplication>
#include <cstdio>
#include <unistd.h>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include "platform/cancel.h"

#include "ui/qt/progress_gauge.h"

namespace ui_qt {

namespace {

// The stop signal that ended the program, or 0 while there is none; it is set just before exiting.
int closingSignal = 0;

}  // namespace

namespace {

// Sets each label to plain text as it is first shown.
class PlainTextLabels : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* object, QEvent* event) override {
    // Polish arrives before a widget is first shown, so the format is fixed before any text is
    // drawn; returning false lets every event go on as usual.
    if (event->type() == QEvent::Polish) {
      if (auto* label = qobject_cast<QLabel*>(object)) label->setTextFormat(Qt::PlainText);
    }
    return false;
  }
};

}  // namespace

void ShowLabelsAsPlainText() { qApp->installEventFilter(new PlainTextLabels(qApp)); }

void CloseOnStopSignal(QWidget& window, std::function<void()> keep) {
  platform::InstallCancelHandlers();
  auto* timer = new QTimer(&window);
  // Counts consecutive ticks with a signal pending; it is shared so the non-mutable lambda can
  // change it.
  auto seen = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, &window, [seen, keep] {
    const int signal = platform::CancelSignal();
    if (signal == 0) {
      *seen = 0;
      return;
    }
    // A few ticks later, so that running work sees the stop first and unwinds (it removes its
    // temporary files); a modal question is not waited for.
    if (++*seen < 3) return;
    closingSignal = signal;
    if (keep) {
      // An exception from keep is printed and the exit goes on regardless.
      try {
        keep();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
      }
    }
    // _exit skips stdio's own flushing and all destructors, so buffered output is written here;
    // SIGTERM (15) gives status 143.
    std::fflush(nullptr);
    ::_exit(128 + signal);
  });
  // Polls ten times a second; since three ticks are needed, the program ends about 300 ms after
  // the signal is first seen.
  timer->start(100);
}

int ExitStatus(int status) { return closingSignal != 0 ? 128 + closingSignal : status; }

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageStyle;

namespace {

bool OnGuiThread() { return QThread::currentThread() == qApp->thread(); }

}  // namespace

void QtInteraction::OnWindowThread(const std::function<void()>& work) {
  // A blocking queued call made from the GUI thread would wait on itself forever, so the work runs
  // directly there.
  if (OnGuiThread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
}

MessageAnswer QtInteraction::ShowMessage(std::string_view text, MessageStyle style, MessageButtons buttons,
                                         std::string_view caption) {
  MessageAnswer answer = MessageAnswer::Cancel;
  const QString body = Q(platform::Printable(text, true)), title = caption.empty() ? QApplication::applicationDisplayName() : Q(caption);
  OnWindowThread([&] {
    QMessageBox box(window_);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(body);
    switch (style) {
      case MessageStyle::Information: box.setIcon(QMessageBox::Information); break;
      case MessageStyle::Warning: box.setIcon(QMessageBox::Warning); break;
      case MessageStyle::Error: box.setIcon(QMessageBox::Critical); break;
      case MessageStyle::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
      case MessageButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
      case MessageButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
      case MessageButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
      case MessageButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
      case QMessageBox::Ok: answer = MessageAnswer::Ok; break;
      case QMessageBox::Yes: answer = MessageAnswer::Yes; break;
      case QMessageBox::No: answer = MessageAnswer::No; break;
      // Any other result, such as Cancel or a box closed without a button, counts as Cancel,
      // except that a box whose only button is Ok always answers Ok.
      default: answer = buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel; break;
    }
  });
  return answer;
}

bool QtInteraction::ShowModal(platform::ModalDialog& dialog) {
  bool accepted = false;
  OnWindowThread([&] {
    // An empty answer means no form is bound to this dialog's type: the user is told, and the
    // dialog counts as not accepted.
    if (const std::optional<bool> answer = forms_.Ask(dialog, window_.data())) {
      accepted = *answer;
      return;
    }
    QMessageBox::warning(window_, QApplication::applicationDisplayName(),
                         "The window \"" + Q(dialog.Caption()) + "\" is not available in this version.");
  });
  return accepted;
}

QString QtInteraction::QtFilter(const std::string& filter) {
  const QStringList parts = Q(filter).split('|');
  QStringList filters;
  // Parts come in name/pattern pairs, and a trailing name without patterns is dropped. For
  // example, "Gerber (*.gbr;*.pho)|*.gbr;*.pho" yields "Gerber (*.gbr *.GBR *.pho *.PHO)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i].trimmed();
    // The name often repeats its patterns in parentheses; Qt reads the last ones as the patterns.
    if (name.endsWith(')') && name.contains('(')) name = name.left(name.lastIndexOf('(')).trimmed();
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      // Each pattern appears as written, then in lower and upper case, skipping repeats, so "*.*"
      // appears once.
      for (const QString& variant : {p.trimmed(), p.trimmed().toLower(), p.trimmed().toUpper()}) {
        if (!patterns.contains(variant)) patterns << variant;
      }
    }
    filters << name + " (" + patterns.join(' ') + ")";
  }
  return filters.join(";;");
}

std::optional<std::string> QtInteraction::ChooseFile(const platform::FileChoice& choice) {
  std::optional<std::string> chosen;
  OnWindowThread([&] {
    QFileDialog dialog(window_, Q(choice.title.empty() ? (choice.save ? "Save as" : "Open") : choice.title));
    dialog.setNameFilters(QtFilter(choice.filter).split(";;"));
    // The chooser's second filter is preselected where a program offers Gerber data first.
    if (choice.filter.find("(*.gbr;*.pho)") != std::string::npos && dialog.nameFilters().size() > 1) {
      dialog.selectNameFilter(dialog.nameFilters()[1]);
    }
    if (!choice.defaultExtension.empty()) dialog.setDefaultSuffix(Q(choice.defaultExtension));
    // Each kind of file opens where the last one of its kind was chosen.
    const QString folderKey = "folders/" + Q(choice.defaultExtension.empty() ? choice.title : choice.defaultExtension);
    // An explicit initial directory wins; otherwise the remembered folder is used only if it still
    // exists.
    if (!choice.initialDirectory.empty()) {
      dialog.setDirectory(Q(choice.initialDirectory));
    } else if (const QString last = WindowSettings().value(folderKey).toString(); !last.isEmpty() && QDir(last).exists()) {
      dialog.setDirectory(last);
    }
    if (choice.save) {
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      if (!choice.overwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(choice.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      chosen = S(dialog.selectedFiles().front());
      // The remembered folder is updated only on acceptance; cancelling returns no value.
      WindowSettings().setValue(folderKey, QFileInfo(dialog.selectedFiles().front()).absolutePath());
    }
  });
  return chosen;
}

bool QtInteraction::Progress(double fraction, std::string_view status) {
  // The guarded pointer is read once, so the check and the calls below use the same gauge.
  ProgressGauge* gauge = gauge_;
  if (!gauge) return true;
  if (OnGuiThread()) {
    gauge->SetProgress(fraction, Q(status));
    // Lets the window repaint and handle a Cancel click while work runs on this thread.
    QApplication::processEvents();
  } else {
    QMetaObject::invokeMethod(gauge, [gauge, fraction, text = Q(status)] { gauge->SetProgress(fraction, text); },
                              Qt::QueuedConnection);
  }
  // True means continue; without a gauge, work always continues.
  return !gauge->Cancelled();
}

}  // namespace ui_qt
