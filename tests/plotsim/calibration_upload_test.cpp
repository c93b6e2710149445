/*
 * Drives a ConsoleWindow against a RunningPlotter: the window loads its table, takes a quick link
 * and the plotter's device, and only then plots. Each modal dialog is answered by ui.onModal,
 * whose dynamic_cast on a reference throws std::bad_cast if any other dialog appears. After each
 * upload the test checks the plotter's log and problem list, and that every stored file equals,
 * byte for byte, what the window wrote to LastPlotPath.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "console/console_window.h"
#include "platform/bmp_file.h"
#include "platform/files.h"
#include "plotsim/pattern_render.h"
#include "plotter_fixture.h"
#include "support/scripted_interaction.h"

namespace console {
namespace {

using plotsim_test::QuickLink;
using plotsim_test::RunningPlotter;
using testing_support::ScriptedInteraction;

// A pattern reaches the plotter after its announcement (0xFF on the device, 0xFE direct) and is
// stored as sent; the plotter finds it sound and draws it.
TEST(CalibrationUpload, PatternsAreAnnouncedAndStoredAsSent) {
  RunningPlotter plotter;
  ScriptedInteraction ui;
  ConsoleWindow root(ui, plotter.dir.Path());
  root.LoadTable();
  root.linkConfig = QuickLink();
  root.UseDevice(plotter.Device());
  std::vector<std::vector<std::uint8_t>> sent;
  // The same pattern is sent once per action, in order, so stored[i] matches sent[i].
  for (const console::PlotAction action : {console::PlotAction::StartOnDevice, console::PlotAction::StartDirect}) {
    ui.onModal = [action](platform::ModalDialog& d) {
      auto& light = dynamic_cast<AlignmentLightDialog&>(d);
      light.intensity = {120, 120, 120, 120};
      return light.Accept(action);
    };
    ASSERT_TRUE(root.PlotAlignPattern(AlignPattern::HorizontalPrecision)) << ui.LastMessage();
    EXPECT_EQ(std::string(kTransferred), ui.LastMessage());
    sent.push_back(platform::ReadFileBytes(root.LastPlotPath()));
  }
  const std::string log = plotter.Log();
  EXPECT_NE(std::string::npos, log.find("pattern announcement (start on device)"));
  EXPECT_NE(std::string::npos, log.find("pattern announcement (start direct)"));
  EXPECT_EQ("", plotter.Problems());
  const auto stored = plotter.Stored();
  ASSERT_EQ(2u, stored.size());
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ("pattern", stored[i].kind);
    EXPECT_EQ(sent[i], platform::ReadFileBytes(stored[i].path));
  }
  // Renders the first stored pattern and expects 8871 inspection lines on a film 6000 pixels wide.
  const plotsim::RenderedPattern picture = plotsim::RenderPattern(stored[0].path, 8, 4);
  EXPECT_EQ(8871u, picture.inspection.lines);
  EXPECT_EQ(48000 / 8, picture.film.Width());
}

// The lightbar reaches the plotter as a plot job; without a plotter it stays in lastplot.ljb.
TEST(CalibrationUpload, LightbarIsUploadedAsAJob) {
  RunningPlotter plotter;
  ScriptedInteraction ui;
  ConsoleWindow root(ui, plotter.dir.Path());
  root.LoadTable();
  root.linkConfig = QuickLink();
  root.UseDevice(plotter.Device());
  // A 3000 by 2000 one-bit image with a black diagonal, written under the name the lightbar plot
  // reads from the plotter's directory.
  platform::Bitmap image(3000, 2000, platform::PixelFormat::Mono1);
  for (int y = 0; y < 2000; ++y) image.SetPixel(y, y, 0);
  platform::WriteBmp(plotter.dir.File("TestBitmap25400.bmp"), image);
  ui.onModal = [](platform::ModalDialog& d) { return dynamic_cast<LightbarDialog&>(d).Accept(console::PlotAction::StartDirect); };
  ASSERT_TRUE(root.PlotLightbar()) << ui.LastMessage();
  const auto stored = plotter.Stored();
  ASSERT_EQ(1u, stored.size());
  EXPECT_EQ("job", stored[0].kind);
  EXPECT_EQ(platform::ReadFileBytes(root.LastPlotPath()), platform::ReadFileBytes(stored[0].path));
  EXPECT_EQ("", plotter.Problems());
}

}  // namespace
}  // namespace console
