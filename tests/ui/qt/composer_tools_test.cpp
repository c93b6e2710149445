// The composer's aperture, drill, preview, print and Clip.Bmp windows on Qt's offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "composer/job_file.h"
#include "support/qt_test_support.h"
#include "support/temp_dir.h"
#include "ui/qt/bitmap_view.h"
#include "ui/qt/composer_forms.h"
#include "ui/qt/composer_tool_forms.h"
#include "ui/qt/filmsetter_window.h"
#include "ui/qt/preview_window.h"
#include "ui/qt/progress_gauge.h"

namespace ui_qt {
namespace {

using testing_support::Example;
using testing_support::TempDir;
using testing_support::WhenModal;

// Binary mode keeps each "\n" exactly as written, which the viewer and the parsers see byte for
// byte.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Answers the next message box, noting its text.
void AnswerBox(QString* said, QMessageBox::StandardButton answer = QMessageBox::Ok) {
  // Must be called before the click that opens the box, because that click returns only once the
  // modal box is answered; an ASSERT failing inside the lambda only leaves the lambda, not the
  // test.
  WhenModal([said, answer](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    if (said) *said = box->text();
    box->button(answer)->click();
  });
}

// --- "Aperture table" ---------------------------------------------------------------------------

TEST(ApertureTableForm, ShowsTheRowsRefusesASizeBeyondTheMaskAndStoresOnlyEditedRowsOnSave) {
  // Row 10 is filled in before loading so the form has a non-empty row to display; it is never
  // touched afterwards.
  composer::ApertureTableDialog model;
  model.rows[10] = {engine::ApertureKind::Standard, 5, 60, 30, 0, "O,0.060X0.030"};
  QtInteraction ui;
  {
    ApertureTableForm form(model, ui);
    form.Load();
    QTableWidget* t = form.table;
    EXPECT_EQ(t->rowCount(), 990);
    EXPECT_EQ(t->horizontalHeaderItem(ApertureTableForm::kThird)->text(), "Rotation/Int.Dia.");
    // RowOf maps a D-code to its table row, so the checks do not depend on where the table starts.
    const int row = ApertureTableForm::RowOf(10);
    EXPECT_EQ(t->item(row, ApertureTableForm::kDCode)->text(), "10");
    EXPECT_EQ(t->item(row, ApertureTableForm::kShape)->text(), "Oblong");
    EXPECT_EQ(t->item(row, ApertureTableForm::kX)->text(), "60.00");
    EXPECT_EQ(t->item(row, ApertureTableForm::kName)->text(), "O,0.060X0.030");
    EXPECT_FALSE(t->item(row, ApertureTableForm::kDCode)->flags() & Qt::ItemIsEditable);

    // A size beyond "#####.##": the model's reason, the form stays open, nothing taken.
    t->item(ApertureTableForm::RowOf(11), ApertureTableForm::kX)->setText("100000");
    QString said;
    // The message box is expected to name the offending D-code; its answer is armed before OK is
    // pressed.
    AnswerBox(&said);
    form.okButton->click();
    EXPECT_TRUE(said.contains("D11")) << said.toStdString();
    // Either outcome shows that the form did not accept the bad value.
    EXPECT_TRUE(form.isVisible() || form.result() != QDialog::Accepted);
    EXPECT_FALSE(model.edited[11]);

    t->item(ApertureTableForm::RowOf(11), ApertureTableForm::kX)->setText("25.5");
    t->item(ApertureTableForm::RowOf(11), ApertureTableForm::kShape)->setText("Round");
    // Editing a cell marks its row with "*", the visible sign that OK will store it.
    EXPECT_EQ(t->item(ApertureTableForm::RowOf(11), ApertureTableForm::kMarker)->text(), "*");
    form.okButton->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  // The form is destroyed by now; only rows marked as edited were written back, so row 10 stays
  // unedited although it was shown.
  EXPECT_TRUE(model.edited[11]);
  EXPECT_EQ(model.rows[11].shape, 1);
  EXPECT_DOUBLE_EQ(model.rows[11].sizeX, 25.5);
  EXPECT_FALSE(model.edited[10]);  // shown, not edited

  // Cancel leaves the model as it was.
  ApertureTableForm form(model, ui);
  form.Load();
  form.table->item(ApertureTableForm::RowOf(12), ApertureTableForm::kX)->setText("7");
  form.cancelButton->click();
  EXPECT_FALSE(model.edited[12]);
  EXPECT_DOUBLE_EQ(model.rows[12].sizeX, 0);
}

// --- "Import aperture" --------------------------------------------------------------------------

TEST(ImportApertureForm, ListsTheChosenTypeAndTheLastTypeChoosesTheConverter) {
  TempDir dir;
  Write(dir.File("a.apl"), "D10 ROUND 0.010 0.000\n");
  Write(dir.File("b.gap"), "x\n");
  composer::ImportApertureDialog model;
  model.file = dir.File("a.apl");
  // Filter index 1 is the IsoCam type, so the list holds only a.apl, not b.gap.
  model.filterIndex = 1;
  {
    ImportApertureForm form(model);
    form.Load();
    EXPECT_EQ(form.type->currentText(), "IsoCam(*.apl)");
    ASSERT_EQ(form.files->count(), 1);
    EXPECT_EQ(form.files->item(0)->text(), "a.apl");
    // Another type lists its own files.
    form.type->setCurrentIndex(2);
    ASSERT_EQ(form.files->count(), 1);
    EXPECT_EQ(form.files->item(0)->text(), "b.gap");
    form.cancelButton->click();
  }
  // The type change made inside a cancelled form is not copied back.
  EXPECT_EQ(model.filterIndex, 1);  // Cancel took nothing

  ImportApertureForm form(model);
  form.Load();
  form.type->setCurrentIndex(5);  // "All apert"
  form.files->clearSelection();
  form.files->setCurrentItem(nullptr);
  // With no current item OK does nothing, and the dialog keeps its non-accepted result.
  form.okButton->click();  // no file chosen: stays open
  EXPECT_NE(form.result(), QDialog::Accepted);
  form.files->setCurrentItem(form.files->findItems("b.gap", Qt::MatchExactly).front());
  form.okButton->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(model.file, dir.File("b.gap"));
  EXPECT_EQ(model.filterIndex, 5);
  // Choosing the last type, "All apert", is what switches the import to the external converter.
  EXPECT_TRUE(model.useConverter);
}

// --- "Panelize drill" and "Assign drill into mark" ----------------------------------------------

TEST(PanelizeDrillForm, PresetsRefusesAnOffsetBeyondTheMaskAndAssignsToolsToMarks) {
  composer::PanelizeDrillDialog model;
  model.marks[0].name = "FID";
  composer::Settings settings;
  settings.unit = "mm";
  QtInteraction ui;
  int assigned = 0;
  // The callback runs synchronously when the assign button is clicked: it edits a copy of the
  // marks in its own form and copies them back after OK, and the counter proves it ran once.
  PanelizeDrillForm form(model, settings, ui, [&] {
    composer::AssignDrillDialog assign;
    assign.marks = model.marks;
    AssignDrillForm marks(assign);
    marks.Load();
    EXPECT_EQ(marks.names[0]->text(), "FID");
    EXPECT_EQ(marks.names[1]->text(), "None");
    // Unassigned marks start with this default tool line.
    EXPECT_EQ(marks.toolLines[0]->text(), "T01F095S3");
    marks.toolLines[0]->setText("T02F080S2");
    marks.okButton->click();
    model.marks = assign.marks;
    ++assigned;
  });
  form.Load();
  EXPECT_EQ(form.windowTitle(), "Panelize drill");
  EXPECT_EQ(form.inputName->text(), "Import file name:");
  EXPECT_EQ(form.outputName->text(), " Export (panelized) file name");
  EXPECT_DOUBLE_EQ(form.dx->value(), 0);
  form.dx->selectAll();
  // Typing replaces the selected value; the spin box's range rejects a fifth integer digit, so the
  // value stays within 999.999.
  QTest::keyClicks(form.dx, "12345");  // "###.###": the fifth digit is refused
  EXPECT_LE(form.dx->value(), 999.999);
  form.dy->setValue(-1.5);
  form.assignButton->click();
  EXPECT_EQ(assigned, 1);
  // OK copies dx, dy and the reassigned marks into the model.
  form.okButton->click();
  EXPECT_DOUBLE_EQ(model.dy, -1.5);
  EXPECT_LE(model.dx, 999.999);
  EXPECT_EQ(model.marks[0].toolLine, "T02F080S2");

  // No assign callback is needed here, since Cancel is pressed before any assignment.
  PanelizeDrillForm again(model, settings, ui, {});
  again.Load();
  again.dy->setValue(3);
  again.cancelButton->click();
  EXPECT_DOUBLE_EQ(model.dy, -1.5);
}

TEST(AssignDrillForm, CancelKeepsThePreviousLines) {
  composer::AssignDrillDialog model;
  AssignDrillForm form(model);
  form.Load();
  form.toolLines[3]->setText("T09");
  form.cancelButton->click();
  EXPECT_EQ(model.marks[3].toolLine, "T01F095S3");
  // The line edits are capped at 64 characters.
  EXPECT_EQ(form.toolLines[3]->maxLength(), 64);
}

// --- the window: preview, drill, Clip.Bmp, print -------------------------------------------------

class ToolWindowTest : public ::testing::Test {
 protected:
  // Each test gets a window whose settings file lives in the temporary directory and a saved job
  // holding the sample board twice, at 1 and 3 inches across, opened as the window's job.
  void SetUp() override {
    window = std::make_unique<FilmsetterWindow>(dir.File("derevov.ini"), dir.Path());
    window->resize(1200, 900);
    window->ShowModel();
    composer::Job job;
    job.InsertBoard(Example("sample-board/top.gbr"), units::Length::FromInch(1), units::Length::FromInch(1));
    job.InsertBoard(Example("sample-board/top.gbr"), units::Length::FromInch(3), units::Length::FromInch(1));
    composer::SaveJobFile(dir.File("job.WPR"), job.boards);
    ASSERT_TRUE(window->OpenJob(dir.File("job.WPR")));
  }
  // Answers the preview form of "Select export layer" with OK, checking its form first.
  static void PreviewFormOk(int zoom = 1) {
    // The export form doubles as the preview's settings form; the export name and dpi controls
    // must be hidden in this use, and the zoom button is looked up by its id.
    WhenModal([zoom](QWidget* w) {
      auto* form = qobject_cast<ExportForm*>(w);
      ASSERT_NE(form, nullptr);
      EXPECT_FALSE(form->exportNameButton->isVisible());
      EXPECT_FALSE(form->dpi->isVisible());
      ASSERT_NE(form->zoom->button(zoom), nullptr);
      form->zoom->button(zoom)->click();
      form->okButton->click();
    });
  }

  TempDir dir;
  std::unique_ptr<FilmsetterWindow> window;
};

TEST_F(ToolWindowTest, PreviewDrawsOffTheWindowThreadIntoThePreviewWindowAtTheChosenZoom) {
  // The spy records each toolFinished emission; front().front() is the first argument of the first
  // emission, the success flag.
  QSignalSpy finished(window.get(), &FilmsetterWindow::toolFinished);
  PreviewFormOk(1);
  window->Action("Preview")->trigger();
  ASSERT_TRUE(finished.wait(60000));
  ASSERT_TRUE(finished.front().front().toBool());
  PreviewWindow* preview = window->Preview();
  EXPECT_TRUE(preview->isVisible());
  EXPECT_EQ(preview->windowTitle(), "Preview exported data");
  const platform::Bitmap& fit = preview->Picture();
  ASSERT_FALSE(fit.Empty());
  EXPECT_EQ(fit.Format(), platform::PixelFormat::Indexed8);
  EXPECT_EQ(preview->View()->Bitmap(), &fit);
  const int fitWidth = fit.Width(), fitHeight = fit.Height();
  // Zoom 1 fits the picture to the view's width.
  EXPECT_LE(fitWidth, preview->View()->viewport()->width());

  // 2:1: twice the window, and the view scrolls.
  finished.clear();
  PreviewFormOk(2);
  ASSERT_TRUE(window->StartPreview());
  ASSERT_TRUE(finished.wait(60000));
  ASSERT_TRUE(finished.front().front().toBool());
  // A tolerance of 4 pixels allows for rounding when the picture is scaled.
  EXPECT_NEAR(preview->Picture().Width(), 2 * fitWidth, 4);
  EXPECT_NEAR(preview->Picture().Height(), 2 * fitHeight, 4);
  EXPECT_EQ(window->Model().exportDialog.zoom, 2);

  // Cancel of the form starts nothing.
  WhenModal([](QWidget* w) { qobject_cast<ExportForm*>(w)->cancelButton->click(); });
  EXPECT_FALSE(window->StartPreview());
  EXPECT_FALSE(window->ToolRunning());
}

TEST_F(ToolWindowTest, ACancelledClipBitmapLeavesNoFile) {
  QSignalSpy finished(window.get(), &FilmsetterWindow::toolFinished);
  PreviewFormOk();
  ASSERT_TRUE(window->StartClipBitmap());
  // A second tool is refused while the first still runs.
  EXPECT_FALSE(window->StartPreview());  // one piece of work at a time
  window->Gauge()->Cancel();
  // Cancelling through the gauge still ends with toolFinished, here carrying false.
  ASSERT_TRUE(finished.wait(120000));
  EXPECT_FALSE(finished.front().front().toBool());
  EXPECT_FALSE(std::filesystem::exists(dir.File("Clip.Bmp")));
  // The Preview action is enabled again once the cancelled tool has finished.
  EXPECT_TRUE(window->Action("Preview")->isEnabled());
}

TEST_F(ToolWindowTest, DrillPanelizationWritesTheFileAndShowsItsPicture) {
  // One tool with two holes; panelized over the job's two boards this yields four coordinate
  // lines.
  Write(dir.File("board.drl"), "M48\nINCH,LZ\n%\nT01\nX001000Y001000\nX002000Y001000\nM30\n");
  composer::MainWindow& model = window->Model();
  model.panelizeDrillDialog.inputFile = dir.File("board.drl");
  model.panelizeDrillDialog.outputFile = dir.File("panel.drl");
  WhenModal([](QWidget* w) {
    auto* form = qobject_cast<PanelizeDrillForm*>(w);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->inputName->text().endsWith("board.drl"));
    // Armed from inside the panelize form's handler, so the preview form that its OK opens is
    // answered next.
    PreviewFormOk();
    form->okButton->click();
  });
  QSignalSpy finished(window.get(), &FilmsetterWindow::toolFinished);
  ASSERT_TRUE(window->StartDrillPanelization());
  ASSERT_TRUE(finished.wait(60000));
  ASSERT_TRUE(finished.front().front().toBool());
  std::ifstream in(dir.File("panel.drl"));
  int coordinates = 0;
  // rfind with position 0 tests only whether the line starts with 'X'.
  for (std::string line; std::getline(in, line);) coordinates += line.rfind('X', 0) == 0;
  EXPECT_EQ(coordinates, 4);  // two holes for each of the two boards
  EXPECT_EQ(window->Preview()->Picture().Height(), 2700);
}

TEST_F(ToolWindowTest, PrintGoesToTheChosenPdfFile) {
  // One printer is listed, so the combo holds it followed by the "PDF file..." entry.
  window->Interaction().listPrinters = [] { return std::vector<std::string>{"lab"}; };
  const std::string pdf = dir.File("print.pdf");
  WhenModal([pdf](QWidget* w) {
    auto* form = qobject_cast<PrinterForm*>(w);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->printer->count(), 2);
    EXPECT_EQ(form->printer->itemText(0), "lab");
    form->printer->setCurrentIndex(1);  // "PDF file..."
    // Three modals follow one another: the printer form, the file chooser it opens, then the
    // preview form; each handler arms the next.
    WhenModal([pdf](QWidget* chooser) {
      auto* files = qobject_cast<QFileDialog*>(chooser);
      ASSERT_NE(files, nullptr);
      files->selectFile(QString::fromStdString(pdf));
      // accept is invoked as a slot so the file dialog closes as if confirmed.
      QMetaObject::invokeMethod(files, "accept");
      PreviewFormOk();
    });
    form->okButton->click();
  });
  window->Action("&Print")->trigger();
  ASSERT_TRUE(std::filesystem::exists(pdf));
  // More than 500 bytes shows that a page was really rendered into the PDF.
  EXPECT_GT(std::filesystem::file_size(pdf), 500u);
}

TEST_F(ToolWindowTest, ImportThroughTheConverterWaitsForTheOperatorAndNamesTheResult) {
  // A stand-in converter: reads apert.txt in its working directory and writes apert.env.
  const std::string script = dir.File("convert.sh");
  // The converter script copies its first argument to apert.env in its working directory.
  Write(script, "#!/bin/sh\ncp \"$1\" apert.env\n");
  // Owner execute permission lets the script run.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // A [Setup] section naming the script is appended to the settings file before ShowModel is
  // called again.
  std::ofstream(dir.File("derevov.ini"), std::ios::app) << "\n[Setup]\nApertureConverter=" << script << "\n";
  window->ShowModel();
  Write(dir.File("cam.txt"), "[<4\nin.pho\n2 3 11\n10 0 0.010 0.010\n0\n0\n18688 20736 20224\n1.0 1.0 0.0005\n0 0\n]\n");
  composer::MainWindow& model = window->Model();
  // Board 0 becomes the active layer's target, the board whose apertures are checked afterwards.
  model.job.Select(0);
  QString said;
  WhenModal([&](QWidget* w) {
    auto* form = qobject_cast<ImportApertureForm*>(w);
    ASSERT_NE(form, nullptr);
    form->type->setCurrentIndex(5);  // "All apert": the converter
    form->ShowDirectory(QString::fromStdString(dir.Path()));
    const auto found = form->files->findItems("cam.txt", Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty());
    form->files->setCurrentItem(found.front());
    // The operator is asked to wait for the converter; this box is answered and its text kept.
    AnswerBox(&said);
    form->okButton->click();
  });
  window->Action("Import apertures (active layer)")->trigger();
  EXPECT_EQ(said.toStdString(), composer::kConverterWait);
  // The converted table is named after the chosen file with ".Env" appended, and the layer cell's
  // tooltip shows that path.
  const std::string result = dir.File("cam.txt") + ".Env";
  EXPECT_EQ(model.job.boards[0].Apertures(1), result);
  EXPECT_TRUE(std::filesystem::exists(result));
  EXPECT_EQ(window->LayerCell(1, 2)->toolTip().toStdString(), result);
}

TEST(TextViewerWindow, ShowsAFileReadOnlyAndSaysWhyOneCannotBeRead) {
  TempDir dir;
  Write(dir.File("notes.txt"), "M48\nT01C0.8\n");
  TextViewerWindow viewer;
  EXPECT_EQ(viewer.windowTitle(), "View text file");
  ASSERT_TRUE(viewer.OpenFile(QString::fromStdString(dir.File("notes.txt"))));
  EXPECT_EQ(viewer.Text()->toPlainText(), "M48\nT01C0.8\n");
  EXPECT_TRUE(viewer.Text()->isReadOnly());
  // A failed open returns false and clears the previously shown text.
  EXPECT_FALSE(viewer.OpenFile(QString::fromStdString(dir.File("gone.txt"))));
  EXPECT_TRUE(viewer.Text()->toPlainText().isEmpty());
}

}  // namespace
}  // namespace ui_qt

int main(int argc, char** argv) {
  // Settings are redirected before any window is created.
  testing_support::IsolateWindowSettings();
  // The offscreen platform is used unless one was already chosen, so the tests run without a
  // display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication is created before gtest reads the arguments; it removes the Qt options it
  // recognises from argv first.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
