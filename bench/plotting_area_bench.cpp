// Repaint of the composer's plotting area while a board is dragged over a job of 100 boards:
// milliseconds per frame, with the board pictures cached (the first frame renders them).
// Run on Qt's offscreen platform: plotting_area_bench [FRAMES]

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "ui/qt/filmsetter_window.h"
#include "ui/qt/plotting_area.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
  const std::filesystem::path home = std::filesystem::temp_directory_path() / "drumplot-area-bench";
  std::filesystem::create_directories(home);
  ui_qt::FilmsetterWindow window((home / "derevov.ini").string(), home.string());
  window.resize(1600, 1000);
  window.ShowModel();
  composer::MainWindow& model = window.Model();
  // 100 boards: the sample board in a 10 x 10 panel, every copy with its own picture cached once.
  const units::Length fifth = units::Length::FromInch(0.2);
  model.job.InsertBoard(std::string(DRUMPLOT_EXAMPLES) + "/sample-board/top.gbr", fifth, fifth);
  model.job.Panelize(9, 9, units::Length::FromMm(1), units::Length::FromMm(1), 100, 100);
  model.job.SetLocked(-1, false);
  window.show();
  ui_qt::PlottingArea* area = window.Area();
  area->SetScale(model.DisplayScale(1600, 1000));  // a 1600 x 1000 screen
  QPixmap frame(area->size());
  std::printf("boards %zu, scale %.1f px/inch, area %dx%d px\n", model.job.boards.size(), area->Scale(), area->width(),
              area->height());
  QElapsedTimer clock;
  clock.start();
  area->render(&frame);
  const double first = clock.nsecsElapsed() / 1e6;
  clock.restart();
  for (int f = 0; f < frames; ++f) {
    // A drag step: the model moves, the whole area is painted again (a drag repaints less).
    model.DragBoard(0, 0.2 + (f % 50) * 0.05, 0.2 + (f % 30) * 0.03);
    area->render(&frame);
  }
  const double each = clock.nsecsElapsed() / 1e6 / frames;
  std::printf("first frame (pictures rendered: %zu) %.2f ms; drag frames %.3f ms each (%.0f frames/s)\n", area->Rendered(),
              first, each, 1000 / each);
  return 0;
}
