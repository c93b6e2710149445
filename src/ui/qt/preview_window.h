#pragma once

#include <QMainWindow>

#include <string>

#include "platform/bitmap.h"

class QLabel;
class QPlainTextEdit;

namespace ui_qt {

class BitmapView;

// "Preview exported data": a picture of the job at its top-left corner at full size, scrolling
// when larger, with 1:1, 2:1 and 3:1 and fitting the window. The window owns its picture;
// closing it discards the picture.
class PreviewWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit PreviewWindow(QWidget* parent = nullptr);
  // The picture and what it shows ("as designed  96 dpi"), said in the status bar.
  void SetPicture(platform::Bitmap picture, const std::string& label = {});
  const platform::Bitmap& Picture() const { return picture_; }
  BitmapView* View() { return view_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  platform::Bitmap picture_;
  BitmapView* view_;
  QLabel* label_;
};

// "View text file": any file, read-only, in a fixed-pitch font.
class TextViewerWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit TextViewerWindow(QWidget* parent = nullptr);
  // Shows the file; false (with the reason in the viewer's status bar) when it cannot be read.
  bool OpenFile(const QString& path);
  QPlainTextEdit* Text() { return text_; }

  // Files larger than this are shown up to it, with a note.
  static constexpr qint64 kMaxShown = 32ll << 20;

 private:
  QPlainTextEdit* text_;
};

}  // namespace ui_qt
