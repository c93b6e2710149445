#pragma once

#include <QWidget>

#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ui_qt {

// The gauge of long work: a bar, the status text and Cancel. Work asks Cancelled() between its
// steps (from any thread); the gauge shows itself while work runs.
class ProgressGauge : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressGauge(QWidget* parent = nullptr);

  // Work begins: the gauge shows, empty, and Cancel is armed again.
  void Start(const QString& status);
  // Work reports (fraction 0..1).
  void SetProgress(double fraction, const QString& status);
  // Work ended; the gauge hides.
  void Finish();

  // Asks the work to stop, as Cancel does.
  void Cancel();
  bool Cancelled() const { return cancelled_.load(); }
  double Fraction() const { return fraction_; }
  QString Status() const { return status_; }

 signals:
  void cancelRequested();
  void progressed(double fraction);

 private:
  QProgressBar* bar_;
  QLabel* label_;
  QPushButton* cancel_;
  std::atomic<bool> cancelled_{false};
  double fraction_ = 0;
  QString status_;
};

}  // namespace ui_qt
