/*
 * Draws a caller-owned raster by sampling it at paint time. The scroll bars hold the offset in
 * zoomed widget pixels, and zoom_ maps widget pixels to raster pixels. RenderArea turns any
 * viewport rectangle into an image by taking, for each device pixel, the raster pixel under its
 * centre. Fit, SetZoom and resizes keep zoom_ and the scroll ranges consistent through
 * UpdateScrollBars. Paint events render only the exposed rectangle, and RowsChanged repaints just
 * the strip over the rows that changed.
 */
#include "ui/qt/bitmap_view.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui_qt {

using platform::PixelFormat;

BitmapView::BitmapView(QWidget* parent) : QAbstractScrollArea(parent) {
  // Every exposed pixel is painted by paintEvent, so Qt need not clear the background first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(120, 120);
}

void BitmapView::SetBitmap(const platform::Bitmap* bitmap) {
  bitmap_ = bitmap;
  // Fit runs before the scroll bars are sized, so their ranges follow the new zoom.
  if (fitting_) Fit();
  UpdateScrollBars();
  viewport()->update();
}

void BitmapView::SetFitting(bool fitting) {
  fitting_ = fitting;
  if (fitting_) Fit();
}

void BitmapView::Fit() {
  // An empty raster would divide by a zero width or height.
  if (!bitmap_ || bitmap_->Empty()) return;
  // Example: a viewport of 800x600 and a raster of 4000x1000 give min(0.2, 0.6) = 0.2, so the
  // width fills the view.
  const double z = std::min(static_cast<double>(viewport()->width()) / bitmap_->Width(),
                            static_cast<double>(viewport()->height()) / bitmap_->Height());
  // z is 0 while the viewport has no size yet; zoom 1 is used then.
  zoom_ = z > 0 ? z : 1;
  UpdateScrollBars();
  viewport()->update();
}

void BitmapView::SetZoom(double zoom, QPointF anchor) {
  zoom = std::clamp(zoom, 1e-4, 64.0);
  // The raster point under the anchor is taken with the old zoom. Example: scroll 100, anchor 50,
  // zoom 2 give raster 75. With the new zoom 4 the scroll becomes 75*4-50 = 250, and raster 75
  // stays under the anchor.
  const double rasterX = (horizontalScrollBar()->value() + anchor.x()) / zoom_;
  const double rasterY = (verticalScrollBar()->value() + anchor.y()) / zoom_;
  zoom_ = zoom;
  fitting_ = false;
  // The ranges grow before setValue, else the new value would be clamped to the old maximum.
  UpdateScrollBars();
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(rasterX * zoom_ - anchor.x())));
  verticalScrollBar()->setValue(static_cast<int>(std::lround(rasterY * zoom_ - anchor.y())));
  viewport()->update();
}

void BitmapView::UpdateScrollBars() {
  const double w = bitmap_ ? bitmap_->Width() * zoom_ : 0, h = bitmap_ ? bitmap_->Height() * zoom_ : 0;
  // The range is capped at 2e9 so the cast to int cannot overflow at huge zooms.
  const int maxX = static_cast<int>(std::clamp(w - viewport()->width(), 0.0, 2e9));
  const int maxY = static_cast<int>(std::clamp(h - viewport()->height(), 0.0, 2e9));
  horizontalScrollBar()->setRange(0, maxX);
  verticalScrollBar()->setRange(0, maxY);
  horizontalScrollBar()->setPageStep(viewport()->width());
  verticalScrollBar()->setPageStep(viewport()->height());
  horizontalScrollBar()->setSingleStep(std::max(1, viewport()->width() / 20));
  verticalScrollBar()->setSingleStep(std::max(1, viewport()->height() / 20));
}

void BitmapView::RowsChanged(int first, int end) {
  if (!bitmap_) return;
  // Example: rows [10,20) at zoom 0.5 with no scroll give top 5 and bottom 10. The update then
  // covers y 4 to 11, one pixel more on each side for the rounding.
  const int top = static_cast<int>(std::floor(first * zoom_)) - verticalScrollBar()->value();
  const int bottom = static_cast<int>(std::ceil(end * zoom_)) - verticalScrollBar()->value();
  viewport()->update(0, top - 1, viewport()->width(), bottom - top + 2);
}

QImage BitmapView::Render(QSize size) const { return RenderArea(QRect(QPoint(0, 0), size)); }

QImage BitmapView::RenderArea(QRect area) const {
  // Sampled in the screen's own pixels (two per widget pixel at 200 %), not scaled up.
  const double dpr = std::max(1.0, viewport()->devicePixelRatioF());
  // Example: a 100x50 area at 150 % gives a 150x75 image.
  const QSize size(static_cast<int>(std::ceil(area.width() * dpr)), static_cast<int>(std::ceil(area.height() * dpr)));
  QImage image(size, QImage::Format_RGB32);
  image.setDevicePixelRatio(dpr);
  image.fill(palette().color(QPalette::Dark));
  if (!bitmap_ || bitmap_->Empty()) return image;
  const platform::Bitmap& b = *bitmap_;
  const int scrollX = horizontalScrollBar()->value() + area.x(), scrollY = verticalScrollBar()->value() + area.y();
  // The raster column of every viewport column, worked out once per paint.
  std::vector<int> column(static_cast<std::size_t>(size.width()), -1);
  for (int x = 0; x < size.width(); ++x) {
    // The centre of device pixel x, in widget pixels plus the scroll offset, divided by the zoom.
    // Columns that fall outside the raster stay -1 and keep the fill colour.
    const double rx = (scrollX + (x + 0.5) / dpr) / zoom_;
    if (rx >= 0 && rx < b.Width()) column[static_cast<std::size_t>(x)] = static_cast<int>(rx);
  }
  const std::vector<platform::Colour>& palette = b.Palette();
  auto toRgb = [](platform::Colour c) { return qRgb(platform::RedOf(c), platform::GreenOf(c), platform::BlueOf(c)); };
  // 256 entries, so any byte value indexes safely. Indices beyond the raster's palette show black.
  std::vector<QRgb> indexed(256, qRgb(0, 0, 0));
  for (std::size_t i = 0; i < palette.size() && i < 256; ++i) indexed[i] = toRgb(palette[i]);
  // Shrunk one-bit rows keep a black pixel when any of the rows it stands for is black, so
  // thin tracks do not vanish at small zooms (a few rows are looked at, not all).
  const double deviceZoom = zoom_ * dpr;
  // Example: a device zoom of 0.1 gives ceil(10) = 10, capped to 4 samples. Step 10/4 = 2 then
  // looks at rows row, row+2, row+4 and row+6.
  const int rowsPerPixel = deviceZoom < 1 ? std::min(4, static_cast<int>(std::ceil(1 / deviceZoom))) : 1;
  for (int y = 0; y < size.height(); ++y) {
    const double ry = (scrollY + (y + 0.5) / dpr) / zoom_;
    if (ry < 0 || ry >= b.Height()) continue;
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    const int row = static_cast<int>(ry);
    switch (b.Format()) {
      case PixelFormat::Mono1: {
        const int step = std::max(1, static_cast<int>(1 / deviceZoom) / rowsPerPixel);
        for (int x = 0; x < size.width(); ++x) {
          const int c = column[static_cast<std::size_t>(x)];
          if (c < 0) continue;
          bool white = true;
          for (int k = 0; k < rowsPerPixel && white; ++k) {
            // Samples past the last row repeat the last row.
            const int r = std::min(row + k * step, b.Height() - 1);
            // Bits are read most significant first: column c is bit 7-(c&7) of byte c>>3, and a
            // set bit is white. The loop stops at the first black sample.
            white = (b.Row(r)[c >> 3] >> (7 - (c & 7))) & 1;
          }
          out[x] = white ? qRgb(255, 255, 255) : ink_;
        }
        break;
      }
      case PixelFormat::Indexed8: {
        const std::uint8_t* src = b.Row(row);
        for (int x = 0; x < size.width(); ++x) {
          const int c = column[static_cast<std::size_t>(x)];
          if (c >= 0) out[x] = indexed[src[c]];
        }
        break;
      }
      case PixelFormat::Rgb32: {
        const auto* src = reinterpret_cast<const platform::Colour*>(b.Row(row));
        for (int x = 0; x < size.width(); ++x) {
          const int c = column[static_cast<std::size_t>(x)];
          if (c >= 0) out[x] = toRgb(src[c]);
        }
        break;
      }
    }
  }
  return image;
}

void BitmapView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect r = event->rect();
  // Only the exposed strip is sampled; the rest of the viewport keeps its pixels.
  painter.drawImage(r.topLeft(), RenderArea(r));
}

void BitmapView::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return;
  // One wheel notch (120 units) multiplies the zoom by 1.25 and keeps the point under the pointer
  // fixed; a half notch gives 1.25^0.5.
  SetZoom(zoom_ * std::pow(1.25, steps), event->position());
  event->accept();
}

void BitmapView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (fitting_) Fit();
  // Needed when not fitting, since a new viewport size changes the scroll ranges and page steps.
  UpdateScrollBars();
}

// The whole viewport is redrawn rather than shifted, because the sampled picture depends on the
// scroll values.
void BitmapView::scrollContentsBy(int, int) { viewport()->update(); }

}  // namespace ui_qt
