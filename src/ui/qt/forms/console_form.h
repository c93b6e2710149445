#pragma once

#include <QDialog>
#include <QImage>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "console/console_window.h"
#include "ui/qt/qt_interaction.h"

class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace ui_qt {

class QtInteraction;

// A raster as a picture (one-bit: 1 white, 0 black; 32-bit colour).
QImage PictureOf(const platform::Bitmap& bitmap);

// The console's dialogs, each a form over its model. The model was prepared (Show) by the
// command that shows it; Load() presets the controls from it. The buttons run the model's
// handlers, which check the values and word the messages; the form closes only when the model
// lets it. Cancel leaves the model's result unset.

class ConsoleForm : public QDialog {
  Q_OBJECT
 public:
  ConsoleForm(std::string_view caption, QWidget* parent);

 protected:
  QPushButton* AddButton(QBoxLayout* layout, const QString& caption);
  // A row of OK (the default button) and Cancel at the right of `layout`.
  void AddOkCancel(QBoxLayout* layout, QPushButton** ok, QPushButton** cancel);
};

// Pieces the forms share.
namespace console_parts {

// The console's integer fields without a range of their own.
QSpinBox* Unlimited(QWidget* parent);
QComboBox* Speeds(QWidget* parent);
// The resolution list as a radio group; the buttons are numbered 0..6.
QButtonGroup* ResolutionGroup(const QString& title, QBoxLayout* layout, QWidget* parent,
                              std::array<QRadioButton*, 7>* buttons = nullptr);
// Checks the button `id`, or none when there is no such button.
void Select(QButtonGroup* group, int id);
QLabel* Label(const QString& text, QWidget* parent);
// The three action buttons every console plot dialog ends with, each running `onAction` with its
// action, and Cancel.
void ActionButtons(QBoxLayout* layout, QWidget* parent, std::function<void(console::PlotAction)> onAction,
                   QPushButton** device, QPushButton** direct, QPushButton** key, QPushButton** cancel);
// The look of a field whose value was refused.
extern const QString kRefusedStyle;

}  // namespace console_parts

}  // namespace ui_qt
