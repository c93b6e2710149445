#pragma once

#include <QImage>
#include <QWidget>

#include <map>
#include <string>
#include <tuple>

#include "composer/layer_files.h"
#include "composer/main_window.h"

namespace ui_qt {

// The plotting area drawn to scale as the film will show it (the artwork as designed, Y up): the
// drum's circumference across and its axis up from the bottom edge, where positions are measured
// from, with rulers along the top and left edges, the boards (red when selected, green otherwise, darker
// and with a lock when locked, marks with their cross), each with a picture of its first layer,
// and the technological frame around them. A board is selected with a click, dragged with the
// left button and given its pop-up menu with the right one.
class PlottingArea : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRulerWidth = 24;   // the vertical ruler, left of the area
  static constexpr int kRulerHeight = 24;  // the horizontal ruler, above the area

  explicit PlottingArea(composer::MainWindow& model, QWidget* parent = nullptr);

  // Screen pixels per inch; resizes the widget to the area.
  void SetScale(double pixelsPerInch);
  double Scale() const { return scale_; }
  // Where a board is on the widget (pixels).
  QRect BoardRect(int board) const;
  // Widget pixel of an area position in inches, and back.
  QPointF ToWidget(double xInch, double yInch) const;
  QPointF ToInches(QPointF widget) const;
  // The board drawn at a widget pixel (the topmost), or -1.
  int BoardAt(QPointF position) const;
  // Forget the cached pictures and the loaded files (the files or the colours changed); a new
  // scale forgets only the pictures.
  void ClearCache();
  // Cached board pictures and how many were rendered (tests and measurements).
  std::size_t Rendered() const { return rendered_; }

 signals:
  void pointerMoved(double xInch, double yInch);
  void boardSelected(int board);
  void boardMenu(int board, QPoint globalPosition);
  void jobChanged();
  // A board was dragged as far as the plotting area's edge and stopped there.
  void draggedToEdge();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void DrawRulers(class QPainter& painter);
  void DrawTechFrame(QPainter& painter);
  void DrawBoard(QPainter& painter, int board, const QRect& rect);
  // The picture of a board's first layer at the current scale (an empty image when the file
  // cannot be drawn), rendered once per file, format and size.
  const QImage& Picture(const composer::Board& board, QSize size);

  composer::MainWindow& model_;
  double scale_ = 20;
  struct Drag {
    int board = -1;
    QPointF press;
    double startX = 0, startY = 0;
    bool clamped = false;
  } drag_;
  // File, aperture list, format, size, origin and the screen's pixels per widget pixel.
  using PictureKey = std::tuple<std::string, std::string, int, int, int, bool, int, int, double, double, double>;
  std::map<PictureKey, QImage> pictures_;
  composer::LayerFiles files_;  // each file read once, drawn again at each scale
  std::size_t rendered_ = 0;
  int maxMargin_ = 0;  // the widest margin a board picture has for its pads, pixels
};

}  // namespace ui_qt
