#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "platform/dialog_table.h"
#include "platform/interaction.h"
#include "ui/qt/progress_gauge.h"

namespace ui_qt {

// A stop signal (SIGINT, SIGTERM) to a program showing its window ends it within a moment, asking
// nothing (nobody may be there to answer, and a question may already be up): work that polls the
// stop takes it as its cancel, then `keep` saves what must not be lost (the setup table's changes,
// a changed job into its recovery file) and the program exits 128 + the signal. `ExitStatus`
// gives the program's status otherwise: `status` from the event loop.
void CloseOnStopSignal(QWidget& window, std::function<void()> keep = {});
int ExitStatus(int status);
// Every label of the program shows its text as plain text: names and notes from files that look
// like HTML are shown as written, never rendered.
void ShowLabelsAsPlainText();

// The desktop's side of the models' questions: real message boxes with the model's buttons and
// style, file choosers with its filters and default extension, the program's dialogs (each model
// type bound to its Qt form in the forms table) and the progress gauge with Cancel.
//
// Long work may run on a worker thread: messages and dialogs asked from there are shown on the
// window's thread and the worker waits for the answer; progress from there is handed to the
// window's thread without waiting. Progress on the window's thread lets the window repaint.
class QtInteraction : public platform::Interaction {
 public:
  // Each dialog model's form, shown over the window given.
  using FormTable = platform::DialogTable<QWidget*>;

  explicit QtInteraction(QWidget* window = nullptr) : window_(window) {}

  void SetWindow(QWidget* window) { window_ = window; }
  FormTable& Forms() { return forms_; }
  // The gauge that shows progress and whose Cancel stops the work.
  void SetGauge(ProgressGauge* gauge) { gauge_ = gauge; }

  platform::MessageAnswer ShowMessage(std::string_view text, platform::MessageStyle style,
                                      platform::MessageButtons buttons, std::string_view caption = {}) override;
  bool ShowModal(platform::ModalDialog& dialog) override;
  std::optional<std::string> ChooseFile(const platform::FileChoice& choice) override;
  bool Progress(double fraction, std::string_view status) override;

  // Qt's form of a filter text "Name|*.a;*.b|...": "Name (*.a *.b *.A *.B);;...". Patterns are
  // offered in both cases, since the files come from systems that do not tell case apart.
  static QString QtFilter(const std::string& filter);

 protected:
  // Runs `work` on the window's thread and waits for it.
  void OnWindowThread(const std::function<void()>& work);
  QWidget* Window() const { return window_; }

 private:

  QPointer<QWidget> window_;
  QPointer<ProgressGauge> gauge_;
  FormTable forms_;
};

// Standard texts in Qt form.
inline QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline std::string S(const QString& text) { return text.toStdString(); }

}  // namespace ui_qt
