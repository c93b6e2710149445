/*
 * A horizontal row of label, progress bar and Cancel button, hidden until Start. The bar counts in
 * thousandths. Once Cancel is pressed, the label keeps its stopping note while SetProgress still
 * moves the bar and stores the status.
 */
#include "ui/qt/progress_gauge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace ui_qt {

ProgressGauge::ProgressGauge(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  label_ = new QLabel(this);
  bar_ = new QProgressBar(this);
  // Thousandths give finer steps than percent: 0.4567 becomes lround(456.7) = 457.
  bar_->setRange(0, 1000);
  bar_->setTextVisible(true);
  bar_->setFormat("%p %");
  bar_->setMinimumWidth(160);
  cancel_ = new QPushButton("Cancel", this);
  layout->addWidget(label_);
  layout->addWidget(bar_);
  layout->addWidget(cancel_);
  connect(cancel_, &QPushButton::clicked, this, &ProgressGauge::Cancel);
  hide();
}

void ProgressGauge::Cancel() {
  cancelled_ = true;
  cancel_->setEnabled(false);
  label_->setText(status_ + " - stopping...");
  emit cancelRequested();
}

void ProgressGauge::Start(const QString& status) {
  cancelled_ = false;
  cancel_->setEnabled(true);
  SetProgress(0, status);
  show();
}

void ProgressGauge::SetProgress(double fraction, const QString& status) {
  fraction_ = std::clamp(fraction, 0.0, 1.0);
  status_ = status;
  bar_->setValue(static_cast<int>(std::lround(fraction_ * 1000)));
  if (!cancelled_) label_->setText(status);
  emit progressed(fraction_);
}

void ProgressGauge::Finish() {
  hide();
  // cancelled_ is left as it is, so Cancelled() stays true until the next Start.
  status_.clear();
  fraction_ = 0;
}

}  // namespace ui_qt
