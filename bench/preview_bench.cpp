// Opening the composer's preview of one board: from OK in the preview form to the picture in
// "Preview exported data" (files loaded and drawn on the worker thread, the window filled).
// Run on Qt's offscreen platform: preview_bench [GERBER [RUNS]]

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "support/qt_test_support.h"
#include "ui/qt/bitmap_view.h"
#include "ui/qt/composer_forms.h"
#include "ui/qt/filmsetter_window.h"
#include "ui/qt/preview_window.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string gerber = argc > 1 ? argv[1] : std::string(DRUMPLOT_EXAMPLES) + "/sample-board/top.gbr";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::filesystem::path home = std::filesystem::temp_directory_path() / "drumplot-preview-bench";
  std::filesystem::create_directories(home);
  ui_qt::FilmsetterWindow window((home / "derevov.ini").string(), home.string());
  window.resize(1600, 1000);
  window.ShowModel();
  window.Model().job.InsertBoard(gerber, units::Length::FromInch(0.5), units::Length::FromInch(0.5));
  window.show();
  window.Preview()->resize(1600, 1000);

  std::vector<double> ms;
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer clock;
    testing_support::WhenModal([&clock](QWidget* w) {
      auto* form = qobject_cast<ui_qt::ExportForm*>(w);
      clock.start();
      form->okButton->click();
    });
    QSignalSpy finished(&window, &ui_qt::FilmsetterWindow::toolFinished);
    if (!window.StartPreview() || !finished.wait(120000) || !finished.front().front().toBool()) {
      std::fprintf(stderr, "preview failed\n");
      return 1;
    }
    window.Preview()->View()->viewport()->grab();  // the picture on screen
    ms.push_back(clock.nsecsElapsed() / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  const platform::Bitmap& picture = window.Preview()->Picture();
  std::printf("%s: picture %dx%d, %d runs: median %.1f ms, min %.1f ms, max %.1f ms\n", gerber.c_str(), picture.Width(),
              picture.Height(), runs, ms[ms.size() / 2], ms.front(), ms.back());
  return 0;
}
