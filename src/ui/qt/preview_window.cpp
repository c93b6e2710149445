/*
 * Two read-only viewer windows. PreviewWindow owns one bitmap and lends its address to a
 * BitmapView, so each replacement or discard detaches the view first, then changes the bitmap. Its
 * Zoom menu picks a fixed 1:1 to 3:1 zoom from the top-left corner, or fitting the window.
 * TextViewerWindow reads at most kMaxShown bytes of a chosen file into a non-wrapping fixed-pitch
 * editor and reports the outcome in its status bar.
 */
#include "ui/qt/preview_window.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>

#include "ui/qt/bitmap_view.h"
#include "ui/qt/qt_interaction.h"

namespace ui_qt {

PreviewWindow::PreviewWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("previewWindow");
  setWindowTitle("Preview exported data");
  // Closing only hides the window, so it can be shown again with a new picture; closeEvent frees
  // the bitmap instead.
  setAttribute(Qt::WA_DeleteOnClose, false);
  view_ = new BitmapView(this);
  setCentralWidget(view_);
  menuBar()->addAction("&Exit", this, &QWidget::close);
  QMenu* zoom = menuBar()->addMenu("&Zoom");
  for (int z = 1; z <= 3; ++z) {
    zoom->addAction(QString("%1:1").arg(z), this, [this, z] {
      view_->SetFitting(false);
      view_->SetZoom(z, QPointF(0, 0));
    });
  }
  zoom->addAction("Fit window", this, [this] { view_->SetFitting(true); });
  label_ = new QLabel(this);
  label_->setObjectName("orientation");
  statusBar()->addPermanentWidget(label_);
  resize(900, 700);
}

void PreviewWindow::SetPicture(platform::Bitmap picture, const std::string& label) {
  label_->setText(QString::fromStdString(label));
  // The view holds a pointer to picture_, so it is detached before the move and never draws a
  // bitmap while it is being replaced.
  view_->SetBitmap(nullptr);
  picture_ = std::move(picture);
  view_->SetBitmap(&picture_);
  // At full size from the top-left corner, as the picture was sized for this window.
  view_->SetFitting(false);
  view_->SetZoom(1, QPointF(0, 0));
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
  view_->SetBitmap(nullptr);
  picture_ = platform::Bitmap();
  QMainWindow::closeEvent(event);
}

TextViewerWindow::TextViewerWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("textViewer");
  setWindowTitle("View text file");
  text_ = new QPlainTextEdit(this);
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPointSize(9);
  text_->setFont(fixed);
  setCentralWidget(text_);
  menuBar()->addAction("&Open", this, [this] {
    const QString path =
        QFileDialog::getOpenFileName(this, "View text file", {}, QtInteraction::QtFilter("Text file(*.*)|*.*"));
    if (!path.isEmpty()) OpenFile(path);
  });
  resize(800, 600);
}

bool TextViewerWindow::OpenFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    text_->clear();
    statusBar()->showMessage(path + ": " + file.errorString());
    return false;
  }
  // Any file may be chosen: only so much is shown, and bytes that are not UTF-8 show as
  // Latin-1, the old systems' text.
  const QByteArray bytes = file.read(kMaxShown);
  // Bytes left after the limit mean the text is cut: a 40 MB file reads 33554432 bytes and is
  // flagged.
  const bool cut = !file.atEnd();
  QString text = QString::fromUtf8(bytes);
  // A single invalid UTF-8 sequence makes the whole text be read again as Latin-1, which maps
  // every byte to a character.
  if (text.contains(QChar::ReplacementCharacter)) text = QString::fromLatin1(bytes);
  text_->setPlainText(text);
  setWindowTitle("View text file - " + path);
  statusBar()->showMessage(cut ? path + ": only the first 32 MB are shown" : path);
  return true;
}

}  // namespace ui_qt
