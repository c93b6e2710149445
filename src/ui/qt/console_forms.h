#pragma once

#include <QDialog>
#include <QImage>

#include <array>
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
};

// "Plotting parameters settings" (PlotDialog), with the film's preview as it will be plotted.
class PlotForm : public ConsoleForm {
  Q_OBJECT
 public:
  PlotForm(console::ConsoleWindow& root, QWidget* parent = nullptr);
  void Load();

  std::array<QRadioButton*, 7> resolution{};  // "Output resolution [Dpi]"
  QSpinBox* intensity;                       // "Laser intensity" (Inten1)
  QPushButton* updateProfile;                // "Update selected profile"
  QComboBox* profile;                        // "Intensity profile"
  QComboBox* speed;                          // "Plot speed"
  QSpinBox* leftBorder;                      // "Left border"
  QCheckBox *negative, *mirror, *rotation;
  QLabel* timePlot;
  QLabel* resolutionNote;
  QLabel* preview;                           // Image1
  QPushButton *startOnDevice, *startDirect, *usbKey, *cancel;
  QImage PreviewImage() const { return previewImage_; }

 private:
  void Refresh();
  void RedrawPreview();
  void Take();
  void Action(console::PlotAction action);
  console::ConsoleWindow& root_;
  console::PlotDialog& model_;
  QButtonGroup* resolutionGroup_;
  QImage previewImage_;
  bool loading_ = false;
};

// "Export parameters" (StickFileDialog): the USB-stick file and its two description lines.
class StickFileForm : public ConsoleForm {
  Q_OBJECT
 public:
  StickFileForm(console::StickFileDialog& model, platform::Interaction& ui, QWidget* parent = nullptr);
  void Load();
  QPushButton* fileName;
  QLineEdit *description1, *description2;
  QPushButton *ok, *cancel;

 private:
  console::StickFileDialog& model_;
  platform::Interaction& ui_;
};

// UploadStartDialog: how an uploaded job starts.
class UploadStartForm : public ConsoleForm {
  Q_OBJECT
 public:
  UploadStartForm(console::UploadStartDialog& model, QWidget* parent = nullptr);
  QPushButton *onDevice, *direct, *cancel;
};

// "Photoplotter parameter" (SetupTableEditor): three pages of tables and fields over the editor's
// working copy. Every entry goes through the model, which refuses what is outside the field's
// limits: the cell or field then shows red and goes back to the stored value.
class SetupTableForm : public ConsoleForm {
  Q_OBJECT
 public:
  SetupTableForm(console::SetupTableEditor& model, QWidget* parent = nullptr);
  // Every control from the model.
  void Load();

  QTabWidget* pages;
  QTableWidget *drumTable, *screwTable, *diameterTable, *lightTable, *displacementTable, *alignmentTable;
  QComboBox* activeDiameter;
  QLineEdit *angleError, *screwError, *rightSideDifference, *guideCurve;
  QLineEdit *carriageError1, *carriageError2, *lightCorrection2, *lightCorrection3, *lightCorrection4;
  QCheckBox* linearEncoder;
  QPushButton *makeEditable, *ok, *cancel, *clear, *print;
  QLabel* problem;  // why the last entry was refused

  // Types `text` into the named table cell or field as a person would (tests).
  bool EnterCell(QTableWidget* table, int row, int column, const QString& text);

 private:
  struct Cell {
    QTableWidget* table;
    int row, column;
    std::string name;
  };
  QTableWidget* Table(const QStringList& headings, int rows, QWidget* parent);
  void Bind(QTableWidget* table, int row, int column, std::string name, bool editable = true);
  void BindField(QLineEdit* field, std::string name);
  // Enters a field's text; false (and the stored value shown again) when the model refused it.
  bool CommitField(QLineEdit* field, const std::string& name);
  void CellChanged(QTableWidget* table, int row, int column);
  void Refused(const std::string& message);
  void RebuildActiveDiameterNames();
  void SetServiceEnabled(bool enabled);
  const Cell* Find(QTableWidget* table, int row, int column) const;

  console::SetupTableEditor& model_;
  std::vector<Cell> cells_;
  std::vector<std::pair<QLineEdit*, std::string>> fields_;
  std::vector<QWidget*> service_;
  bool loading_ = false;
};

// The print options "Dialog" (PrintOptionsDialog).
class PrintOptionsForm : public ConsoleForm {
  Q_OBJECT
 public:
  PrintOptionsForm(console::PrintOptionsDialog& model, QWidget* parent = nullptr);
  QLineEdit* serial;
  QCheckBox *diameters, *lightProfile;
  QPushButton *print, *cancel;
};

// "Test grid parameters" (TestGridDialog).
class TestGridForm : public ConsoleForm {
  Q_OBJECT
 public:
  TestGridForm(console::TestGridDialog& model, QWidget* parent = nullptr);
  void Load();
  QSpinBox *axis, *circumference;
  QComboBox* lineWidth;
  QLineEdit* serial;
  QCheckBox* includeTable;
  QPushButton *ok, *cancel;

 private:
  console::TestGridDialog& model_;
};

// "LightBar parameters" (LightbarDialog).
class LightbarForm : public ConsoleForm {
  Q_OBJECT
 public:
  LightbarForm(console::LightbarDialog& model, QWidget* parent = nullptr);
  void Load();
  QButtonGroup* resolution;
  QSpinBox *firstLight, *increment;
  QComboBox* speed;
  QPushButton *startOnDevice, *startDirect, *usbKey, *cancel;

 private:
  console::LightbarDialog& model_;
};

// "Multi resolution light bar" (MultiLightbarDialog).
class MultiLightbarForm : public ConsoleForm {
  Q_OBJECT
 public:
  MultiLightbarForm(console::MultiLightbarDialog& model, QWidget* parent = nullptr);
  void Load();
  std::array<QButtonGroup*, 4> resolution{};
  std::array<QSpinBox*, 4> firstLight{};
  QSpinBox* increment;
  QComboBox* speed;
  QPushButton *startOnDevice, *startDirect, *usbKey, *cancel;

 private:
  console::MultiLightbarDialog& model_;
};

// "Light setting for alligment table - plotted in 8128 dpi" (AlignmentLightDialog).
class AlignmentLightForm : public ConsoleForm {
  Q_OBJECT
 public:
  AlignmentLightForm(console::AlignmentLightDialog& model, const console::SetupTable& table, QWidget* parent = nullptr);
  void Load();
  QComboBox* profile;
  std::array<QSpinBox*, 4> intensity{};
  QSpinBox* lineWidth;
  QPushButton *startOnDevice, *startDirect, *usbKey, *cancel;

 private:
  console::AlignmentLightDialog& model_;
};

// The printer dialog: a printer of the printing system (empty name: the default one) or a PDF
// file.
class PrinterChoiceForm : public QDialog {
  Q_OBJECT
 public:
  explicit PrinterChoiceForm(QWidget* parent = nullptr);
  QRadioButton *toPrinter, *toFile;
  QLineEdit *printerName, *filePath;
  QPushButton *browse, *ok, *cancel;
};

// Puts the form of each of the console's dialogs into the window's table.
void AddConsoleForms(QtInteraction::FormTable& forms, console::ConsoleWindow& root, platform::Interaction& ui);

}  // namespace ui_qt
