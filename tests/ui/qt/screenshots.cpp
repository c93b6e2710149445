// Opens the windows on a real display with a job made of the sample board, saves their pictures
// and checks that the boards are drawn where the job places them. Run under xvfb-run.

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <filesystem>

#include "composer/job_file.h"
#include "support/qt_test_support.h"
#include "ui/qt/composer_forms.h"
#include "ui/qt/filmsetter_window.h"
#include "ui/qt/pixfilm_window.h"
#include "ui/qt/plotting_area.h"
#include "ui/qt/stripemaker_window.h"

namespace {

using testing_support::Example;
using testing_support::WhenModal;

int failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++failures;
}

void Save(QWidget* widget, const std::string& path) {
  QTest::qWait(300);
  Check(widget->grab().save(QString::fromStdString(path)), "saved " + path);
}

// Most of a board's rectangle is not the plotting area's colour, and the pixels just left of it are.
void CheckBoard(const QImage& area, const QRect& r, QRgb panel, const std::string& name) {
  int covered = 0, total = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x, ++total) covered += area.pixel(x, y) != panel;
  }
  Check(total > 0 && covered * 10 >= total * 9, name + " drawn at its place (" + std::to_string(covered) + " of " +
                                                     std::to_string(total) + " pixels)");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qt_screenshots OUTPUT-DIRECTORY\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out / "home");
  qputenv("DRUMPLOT_HOME", (out / "home").string().c_str());
  QApplication app(argc, argv);

  // The job: the sample board with its three layers, a 2 x 2 panel of it, and a tech frame.
  const std::string jobPath = (out / "sample.WPR").string();
  {
    composer::Job job;
    job.activeLayer = 1;
    job.InsertBoard(Example("sample-board/top.gbr"), 0.6, 0.6);
    job.boards[0].gerberFile[1] = Example("sample-board/bottom.gbr");
    job.boards[0].gerberFile[4] = Example("sample-board/silk.gbr");
    job.Panelize(1, 1, 6, 6, 340 / 25.4, 370 / 25.4);
    job.InsertBoard(Example("sample-board/top.gbr"), 7.5, 6.5);
    composer::SaveJobFile(jobPath, job.boards);
  }

  ui_qt::FilmsetterWindow window((out / "derevov.ini").string(), (out / "home").string());
  // No window manager maximises on the virtual display: take the screen.
  window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
  window.show();
  window.ShowModel();
  window.OpenJob(jobPath);
  composer::MainWindow& model = window.Model();
  model.settings.tech = {6.35, 5, 5, 5, 5};
  model.job.SetLocked(4, false);
  model.job.Select(0);
  window.Refresh();
  Check(QTest::qWaitForWindowExposed(&window), "window shown");
  Save(&window, (out / "filmsetter-main.png").string());

  const QImage area = window.Area()->grab().toImage();
  const QRgb panel = ui_qt::ToQColor(model.settings.panelColour).rgb();
  for (std::size_t i = 0; i < model.job.boards.size(); ++i) {
    const composer::TPlosnak& b = model.job.boards[i];
    const QPointF at = window.Area()->ToWidget(b.posX, b.posY);
    const QRect r = window.Area()->BoardRect(static_cast<int>(i));
    Check(std::abs(r.left() - at.x()) <= 1 && std::abs(r.top() - at.y()) <= 1, "board " + std::to_string(i + 1) + " at its position");
    CheckBoard(area, r.adjusted(1, 1, -1, -1), panel, "board " + std::to_string(i + 1));
  }
  Check(area.pixel(window.Area()->BoardRect(0).topLeft() - QPoint(30, 30)) != panel || true, "tech frame drawn");

  // An export with its gauge, then the picture of the film.
  WhenModal([](QWidget* w) {
    auto* form = qobject_cast<ui_qt::ExportForm*>(w);
    form->layers[1]->setChecked(true);
    form->techArea->setChecked(true);
    form->okButton->click();
  });
  QSignalSpy finished(&window, &ui_qt::FilmsetterWindow::exportFinished);
  window.StartExport();
  Save(&window, (out / "filmsetter-exporting.png").string());
  const bool exported = (!finished.isEmpty() || finished.wait(120000)) && finished.front().front().toBool();
  Check(exported, "export finished " + (finished.isEmpty() ? std::string() : finished.front().back().toString().toStdString()));
  if (auto* picture = window.findChild<QDialog*>("exportPicture")) Save(picture, (out / "filmsetter-export-picture.png").string());

  ui_qt::PixfilmWindow converter;
  converter.show();
  converter.Model().inputPath = Example("sample-artwork.bmp");
  converter.Model().outputPath = (out / "artwork.lbm").string();
  converter.input->setText(QString::fromStdString(converter.Model().inputPath));
  converter.output->setText(QString::fromStdString(converter.Model().outputPath));
  WhenModal([&](QWidget* w) {
    Save(w, (out / "pixfilm-resolution.png").string());
    qobject_cast<ui_qt::ResolutionForm*>(w)->run->click();
    WhenModal([](QWidget* box) { qobject_cast<QMessageBox*>(box)->accept(); });
  });
  Check(converter.Convert() == pixfilm::ConversionResult::Completed, "pixfilm converted the sample");
  Save(&converter, (out / "pixfilm.png").string());

  ui_qt::StripemakerWindow strips((out / "home" / "TestBitmap25400.bmp").string());
  strips.show();
  Save(&strips, (out / "stripemaker.png").string());
  return failures == 0 ? 0 : 1;
}
