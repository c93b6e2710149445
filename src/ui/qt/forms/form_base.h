#pragma once

#include <QColor>
#include <QDialog>

#include <array>
#include <optional>

#include "composer/main_window.h"
#include "ui/qt/qt_interaction.h"

class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace ui_qt {

// The composer's dialogs, each a form over its model: Load() presets the controls from the
// model, OK stores them into it (and closes), Cancel leaves the model as it was. Ranges are the
// controls' limits, so a value outside them cannot be entered.

class FormBase : public QDialog {
  Q_OBJECT
 public:
  FormBase(std::string_view caption, QWidget* parent);
  QPushButton* okButton = nullptr;
  QPushButton* cancelButton = nullptr;

 protected:
  // OK and Cancel under the fields, with the given captions.
  void AddButtons(QBoxLayout* layout, const QString& ok, const QString& cancel);
  void accept() override;
  // Copies the controls into the model; false keeps the dialog open.
  virtual bool Store() = 0;
};

// Pieces the forms share.
namespace composer_parts {

// A decimal field after a mask such as "####.###": `digits` before the point, `decimals` after.
QDoubleSpinBox* Decimal(int digits, int decimals, bool negative, QWidget* parent);
// The name of the unit lengths are shown in.
QString UnitText(const composer::Settings& s);

}  // namespace composer_parts

// Colours between the settings' form (0x00BBGGRR) and Qt's.
QColor ToQColor(platform::Colour colour);
platform::Colour FromQColor(const QColor& colour);

}  // namespace ui_qt
