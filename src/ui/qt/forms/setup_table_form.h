#pragma once

#include "ui/qt/forms/console_form.h"

namespace ui_qt {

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
  bool eventFilter(QObject* watched, QEvent* event) override;
  // True while a cell shows a value that was refused (red, as typed).
  bool AnyRefused() const;
  static constexpr int kRefusedRole = Qt::UserRole + 1;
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

}  // namespace ui_qt
