/*
 * Holds the shared base of the composer forms and the helpers they use. FormBase makes a modal
 * dialog titled with the model's caption. AddButtons adds the OK/Cancel row, and OK goes through
 * the overridden accept(), which closes the dialog only when the subclass's Store() succeeds.
 * Decimal builds the masked decimal fields, and the colour functions convert between the platform
 * colour and QColor.
 */
#include "ui/qt/forms/form_base.h"

#include "lbm/header.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <cmath>

#include "ui/qt/form_fields.h"
#include "ui/qt/qt_interaction.h"

namespace ui_qt {

namespace composer_parts {

// A decimal field after a mask such as "####.###": `digits` before the point, `decimals` after.
QDoubleSpinBox* Decimal(int digits, int decimals, bool negative, QWidget* parent) {
  auto* s = new QDoubleSpinBox(parent);
  // The highest value fills the mask with nines. For digits 3 and decimals 4 it is 1000 - 0.0001 =
  // 999.9999.
  const double high = std::pow(10.0, digits) - std::pow(10.0, -decimals);
  s->setDecimals(decimals);
  // A negative field is symmetric about zero. Otherwise it starts at 0.
  s->setRange(negative ? -high : 0, high);
  // No arrows are shown, so values are typed.
  s->setButtonSymbols(QAbstractSpinBox::NoButtons);
  s->setMinimumWidth(90);
  return s;
}

QString UnitText(const composer::Settings& s) { return s.InchMode() ? "inch" : "mm"; }

}  // namespace composer_parts


QColor ToQColor(platform::Colour c) { return QColor(platform::RedOf(c), platform::GreenOf(c), platform::BlueOf(c)); }
platform::Colour FromQColor(const QColor& c) { return platform::MakeColour(c.red(), c.green(), c.blue()); }

FormBase::FormBase(std::string_view caption, QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q(caption));
  setModal(true);
}

void FormBase::AddButtons(QBoxLayout* layout, const QString& ok, const QString& cancel) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  // The buttons are kept in okButton and cancelButton so that forms can enable or relabel them
  // after the layout is built.
  okButton = new QPushButton(ok, this);
  cancelButton = new QPushButton(cancel, this);
  // As the default button, OK is pressed by Enter.
  okButton->setDefault(true);
  row->addWidget(okButton);
  row->addWidget(cancelButton);
  layout->addLayout(row);
  // accept is virtual, so this connection reaches FormBase::accept and therefore Store().
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void FormBase::accept() {
  // A Store() that returns false leaves the dialog open with the operator's entries intact.
  if (Store()) QDialog::accept();
}

}  // namespace ui_qt
