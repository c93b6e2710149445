/*
 * Builds the export-parameters dialog: a button naming the target file and two description lines,
 * each limited to 29 typed characters. Pressing the file button opens the platform Interaction's
 * save chooser; a chosen path goes to the model, and the model's button caption, first description
 * and path come back into the form. OK writes both descriptions into the model and closes only
 * when the model's Accept returns true. Cancel tells the model first and then rejects. Load
 * refills every control from the model.
 */
#include "ui/qt/forms/stick_file_form.h"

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

// --- "Export parameters" ----------------------------------------------------------------------

StickFileForm::StickFileForm(console::StickFileDialog& model, platform::Interaction& ui, QWidget* parent)
    : ConsoleForm(model.Caption(), parent), model_(model), ui_(ui) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label("File name", this));
  fileName = new QPushButton(this);
  fileName->setMinimumWidth(420);
  layout->addWidget(fileName);
  auto* grid = new QGridLayout;
  description1 = new QLineEdit(this);
  description2 = new QLineEdit(this);
  // Both lines get the same cap, set on the fields themselves, so the model receives at most 29
  // characters typed into either.
  for (QLineEdit* e : {description1, description2}) e->setMaxLength(29);
  grid->addWidget(Label("Description 1", this), 0, 0);
  grid->addWidget(description1, 0, 1);
  grid->addWidget(Label("Description 2", this), 1, 0);
  grid->addWidget(description2, 1, 1);
  layout->addLayout(grid);
  AddOkCancel(layout, &ok, &cancel);
  connect(fileName, &QPushButton::clicked, this, [this] {
    platform::FileChoice choice;
    choice.title = "Save as";
    choice.filter = "Export photoplotter file(*.Ljb)|*.ljb";
    choice.defaultExtension = "ljb";
    choice.save = true;
    choice.overwritePrompt = true;
    // When the chooser yields no choice, the model and the form stay as they were.
    if (const auto chosen = ui_.ChooseFile(choice)) {
      model_.FileChosen(*chosen);
      fileName->setText(Q(model_.buttonCaption));
      // After a choice only description 1 is read back from the model; description 2 keeps what
      // its field already holds.
      description1->setText(Q(model_.description1));
      setWindowTitle(Q(model_.path));
    }
  });
  connect(ok, &QPushButton::clicked, this, [this] {
    // The descriptions are copied before Accept so the model judges the text as typed; when Accept
    // returns false the dialog stays open, but the model already holds the new text.
    model_.description1 = S(description1->text());
    model_.description2 = S(description2->text());
    if (model_.Accept()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    model_.Cancel();
    reject();
  });
}

// The title is taken from the model's Caption here, while a file choice sets it to the path, so
// Load replaces a path title with the caption.
void StickFileForm::Load() {
  setWindowTitle(Q(model_.Caption()));
  fileName->setText(Q(model_.buttonCaption));
  description1->setText(Q(model_.description1));
  description2->setText(Q(model_.description2));
}

}  // namespace ui_qt
