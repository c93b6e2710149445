// plotdeck's window on a real (virtual) X display: the main window with a film, the plot dialog
// and the setup editor are saved as pictures while a film is plotted to the virtual plotter.
// Run under xvfb-run.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>

#include "plotsim/plotter_fixture.h"
#include "ui/qt/bitmap_view.h"
#include "ui/qt/console_forms.h"
#include "ui/qt/plotdeck_support.h"
#include "ui/qt/plotdeck_window.h"
#include "ui/qt/progress_gauge.h"
#include "support/qt_test_support.h"

namespace {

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

// Most of the picture's middle is not the empty colour: the film is drawn.
bool Drawn(const QImage& image) {
  int ink = 0, total = 0;
  for (int y = image.height() / 4; y < 3 * image.height() / 4; y += 2) {
    for (int x = image.width() / 4; x < 3 * image.width() / 4; x += 2, ++total) ink += qGray(image.pixel(x, y)) < 128;
  }
  return ink > total / 50;
}

}  // namespace

int main(int argc, char** argv) {
  testing_support::IsolateWindowSettings();
  if (argc != 2) {
    std::fprintf(stderr, "usage: qt_plotdeck_screenshots OUTPUT-DIRECTORY\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out / "home");
  QApplication app(argc, argv);
  plotsim_test::RunningPlotter plotter;
  const std::string film = (out / "home" / "sample.lbm").string();
  Check(testing_support::MakeSampleFilm(film), "film made");

  ui_qt::PlotdeckWindow window((out / "home").string());
  window.Model().linkConfig = plotsim_test::QuickLink();
  window.Model().UseDevice(plotter.Device());
  window.resize(1000, 800);
  window.show();
  window.ShowModel();
  Check(QTest::qWaitForWindowExposed(&window), "window shown");
  {
    QSignalSpy finished(&window, &ui_qt::PlotdeckWindow::commandFinished);
    window.OpenFilm(film);
    Check(finished.wait(20000) && finished.front().at(1).toBool(), "film opened");
  }
  Save(&window, (out / "plotdeck-main.png").string());
  Check(Drawn(window.Picture()->grab().toImage()), "the film's preview is drawn");

  // Plot: the dialog is pictured, then the job goes to the plotter with the gauge running.
  bool gaugeSeen = false;
  QObject::connect(window.Gauge(), &ui_qt::ProgressGauge::progressed, [&] { gaugeSeen = gaugeSeen || window.Gauge()->isVisible(); });
  QString message;
  WhenModal([&](QWidget* w) {
    auto* form = qobject_cast<ui_qt::PlotForm*>(w);
    if (!form) return;
    form->intensity->setValue(150);
    Save(form, (out / "plotdeck-plot-dialog.png").string());
    Check(Drawn(form->PreviewImage()), "the plot dialog's preview is drawn");
    form->startOnDevice->click();
    WhenModal([&](QWidget* box) {
      if (auto* b = qobject_cast<QMessageBox*>(box)) {
        message = b->text();
        Save(b, (out / "plotdeck-upload-message.png").string());
        b->accept();
      }
    });
  });
  {
    QSignalSpy finished(&window, &ui_qt::PlotdeckWindow::commandFinished);
    window.Action("Plot ")->trigger();
    Check(finished.wait(120000) && finished.front().at(1).toBool(), "plotted: " + message.toStdString());
  }
  Check(gaugeSeen, "the gauge ran");
  const auto stored = plotter.StoredNow();
  Check(stored.size() == 1 && stored[0].kind == "job", "the plotter holds the job");

  // The setup editor.
  WhenModal([&](QWidget* w) {
    auto* form = qobject_cast<ui_qt::SetupTableForm*>(w);
    if (!form) return;
    Save(form, (out / "plotdeck-setup-editor.png").string());
    form->pages->setCurrentIndex(1);
    Save(form, (out / "plotdeck-setup-editor-light.png").string());
    form->pages->setCurrentIndex(2);
    Save(form, (out / "plotdeck-setup-editor-special.png").string());
    form->cancel->click();
  });
  {
    QSignalSpy finished(&window, &ui_qt::PlotdeckWindow::commandFinished);
    window.Action("Setup table")->trigger();
    Check(finished.wait(20000), "setup editor closed");
  }

  // The direct Gerber view of the sample board, shown Y up as Gerber viewers show it.
  {
    QSignalSpy finished(&window, &ui_qt::PlotdeckWindow::commandFinished);
    window.ViewGerberFile(testing_support::Example("sample-board/top.gbr"));
    Check(finished.wait(60000) && finished.front().at(1).toBool(), "Gerber view drawn");
  }
  QTest::qWait(200);  // the view opens once the command has finished
  Check(window.GerberView() != nullptr, "the Gerber view window is open");
  if (window.GerberView()) {
    window.GerberView()->resize(900, 600);
    Save(window.GerberView(), (out / "plotdeck-gerber-view.png").string());
  }
  return failures == 0 ? 0 : 1;
}
