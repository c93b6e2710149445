#pragma once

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

class DataFormatForm : public FormBase {
  Q_OBJECT
 public:
  DataFormatForm(composer::DataFormatDialog& model, QWidget* parent = nullptr);
  void Load();
  QRadioButton *absolute, *incremental, *leading, *trailing, *none, *english, *metric;
  QSpinBox *integer, *decimal;

 private:
  bool Store() override;
  composer::DataFormatDialog& model_;
};

class PanelizeForm : public FormBase {
  Q_OBJECT
 public:
  PanelizeForm(composer::PanelizeDialog& model, const composer::Settings& settings, QWidget* parent = nullptr);
  void Load();
  QSpinBox *repeatX, *repeatY;
  QDoubleSpinBox *distanceX, *distanceY;

 protected:
  void keyPressEvent(QKeyEvent* event) override;  // Enter moves to the next field

 private:
  bool Store() override;
  composer::PanelizeDialog& model_;
};

// " New board location coordinates" and "Relative move of locked boards": two lengths.
class MoveForm : public FormBase {
  Q_OBJECT
 public:
  MoveForm(composer::MoveToDialog& model, const composer::Settings& settings, QWidget* parent = nullptr);
  MoveForm(composer::RelativeMoveDialog& model, const composer::Settings& settings, QWidget* parent = nullptr);
  void Load();
  QDoubleSpinBox *x, *y;

 private:
  void Build(const composer::Settings& settings, const QString& xLabel, const QString& yLabel, double low,
             const QString& note);
  bool Store() override;
  double* modelX_;
  double* modelY_;
};

class SelectMarkForm : public FormBase {
  Q_OBJECT
 public:
  SelectMarkForm(composer::SelectMarkDialog& model, QWidget* parent = nullptr);
  void Load();
  QListWidget* list;

 private:
  bool Store() override;
  composer::SelectMarkDialog& model_;
};

class UnitsForm : public FormBase {
  Q_OBJECT
 public:
  UnitsForm(composer::UnitsDialog& model, QWidget* parent = nullptr);
  void Load();
  QRadioButton *mm, *inch;

 private:
  bool Store() override;
  composer::UnitsDialog& model_;
};

class MemoryForm : public FormBase {
  Q_OBJECT
 public:
  MemoryForm(composer::MemoryDialog& model, QWidget* parent = nullptr);
  void Load();
  QSpinBox* memory;

 private:
  bool Store() override;
  composer::MemoryDialog& model_;
};

class AreaForm : public FormBase {
  Q_OBJECT
 public:
  AreaForm(composer::AreaDialog& model, const composer::Settings& settings, QWidget* parent = nullptr);
  void Load();
  QDoubleSpinBox *circumference, *axis;

 private:
  bool Store() override;
  composer::AreaDialog& model_;
};

class TechAreaForm : public FormBase {
  Q_OBJECT
 public:
  TechAreaForm(composer::TechAreaDialog& model, const composer::Settings& settings, QWidget* parent = nullptr);
  void Load();
  QDoubleSpinBox *distance, *top, *left, *right, *bottom;

 private:
  bool Store() override;
  composer::TechAreaDialog& model_;
};

class MarkTableForm : public FormBase {
  Q_OBJECT
 public:
  MarkTableForm(composer::MarkTableDialog& model, platform::Interaction& ui, QWidget* parent = nullptr);
  void Load();
  QTableWidget* table;
  QPushButton* setPath;

 private:
  bool Store() override;
  composer::MarkTableDialog& model_;
};

class ColoursForm : public FormBase {
  Q_OBJECT
 public:
  ColoursForm(composer::ColoursDialog& model, QWidget* parent = nullptr);
  void Load();
  std::array<QLineEdit*, composer::kLayerSlots> names{};
  std::array<QPushButton*, composer::kLayerSlots> swatches{};

 private:
  void ShowSwatch(int slot);
  bool Store() override;
  composer::ColoursDialog& model_;
  std::array<platform::Colour, composer::kLayerSlots> colours_{};
};

// "Select export layer".
class ExportForm : public FormBase {
  Q_OBJECT
 public:
  ExportForm(composer::ExportDialog& model, const composer::Settings& settings, platform::Interaction& ui,
             QWidget* parent = nullptr);
  void Load();
  std::array<QCheckBox*, composer::kLayerSlots> layers{};
  QButtonGroup* resolution;
  QSpinBox* dpi;
  QDoubleSpinBox *bothDirection, *horizontalLine;
  QSpinBox* holeSize;
  QLineEdit *noHole, *notes;
  QCheckBox *techArea, *mirror;
  QLabel* exportName;
  QPushButton* exportNameButton;
  // The preview form's "Zoom": 1 "fit page", 2 "2:1", 3 "3:1".
  QButtonGroup* zoom;

 private:
  // What the preview form hides, and its "Zoom" group.
  QWidget *resolutionBox_, *dpiLabel_, *notesLabel_, *zoomBox_;

 private:
  bool Store() override;
  composer::ExportDialog& model_;
  platform::Interaction& ui_;
  std::string name_;
};

// Puts the form of each of the composer's dialog models into the window's table.
void AddComposerForms(QtInteraction::FormTable& forms, const composer::Settings& settings, platform::Interaction& ui);

// Colours between the settings' form (0x00BBGGRR) and Qt's.
QColor ToQColor(platform::Colour colour);
platform::Colour FromQColor(const QColor& colour);

}  // namespace ui_qt
