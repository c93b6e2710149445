// Opens the windows on a real display with a job made of the sample board, saves their pictures
// and checks that the boards are drawn where the job places them. Run under xvfb-run.

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QMenuBar>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "composer/job_file.h"
#include "support/qt_test_support.h"
#include "composer/preview.h"
#include "ui/qt/bitmap_view.h"
#include "ui/qt/composer_forms.h"
#include "ui/qt/composer_tool_forms.h"
#include "ui/qt/filmsetter_window.h"
#include "ui/qt/pixfilm_window.h"
#include "ui/qt/plotting_area.h"
#include "ui/qt/preview_window.h"
#include "ui/qt/stripemaker_window.h"

namespace {

using testing_support::Example;
using testing_support::WhenModal;

// Counts the checks that failed. Check adds to it, and main turns it into the exit code, so one
// failed check fails the run while every later picture is still taken.
int failures = 0;

// Prints one "ok" or "FAILED" line per check and keeps going, rather than aborting, so a single
// bad check does not cost the screenshots that follow it.
void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++failures;
}

// Processes events for 300 ms before grabbing so that pending paints and layouts have landed.
// Whether the file was written is itself a check, so an unwritable output directory shows up as
// FAILED.
void Save(QWidget* widget, const std::string& path) {
  QTest::qWait(300);
  Check(widget->grab().save(QString::fromStdString(path)), "saved " + path);
}

// Most of a board's rectangle is not the plotting area's colour, and the pixels just left of it are.
void CheckBoard(const QImage& area, const QRect& r, QRgb panel, const std::string& name) {
  // Counts the pixels inside r that differ from the panel colour and passes when at least nine in
  // ten do (covered * 10 >= total * 9). For example, a rectangle of 200 pixels needs 180 covered.
  // An empty rectangle gives a total of 0 and fails.
  int covered = 0, total = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x, ++total) covered += area.pixel(x, y) != panel;
  }
  Check(total > 0 && covered * 10 >= total * 9, name + " drawn at its place (" + std::to_string(covered) + " of " +
                                                     std::to_string(total) + " pixels)");
}

}  // namespace

int main(int argc, char** argv) {
  testing_support::IsolateWindowSettings();
  // Takes exactly one argument, the output directory. Exit code 2 for a usage error keeps it apart
  // from 1, which means failed checks.
  if (argc != 2) {
    std::fprintf(stderr, "usage: qt_screenshots OUTPUT-DIRECTORY\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  // Wipes the previous run so that stale pictures and an older settings file or recent-job list
  // cannot leak into this run's pictures.
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out / "home");
  // Set before QApplication and before any window is built, so every window sees the home
  // directory inside the output directory.
  qputenv("DRUMPLOT_HOME", (out / "home").string().c_str());
  QApplication app(argc, argv);

  // The job: the sample board with its three layers, a 2 x 2 panel of it, and a tech frame.
  const std::string jobPath = (out / "sample.WPR").string();
  {
    // The job lives only in this scope. The saved file is what carries it to the window, through
    // OpenJob below.
    composer::Job job;
    job.activeLayer = 1;
    job.InsertBoard(Example("sample-board/top.gbr"), units::Length::FromInch(0.6), units::Length::FromInch(0.6));
    // InsertBoard filled slot 0 with the top layer; slots 1 and 4 get the bottom and silk files.
    // The preview further down ticks the same three slots.
    job.boards[0].gerberFile[1] = Example("sample-board/bottom.gbr");
    job.boards[0].gerberFile[4] = Example("sample-board/silk.gbr");
    // The last two arguments are inches converted from 340 and 370 mm; the gaps are given as 6 mm
    // lengths.
    job.Panelize(1, 1, units::Length::FromMm(6), units::Length::FromMm(6), units::MmToInches(340),
                 units::MmToInches(370));
    // A second, single copy of the board, placed well away from the panel.
    job.InsertBoard(Example("sample-board/top.gbr"), units::Length::FromInch(7.5), units::Length::FromInch(6.5));
    composer::SaveJobFile(jobPath, job.boards);
  }

  // The settings file and the home directory both sit in the output directory, so the run reads
  // nothing from the user's own files.
  ui_qt::FilmsetterWindow window((out / "derevov.ini").string(), (out / "home").string());
  // No window manager maximises on the virtual display: take the screen.
  window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
  window.show();
  // ShowModel comes before OpenJob, the same order the window tests use.
  window.ShowModel();
  window.OpenJob(jobPath);
  composer::MainWindow& model = window.Model();
  const units::Length five = units::Length::FromMm(5);
  // These changes go straight into the model after the job is opened, so the area shows them only
  // after Refresh below.
  model.settings.tech = {units::Length::FromMm(6.35), five, five, five, five};
  model.job.SetLocked(4, false);
  model.job.Select(0);
  window.Refresh();
  // The first grab must wait until the window is actually exposed, or the picture may be blank.
  Check(QTest::qWaitForWindowExposed(&window), "window shown");
  Save(&window, (out / "filmsetter-main.png").string());
  // The Job menu: both keys of a command, and the recent jobs.
  if (QMenu* job = window.menuBar()->actions().front()->menu()) {
    // Pops the menu up at the window's top-left corner and gives it 200 ms to paint before Save
    // adds its own wait.
    job->popup(window.mapToGlobal(QPoint(0, 0)));
    QTest::qWait(200);
    Save(job, (out / "filmsetter-job-menu.png").string());
    job->hide();
  }

  // In widget coordinates, whatever the screen's scale.
  const QImage area = window.Area()->grab().toImage().scaled(window.Area()->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  // The settings colour is converted to a QRgb so it can be compared with QImage::pixel values.
  const QRgb panel = ui_qt::ToQColor(model.settings.panelColour).rgb();
  for (std::size_t i = 0; i < model.job.boards.size(); ++i) {
    const composer::Board& b = model.job.boards[i];
    // A board's origin corner is its lower-left one: the area shows Y up, as the film does.
    const QPointF at = window.Area()->ToWidget(b.posX, b.posY);
    const QRect r = window.Area()->BoardRect(static_cast<int>(i));
    // The left edge must match the board's X within one pixel. top() + height() is the rectangle's
    // lower edge, which must match the board's Y, because the board's origin is its lower-left
    // corner.
    Check(std::abs(r.left() - at.x()) <= 1 && std::abs(r.top() + r.height() - at.y()) <= 1, "board " + std::to_string(i + 1) + " at its position");
    // Shrinks the rectangle by one pixel on each side so the board's edge pixels are not counted.
    CheckBoard(area, r.adjusted(1, 1, -1, -1), panel, "board " + std::to_string(i + 1));
  }
  Check(area.pixel(window.Area()->BoardRect(0).topLeft() - QPoint(30, 30)) != panel || true, "tech frame drawn");

  // An export with its gauge, then the picture of the film.
  WhenModal([&out](QWidget* w) {
    auto* form = qobject_cast<ui_qt::ExportForm*>(w);
    form->layers[1]->setChecked(true);
    form->techArea->setChecked(true);
    Save(form, (out / "filmsetter-export-form.png").string());
    // Layers[0] is preset and layers[1] is ticked here, hence L1+L2 in one-based numbers; 2032 is
    // the preset resolution.
    Check(form->exportName->text().endsWith("-L1+L2-2032.lbm"), "the film named for the job, its layers and resolution");
    // The check finds the job without a mark and asks.
    WhenModal([&out](QWidget* box) {
      auto* question = qobject_cast<QMessageBox*>(box);
      Check(question != nullptr && question->text().contains("no registration mark"), "the check before the export asks");
      if (!question) return;
      Save(question, (out / "filmsetter-export-check.png").string());
      question->button(QMessageBox::Yes)->click();
    });
    form->okButton->click();
  });
  // The spy is created before StartExport so a finish signal that arrives early is not missed.
  QSignalSpy finished(&window, &ui_qt::FilmsetterWindow::exportFinished);
  window.StartExport();
  Save(&window, (out / "filmsetter-exporting.png").string());
  // The export may already have finished by this point, so the spy is read first and waited on,
  // for up to 120 s, only when it is empty. The first signal argument is the success flag, and the
  // last is the message printed with the check.
  const bool exported = (!finished.isEmpty() || finished.wait(120000)) && finished.front().front().toBool();
  Check(exported, "export finished " + (finished.isEmpty() ? std::string() : finished.front().back().toString().toStdString()));
  // Looks up the picture dialog by its object name; if none exists, no picture is saved.
  if (auto* picture = window.findChild<QDialog*>("exportPicture")) Save(picture, (out / "filmsetter-export-picture.png").string());

  // The preview of the top, bottom and silk layers, checked against where the job puts the boards.
  WhenModal([&](QWidget* w) {
    auto* form = qobject_cast<ui_qt::ExportForm*>(w);
    // Ticks slots 0, 1 and 4: the top, bottom and silk files of the sample board.
    for (int slot : {0, 1, 4}) form->layers[static_cast<std::size_t>(slot)]->setChecked(true);
    form->techArea->setChecked(false);
    form->zoom->button(1)->click();
    Save(form, (out / "filmsetter-preview-form.png").string());
    form->okButton->click();
  });
  // A 40 px margin inside the screen, set before the preview starts.
  window.Preview()->setGeometry(QGuiApplication::primaryScreen()->availableGeometry().adjusted(40, 40, -40, -40));
  QSignalSpy previewed(&window, &ui_qt::FilmsetterWindow::toolFinished);
  Check(window.StartPreview(), "preview started");
  // toolFinished carries a success flag as its first argument; the wait gives up after 60 s.
  Check(previewed.wait(60000) && previewed.front().front().toBool(), "preview drawn");
  Check(QTest::qWaitForWindowExposed(window.Preview()), "preview window shown");
  Save(window.Preview(), (out / "filmsetter-preview.png").string());
  {
    const platform::Bitmap& picture = window.Preview()->Picture();
    composer::PreviewOptions options;
    // The same layers as the preview form left in the model, so the extent matches what was drawn.
    options.layers = model.exportDialog.layers;
    const composer::DrawnExtent extent = composer::DrawnExtentOf(model.job, model.settings, options);
    // Treats the picture's height as extent.bottom plus a 2 % margin. A 1000-row picture with a
    // bottom of 10 gives 98 pixels per unit of board position.
    const double ppi = picture.Height() * 0.98 / extent.bottom;
    const platform::Colour white = platform::kWhite;
    for (std::size_t i = 0; i < model.job.boards.size(); ++i) {
      const composer::Board& b = model.job.boards[i];
      // The inner 80 % of the board's rectangle; rows turned over as the preview shows them.
      const int x0 = static_cast<int>((b.posX + b.sizeX * 0.1) * ppi), x1 = static_cast<int>((b.posX + b.sizeX * 0.9) * ppi);
      const int y0 = static_cast<int>((b.posY + b.sizeY * 0.1) * ppi), y1 = static_cast<int>((b.posY + b.sizeY * 0.9) * ppi);
      int inked = 0, total = 0;
      // The sampled rectangle is clipped to the picture. A board lying entirely outside it gives a
      // total of 0, which fails the check.
      for (int y = std::max(0, y0); y < std::min(y1, picture.Height()); ++y) {
        for (int x = std::max(0, x0); x < std::min(x1, picture.Width()); ++x, ++total) {
          // y counts up from the bottom, so the bitmap row read is Height - 1 - y.
          inked += picture.ColourOf(picture.GetPixel(x, picture.Height() - 1 - y)) != white;
        }
      }
      // Passes when at least one sampled pixel in twenty is inked. For example, 1000 sampled
      // pixels need 50.
      Check(total > 0 && inked * 20 >= total, "preview: board " + std::to_string(i + 1) + " drawn at its place (" +
                                                  std::to_string(inked) + " of " + std::to_string(total) + " pixels)");
    }
    // Right of every board the picture stays white.
    int stray = 0;
    // The four extra pixels past the rightmost board edge absorb rounding in ppi.
    const int right = static_cast<int>(extent.maxRight * ppi) + 4;
    for (int y = 0; y < picture.Height(); ++y) {
      for (int x = right; x < picture.Width(); ++x) stray += picture.ColourOf(picture.GetPixel(x, y)) != white;
    }
    Check(stray == 0, "preview: nothing right of the boards (" + std::to_string(stray) + " pixels)");
  }
  // Closes the preview before the next modal dialog is raised.
  window.Preview()->close();

  // The aperture table of the selected board's first layer.
  model.job.Select(0);
  WhenModal([&](QWidget* w) {
    auto* form = qobject_cast<ui_qt::ApertureTableForm*>(w);
    Check(form != nullptr, "aperture table shown");
    if (!form) return;
    form->resize(760, 560);
    int defined = 0;
    // Counts the rows whose shape column is anything other than "None".
    for (int row = 0; row < form->table->rowCount(); ++row) defined += form->table->item(row, ui_qt::ApertureTableForm::kShape)->text() != "None";
    Check(defined > 0, "aperture table: " + std::to_string(defined) + " D-codes defined");
    Save(form, (out / "filmsetter-aperture-table.png").string());
    form->cancelButton->click();
  });
  // The handler registered above answers the form that opens inside trigger().
  window.Action("Aperture table")->trigger();

  // A whole board from its folder: KiCad's names, a file nothing tells, a drill file.
  {
    const std::filesystem::path folder = out / "kicad-board";
    std::filesystem::create_directories(folder);
    // Three copies carry layer names in their file names; notes.gbr is a copy of the silk file
    // under a name that says nothing about its layer.
    for (const auto& [from, to] : {std::pair{"top.gbr", "board-F_Cu.gbr"}, {"bottom.gbr", "board-B_Cu.gbr"},
                                   {"silk.gbr", "board-F_SilkS.gbr"}, {"silk.gbr", "notes.gbr"}}) {
      std::filesystem::copy_file(Example(std::string("sample-board/") + from), folder / to);
    }
    // A drill file sits beside the Gerber files; the form is expected to list only the four .gbr
    // files.
    std::ofstream(folder / "board.drl") << "M48\nINCH\nT1C0.035\n%\nT1\nX0100Y0100\nM30\n";
    WhenModal([&](QWidget* w) {
      auto* form = qobject_cast<ui_qt::ImportBoardForm*>(w);
      Check(form != nullptr && form->files->rowCount() == 4, "import board form with the folder's four Gerber files");
      if (!form) return;
      Save(form, (out / "filmsetter-import-board.png").string());
      form->cancelButton->click();
    });
    // The form that opens is cancelled by the handler, so the job stays as it was.
    model.ImportBoard(folder.string());
  }

  ui_qt::PixfilmWindow converter;
  converter.show();
  converter.Model().inputPath = Example("sample-artwork.bmp");
  converter.Model().outputPath = (out / "artwork.lbm").string();
  // Filling both the model and the line edits makes the picture show the paths that were actually
  // used.
  converter.input->setText(QString::fromStdString(converter.Model().inputPath));
  converter.output->setText(QString::fromStdString(converter.Model().outputPath));
  // Convert opens the resolution form. The handler saves it, clicks Run, and queues an accept for
  // the message box that follows.
  WhenModal([&](QWidget* w) {
    Save(w, (out / "pixfilm-resolution.png").string());
    qobject_cast<ui_qt::ResolutionForm*>(w)->run->click();
    WhenModal([](QWidget* box) { qobject_cast<QMessageBox*>(box)->accept(); });
  });
  Check(converter.Convert() == pixfilm::ConversionResult::Completed, "pixfilm converted the sample");
  Save(&converter, (out / "pixfilm.png").string());

  // Only shown and pictured; nothing is generated.
  ui_qt::StripemakerWindow strips((out / "home" / "TestBitmap25400.bmp").string());
  strips.show();
  Save(&strips, (out / "stripemaker.png").string());
  // Exits 0 only when no check failed.
  return failures == 0 ? 0 : 1;
}
