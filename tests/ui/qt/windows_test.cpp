/*
 * Drives the filmsetter, pixfilm and stripemaker windows and their forms through the widgets a
 * person would use, then checks what reaches the composer or pixfilm model. Form tests build a
 * form over a model object, call Load to fill the widgets, change them, and check that OK or Run
 * writes the values back while Cancel leaves the model untouched. Modal dialogs are answered by
 * handlers registered with WhenModal before the call that opens them, nested when one dialog opens
 * another. MainWindowTest opens a saved two-board job in a fresh temporary directory for every
 * test, and main picks the offscreen platform unless one is already set.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "composer/export.h"
#include "composer/job_file.h"
#include "support/qt_test_support.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"
#include "ui/qt/bitmap_view.h"
#include "ui/qt/composer_forms.h"
#include "ui/qt/filmsetter_window.h"
#include "ui/qt/pixfilm_window.h"
#include "ui/qt/plotting_area.h"
#include "ui/qt/progress_gauge.h"
#include "ui/qt/stripemaker_window.h"

namespace ui_qt {
namespace {

using testing_support::Example;
using testing_support::TempDir;
using testing_support::WhenModal;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Types into a field as a person would: the field's limits decide what it takes.
template <typename Box>
void Type(Box* box, const QString& text) {
  // Selecting all first makes the typed text replace the old value instead of being appended.
  // Because the keys pass through the spin box's validator, out-of-range input is refused, and the
  // tests therefore check limits with EXPECT_LE rather than exact values.
  box->selectAll();
  QTest::keyClicks(box, text);
}

// --- dialog bindings --------------------------------------------------------------------------

TEST(ComposerForms, DataFormatShowsTheModelTakesOkAndIgnoresCancel) {
  composer::DataFormatDialog model;
  model.format = {3, 4, 1, false, false};
  {
    DataFormatForm form(model);
    form.Load();
    // Load maps the five format fields onto the radio buttons and spin boxes: the 3 and 4 show up
    // as the integer and decimal digit counts.
    EXPECT_TRUE(form.incremental->isChecked());
    EXPECT_EQ(form.integer->value(), 3);
    EXPECT_EQ(form.decimal->value(), 4);
    EXPECT_TRUE(form.trailing->isChecked());
    EXPECT_TRUE(form.metric->isChecked());
    Type(form.integer, "9");  // digits 1..5: refused
    EXPECT_LE(form.integer->value(), 5);
    Type(form.decimal, "2");
    form.none->setChecked(true);
    form.cancelButton->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
  }
  // Cancel left the format as it was, even though the widgets had been changed.
  EXPECT_EQ(model.format, (composer::DataFormat{3, 4, 1, false, false}));
  DataFormatForm form(model);
  form.Load();
  Type(form.decimal, "2");
  form.none->setChecked(true);
  form.english->setChecked(true);
  form.okButton->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // OK writes every widget back: decimals go from 4 to 2, "none" turns the third field from 1 into
  // 2, and "english" sets the last field to true.
  EXPECT_EQ(model.format, (composer::DataFormat{3, 2, 2, false, true}));
}

TEST(ComposerForms, NumericFieldsKeepTheirRanges) {
  // inch keeps the default Settings, which the inch limits checked below depend on.
  composer::Settings mm;
  mm.unit = "mm";
  composer::Settings inch;
  composer::MemoryDialog memory;
  MemoryForm memoryForm(memory);
  memoryForm.Load();
  // Memory defaults to 64, accepts no more than 768 when typed, and starts at 10.
  EXPECT_EQ(memoryForm.memory->value(), 64);
  Type(memoryForm.memory, "900");
  EXPECT_LE(memoryForm.memory->value(), 768);
  EXPECT_EQ(memoryForm.memory->minimum(), 10);

  composer::AreaDialog area;
  area.circumference = 340;
  area.axis = 370;
  // The same area model shown in millimetres: circumference up to 650 and axis up to 520. The inch
  // form below gives 4 and 25.
  AreaForm mmForm(area, mm);
  mmForm.Load();
  EXPECT_DOUBLE_EQ(mmForm.circumference->value(), 340);
  EXPECT_EQ(mmForm.circumference->maximum(), 650);
  EXPECT_EQ(mmForm.axis->maximum(), 520);
  // QDoubleSpinBox clamps setValue to its maximum, so OK writes 520 rather than 600.
  mmForm.axis->setValue(600);  // beyond the drum's 520 mm axis
  mmForm.okButton->click();
  EXPECT_DOUBLE_EQ(area.axis, 520);
  // Not loaded; only its ranges are checked.
  AreaForm inchForm(area, inch);
  EXPECT_EQ(inchForm.circumference->minimum(), 4);
  EXPECT_EQ(inchForm.axis->maximum(), 25);

  composer::PanelizeDialog panelize;
  panelize.distanceX = panelize.distanceY = 5.0;
  PanelizeForm panelizeForm(panelize, mm);
  panelizeForm.Load();
  EXPECT_DOUBLE_EQ(panelizeForm.distanceX->value(), 5.0);
  Type(panelizeForm.repeatX, "250");
  EXPECT_LE(panelizeForm.repeatX->value(), 100);
  // Enter moves to the next field; only the buttons close the dialog.
  panelizeForm.show();
  panelizeForm.repeatY->setFocus();
  QTest::keyClick(&panelizeForm, Qt::Key_Return);
  EXPECT_TRUE(panelizeForm.isVisible());
  Type(panelizeForm.repeatY, "3");
  panelizeForm.okButton->click();
  EXPECT_EQ(panelize.repeatY, 3);
  // The 250 typed earlier was capped, and OK took the capped value.
  EXPECT_LE(panelize.repeatX, 100);
}

TEST(ComposerForms, PlacementAndTechAreaForms) {
  composer::Settings mm;
  mm.unit = "mm";
  composer::MoveToDialog move;
  move.x = 12.5;
  move.y = 7.25;
  MoveForm moveForm(move, mm);
  moveForm.Load();
  EXPECT_DOUBLE_EQ(moveForm.x->value(), 12.5);
  EXPECT_EQ(moveForm.x->minimum(), 0);  // "X" and "- Y" take no sign
  moveForm.y->setValue(30);
  moveForm.okButton->click();
  EXPECT_DOUBLE_EQ(move.y, 30);

  composer::RelativeMoveDialog shift;
  MoveForm shiftForm(shift, mm);
  shiftForm.Load();
  // A relative move takes a negative value; Cancel still leaves dx at 0.
  shiftForm.x->setValue(-4);
  shiftForm.cancelButton->click();
  EXPECT_DOUBLE_EQ(shift.dx, 0);

  composer::TechAreaDialog tech;
  tech.distance = 6.35;
  TechAreaForm techForm(tech, mm);
  techForm.Load();
  EXPECT_DOUBLE_EQ(techForm.distance->value(), 6.35);
  techForm.left->setValue(3);
  techForm.okButton->click();
  EXPECT_DOUBLE_EQ(tech.left, 3);

  composer::UnitsDialog units;
  units.inch = true;
  UnitsForm unitsForm(units);
  unitsForm.Load();
  EXPECT_TRUE(unitsForm.inch->isChecked());
  // Choosing mm and pressing OK clears the inch flag.
  unitsForm.mm->setChecked(true);
  unitsForm.okButton->click();
  EXPECT_FALSE(units.inch);
}

TEST(ComposerForms, MarksAndLayerColours) {
  composer::SelectMarkDialog select;
  select.marks = {{"cross", "/m/cross.gbr"}, {"dot", "/m/dot.gbr"}};
  SelectMarkForm selectForm(select);
  selectForm.Load();
  ASSERT_EQ(selectForm.list->count(), 2);
  EXPECT_FALSE(selectForm.okButton->isEnabled());  // "&Select" needs a name
  // Choosing a row enables OK, which stores that row's index.
  selectForm.list->setCurrentRow(1);
  selectForm.okButton->click();
  EXPECT_EQ(select.selected, 1);

  composer::MarkTableDialog table;
  table.marks[0] = {"cross", "/m/cross.gbr"};
  testing_support::ScriptedInteraction chooser;
  chooser.files = {"/m/ring.gbr"};
  // The scripted interaction answers the file chooser with the queued path instead of a real
  // dialog.
  MarkTableForm tableForm(table, chooser);
  tableForm.Load();
  EXPECT_EQ(tableForm.table->item(0, 1)->text(), "cross");
  // setPath writes into the current row, so row 2 is made current before the click.
  tableForm.table->setCurrentCell(2, 1);
  tableForm.table->item(2, 1)->setText("ring");
  tableForm.setPath->click();
  EXPECT_EQ(tableForm.table->item(2, 2)->text(), "/m/ring.gbr");
  tableForm.okButton->click();
  EXPECT_EQ(table.marks[2].name, "ring");
  EXPECT_EQ(table.marks[2].path, "/m/ring.gbr");

  composer::ColoursDialog colours;
  colours.names[0] = "Top";
  colours.colours[0] = 16711680;  // blue
  ColoursForm coloursForm(colours);
  coloursForm.Load();
  EXPECT_EQ(coloursForm.names[0]->text(), "Top");
  // The swatch shows its colour through its style sheet.
  EXPECT_TRUE(coloursForm.swatches[0]->styleSheet().contains("#0000ff"));
  coloursForm.names[1]->setText("Bottom");
  coloursForm.okButton->click();
  EXPECT_EQ(colours.names[1], "Bottom");
  EXPECT_EQ(colours.colours[0], 16711680u);
}

TEST(ComposerForms, ExportShowsPresetsAndChangesTheModelOnlyOnOk) {
  composer::Settings settings;
  composer::ExportDialog model;
  // Show sets the directory that default film names are built in.
  model.Show("/films");
  testing_support::ScriptedInteraction chooser;
  chooser.files = {"/films/board.LBM"};
  {
    ExportForm form(model, settings, chooser);
    form.Load();
    EXPECT_TRUE(form.layers[0]->isChecked());
    EXPECT_FALSE(form.layers[1]->isChecked());
    EXPECT_EQ(form.layers[0]->text(), "Lay_1");
    // Preset 2 is selected, and the dpi box stays disabled until "other" is chosen.
    EXPECT_EQ(form.resolution->checkedId(), 2);  // "2032"
    EXPECT_EQ(form.dpi->value(), 2032);
    EXPECT_FALSE(form.dpi->isEnabled());
    EXPECT_EQ(form.noHole->text(), "300,500,700");
    EXPECT_EQ(form.exportName->text(), "/films/film-L1-2032.lbm");
    // Choosing "other" enables the dpi box with 3048 and renames the film to match.
    form.resolution->button(composer::ExportDialog::kOtherItem)->click();
    EXPECT_EQ(form.dpi->value(), 3048);
    // The name follows the layers and the resolution until the operator chooses one.
    EXPECT_EQ(form.exportName->text(), "/films/film-L1-3048.lbm");
    form.layers[3]->setChecked(true);
    EXPECT_EQ(form.exportName->text(), "/films/film-L1+L4-3048.lbm");
    form.layers[3]->setChecked(false);
    EXPECT_TRUE(form.dpi->isEnabled());
    // A typed value above 65536 is refused.
    Type(form.dpi, "70000");  // beyond 65536
    EXPECT_LE(form.dpi->value(), 65536);
    form.cancelButton->click();
  }
  // Cancel leaves both the resolution choice and the name as they were.
  EXPECT_EQ(model.resolutionItem, 2);
  EXPECT_EQ(model.exportName, "/films/film-L1-2032.lbm");

  ExportForm form(model, settings, chooser);
  form.Load();
  // The chooser answers /films/board.LBM. Once chosen, the name no longer follows later changes to
  // layers or resolution, as checked below.
  form.exportNameButton->click();  // a name the operator chose stays
  form.resolution->button(composer::ExportDialog::kOtherItem)->click();
  Type(form.dpi, "5000");
  form.layers[3]->setChecked(true);
  form.mirror->setChecked(true);
  EXPECT_EQ(form.exportName->text(), "/films/board.LBM");
  form.okButton->click();
  // With "other" chosen, Resolution returns the typed dpi.
  EXPECT_EQ(model.Resolution(), 5000);
  EXPECT_TRUE(model.layers[3]);
  EXPECT_TRUE(model.mirror);
  EXPECT_EQ(model.exportName, "/films/board.LBM");
}

TEST(ComposerForms, DialogsReachTheModelThroughTheInteraction) {
  TempDir dir;
  FilmsetterWindow window(dir.File("derevov.ini"), dir.Path());
  window.ShowModel();
  WhenModal([](QWidget* w) {
    auto* form = qobject_cast<MemoryForm*>(w);
    ASSERT_NE(form, nullptr);
    form->memory->setValue(128);
    form->okButton->click();
  });
  // EditMemory raises the form through the window's interaction. OK stores the value in the
  // settings and writes it to the ini file, checked by its text.
  window.Model().EditMemory();
  EXPECT_EQ(window.Model().settings.memoryMB, 128);
  EXPECT_NE(ReadAll(dir.File("derevov.ini")).find("128"), std::string::npos);

  WhenModal([](QWidget* w) {
    auto* form = qobject_cast<MemoryForm*>(w);
    ASSERT_NE(form, nullptr);
    form->memory->setValue(20);
    form->cancelButton->click();
  });
  // Cancel keeps the 128 stored earlier.
  window.Model().EditMemory();
  EXPECT_EQ(window.Model().settings.memoryMB, 128);
}

TEST(PixfilmForms, ResolutionDialogRecomputesTheSizeAndRunTakesIt) {
  pixfilm::ResolutionDialog model;
  model.Show(2032, 1016, 1016);
  ResolutionForm form(model);
  form.Load();
  // Load shows the model's own image text.
  EXPECT_EQ(form.imageText->text(), QString::fromStdString(model.ImageText()));
  EXPECT_EQ(form.resolution->value(), 1016);
  EXPECT_EQ(form.threshold->value(), 25);
  EXPECT_EQ(form.sizeText->text(), "Image size is 51 mm  x  25 mm");
  Type(form.resolution, "2032");
  // The size text is recomputed on each typed change: doubling the resolution from 1016 to 2032
  // roughly halves both sides, from 51 x 25 mm to 25 x 13 mm.
  EXPECT_EQ(form.sizeText->text(), "Image size is 25 mm  x  13 mm");
  Type(form.threshold, "150");
  EXPECT_LE(form.threshold->value(), 99);
  EXPECT_EQ(model.Resolution(), 1016);  // nothing taken before Run
  form.run->click();
  EXPECT_EQ(model.Resolution(), 2032);
}

TEST(SmallWindows, StripemakerPresetsAndPixfilmRefusesWithoutFiles) {
  TempDir dir;
  StripemakerWindow strips(dir.File("TestBitmap25400.bmp"));
  // Preset line sizes; the Generate caption carries the output file's name.
  EXPECT_DOUBLE_EQ(strips.sizes[0]->value(), 50);
  EXPECT_DOUBLE_EQ(strips.sizes[6]->value(), 200);
  EXPECT_DOUBLE_EQ(strips.correction->value(), 0);
  EXPECT_EQ(strips.generate->text(), "Generate(TestBitmap25400.bmp)");
  // A correction that leaves a size of 0 is refused with a message and writes nothing.
  strips.correction->setValue(-50);
  QString said;
  WhenModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    said = box->text();
    box->accept();
  });
  // Generate reports through the generated signal, so the spy waits up to 10 s and reads its
  // success flag. The message handler is registered before Generate.
  QSignalSpy done(&strips, &StripemakerWindow::generated);
  strips.Generate();
  ASSERT_TRUE(done.wait(10000));
  EXPECT_FALSE(done.front().front().toBool());
  EXPECT_TRUE(said.contains("line width of 0"));
  // The refused run leaves no bitmap behind.
  EXPECT_FALSE(std::filesystem::exists(dir.File("TestBitmap25400.bmp")));

  PixfilmWindow converter;
  WhenModal([&](QWidget* w) {
    said = qobject_cast<QMessageBox*>(w)->text();
    qobject_cast<QMessageBox*>(w)->accept();
  });
  // With no input file, Convert refuses with a message and leaves the Convert button enabled.
  EXPECT_EQ(converter.Convert(), pixfilm::ConversionResult::Refused);
  EXPECT_EQ(said, "Input file isn't selected");
  EXPECT_TRUE(converter.convert->isEnabled());
}

TEST(SmallWindows, PixfilmConvertsAndShowsThePicture) {
  TempDir dir;
  PixfilmWindow converter;
  converter.Model().inputPath = Example("sample-artwork.bmp");
  converter.Model().outputPath = dir.File("artwork.lbm");
  WhenModal([](QWidget* w) {
    auto* form = qobject_cast<ResolutionForm*>(w);
    ASSERT_NE(form, nullptr);
    form->run->click();
    WhenModal([](QWidget* box) { qobject_cast<QMessageBox*>(box)->accept(); });  // "Conversion completed"
  });
  EXPECT_EQ(converter.Convert(), pixfilm::ConversionResult::Completed);
  // The film written from the sample exceeds this byte count.
  EXPECT_GT(std::filesystem::file_size(dir.File("artwork.lbm")), 85077u);
  // The picture view points at the model's own bitmap rather than a copy.
  EXPECT_EQ(converter.Picture()->Bitmap(), &converter.Model().Picture());
}

// --- the composer's main window -----------------------------------------------------------------

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh window and settings file for each test. The fixed 1200 x 900 size gives the area a
    // known size for pixel drags.
    window = std::make_unique<FilmsetterWindow>(dir.File("derevov.ini"), dir.Path());
    window->resize(1200, 900);
    window->ShowModel();
    // A job of two boards of the sample: the first unlocked at (1, 1) inch, the second locked.
    composer::Job job;
    job.InsertBoard(Example("sample-board/top.gbr"), units::Length::FromInch(1), units::Length::FromInch(1));
    job.InsertBoard(Example("sample-board/top.gbr"), units::Length::FromInch(4), units::Length::FromInch(3));
    job.boards[1].gerberFile[1] = Example("sample-board/bottom.gbr");
    composer::SaveJobFile(dir.File("job.WPR"), job.boards);
    ASSERT_TRUE(window->OpenJob(dir.File("job.WPR")));
    // Only board 0 is unlocked here; board 1 stays as the opened job has it, which
    // ALockedBoardSaysSoAndStays relies on.
    window->Model().job.SetLocked(0, false);
  }
  // Drags with the left button from `from` by `by` pixels on the plotting area.
  void Drag(QPoint from, QPoint by) {
    PlottingArea* area = window->Area();
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 4; ++step) {
      // Each move carries LeftButton in its buttons so the area sees a held drag. by (80, -40)
      // moves through (20, -10), (40, -20), (60, -30) and (80, -40) from the start.
      QMouseEvent move(QEvent::MouseMove, QPointF(from + by * step / 4), area->mapToGlobal(QPointF(from + by * step / 4)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(area, &move);
    }
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, from + by);
  }

  // Declared before window, so it is destroyed after it; the window is gone before the directory
  // is removed.
  TempDir dir;
  std::unique_ptr<FilmsetterWindow> window;
};

// The plotting area shows the job as the film reads (exported without mirror): the letter F
// upright, and a mark placed level with the board's origin corner level with the F's foot.
TEST(PlottingAreaPicture, ShowsTheArtworkAsTheFilmDoes) {
  TempDir dir;
  std::ofstream(dir.File("F.gbr")) << "%FSLAX24Y24*%%MOIN*%%ADD10C,0.0800*%%ADD11R,0.2000X0.2000*%G01*D10*"
                                      "X1000Y1000D02*X1000Y11000D01*X7000Y11000D01*X1000Y6000D02*X5000Y6000D01*"
                                      "D11*X7000Y1000D03*M02*";
  std::ofstream(dir.File("mark.gbr")) << "%FSLAX24Y24*%%MOIN*%%ADD10C,0.2000*%D10*X1000Y1000D03*M02*";
  FilmsetterWindow window(dir.File("derevov.ini"), dir.Path());
  window.resize(1200, 900);
  window.ShowModel();
  composer::Job job;
  job.InsertBoard(dir.File("F.gbr"), units::Length::FromInch(1), units::Length::FromInch(1));
  job.InsertBoard(dir.File("mark.gbr"), units::Length::FromInch(3), units::Length::FromInch(1));
  composer::SaveJobFile(dir.File("job.WPR"), job.boards);
  ASSERT_TRUE(window.OpenJob(dir.File("job.WPR")));
  // Board 1 is selected so that the F's board is drawn in the unselected colour.
  window.Model().job.Select(1);  // the F's board in the unselected colour
  PlottingArea* area = window.Area();
  area->SetScale(100);
  const QImage image = area->grab().toImage();
  const QRect f = area->BoardRect(0);
  // Between the stem, the bars and the pad, whichever way up: the board's own colour.
  const QRgb ground = image.pixel(f.left() + f.width() * 45 / 100, f.top() + f.height() * 75 / 100);
  // Between the stem and the pad only the bars are inked: the top bar and the middle one.
  auto ink = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y) {
      // Counts the pixels that differ from the ground colour, in columns 30 % to 60 % across.
      for (int x = f.left() + f.width() * 30 / 100; x < f.left() + f.width() * 60 / 100; ++x) n += image.pixel(x, y) != ground;
    }
    return n;
  };
  const int third = f.height() / 3;
  // The top third must hold more than twice the ink of the bottom third; an upright F has its two
  // bars in the upper part.
  EXPECT_GT(ink(f.top() + 1, f.top() + third), 2 * ink(f.bottom() - third, f.bottom() - 1)) << "the F is upside down";
  // The mark's board has no size; it ends where the F's foot is.
  EXPECT_GT(area->BoardRect(1).center().y(), f.center().y()) << "the mark is level with the F's top";
}

// Layer files named alike show the part that tells them apart; the board under the pointer is
// named in a tooltip and the status bar.
TEST(LayerList, LongNamesKeepWhatTellsThemApart) {
  TempDir dir;
  const std::string stem = "customer-order-4711-revision-C-";
  for (const char* name : {"F_Cu.gbr", "B_Cu.gbr"}) std::filesystem::copy_file(Example("sample-board/top.gbr"), dir.File(stem + name));
  FilmsetterWindow window(dir.File("derevov.ini"), dir.Path());
  window.resize(1200, 900);
  window.ShowModel();
  composer::Job job;
  job.InsertBoard(dir.File(stem + "F_Cu.gbr"), units::Length::FromInch(1), units::Length::FromInch(1));
  job.boards[0].gerberFile[1] = dir.File(stem + "B_Cu.gbr");
  composer::SaveJobFile(dir.File("job.WPR"), job.boards);
  ASSERT_TRUE(window.OpenJob(dir.File("job.WPR")));
  window.Model().job.Select(0);
  window.Refresh();
  // Row 1 of the layer list shows gerberFile[0] and row 2 shows gerberFile[1]; column 1 holds the
  // file.
  EXPECT_TRUE(window.LayerCell(1, 1)->text().contains("F_Cu")) << window.LayerCell(1, 1)->text().toStdString();
  EXPECT_TRUE(window.LayerCell(2, 1)->text().contains("B_Cu")) << window.LayerCell(2, 1)->text().toStdString();
  EXPECT_EQ(window.LayerCell(2, 1)->toolTip().toStdString(), dir.File(stem + "B_Cu.gbr"));
  const QPoint over = window.Area()->BoardRect(0).center();
  // A move with no button held, over board 0's centre, updates the tooltip and status panel 4.
  QMouseEvent move(QEvent::MouseMove, QPointF(over), window.Area()->mapToGlobal(QPointF(over)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(window.Area(), &move);
  EXPECT_TRUE(window.Area()->toolTip().contains("F_Cu.gbr"));
  EXPECT_TRUE(window.StatusPanel(4)->text().contains("F_Cu.gbr"));
}

TEST_F(MainWindowTest, OpensAJobAndShowsItsBoardsAndLayers) {
  const composer::MainWindow& model = window->Model();
  ASSERT_EQ(model.job.boards.size(), 2u);
  EXPECT_EQ(window->windowTitle().toStdString(), dir.File("job.WPR"));
  // Status panels 1 and 2 show the unit and the data format.
  EXPECT_EQ(window->StatusPanel(1)->text(), "Inch");
  EXPECT_EQ(window->StatusPanel(2)->text(), "F: RS274 X,D 2:3,Abs Inch Leading");
  // Selecting the second board shows its files in the layer list.
  const QRect second = window->Area()->BoardRect(1);
  // A click at the second board's centre selects it and fills the layer list with its files.
  QTest::mouseClick(window->Area(), Qt::LeftButton, Qt::NoModifier, second.center());
  EXPECT_TRUE(model.job.boards[1].active);
  EXPECT_EQ(window->LayerCell(1, 1)->toolTip().toStdString(), Example("sample-board/top.gbr"));
  EXPECT_EQ(window->LayerCell(2, 1)->toolTip().toStdString(), Example("sample-board/bottom.gbr"));
  EXPECT_EQ(window->LayerCell(1, 0)->text(), "Lay_1");
  // With a job open, each of these commands must exist and be enabled.
  for (const char* caption : {"&New", "&Open", "&Save", "E&xport photoplotter bitmap", "Import Master Gerber (insert new board)",
                              "Delete board", "&Panelize board", "Data format", "Preview", "&Print", "250 dpi bitmap (CLIP.BMP)",
                              "Import apertures (active layer)", "Panelize drill", "View text file", "Aperture table"}) {
    ASSERT_NE(window->Action(caption), nullptr) << caption;
    EXPECT_TRUE(window->Action(caption)->isEnabled()) << caption;
  }
  EXPECT_EQ(window->Action("Preview")->shortcut(), QKeySequence("F6"));
  EXPECT_EQ(window->Action("Aperture table")->shortcut(), QKeySequence("F8"));
  EXPECT_EQ(window->Action("&Open")->shortcut(), QKeySequence("F3"));
  EXPECT_EQ(window->Action("&Exit")->shortcut(), QKeySequence("Alt+X"));
  // The desktop's usual keys work beside the program's own, and the menus show both.
  const std::pair<const char*, QList<QKeySequence>> keys[] = {
      {"&Open", {QKeySequence("F3"), QKeySequence("Ctrl+O")}},
      {"&Save", {QKeySequence("F2"), QKeySequence("Ctrl+S")}},
      {"Save as...", {QKeySequence("Ctrl+Shift+S")}},
      {"&Print", {QKeySequence("Ctrl+P")}},
      {"&Exit", {QKeySequence("Alt+X"), QKeySequence("Ctrl+Q")}},
      {"Delete board", {QKeySequence("Ctrl+Del"), QKeySequence("Del")}},
  };
  // The order matters: the program's own key comes first and the desktop key second.
  for (const auto& [caption, list] : keys) EXPECT_EQ(window->Action(caption)->shortcuts(), list) << caption;
  // The menu text lists both keys after a tab.
  EXPECT_EQ(window->Action("&Open")->text(), "&Open\tF3, Ctrl+O");
}

TEST_F(MainWindowTest, RecentJobsAreRememberedAndReopenTheJob) {
  // The fixture opened job.WPR: the next window lists it first and opens it from there.
  FilmsetterWindow other(dir.File("derevov.ini"), dir.Path());
  const QList<QAction*> entries = other.RecentJobs()->actions();
  ASSERT_FALSE(entries.isEmpty());
  // The entry's data holds the path, and its text numbers it with a mnemonic followed by two
  // spaces.
  EXPECT_EQ(entries.front()->data().toString().toStdString(), dir.File("job.WPR"));
  EXPECT_EQ(entries.front()->text().toStdString(), "&1  " + dir.File("job.WPR"));
  entries.front()->trigger();
  EXPECT_EQ(other.Model().job.name, dir.File("job.WPR"));
  EXPECT_EQ(other.Model().job.boards.size(), 2u);
}

// Files dropped on the plotting area become one board at the drop point, each in the slot its
// name tells; a dropped folder is imported the same way. The form shows the plan first.
TEST_F(MainWindowTest, DroppedGerberFilesBecomeOneBoardAtTheDropPoint) {
  composer::MainWindow& model = window->Model();
  TempDir board;
  for (const char* name : {"b-F_Cu.gbr", "b-B_Cu.gbr"}) {
    std::filesystem::copy_file(Example("sample-board/top.gbr"), board.File(name));
  }
  PlottingArea* area = window->Area();
  // Job coordinates in inches are converted to area pixels, then mapped into the window, which
  // receives the drag events.
  const QPointF target = area->ToWidget(5, 2);  // 5 inches across, 2 up
  QList<QUrl> urls{QUrl::fromLocalFile(QString::fromStdString(board.File("b-F_Cu.gbr"))),
                   QUrl::fromLocalFile(QString::fromStdString(board.File("b-B_Cu.gbr")))};
  QMimeData data;
  data.setUrls(urls);
  const QPointF at = area->mapTo(window.get(), target);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &enter);
  // The window must accept a drag of local file URLs.
  EXPECT_TRUE(enter.isAccepted());
  QStringList rows;
  WhenModal([&rows](QWidget* w) {
    auto* table = w->findChild<QTableWidget*>("boardFiles");
    ASSERT_NE(table, nullptr);
    // Collects each planned file with the slot it goes to.
    for (int r = 0; r < table->rowCount(); ++r) rows << table->item(r, 0)->text() + " " + table->item(r, 1)->text();
    static_cast<QDialog*>(w)->accept();
  });
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &drop);
  // QTRY_COMPARE polls with a timeout, since the board may be added after sendEvent returns.
  QTRY_COMPARE(model.job.boards.size(), 3u);
  EXPECT_EQ(rows, (QStringList{"b-F_Cu.gbr 1", "b-B_Cu.gbr 6"}));
  const composer::Board& placed = model.job.boards[2];
  EXPECT_EQ(placed.File(1), board.File("b-F_Cu.gbr"));
  EXPECT_EQ(placed.File(6), board.File("b-B_Cu.gbr"));
  // Within one pixel, which is 1 / Scale() inch, of the drop point.
  EXPECT_NEAR(placed.posX, 5, 1.0 / area->Scale());
  EXPECT_NEAR(placed.posY, 2, 1.0 / area->Scale());
  // Row 6 of the layer list is titled for the slot the B_Cu file went to.
  EXPECT_EQ(window->LayerCell(6, 0)->text(), "Bottom copper");

  // The folder, dropped and cancelled: nothing more.
  WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  window->DropFiles({QString::fromStdString(board.Path())}, at);
  EXPECT_EQ(model.job.boards.size(), 3u);
}

// A day's edits undone and redone: two boards dropped, the second import undone and redone, a
// board dragged and the drag undone, the job saved with Ctrl+S and opened again from the
// recent jobs. The job is checked after each step.
TEST_F(MainWindowTest, EditsAreUndoneAndRedoneAndTheSavedJobReopens) {
  composer::MainWindow& model = window->Model();
  TempDir board;
  std::filesystem::copy_file(Example("sample-board/top.gbr"), board.File("a-F_Cu.gbr"));
  std::filesystem::copy_file(Example("sample-board/bottom.gbr"), board.File("b-B_Cu.gbr"));
  PlottingArea* area = window->Area();
  // Registers an accepting handler for the import form, then drops the file at job coordinates (x,
  // y).
  auto drop = [&](const std::string& file, double x, double y) {
    WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    window->DropFiles({QString::fromStdString(file)}, area->mapTo(window.get(), area->ToWidget(x, y)));
  };
  auto key = [&](const QKeySequence& keys) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The window is activated and the keys are sent to the focus widget when there is one, so
    // window-wide shortcuts fire; processEvents runs the work they queue.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QTest::keySequence(target, keys);
    QApplication::processEvents();
  };
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  drop(board.File("a-F_Cu.gbr"), 6, 1);
  drop(board.File("b-B_Cu.gbr"), 6, 4);
  ASSERT_EQ(model.job.boards.size(), 4u);
  // The undo action's caption names the command it would undo.
  EXPECT_EQ(window->Action("&Undo Import board")->isEnabled(), true);

  key(QKeySequence("Ctrl+Z"));  // the second import
  // Undo removes only the last import; the earlier board stays at index 2.
  ASSERT_EQ(model.job.boards.size(), 3u);
  EXPECT_EQ(model.job.boards[2].File(1), board.File("a-F_Cu.gbr"));
  key(QKeySequence("Ctrl+Shift+Z"));
  ASSERT_EQ(model.job.boards.size(), 4u);
  EXPECT_EQ(model.job.boards[3].File(6), board.File("b-B_Cu.gbr"));

  // Unlocked so that the drag below moves the board instead of being refused.
  model.job.SetLocked(3, false);
  const double x = model.job.boards[3].posX;
  Drag(area->BoardRect(3).center(), QPoint(60, 0));
  // 60 px to the right must move it by more than 0.1.
  ASSERT_GT(model.job.boards[3].posX, x + 0.1);
  EXPECT_NE(window->Action("&Undo Move board"), nullptr);
  key(QKeySequence("Ctrl+Z"));
  // Undo restores the exact position.
  EXPECT_DOUBLE_EQ(model.job.boards[3].posX, x);
  EXPECT_EQ(model.job.boards.size(), 4u);

  key(QKeySequence("Ctrl+S"));
  // Ctrl+S saves to the open job's file and clears the modified state.
  EXPECT_FALSE(model.Modified());
  FilmsetterWindow other(dir.File("derevov.ini"), dir.Path());
  // The new window reads the same settings file, so its first recent entry is job.WPR.
  other.RecentJobs()->actions().front()->trigger();
  ASSERT_EQ(other.Model().job.boards.size(), 4u);
  EXPECT_EQ(other.Model().job.boards[3].File(6), board.File("b-B_Cu.gbr"));
  EXPECT_DOUBLE_EQ(other.Model().job.boards[3].posX, x);
  EXPECT_FALSE(other.UndoStack()->canUndo());  // an opened job starts its edits afresh
}

TEST_F(MainWindowTest, TheGbrButtonShowsTheApertureTableThenImports) {
  window->Model().job.Select(0);
  QStringList shown;
  // Held in a std::function so the handler can register itself again. The first call answers the
  // aperture table, the second the file dialog, and then it stops.
  std::function<void(QWidget*)> answer = [&](QWidget* w) {
    shown << w->metaObject()->className();
    static_cast<QDialog*>(w)->reject();
    if (shown.size() < 2) WhenModal(answer);
  };
  WhenModal(answer);
  window->findChild<QAction*>("gbrButton")->trigger();
  EXPECT_EQ(shown, (QStringList{"ui_qt::ApertureTableForm", "QFileDialog"}));
}

TEST_F(MainWindowTest, DeleteBoardAsksFirst) {
  composer::MainWindow& model = window->Model();
  model.job.Select(0);
  QString asked;
  for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    WhenModal([&asked, answer](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      asked = box->text();
      box->button(answer)->click();
    });
    window->Action("Delete board")->trigger();
    EXPECT_EQ(asked, "Delete board 1 (top.gbr)?");
    // No keeps both boards, Yes deletes one; the question is the same both times.
    EXPECT_EQ(model.job.boards.size(), answer == QMessageBox::No ? 2u : 1u);
  }
}

TEST_F(MainWindowTest, DraggingMovesTheBoardByTheDistanceInTheDisplayUnit) {
  composer::MainWindow& model = window->Model();
  const double scale = window->Area()->Scale();
  const QRect first = window->Area()->BoardRect(0);
  const double x0 = model.job.boards[0].posX, y0 = model.job.boards[0].posY;
  // The area shows Y up, as the film does: dragging up moves the board away from its first edge.
  Drag(first.center(), QPoint(80, -40));
  // Within the half tick (0.05 nm) a length is held to.
  const double halfTick = units::Length::FromTicks(1).ToInches() / 2;
  // The 80 px drag becomes 80 / scale in X. A drag up the screen, -40 px, raises posY by 40 /
  // scale. At a scale of 100, that is 0.8 and 0.4.
  EXPECT_NEAR(model.job.boards[0].posX - x0, 80 / scale, halfTick);
  EXPECT_NEAR(model.job.boards[0].posY - y0, 40 / scale, halfTick);
  // The board's rectangle moves by exactly the pixel distance.
  EXPECT_EQ(window->Area()->BoardRect(0).topLeft(), first.topLeft() + QPoint(80, -40));
  // In millimetres the status bar says where the pointer is, whole millimetres.
  model.settings.unit = "mm";
  // Rounds the inch value, times 25.4, to whole millimetres: 1.8 inch gives 45.72, shown as "46 :
  // 0".
  EXPECT_EQ(model.StatusPosition(model.job.boards[0].posX, 0),
            std::to_string(std::lround((x0 + 80 / scale) * 25.4)) + " : 0");
}

TEST_F(MainWindowTest, ALockedBoardSaysSoAndStays) {
  composer::MainWindow& model = window->Model();
  const double x1 = model.job.boards[1].posX;
  QString said;
  int boxes = 0;
  WhenModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    said = box->text();
    ++boxes;
    box->accept();
  });
  // Board 1 stays locked after the fixture.
  Drag(window->Area()->BoardRect(1).center(), QPoint(60, 0));
  EXPECT_EQ(said, "This board is locked");
  EXPECT_EQ(boxes, 1);  // once per press, not once per pointer move
  EXPECT_DOUBLE_EQ(model.job.boards[1].posX, x1);
}

TEST_F(MainWindowTest, ADragStopsAtTheAreaEdgeAndSaysSo) {
  composer::MainWindow& model = window->Model();
  QString said;
  WhenModal([&](QWidget* w) {
    said = qobject_cast<QMessageBox*>(w)->text();
    qobject_cast<QMessageBox*>(w)->accept();
  });
  // From 1 inch, a 400 px drag to the left would pass the left edge; posX stops at 0, and one
  // message is shown.
  Drag(window->Area()->BoardRect(0).center(), QPoint(-400, 0));
  EXPECT_DOUBLE_EQ(model.job.boards[0].posX, 0);
  EXPECT_TRUE(said.contains("must stay on the plotting area"));
}

TEST_F(MainWindowTest, ExportRunsOffTheWindowThreadAndWritesWhatTheModelWrites) {
  composer::MainWindow& model = window->Model();
  // Board 1 is unlocked so that both boards are exported.
  model.job.boards[1].locked = false;
  WhenModal([](QWidget* w) {
    auto* form = qobject_cast<ExportForm*>(w);
    ASSERT_NE(form, nullptr);
    form->layers[1]->setChecked(true);
    form->resolution->button(0)->click();  // 1016 dpi
    // The check before the export is ticked by default.
    EXPECT_TRUE(form->checkFirst->isChecked());
    // The check finds the job without a mark; the export goes on when told to.
    WhenModal([](QWidget* box) {
      auto* question = qobject_cast<QMessageBox*>(box);
      ASSERT_NE(question, nullptr);
      EXPECT_TRUE(question->text().contains("no registration mark")) << question->text().toStdString();
      EXPECT_TRUE(question->text().endsWith("Export anyway?"));
      question->button(QMessageBox::Yes)->click();
    });
    form->okButton->click();
  });
  QSignalSpy finished(window.get(), &FilmsetterWindow::exportFinished);
  ASSERT_TRUE(window->StartExport());
  // StartExport returns while the export is still running, off the window thread.
  EXPECT_TRUE(window->ExportRunning());
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_TRUE(finished.front().front().toBool()) << finished.front().back().toString().toStdString();
  const std::string film = dir.File("job-L1+L2-1016.lbm");  // named for the job, its layers and resolution
  ASSERT_TRUE(std::filesystem::exists(film));
  // A finished export leaves a thumbnail.
  EXPECT_FALSE(window->LastThumbnail().Empty());

  // The same parameters through the model alone (what the command line runs).
  composer::ExportParameters p = model.exportDialog.Parameters();
  p.path = dir.File("direct.LBM");
  testing_support::ScriptedInteraction quiet;
  composer::ExportFilm(model.job, model.settings, p, quiet);
  const std::string a = ReadAll(film), b = ReadAll(p.path);
  ASSERT_EQ(a.size(), b.size());
  // Byte for byte (the header's notes are the same: empty in both).
  EXPECT_TRUE(a == b);
}

TEST_F(MainWindowTest, TheCheckBeforeTheExportCanStopIt) {
  WhenModal([](QWidget* w) {
    // The nested handler answers No to the question that the OK click raises.
    WhenModal([](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::No)->click(); });
    qobject_cast<ExportForm*>(w)->okButton->click();
  });
  // A No leaves no export running and no film.
  EXPECT_FALSE(window->StartExport());
  EXPECT_FALSE(window->ExportRunning());
  EXPECT_FALSE(std::filesystem::exists(window->Model().exportDialog.exportName));
}

TEST_F(MainWindowTest, ACancelledExportLeavesNoFile) {
  WhenModal([](QWidget* w) {
    auto* form = qobject_cast<ExportForm*>(w);
    form->checkFirst->setChecked(false);  // the check skipped
    form->okButton->click();
  });
  QSignalSpy finished(window.get(), &FilmsetterWindow::exportFinished);
  ASSERT_TRUE(window->StartExport());
  // Cancelled right after starting; the finish flag is false and no file is left behind.
  window->Gauge()->Cancel();
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_FALSE(finished.front().front().toBool());
  EXPECT_FALSE(std::filesystem::exists(window->Model().exportDialog.exportName));
}

TEST_F(MainWindowTest, BoardPicturesAreRenderedOncePerFileAndSize) {
  window->show();
  window->Area()->grab();
  const std::size_t first = window->Area()->Rendered();
  // Rendered counts board renders; two boards showing one file at one size need only one.
  EXPECT_EQ(first, 1u);  // both boards show the same file at the same size
  Drag(window->Area()->BoardRect(0).center(), QPoint(30, 30));
  window->Area()->grab();
  // Moving a board changes only its position, so no new render is made.
  EXPECT_EQ(window->Area()->Rendered(), first);
}

// --- the bitmap view ---------------------------------------------------------------------------

TEST(BitmapView, ZoomsAboutThePointerAndDrawsOnlyWhatItShows) {
  platform::Bitmap film(4000, 3000, platform::PixelFormat::Mono1);
  // A single pixel set to 0, which the render below shows as black.
  film.SetPixel(2000, 1500, 0);
  BitmapView view;
  view.resize(400, 300);
  view.SetBitmap(&film);
  view.show();
  // Starts zoomed to fit the whole bitmap in the viewport; a 400 x 300 viewport would give 0.1.
  EXPECT_NEAR(view.Zoom(), std::min(view.viewport()->width() / 4000.0, view.viewport()->height() / 3000.0), 1e-9);
  view.SetZoom(2, QPointF(100, 100));
  EXPECT_DOUBLE_EQ(view.Zoom(), 2);
  // The black pixel comes into view when the view is centred on it.
  view.SetZoom(1, QPointF(0, 0));
  view.SetZoom(1);
  QScrollBar* h = view.horizontalScrollBar();
  QScrollBar* v = view.verticalScrollBar();
  // At zoom 1, scrolling to 50 left of and 50 above the pixel puts it at (50, 50) of a 100 x 100
  // render.
  h->setValue(2000 - 50);
  v->setValue(1500 - 50);
  const QImage shown = view.Render(QSize(100, 100));
  EXPECT_EQ(shown.pixel(50, 50), qRgb(0, 0, 0));
  EXPECT_EQ(shown.pixel(51, 50), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace ui_qt

int main(int argc, char** argv) {
  testing_support::IsolateWindowSettings();
  // Uses offscreen only when no platform is set, so the tests can also run on a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
