#pragma once

#include <QAbstractScrollArea>
#include <QImage>

#include "platform/bitmap.h"

namespace ui_qt {

// A zoomable, scrollable view of a raster (one-bit, 8-bit indexed or 32-bit). Only what the
// viewport shows is drawn, sampled from the raster's rows at paint time, so a film of billions
// of pixels is never copied. The raster stays the caller's; it must outlive the view or be
// replaced through SetBitmap.
class BitmapView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit BitmapView(QWidget* parent = nullptr);

  void SetBitmap(const platform::Bitmap* bitmap);
  const platform::Bitmap* Bitmap() const { return bitmap_; }

  // Screen pixels per raster pixel.
  double Zoom() const { return zoom_; }
  // Sets the zoom keeping the raster point under `anchor` (viewport pixels) where it is.
  void SetZoom(double zoom, QPointF anchor);
  void SetZoom(double zoom) { SetZoom(zoom, QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0)); }
  // The whole raster in the viewport.
  void Fit();
  // Fit again whenever the view changes size (the default until the user zooms).
  void SetFitting(bool fitting);

  // The raster's rows [first, end) changed.
  void RowsChanged(int first, int end);

  // The colour a one-bit 0 pixel shows (1 shows white).
  void SetInk(QRgb ink) { ink_ = ink; }

  // The viewport's picture as the view draws it (tests, screenshots).
  QImage Render(QSize size) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void UpdateScrollBars();
  QImage RenderArea(QRect area) const;

  const platform::Bitmap* bitmap_ = nullptr;
  double zoom_ = 1;
  bool fitting_ = true;
  QRgb ink_ = qRgb(0, 0, 0);
};

}  // namespace ui_qt
