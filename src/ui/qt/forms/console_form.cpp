/*
 * Provides the console dialogs' shared base class and building blocks. ConsoleForm sets the
 * caption and modality and adds buttons, including an OK and Cancel row. console_parts builds
 * unbounded integer fields, the speed list, a seven-button resolution group and the row of plot
 * action buttons. ActionButtons wires each plot button to the form's handler with its PlotAction
 * and wires Cancel to reject, so a form only supplies the handler. PictureOf turns a platform
 * bitmap into a QImage for the one-bit, 32-bit and indexed pixel formats.
 */
#include "ui/qt/forms/console_form.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "ui/qt/form_fields.h"
#include "ui/qt/qt_interaction.h"

namespace ui_qt {

namespace console_parts {

// The console's integer fields without a range of their own.
QSpinBox* Unlimited(QWidget* parent) {
  // The range ±999999 is wide enough to act as no limit, and without step buttons values are only
  // typed in.
  auto* s = Spin(-999999, 999999, parent);
  s->setButtonSymbols(QAbstractSpinBox::NoButtons);
  return s;
}

QComboBox* Speeds(QWidget* parent) {
  auto* c = new QComboBox(parent);
  for (const char* s : console::PlotDialog::kSpeeds) c->addItem(s);
  return c;
}

// The resolution list as a radio group; the buttons are numbered 0..6.
QButtonGroup* ResolutionGroup(const QString& title, QBoxLayout* layout, QWidget* parent, std::array<QRadioButton*, 7>* buttons) {
  auto* box = new QGroupBox(title, parent);
  auto* l = new QVBoxLayout(box);
  auto* group = new QButtonGroup(box);
  for (int i = 0; i < 7; ++i) {
    auto* b = new QRadioButton(console::PlotDialog::kResolutionCaptions[static_cast<std::size_t>(i)], box);
    // The button ids equal their caption index, so checkedId() maps straight back to
    // kResolutionCaptions.
    group->addButton(b, i);
    l->addWidget(b);
    if (buttons) (*buttons)[static_cast<std::size_t>(i)] = b;
  }
  layout->addWidget(box);
  return group;
}

void Select(QButtonGroup* group, int id) {
  // With a valid id the button is checked; otherwise the checked button is cleared, e.g. id -1
  // leaves none checked.
  if (QAbstractButton* b = group->button(id)) {
    b->setChecked(true);
  } else if (QAbstractButton* checked = group->checkedButton()) {
    // An exclusive group will not uncheck its only checked button, so exclusivity is turned off
    // just long enough to clear it.
    group->setExclusive(false);
    checked->setChecked(false);
    group->setExclusive(true);
  }
}

QLabel* Label(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

// The three action buttons every console plot dialog ends with, and Cancel.
void ActionButtons(QBoxLayout* layout, QWidget* parent, std::function<void(console::PlotAction)> onAction,
                   QPushButton** device, QPushButton** direct, QPushButton** key, QPushButton** cancel) {
  auto* row = new QHBoxLayout;
  *device = new QPushButton("Upload to photoplotter, start on device", parent);
  *direct = new QPushButton("Upload to photoplotter,start direct", parent);
  *key = new QPushButton("Generate USB key file", parent);
  *cancel = new QPushButton("Cancel", parent);
  for (QPushButton* b : {*device, *direct, *key, *cancel}) row->addWidget(b);
  layout->addLayout(row);
  // parent must be a QDialog, because the cast is unchecked.
  QObject::connect(*cancel, &QPushButton::clicked, parent, [parent] { static_cast<QDialog*>(parent)->reject(); });
  for (auto [button, action] : {std::pair{*device, console::PlotAction::StartOnDevice},
                                std::pair{*direct, console::PlotAction::StartDirect},
                                std::pair{*key, console::PlotAction::UsbStick}}) {
    // onAction and action are captured by value, so each lambda keeps its own copy after this
    // function returns.
    QObject::connect(button, &QPushButton::clicked, parent, [onAction, action] { onAction(action); });
  }
}

const QString kRefusedStyle = "background-color: #ff8080; color: white";

}  // namespace console_parts

QImage PictureOf(const platform::Bitmap& b) {
  // An empty bitmap gives a null QImage.
  if (b.Empty()) return {};
  switch (b.Format()) {
    case platform::PixelFormat::Mono1: {
      QImage image(b.Width(), b.Height(), QImage::Format_Mono);
      // Colour table index 0 is black and 1 is white, so set bits show white; each row is copied
      // as raw bytes.
      image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
      // Copies the smaller of the two row lengths, so a row never runs past either the source
      // stride or the image line.
      const std::size_t bytes = std::min<std::size_t>(b.Stride(), static_cast<std::size_t>(image.bytesPerLine()));
      for (int y = 0; y < b.Height(); ++y) std::memcpy(image.scanLine(y), b.Row(y), bytes);
      return image;
    }
    case platform::PixelFormat::Rgb32: {
      QImage image(b.Width(), b.Height(), QImage::Format_RGB32);
      for (int y = 0; y < b.Height(); ++y) {
        // Each 32-bit pixel is read as a platform Colour and rebuilt channel by channel, so the
        // result does not depend on the byte order.
        const auto* src = reinterpret_cast<const platform::Colour*>(b.Row(y));
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < b.Width(); ++x) out[x] = qRgb(platform::RedOf(src[x]), platform::GreenOf(src[x]), platform::BlueOf(src[x]));
      }
      return image;
    }
    case platform::PixelFormat::Indexed8: {
      QImage image(b.Width(), b.Height(), QImage::Format_RGB32);
      for (int y = 0; y < b.Height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < b.Width(); ++x) {
          // Indexed pixels are looked up in the bitmap's palette one by one and written out as
          // RGB32.
          const platform::Colour c = b.ColourOf(b.GetPixel(x, y));
          out[x] = qRgb(platform::RedOf(c), platform::GreenOf(c), platform::BlueOf(c));
        }
      }
      return image;
    }
  }
  // Any other pixel format also gives a null image.
  return {};
}

ConsoleForm::ConsoleForm(std::string_view caption, QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q(caption));
  setModal(true);
}

QPushButton* ConsoleForm::AddButton(QBoxLayout* layout, const QString& caption) {
  auto* b = new QPushButton(caption, this);
  layout->addWidget(b);
  return b;
}

void ConsoleForm::AddOkCancel(QBoxLayout* layout, QPushButton** ok, QPushButton** cancel) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  *ok = AddButton(row, "OK");
  *cancel = AddButton(row, "Cancel");
  (*ok)->setDefault(true);
  layout->addLayout(row);
}

}  // namespace ui_qt
