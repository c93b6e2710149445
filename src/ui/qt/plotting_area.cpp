#include "ui/qt/plotting_area.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "composer/plotting_geometry.h"
#include "engine/gerber_file.h"
#include "platform/canvas.h"
#include "platform/picture_orientation.h"
#include "ui/qt/composer_forms.h"
#include "ui/qt/qt_interaction.h"

namespace ui_qt {

namespace {

const QColor kActive(220, 30, 30);
const QColor kUnlocked(40, 170, 60);
const QColor kLocked(20, 110, 40);

}  // namespace

PlottingArea::PlottingArea(composer::MainWindow& model, QWidget* parent) : QWidget(parent), model_(model) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  SetScale(scale_);
}

void PlottingArea::SetScale(double pixelsPerInch) {
  if (pixelsPerInch != scale_) {
    pictures_.clear();
    maxMargin_ = 0;
  }
  scale_ = pixelsPerInch;
  const int w = static_cast<int>(std::lround(model_.settings.areaWidth * scale_));
  const int h = static_cast<int>(std::lround(model_.settings.areaHeight * scale_));
  setFixedSize(kRulerWidth + w + 24, kRulerHeight + h + 16);
  update();
}

void PlottingArea::ClearCache() {
  pictures_.clear();
  maxMargin_ = 0;
  files_ = composer::LayerFiles();
}

// The area is shown as the film shows it read in file order (exported without mirror): the
// artwork as designed, Y up, so the area's first edge (Y = 0, where a board's origin corner is
// measured from) lies at the bottom of the widget.
QPointF PlottingArea::ToWidget(double x, double y) const {
  return {kRulerWidth + x * scale_, kRulerHeight + (model_.settings.areaHeight - y) * scale_};
}

QPointF PlottingArea::ToInches(QPointF p) const {
  return {(p.x() - kRulerWidth) / scale_, model_.settings.areaHeight - (p.y() - kRulerHeight) / scale_};
}

QRect PlottingArea::BoardRect(int index) const {
  const composer::Board& b = model_.job.boards[static_cast<std::size_t>(index)];
  // The board's origin corner is its lower-left one on the widget.
  const QPointF corner = ToWidget(b.posX, b.posY);
  const int w = std::max(5, static_cast<int>(std::lround(b.sizeX * scale_)));
  const int h = std::max(5, static_cast<int>(std::lround(b.sizeY * scale_)));
  const int bottom = static_cast<int>(std::lround(corner.y()));
  return {static_cast<int>(std::lround(corner.x())), bottom - h, w, h};
}

int PlottingArea::BoardAt(QPointF p) const {
  // The board drawn last is on top.
  for (int i = static_cast<int>(model_.job.boards.size()) - 1; i >= 0; --i) {
    if (BoardRect(i).contains(p.toPoint())) return i;
  }
  return -1;
}

const QImage& PlottingArea::Picture(const composer::Board& board, QSize size) {
  int slot = 1;
  while (slot <= composer::kLayerSlots && !board.HasFile(slot)) ++slot;
  static const QImage kNone;
  if (slot > composer::kLayerSlots) return kNone;
  const composer::DataFormat& f = board.format;
  // Drawn in the screen's own pixels (two per widget pixel at 200 %), not scaled up.
  const double dpr = std::max(1.0, devicePixelRatioF());
  PictureKey key{board.File(slot), board.Apertures(slot), f.intDigits, f.decDigits, f.zeroSuppression, f.inchUnits,
                 size.width(), size.height(), board.originX, board.originY, dpr};
  auto found = pictures_.find(key);
  if (found != pictures_.end()) return found->second;
  QImage& picture = pictures_[key];
  ++rendered_;
  try {
    const auto file = files_.Get(board, slot);
    // Pads and strokes reach beyond the board's box (its coordinates) by up to the widest
    // aperture: the picture has a margin for them, so that they are shown whole.
    const int margin = static_cast<int>(std::ceil(std::clamp(file->ApertureReach(), 0.0, 1.0) * scale_)) + 1;
    maxMargin_ = std::max(maxMargin_, margin);
    const int deviceMargin = static_cast<int>(std::lround(margin * dpr));
    size = QSize(static_cast<int>(std::lround(size.width() * dpr)), static_cast<int>(std::lround(size.height() * dpr))) +
           QSize(2 * deviceMargin, 2 * deviceMargin);
    engine::RenderParameters p;
    p.resolution = scale_ * dpr;
    p.offsetX = p.offsetY = deviceMargin / p.resolution;
    p.originX = board.originX;
    p.originY = board.originY;
    platform::Bitmap bitmap(size.width(), size.height(), platform::PixelFormat::Mono1);
    {
      platform::Canvas canvas(bitmap);
      engine::Render(*file->Record(p), canvas);
    }
    platform::PictureOrientation::AsDesigned().FromCanvas(bitmap);
    // Black artwork in the layer's colour over a transparent ground.
    const QColor ink = ToQColor(model_.settings.layerColours[static_cast<std::size_t>(slot - 1)]);
    picture = QImage(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    const QRgb inkRgb = qPremultiply(qRgba(ink.red(), ink.green(), ink.blue(), 230));
    for (int y = 0; y < size.height(); ++y) {
      const std::uint8_t* row = bitmap.Row(y);
      auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
      for (int x = 0; x < size.width(); ++x) {
        if (!((row[x >> 3] >> (7 - (x & 7))) & 1)) out[x] = inkRgb;
      }
    }
    picture.setText("margin", QString::number(margin));
    picture.setDevicePixelRatio(dpr);
  } catch (const std::exception&) {
    // A file that cannot be drawn shows as a crossed board; the export says why.
    picture = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    picture.setText("missing", "1");
  }
  return picture;
}

void PlottingArea::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), palette().color(QPalette::Window));
  const QRectF area = QRectF(ToWidget(0, 0), ToWidget(model_.settings.areaWidth, model_.settings.areaHeight)).normalized();
  painter.fillRect(area, ToQColor(model_.settings.panelColour));
  DrawRulers(painter);
  // The drum's plotting area.
  painter.setPen(QPen(Qt::black, 1));
  painter.drawRect(area.adjusted(0, 0, -1, -1));
  DrawTechFrame(painter);
  for (int i = 0; i < static_cast<int>(model_.job.boards.size()); ++i) {
    const QRect r = BoardRect(i);
    if (r.adjusted(-maxMargin_, -maxMargin_, maxMargin_, maxMargin_).intersects(event->rect())) DrawBoard(painter, i, r);
  }
}

void PlottingArea::DrawRulers(QPainter& painter) {
  const bool inch = model_.settings.InchMode();
  const double area[2] = {model_.settings.areaWidth, model_.settings.areaHeight};
  // Ticks every millimetre (every 0.1 inch), longer every 5, numbered every 10 mm (every inch),
  // thinned out at small scales.
  const double unit = inch ? 0.1 : units::MmToInches(1);
  const int numberEvery = inch ? 10 : (units::MmToInches(scale_) * 10 < 25 ? 50 : 10);
  const int tickEvery = scale_ * unit < 3 ? (inch ? 1 : 5) : 1;
  painter.setFont(QFont("Sans", 7));
  const QColor ground(250, 248, 230);
  painter.fillRect(QRectF(kRulerWidth, 0, area[0] * scale_ + 24, kRulerHeight), ground);
  painter.fillRect(QRectF(0, kRulerHeight, kRulerWidth, area[1] * scale_ + 16), ground);
  painter.setPen(Qt::black);
  for (int axis = 0; axis < 2; ++axis) {
    const int count = static_cast<int>(area[axis] / unit) + 1;
    for (int k = 0; k <= count; k += tickEvery) {
      const double at = k * unit * scale_;
      const int length = k % numberEvery == 0 ? 10 : (k % 5 == 0 ? 6 : 3);
      if (axis == 0) {
        painter.drawLine(QPointF(kRulerWidth + at, kRulerHeight - length), QPointF(kRulerWidth + at, kRulerHeight));
        if (k % numberEvery == 0) painter.drawText(QPointF(kRulerWidth + at + 2, 9), QString::number(inch ? k / 10 : k));
      } else {
        const double y = kRulerHeight + area[1] * scale_ - at;  // measured up from the first edge
        if (y < kRulerHeight) break;
        painter.drawLine(QPointF(kRulerWidth - length, y), QPointF(kRulerWidth, y));
        if (k % numberEvery == 0) {
          painter.save();
          painter.translate(9, y - 2 - 6 * QString::number(inch ? k / 10 : k).size());
          painter.rotate(90);
          painter.drawText(QPointF(0, 0), QString::number(inch ? k / 10 : k));
          painter.restore();
        }
      }
    }
  }
  painter.drawText(QRectF(0, 0, kRulerWidth, kRulerHeight), Qt::AlignCenter, Q(model_.settings.unit));
}

void PlottingArea::DrawTechFrame(QPainter& painter) {
  const std::optional<composer::BoardsBox> box = composer::AllBoardsBox(model_.job.boards);
  if (!box) return;
  // Where the export's frame lies relative to the boards: the gap, then the four strips. The
  // export moves the boards to make room for the frame; here the frame moves back instead.
  const composer::TechFrame f = composer::FrameAround(*box, model_.settings.tech);
  const QRectF inner = QRectF(ToWidget(f.innerLeft - f.shiftX, f.innerTop - f.shiftY),
                              ToWidget(f.innerRight - f.shiftX, f.innerBottom - f.shiftY)).normalized();
  const QRectF outer = QRectF(ToWidget(f.outerLeft - f.shiftX, f.outerTop - f.shiftY),
                              ToWidget(f.outerRight - f.shiftX, f.outerBottom - f.shiftY)).normalized();
  QPainterPath strips;
  strips.addRect(outer);
  strips.addRect(inner);
  strips.setFillRule(Qt::OddEvenFill);
  painter.fillPath(strips, QBrush(QColor(30, 30, 30, 110), Qt::BDiagPattern));
  painter.setPen(QPen(QColor(255, 255, 160), 1, Qt::DashLine));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(inner);
  if (outer != inner) painter.drawRect(outer);
}

void PlottingArea::DrawBoard(QPainter& painter, int index, const QRect& r) {
  const composer::Board& b = model_.job.boards[static_cast<std::size_t>(index)];
  const QColor fill = b.active ? kActive : (b.locked ? kLocked : kUnlocked);
  painter.fillRect(r, fill);
  const QImage& picture = Picture(b, r.size());
  if (!picture.isNull() && picture.text("missing").isEmpty()) {
    const int margin = picture.text("margin").toInt();
    painter.drawImage(r.topLeft() - QPoint(margin, margin), picture);
  } else if (!picture.isNull()) {
    painter.setPen(QPen(Qt::white, 1));
    painter.drawLine(r.topLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomLeft());
  }
  // A one-pixel bevel.
  painter.setPen(fill.lighter(150));
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(fill.darker(200));
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
  if (b.isMark) {
    painter.setPen(QPen(Qt::yellow, 1));
    const QPoint c = r.center();
    const int radius = std::max(3, std::min(r.width(), r.height()) / 2 - 1);
    painter.drawEllipse(c, radius, radius);
    painter.drawLine(c.x() - radius - 3, c.y(), c.x() + radius + 3, c.y());
    painter.drawLine(c.x(), c.y() - radius - 3, c.x(), c.y() + radius + 3);
    painter.drawText(r.bottomRight() + QPoint(3, 0), Q(b.markName));
  }
  if (b.locked && r.width() >= 12 && r.height() >= 12) {
    // A small padlock in the top-left corner.
    const QRect body(r.left() + 3, r.top() + 6, 7, 5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 230, 120));
    painter.drawRect(body);
    painter.setPen(QPen(QColor(255, 230, 120), 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRect(r.left() + 4, r.top() + 2, 5, 7), 0, 180 * 16);
  }
}

void PlottingArea::mousePressEvent(QMouseEvent* event) {
  const int board = BoardAt(event->position());
  drag_.board = -1;
  if (board < 0) return;
  model_.job.Select(board);
  emit boardSelected(board);
  update();
  if (event->button() == Qt::RightButton) {
    emit boardMenu(board, event->globalPosition().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  const composer::Board& b = model_.job.boards[static_cast<std::size_t>(board)];
  drag_ = {board, event->position(), b.posX, b.posY, false};
}

void PlottingArea::mouseMoveEvent(QMouseEvent* event) {
  const QPointF inches = ToInches(event->position());
  emit pointerMoved(inches.x(), inches.y());
  if (drag_.board < 0 || event->buttons() != Qt::LeftButton || event->modifiers() != Qt::NoModifier) return;
  const int board = drag_.board;
  if (board >= static_cast<int>(model_.job.boards.size())) {
    drag_.board = -1;
    return;
  }
  // Y grows up the widget.
  const QPointF moved((event->position().x() - drag_.press.x()) / scale_, (drag_.press.y() - event->position().y()) / scale_);
  // The origin corner stays on the plotting area; a board may stick out beyond the far edges,
  // as panelized copies do.
  const double x = std::clamp(drag_.startX + moved.x(), 0.0, model_.settings.areaWidth);
  const double y = std::clamp(drag_.startY + moved.y(), 0.0, model_.settings.areaHeight);
  drag_.clamped = x != drag_.startX + moved.x() || y != drag_.startY + moved.y();
  const QRect before = BoardRect(board);
  if (!model_.DragBoard(board, x, y)) {
    drag_.board = -1;  // locked: said once per press
    return;
  }
  const int reach = maxMargin_ + 2;
  update(before.united(BoardRect(board)).adjusted(-reach, -reach, reach, reach));
}

void PlottingArea::mouseReleaseEvent(QMouseEvent*) {
  const bool clamped = drag_.board >= 0 && drag_.clamped;
  if (drag_.board >= 0) {
    update();  // the technological frame follows the boards
    emit jobChanged();
  }
  drag_.board = -1;
  if (clamped) emit draggedToEdge();
}

}  // namespace ui_qt
