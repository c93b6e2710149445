/*
 * Builds a three-button dialog that chooses how an uploaded job starts. Each start button calls
 * the matching model method and closes the dialog as accepted; Cancel rejects without calling the
 * model. The model is not stored in a member: the lambdas capture it by reference.
 */
#include "ui/qt/forms/upload_start_form.h"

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

using namespace console_parts;

// --- UploadStartDialog ---------------------------------------------------------------------------------

UploadStartForm::UploadStartForm(console::UploadStartDialog& model, QWidget* parent) : ConsoleForm(model.Caption(), parent) {
  auto* layout = new QVBoxLayout(this);
  onDevice = AddButton(layout, Q(console::UploadStartDialog::kDeviceButton));
  direct = AddButton(layout, Q(console::UploadStartDialog::kDirectButton));
  cancel = AddButton(layout, "Cancel");
  // Capturing the reference parameter by reference binds to the model object itself, so the model
  // must outlive these button connections.
  connect(onDevice, &QPushButton::clicked, this, [this, &model] {
    model.StartOnDevice();
    accept();
  });
  connect(direct, &QPushButton::clicked, this, [this, &model] {
    model.StartDirect();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace ui_qt
