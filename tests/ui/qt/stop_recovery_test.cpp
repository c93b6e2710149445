// A stop signal to filmsetter's window while a question is up and the job has changed: the
// program is gone within a second, exits 143, and the changed job is in its recovery file.
// Each case runs the window in a child process (the stop ends the process); the parent checks.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <thread>

#include "composer/job_file.h"
#include "support/temp_dir.h"
#include "ui/qt/filmsetter_window.h"
#include "ui/qt/qt_interaction.h"

namespace ui_qt {
namespace {

using testing_support::TempDir;

// The child: a window with a changed job, a question up, and a stop signal to itself.
[[noreturn]] void RunWindow(const TempDir& dir, int signal) {
  int argc = 1;
  char name[] = "filmsetter";
  char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  FilmsetterWindow window(dir.File("derevov.ini"), dir.Path());
  window.ShowModel();
  window.OpenJob(dir.File("job.WPR"));
  window.Model().job.InsertBoard(std::string(DRUMPLOT_EXAMPLES) + "/sample-board/top.gbr", units::Length::FromInch(1.0), units::Length::FromInch(1.0));
  CloseOnStopSignal(window, [&window] { window.Model().SaveRecovery(); });
  QTimer::singleShot(50, [] { QMessageBox::question(nullptr, "filmsetter", "A question nobody answers"); });
  QTimer::singleShot(300, [signal] { ::kill(::getpid(), signal); });
  app.exec();
  ::_exit(0);  // the stop must not come back here
}

TEST(StopSignal, AChangedJobGoesIntoItsRecoveryFileWithoutAQuestion) {
  for (const int signal : {SIGTERM, SIGINT}) {
    TempDir dir;
    composer::SaveJobFile(dir.File("job.WPR"), {});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) RunWindow(dir, signal);
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    while (::waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the window still ran 10 s after its stop signal";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the window died of signal " << WTERMSIG(status);
    EXPECT_EQ(128 + signal, WEXITSTATUS(status));
    const auto boards = composer::LoadJobFile(dir.File("job.WPR.recovered"));
    EXPECT_EQ(1u, boards.size());
    EXPECT_TRUE(composer::LoadJobFile(dir.File("job.WPR")).empty());  // the job itself as it was saved
  }
}

}  // namespace
}  // namespace ui_qt
