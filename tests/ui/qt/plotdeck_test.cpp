// plotdeck's window and dialogs on Qt's offscreen platform.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "console/gerber_view.h"
#include "platform/files.h"
#include "plotsim/plotter_fixture.h"
#include "support/qt_test_support.h"
#include "support/temp_dir.h"
#include "ui/qt/bitmap_view.h"
#include "ui/qt/console_forms.h"
#include "ui/qt/plotdeck_window.h"
#include "ui/qt/progress_gauge.h"
#include "ui/qt/plotdeck_support.h"

namespace ui_qt {
namespace {

using testing_support::Example;
using testing_support::ScriptedInteraction;
using testing_support::TempDir;

// Selects the box's current text before typing, so the keys replace the old contents instead of
// adding to them. The keys go through the widget as a user's would, so a spin box's range still
// applies to what ends up in it.
template <typename Box>
void Type(Box* box, const QString& text) {
  box->selectAll();
  QTest::keyClicks(box, text);
}

// Answers every modal window while a command runs: message boxes are recorded and confirmed,
// anything else goes to `onForm` (which closes it).
class Answerer : public QObject {
 public:
  // A 5 ms timer polls for the active modal window. Each window it handles is marked with the
  // dynamic property "answered", so later ticks skip it while it stays open. Message boxes are
  // recorded and accepted. Any other window goes to `onForm_`, or is rejected as a dialog when no
  // handler was given.
  explicit Answerer(std::function<void(QWidget*)> onForm = {}) : onForm_(std::move(onForm)) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      // Nothing to do when no modal window is up, or when the one that is up was already handed an
      // answer on an earlier tick.
      if (!modal || modal->property("answered").toBool()) return;
      modal->setProperty("answered", true);
      // Answered from the event loop, so that a window the answer opens is answered too.
      QTimer::singleShot(0, modal, [this, modal] {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
          // Texts are appended in the order the boxes appear; tests compare the whole list, so
          // order and count both matter.
          messages << box->text();
          box->accept();
        } else if (onForm_) {
          onForm_(modal);
        } else {
          static_cast<QDialog*>(modal)->reject();
        }
      });
    });
    // Polls every 5 ms for as long as the Answerer lives; destroying it stops the timer and ends
    // the answering.
    timer_.start(5);
  }
  // Texts of every message box answered so far, oldest first.
  QStringList messages;

 private:
  QTimer timer_;
  std::function<void(QWidget*)> onForm_;
};

// --- dialog bindings ------------------------------------------------------------------------

struct ConsoleFixture {
  // Declared before `root`, so the directory exists when the console is built on its path and is
  // removed only after the console is gone.
  TempDir dir;
  ScriptedInteraction ui;
  console::ConsoleWindow root{ui, dir.Path()};
  // Loads the setup table as soon as the console exists, so each test starts from a loaded table.
  ConsoleFixture() { root.LoadTable(); }
};

// The first argument of SetProfileValue is the laser and the second the 1-based profile, shown as
// combo index profile-1. Profile 2 (index 1) gets 155 for laser 1, and profile 4 (index 3) gets
// 125.
TEST(ConsoleForms, PlotDialogShowsTheTableFollowsResolutionAndRefusesWeakLight) {
  ConsoleFixture f;
  f.root.table.SetProfileValue(1, 2, 155);
  f.root.table.SetProfileValue(1, 4, 125);
  // The model is shown first; the form built on it reads the model's state in Load.
  f.root.plotDialog.Show();
  PlotForm form(f.root);
  form.Load();
  EXPECT_EQ("Plotting parameters settings", form.windowTitle());
  EXPECT_TRUE(form.resolution[1]->isChecked());  // initialResolution of the defaults
  EXPECT_EQ(155, form.intensity->value());
  EXPECT_EQ(1, form.profile->currentIndex());
  EXPECT_EQ("Fast", form.speed->currentText());
  // The resolution captions keep their leading space.
  EXPECT_EQ(" 1625 x 25400 dpi", form.resolution[0]->text());
  // Item 3 selects profile 4 and its laser-1 value.
  form.resolution[3]->click();
  // Clicking resolution item 3 moves the profile combo to index 3 (profile 4), and the intensity
  // follows to that profile's laser-1 value, 125.
  EXPECT_EQ(3, form.profile->currentIndex());
  EXPECT_EQ(125, form.intensity->value());
  // The preview: the dialog's colour behind a film without preview rows.
  EXPECT_EQ(qRgb(0xFF, 0xFF, 0xBB), form.PreviewImage().pixel(799, 799));
  // 29 is refused with the model's text and the dialog stays open; 30 passes.
  Type(form.intensity, "29");
  form.startOnDevice->click();
  // `rfind(prefix, 0)` only looks for the prefix at position 0, so comparing it with 0 checks that
  // the last message starts with the refusal text.
  EXPECT_EQ(0u, f.ui.LastMessage().rfind("Incorrect light value\nThe intensity 29 is outside the 30-255", 0));
  // A result of 0 together with action None shows that the refused value left the dialog
  // unfinished and handed nothing to the model.
  EXPECT_EQ(0, form.result());
  EXPECT_EQ(console::PlotAction::None, f.root.plotSettings.action);
  Type(form.intensity, "30");
  form.mirror->click();
  // The USB button both picks the action and closes the dialog as accepted, carrying along the
  // mirror choice and the intensity of 30, the lowest value accepted.
  form.usbKey->click();
  EXPECT_EQ(QDialog::Accepted, form.result());
  EXPECT_EQ(console::PlotAction::UsbStick, f.root.plotSettings.action);
  EXPECT_EQ(30, f.root.plotSettings.intensity[0]);
  EXPECT_TRUE(f.root.plotSettings.mirror);
  // The resolution item chosen before the refusal survives into the accepted settings.
  EXPECT_EQ(3, f.root.plotSettings.resolutionItem);

  // Cancel leaves no action; "Update selected profile" writes the live table.
  f.root.plotDialog.Show();
  // A second run of the same model: it opens again on profile 2, since "Update selected profile"
  // below writes profile 2's laser-1 value.
  PlotForm second(f.root);
  second.Load();
  Type(second.intensity, "99");
  // The write goes to the live table at once, so cancelling the dialog afterwards does not undo
  // it.
  second.updateProfile->click();
  EXPECT_EQ(99, f.root.table.ProfileValue(1, 2));
  second.cancel->click();
  EXPECT_EQ(QDialog::Rejected, second.result());
  EXPECT_EQ(console::PlotAction::None, f.root.plotSettings.action);
}

TEST(ConsoleForms, PlotDialogShowsTheTestGridCaptionInPlaceOfAPreview) {
  ConsoleFixture f;
  // The flag is set both before and after Show, so the form sees it set whatever Show does to the
  // settings.
  f.root.plotSettings.testGrid = true;
  f.root.gridSizeText = "300 mm x 20 mm";
  f.root.plotDialog.Show();
  f.root.plotSettings.testGrid = true;
  PlotForm form(f.root);
  form.Load();
  const QImage picture = form.PreviewImage();
  // Counts every pixel in rows 200 to 399 that differs from the dialog's background colour; any
  // such pixel is caption text.
  int ink = 0;
  for (int y = 200; y < 400; ++y) {
    for (int x = 0; x < 800; ++x) ink += picture.pixel(x, y) != qRgb(0xFF, 0xFF, 0xBB);
  }
  EXPECT_GT(ink, 0) << "the caption row carries text";
}

TEST(ConsoleForms, UsbStickDialogTakesTheNameFromTheFileAndNeedsOne) {
  ConsoleFixture f;
  console::StickFileDialog& model = f.root.stickFileDialog;
  model.Show();
  StickFileForm form(model, f.ui);
  form.Load();
  EXPECT_EQ("Press here to specify file name", form.fileName->text());
  EXPECT_EQ("Lay: top", form.description2->text());
  // The first description line takes at most 29 characters.
  EXPECT_EQ(29, form.description1->maxLength());
  // With no file chosen, OK is refused with a message and the dialog stays unfinished.
  form.ok->click();
  EXPECT_EQ("You can't set name of generated file", f.ui.LastMessage());
  EXPECT_EQ(0, form.result());
  // The scripted interaction answers the file picker with this path. The first description is
  // taken from the file name, here "film.top.ljb" giving "film".
  f.ui.files = {f.dir.File("film.top.ljb")};
  form.fileName->click();
  EXPECT_EQ("film", form.description1->text());
  EXPECT_EQ(QString::fromStdString(f.dir.File("film.top.ljb")), form.fileName->text());
  Type(form.description2, "Lay: bottom");
  form.ok->click();
  EXPECT_EQ(QDialog::Accepted, form.result());
  EXPECT_TRUE(model.confirmed);
  EXPECT_EQ("Lay: bottom", model.description2);

  // `confirmed` is reset for each run: a fresh form on the same model that is cancelled leaves it
  // false.
  model.Show();
  StickFileForm again(model, f.ui);
  again.Load();
  again.cancel->click();
  EXPECT_FALSE(model.confirmed);
}

TEST(ConsoleForms, SetupEditorCopiesBackOnOkAndDiscardsOnCancel) {
  ConsoleFixture f;
  f.root.table.SetDrumLinearity(3, 0.125);
  // Cancel: edits are lost.
  f.ui.onModal = [](platform::ModalDialog& d) {
    SetupTableForm form(dynamic_cast<console::SetupTableEditor&>(d));
    form.Load();
    // Drum linearity index 3 sits in row 2; column 1 holds the value with four decimals, column 0
    // the position.
    EXPECT_EQ("0.1250", form.drumTable->item(2, 1)->text());
    EXPECT_EQ("30", form.drumTable->item(2, 0)->text());
    EXPECT_FALSE(form.drumTable->item(2, 0)->flags() & Qt::ItemIsEditable);  // the position column is locked
    // The edit only reaches the form's working copy; Cancel discards it, so the live table still
    // holds 0.125.
    form.EnterCell(form.drumTable, 2, 1, "0.5");
    form.cancel->click();
    return form.result() == QDialog::Accepted;
  };
  EXPECT_FALSE(f.root.EditSetupTable());
  EXPECT_EQ(0.125, f.root.table.DrumLinearity(3));

  // OK: what the model took is copied back and saved; what it refused is not.
  f.ui.onModal = [&](platform::ModalDialog& d) {
    SetupTableForm form(dynamic_cast<console::SetupTableEditor&>(d));
    form.Load();
    EXPECT_EQ(3, form.pages->count());
    // Row 2 is drum index 3; 1.5 lies outside -1..1, so the model refuses it.
    form.EnterCell(form.drumTable, 2, 1, "1.5");  // outside -1..1
    // Refused: red and as typed, the range said, and OK refused until it is corrected or Esc.
    EXPECT_EQ("1.5", form.drumTable->item(2, 1)->text());
    EXPECT_TRUE(form.problem->text().contains("outside -1")) << form.problem->text().toStdString();
    form.ok->click();
    // OK does nothing while any cell is still refused; the problem line then points at the red
    // value.
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.problem->text().contains("red value")) << form.problem->text().toStdString();
    form.drumTable->setCurrentCell(2, 1);
    // Esc on the refused cell restores the stored value and clears the problem text.
    QTest::keyClick(form.drumTable, Qt::Key_Escape);
    EXPECT_EQ("0.1250", form.drumTable->item(2, 1)->text());
    EXPECT_TRUE(form.problem->text().isEmpty());
    // Enter stores a typed value and moves down to the next cell; a refused one stays.
    form.show();
    form.pages->setCurrentIndex(0);
    // "0.25" in row 3 is stored and the current cell moves down to row 4. "7" is refused and the
    // current cell stays on row 3.
    for (const auto& [typed, row] : {std::pair{"0.25", 4}, {"7", 3}}) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the last cell's editor
      form.drumTable->setCurrentCell(3, 1);
      form.drumTable->editItem(form.drumTable->item(3, 1));
      // The first QLineEdit under the viewport is taken as the cell editor, which is why the
      // previous round's editor has to be deleted first.
      auto* editor = form.drumTable->viewport()->findChild<QLineEdit*>();
      if (!editor) {
        ADD_FAILURE() << "no cell editor";
        // Returning false makes EditSetupTable fail, and the ASSERT after this lambda stops the
        // test.
        return false;
      }
      editor->setText(typed);
      QTest::keyClick(editor, Qt::Key_Return);
      QCoreApplication::processEvents();  // the editor hands its value over from the event loop
      EXPECT_EQ(row, form.drumTable->currentRow()) << typed;
    }
    EXPECT_EQ("7", form.drumTable->item(3, 1)->text());
    form.drumTable->setCurrentCell(3, 1);
    QTest::keyClick(form.drumTable, Qt::Key_Escape);
    // Esc goes back to the value stored in the first round: row 3 is drum index 4, which later
    // reads 0.25.
    EXPECT_EQ("0.2500", form.drumTable->item(3, 1)->text());
    // Row 0 of the screw table is screw index 1. Diameter row 1 is index 2, with its name in
    // column 1 and its value in column 2. Light row 4, column 1 is profile 5 for laser 1.
    form.EnterCell(form.screwTable, 0, 1, "-0.25");
    form.EnterCell(form.diameterTable, 1, 1, "X");
    form.EnterCell(form.diameterTable, 1, 2, "150");
    form.EnterCell(form.lightTable, 4, 1, "200");
    // The active-entry list follows the names when the name column is entered.
    form.diameterTable->setCurrentCell(1, 1);
    EXPECT_EQ("[X]", form.activeDiameter->itemText(1));
    form.activeDiameter->setCurrentIndex(1);
    // setCurrentIndex does not emit `activated`, which Qt emits only on user choice, so the signal
    // is emitted by hand. Index 1 selects diameter 2.
    emit form.activeDiameter->activated(1);
    Type(form.angleError, "3");  // outside -2..2
    QTest::keyClick(form.angleError, Qt::Key_Return);
    // Return on a value outside -2..2 puts the field back to zero instead of keeping 3.
    EXPECT_EQ("0.0000", form.angleError->text());
    // No Return here; the typed 1.5 is still taken when OK is pressed, as the guide curve check
    // shows.
    Type(form.guideCurve, "1.5");
    // The service page is locked until "Make editable".
    EXPECT_FALSE(form.displacementTable->isEnabled());
    EXPECT_FALSE(form.carriageError1->isEnabled());
    form.makeEditable->click();
    EXPECT_TRUE(form.displacementTable->isEnabled());
    // Only possible after "Make editable"; row 0 is displacement index 1.
    form.EnterCell(form.displacementTable, 0, 1, "12");
    form.ok->click();
    return form.result() == QDialog::Accepted;
  };
  ASSERT_TRUE(f.root.EditSetupTable());
  const console::SetupTable& t = f.root.table;
  // The refused 1.5 never reached the model, so drum index 3 keeps its original 0.125.
  EXPECT_EQ(0.125, t.DrumLinearity(3));
  EXPECT_EQ(0.25, t.DrumLinearity(4));
  EXPECT_EQ(-0.25, t.ScrewLinearity(1));
  EXPECT_EQ("X", t.DiameterName(2));
  EXPECT_EQ(150.0, t.Diameter(2));
  EXPECT_EQ(2, t.ActiveDiameter());
  EXPECT_EQ(200, t.ProfileValue(1, 5));
  EXPECT_EQ(0.0, t.AngleError());
  EXPECT_EQ(1.5, t.GuideCurve());
  EXPECT_EQ(12, t.LaserDisplacement(1));
  // Saved: a new console reads the edit back.
  console::ConsoleWindow again(f.ui, f.dir.Path());
  again.LoadTable();
  EXPECT_EQ(150.0, again.table.Diameter(2));
}

TEST(ConsoleForms, ClearTablesResetsTheLiveTableAtOnce) {
  ConsoleFixture f;
  f.root.table.SetDiameter(1, 140);
  f.ui.onModal = [](platform::ModalDialog& d) {
    SetupTableForm form(dynamic_cast<console::SetupTableEditor&>(d));
    form.Load();
    // Clearing asks "Are you sure?" through the interaction and resets the live table itself. The
    // later Cancel and the false return leave the reset in place.
    form.clear->click();
    EXPECT_EQ("128.0000", form.diameterTable->item(0, 2)->text());
    EXPECT_EQ("170", form.lightTable->item(0, 1)->text());
    form.cancel->click();
    return false;
  };
  f.root.EditSetupTable();
  EXPECT_EQ("Are you sure?", f.ui.LastMessage());
  EXPECT_EQ(128.0, f.root.table.Diameter(1));
}

TEST(ConsoleForms, SetupEditorPrintsThroughThePrinterChoiceAndThePrintOptions) {
  TempDir dir;
  // A real ConsoleInteraction with the Qt forms registered, so the printer windows are actual Qt
  // dialogs, which the Answerer then drives.
  QWidget parent;
  ConsoleInteraction ui(&parent);
  console::ConsoleWindow root(ui, dir.Path());
  AddConsoleForms(ui.Forms(), root, ui);
  root.LoadTable();
  root.setupEditor.LoadWorkingCopy();
  root.setupEditor.Show();
  SetupTableForm form(root.setupEditor);
  form.Load();
  const std::string pdf = dir.File("table.pdf");
  // The printer choice is sent to a PDF file, and the print options get a serial number and the
  // light profile.
  Answerer answer([&](QWidget* w) {
    if (auto* choice = qobject_cast<PrinterChoiceForm*>(w)) {
      choice->filePath->setText(QString::fromStdString(pdf));
      choice->toFile->setChecked(true);
      choice->ok->click();
    } else if (auto* options = qobject_cast<PrintOptionsForm*>(w)) {
      EXPECT_EQ("Print setup table", options->windowTitle());
      options->serial->setText("MX-7/12");
      options->lightProfile->setChecked(true);
      options->print->click();
    }
  });
  form.print->click();
  // An empty list means no message box came up, so no error was reported along the way.
  EXPECT_TRUE(answer.messages.isEmpty()) << answer.messages.join("; ").toStdString();
  EXPECT_EQ(2, root.setupEditor.printedPages);
  EXPECT_EQ("MX-7/12", root.setupEditor.printOptions.serial);
  // More than 1000 bytes shows the PDF holds more than an empty file.
  EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
}

TEST(ConsoleForms, CalibrationDialogsPresetLimitAndHandBackTheirRequests) {
  ConsoleFixture f;
  {
    console::TestGridDialog& model = f.root.testGridDialog;
    model.Show();
    TestGridForm form(model);
    form.Load();
    EXPECT_EQ("Test grid parameters", form.windowTitle());
    EXPECT_EQ(2, form.axis->value());
    EXPECT_EQ(30, form.circumference->value());
    EXPECT_EQ("0.6 mil - 15 micron", form.lineWidth->currentText());
    EXPECT_EQ("xxx/xx", form.serial->text());
    EXPECT_TRUE(form.includeTable->isChecked());
    // Typing 99 cannot pass the axis box's range; its value stays at 40 or below.
    Type(form.axis, "99");
    EXPECT_LE(form.axis->value(), 40);
    Type(form.circumference, "12");
    // Line width item 4 becomes a pen width of 10 in the result.
    form.lineWidth->setCurrentIndex(4);
    form.ok->click();
    EXPECT_EQ(QDialog::Accepted, form.result());
    EXPECT_TRUE(model.accepted);
    EXPECT_EQ(12, model.result.circumferenceCm);
    EXPECT_EQ(10, model.result.penWidth);
    model.Show();
    TestGridForm again(model);
    again.Load();
    EXPECT_EQ(12, again.circumference->value());  // kept between runs
    again.cancel->click();
    EXPECT_FALSE(model.accepted);
  }
  {
    console::LightbarDialog& model = f.root.lightbarDialog;
    model.Show();
    LightbarForm form(model);
    form.Load();
    EXPECT_EQ("LightBar parameters", form.windowTitle());
    EXPECT_EQ(1, form.resolution->checkedId());
    EXPECT_EQ(160, form.firstLight->value());
    Type(form.firstLight, "250");
    EXPECT_LE(form.firstLight->value(), 210);
    Type(form.firstLight, "120");
    // Buttons are looked up by their group id; id 5 becomes the first block's resolution index.
    form.resolution->button(5)->click();
    form.startDirect->click();
    EXPECT_EQ(QDialog::Accepted, form.result());
    ASSERT_TRUE(model.request.accepted);
    EXPECT_EQ(console::PlotAction::StartDirect, model.request.action);
    // `at` throws on an empty block list, so a request without blocks fails here, not with
    // undefined access.
    EXPECT_EQ(5, model.request.blocks.at(0).resolutionIndex);
    EXPECT_EQ(120, model.request.blocks.at(0).firstLight);
  }
  {
    console::MultiLightbarDialog& model = f.root.multiLightbarDialog;
    model.Show();
    MultiLightbarForm form(model);
    form.Load();
    EXPECT_EQ("Multi resolution light bar", form.windowTitle());
    // Defaults of the four blocks, in order: resolution ids and first light values.
    const int resolutions[] = {1, 3, 4, 5}, lights[] = {190, 170, 160, 155};
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(resolutions[i], form.resolution[i]->checkedId());
      EXPECT_EQ(lights[i], form.firstLight[i]->value());
    }
    EXPECT_EQ(4, form.increment->value());
    form.cancel->click();
    EXPECT_FALSE(model.request.accepted);
    // The form still writes the model after Cancel: the USB button sets the action and hands over
    // all four blocks.
    form.usbKey->click();
    EXPECT_EQ(console::PlotAction::UsbStick, model.request.action);
    EXPECT_EQ(4u, model.request.blocks.size());
  }
  {
    // Laser 1 and laser 3 of profile 1; the form's intensity boxes are indexed by laser minus one.
    f.root.table.SetProfileValue(1, 1, 150);
    f.root.table.SetProfileValue(3, 1, 140);
    console::AlignmentLightDialog& model = f.root.alignmentLightDialog;
    model.Show();
    AlignmentLightForm form(model, f.root.table);
    form.Load();
    EXPECT_EQ("Light setting for alignment table - plotted in 8128 dpi", form.windowTitle());
    EXPECT_EQ("(1625 dpi, fast speed)", form.profile->itemText(0));
    EXPECT_EQ(150, form.intensity[0]->value());
    EXPECT_EQ(140, form.intensity[2]->value());
    Type(form.lineWidth, "40");
    // The line width range stops at 32.
    EXPECT_LE(form.lineWidth->value(), 32);
    Type(form.lineWidth, "6");
    form.startOnDevice->click();
    EXPECT_EQ(console::PlotAction::StartOnDevice, model.request.action);
    EXPECT_EQ(6, model.request.lineWidth);
    form.cancel->click();
    // Cancel after a start resets the request's action to None.
    EXPECT_EQ(console::PlotAction::None, model.request.action);
  }
}

// --- the main window ---------------------------------------------------------------------------

// The window on a program directory of its own, talking to a virtual plotter (or to none).
struct WindowFixture {
  TempDir home;
  // Declared after `home`, so the window is destroyed before its program directory is removed.
  std::unique_ptr<PlotdeckWindow> window;
  std::string film;

  // A null device leaves the window without a plotter, as the "not connected" status test relies
  // on. The film is made before the window is created on the directory holding it.
  explicit WindowFixture(std::unique_ptr<platform::FtdiDevice> device) {
    film = home.File("sample.lbm");
    EXPECT_TRUE(testing_support::MakeSampleFilm(film));
    window = std::make_unique<PlotdeckWindow>(home.Path());
    window->Model().linkConfig = plotsim_test::QuickLink();
    if (device) window->Model().UseDevice(std::move(device));
    window->show();
    window->ShowModel();
  }
  // Runs a menu command and waits for it (answering its windows with `answer`).
  bool Trigger(const QString& caption) {
    // The spy exists before the trigger, so a finish signalled during the trigger is not missed.
    // Argument 0 of commandFinished is the command name and argument 1 its success.
    QSignalSpy finished(window.get(), &PlotdeckWindow::commandFinished);
    QAction* a = window->Action(caption);
    if (!a) {
      ADD_FAILURE() << "no command " << caption.toStdString();
      return false;
    }
    a->trigger();
    EXPECT_TRUE(finished.wait(60000)) << caption.toStdString();
    // False when the command never finished in time or reported failure.
    return !finished.isEmpty() && finished.front().at(1).toBool();
  }
  bool Open(const std::string& path) {
    QSignalSpy finished(window.get(), &PlotdeckWindow::commandFinished);
    window->OpenFilm(path);
    EXPECT_TRUE(finished.wait(20000));
    return !finished.isEmpty() && finished.front().at(1).toBool();
  }
  // The window after a command: the gauge gone, the commands back.
  void ExpectUsable() {
    // After any command the window must be idle, the gauge hidden and Plot enabled again.
    EXPECT_FALSE(window->Running());
    EXPECT_FALSE(window->Gauge()->isVisible());
    EXPECT_TRUE(window->Action("Plot ")->isEnabled());
  }
};

// The plot dialog answered with an upload that starts on the device.
void PlotOnDevice(QWidget* w) {
  // 150 lies inside the accepted 30-255. Any other dialog the plot opens is rejected.
  if (auto* form = qobject_cast<PlotForm*>(w)) {
    form->intensity->setValue(150);
    form->startOnDevice->click();
  } else {
    static_cast<QDialog*>(w)->reject();
  }
}

TEST(PlotdeckWindow, MenusCarryTheirCaptionsAndShortcuts) {
  WindowFixture f(nullptr);
  const std::pair<const char*, QKeySequence> commands[] = {
      {"&Open", QKeySequence(Qt::Key_F3)},
      {"Plot ", QKeySequence(Qt::Key_F5)},
      {"Generate test grid", QKeySequence(Qt::Key_F9)},
      {"Plot lightbar", QKeySequence(Qt::Key_F8)},
      {"&Multi resolution lightbar", QKeySequence(Qt::Key_F7)},
      {"Setup table", QKeySequence(Qt::Key_F10)},
      {"&Exit", QKeySequence(Qt::ALT | Qt::Key_X)},
  };
  // ASSERT stops at the first missing caption, since the shortcut check would dereference a null
  // action.
  for (const auto& [caption, key] : commands) {
    QAction* a = f.window->Action(caption);
    ASSERT_NE(nullptr, a) << caption;
    EXPECT_EQ(key, a->shortcut()) << caption;
  }
  for (const char* caption : {"Horizontal align", "Vertical align.", "Vertical2", "Horizontal align(basic)",
                              "Horizontal align(precision)", "Update firmware", "Upload encoder table",
                              "Upload photoplotter job", "Direct Gerber view", "Import (setup table)",
                              "Export (setup table)", "&About"}) {
    EXPECT_NE(nullptr, f.window->Action(caption)) << caption;
  }
  // No plotter: the start-up check says so.
  EXPECT_EQ("Photoplotter is not connected", f.window->StatusPanel()->text());
}

TEST(PlotdeckWindow, PlotsAFilmToTheVirtualPlotterWithTheGaugeRunning) {
  plotsim_test::RunningPlotter plotter;
  WindowFixture f(plotter.Device());
  EXPECT_EQ("Photoplotter is connected", f.window->StatusPanel()->text());
  ASSERT_TRUE(f.Open(f.film));
  // The film's preview is the picture.
  ASSERT_NE(nullptr, f.window->Picture()->Bitmap());
  // The preview taken from the sample film is 800 pixels wide.
  EXPECT_EQ(800, f.window->Picture()->Bitmap()->Width());
  EXPECT_TRUE(f.window->windowTitle().contains("sample.lbm"));

  std::vector<double> gauge;
  // Records every gauge value so the test can check that the last one is 1.0.
  QObject::connect(f.window->Gauge(), &ProgressGauge::progressed, [&](double v) { gauge.push_back(v); });
  Answerer answer(PlotOnDevice);
  EXPECT_TRUE(f.Trigger("Plot "));
  ASSERT_EQ(QStringList{"File was transferred, you can power-off your PC"}, answer.messages);
  f.ExpectUsable();
  ASSERT_FALSE(gauge.empty());
  EXPECT_EQ(1.0, gauge.back());
  const auto stored = plotter.Stored();
  ASSERT_EQ(1u, stored.size());
  EXPECT_EQ("job", stored[0].kind);
  // The plotter received exactly the bytes of the job file the model wrote.
  EXPECT_EQ(platform::ReadFileBytes(f.window->Model().LastPlotPath()), platform::ReadFileBytes(stored[0].path));
}

TEST(PlotdeckWindow, FaultsEndInTheirMessageWithTheWindowUsableAndTheJobKept) {
  // No plotter.
  {
    // A socket device on a path that does not exist cannot connect, so the upload fails with the
    // "isn't connected" message.
    WindowFixture f(platform::MakeSocketFtdiDevice("/nonexistent/plotter.sock"));
    ASSERT_TRUE(f.Open(f.film));
    Answerer answer(PlotOnDevice);
    EXPECT_FALSE(f.Trigger("Plot "));
    EXPECT_EQ(QStringList{"Photoplotter isn't connected"}, answer.messages);
    f.ExpectUsable();
    // The job file written before the transfer stays on disk after the failure.
    EXPECT_TRUE(std::filesystem::exists(f.window->Model().LastPlotPath()));
  }
  // A plotter that stops answering during the transfer.
  {
    plotsim::PlotterOptions options;
    // The virtual plotter stops answering after 3 exchanges, cutting the transfer off midway.
    options.silentAfter = 3;
    plotsim_test::RunningPlotter plotter(options);
    WindowFixture f(plotter.Device());
    ASSERT_TRUE(f.Open(f.film));
    Answerer answer(PlotOnDevice);
    EXPECT_FALSE(f.Trigger("Plot "));
    ASSERT_EQ(1, answer.messages.size());
    EXPECT_TRUE(answer.messages[0].startsWith("Communication error")) << answer.messages[0].toStdString();
    f.ExpectUsable();
    EXPECT_TRUE(std::filesystem::exists(f.window->Model().LastPlotPath()));
    EXPECT_TRUE(plotter.Stored().empty());
  }
  // A damaged film, then Plot without a film.
  {
    WindowFixture f(nullptr);
    std::vector<std::uint8_t> bytes = platform::ReadFileBytes(f.film);
    bytes.resize(60000);
    // A copy cut to its first 60000 bytes, so the film is damaged.
    std::ofstream(f.home.File("damaged.lbm"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 60000);
    Answerer answer;
    EXPECT_FALSE(f.Open(f.home.File("damaged.lbm")));
    EXPECT_FALSE(f.Trigger("Plot "));
    // The failed open leaves no film, so Plot is refused with its own message, in that order.
    EXPECT_EQ((QStringList{"This is not valid LBM file", "You can't select data for plotting"}), answer.messages);
    f.ExpectUsable();
  }
  // A setup table that cannot be saved: the edit is reported, the window goes on.
  {
    WindowFixture f(nullptr);
    const std::string table = console::SetupTablePath(f.home.Path());
    std::filesystem::remove(table);
    // A directory takes the setup table file's name, so saving it fails, and the message names
    // that file.
    std::filesystem::create_directory(table);
    Answerer answer([](QWidget* w) {
      if (auto* form = qobject_cast<SetupTableForm*>(w)) form->ok->click();
    });
    EXPECT_FALSE(f.Trigger("Setup table"));
    ASSERT_EQ(1, answer.messages.size());
    EXPECT_TRUE(answer.messages[0].contains("MX700.phs")) << answer.messages[0].toStdString();
    f.ExpectUsable();
  }
}

TEST(PlotdeckWindow, CancelStopsATransferAndKeepsTheJob) {
  plotsim::PlotterOptions options;
  // The link waits up to 2000 ms for an answer, longer than the plotter's 150 ms delay, so
  // slowness alone never times out.
  options.answerDelayMs = 150;  // slow enough to press Cancel
  plotsim_test::RunningPlotter plotter(options);
  WindowFixture f(plotter.Device());
  f.window->Model().linkConfig.answerWaitMs = 2000;
  ASSERT_TRUE(f.Open(f.film));
  // With the gauge as context, the first progress reported in the "Transfer" stage cancels it. The
  // cancel ends the command as failed without a message box.
  QObject::connect(f.window->Gauge(), &ProgressGauge::progressed, f.window->Gauge(), [&](double) {
    if (f.window->Gauge()->Status() == "Transfer") f.window->Gauge()->Cancel();
  });
  Answerer answer(PlotOnDevice);
  EXPECT_FALSE(f.Trigger("Plot "));
  EXPECT_TRUE(answer.messages.isEmpty()) << answer.messages.join("; ").toStdString();
  f.ExpectUsable();
  EXPECT_TRUE(std::filesystem::exists(f.window->Model().LastPlotPath()));
}

TEST(PlotdeckWindow, QuittingDuringATransferAsksAndNoKeepsItGoing) {
  plotsim::PlotterOptions options;
  options.answerDelayMs = 100;
  plotsim_test::RunningPlotter plotter(options);
  WindowFixture f(plotter.Device());
  f.window->Model().linkConfig.answerWaitMs = 2000;
  ASSERT_TRUE(f.Open(f.film));
  bool asked = false;
  // `asked` lets the close happen only once. The queued close runs after the progress handler
  // returns, not inside it.
  QObject::connect(f.window->Gauge(), &ProgressGauge::progressed, f.window.get(), [&](double) {
    if (asked || f.window->Gauge()->Status() != "Transfer") return;
    asked = true;
    QTimer::singleShot(0, f.window.get(), [&] { f.window->close(); });
  });
  // The question is closed without a Yes (as Cancel or Esc close it): the transfer goes on.
  Answerer answer(PlotOnDevice);
  EXPECT_TRUE(f.Trigger("Plot "));
  // The quit question is recorded first; the transfer then completes and the window stays open.
  EXPECT_EQ((QStringList{kQuitDuringTransfer, "File was transferred, you can power-off your PC"}), answer.messages);
  EXPECT_TRUE(f.window->isVisible());
  f.ExpectUsable();
  ASSERT_EQ(1u, plotter.Stored().size());  // the whole job reached the plotter
}

TEST(PlotdeckWindow, TestGridBecomesTheFilmAndAnAlignmentPatternIsSent) {
  plotsim_test::RunningPlotter plotter;
  WindowFixture f(plotter.Device());
  Answerer answer([](QWidget* w) {
    if (auto* grid = qobject_cast<TestGridForm*>(w)) {
      // Axis 1 and a 3 cm circumference keep the generated grid small.
      grid->axis->setValue(1);
      grid->circumference->setValue(3);
      grid->ok->click();
    } else if (auto* align = qobject_cast<AlignmentLightForm*>(w)) {
      align->intensity[0]->setValue(100);
      align->startOnDevice->click();
    } else {
      PlotOnDevice(w);
    }
  });
  ASSERT_TRUE(f.Trigger("Generate test grid"));
  // The generated grid replaces the opened film as the bitmap to plot.
  EXPECT_EQ(f.window->Model().GridPath(), f.window->Model().bitmapPath);
  EXPECT_TRUE(f.window->windowTitle().contains("grid.lbm"));
  EXPECT_TRUE(f.Trigger("Plot "));
  // The precision alignment opens the alignment light form, whose start sends a second item,
  // stored as "pattern".
  EXPECT_TRUE(f.Trigger("Horizontal align(precision)"));
  EXPECT_EQ((QStringList{"File was transferred, you can power-off your PC", "File was transferred, you can power-off your PC"}),
            answer.messages);
  const auto stored = plotter.Stored();
  ASSERT_EQ(2u, stored.size());
  EXPECT_EQ("job", stored[0].kind);
  EXPECT_EQ("pattern", stored[1].kind);
}

// A film dropped on the window opens; a Gerber file is viewed directly.
TEST(PlotdeckWindow, ADroppedFilmOpensAndADroppedGerberFileIsViewed) {
  WindowFixture f(nullptr);
  const std::string& film = f.film;
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(film))});
  QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.window.get(), &enter);
  // The drag enter is accepted because the data carries a local file URL.
  EXPECT_TRUE(enter.isAccepted());
  QSignalSpy finished(f.window.get(), &PlotdeckWindow::commandFinished);
  QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.window.get(), &drop);
  ASSERT_TRUE(finished.wait(20000));
  // Argument 0 of commandFinished names the command the drop ran.
  EXPECT_EQ("Open", finished.front().at(0).toString());
  EXPECT_TRUE(finished.front().at(1).toBool());
  EXPECT_EQ(film, f.window->Model().bitmapPath);

  // The same spy is reused for the Gerber file dropped next.
  finished.clear();
  f.window->DropFile(Example("sample-board/top.gbr"));
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_NE(nullptr, f.window->GerberView());
}

TEST(PlotdeckWindow, DirectGerberViewShowsTheFileYUp) {
  WindowFixture f(nullptr);
  const std::string gerber = Example("sample-board/top.gbr");
  QSignalSpy finished(f.window.get(), &PlotdeckWindow::commandFinished);
  f.window->ViewGerberFile(gerber);
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_TRUE(finished.front().at(1).toBool());
  ASSERT_NE(nullptr, f.window->GerberView());
  // The same file rendered without the window, as a reference for the shown raster.
  const platform::Bitmap direct = console::RenderGerberView(gerber);
  const platform::Bitmap& shown = f.window->GerberView()->Raster();
  ASSERT_EQ(direct.Width(), shown.Width());
  ASSERT_EQ(direct.Height(), shown.Height());
  // The longer side of the view raster is 8192 pixels.
  EXPECT_EQ(8192, std::max(shown.Width(), shown.Height()));
  for (int y : {0, direct.Height() / 3, direct.Height() - 1}) {
    // Row y of the direct render equals row height-1-y of the shown raster, so the view is flipped
    // vertically. For example, the first row matches the last, compared over one stride of bytes.
    EXPECT_EQ(0, std::memcmp(direct.Row(y), shown.Row(shown.Height() - 1 - y), direct.Stride())) << y;
  }
}

}  // namespace
}  // namespace ui_qt

int main(int argc, char** argv) {
  testing_support::IsolateWindowSettings();
  // Offscreen is used only when no platform was chosen, so a run can still pick another one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication is built before gtest parses the arguments and before any test creates widgets.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
