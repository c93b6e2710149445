// stripemaker: draws the lightbar test image for the console's lightbar commands.

#include <CLI/CLI.hpp>

#include <iostream>

#include "platform/paths.h"
#include "stripemaker/lightbar_image.h"
#include "ui/cli/conventions.h"
#include "ui/cli/file_guard.h"
#include "ui/cli/lengths.h"
#include "ui/cli/output_guard.h"
#include "ui/cli/output_target.h"
#include "ui/cli/terminal.h"
#include "ui/cli/window_start.h"

#ifdef DRUMPLOT_QT
#include "ui/qt/window_mains.h"
// This is the window entry point handed to StartWindow. Builds without DRUMPLOT_QT hand over
// nullptr.
constexpr cli::WindowMain kWindow = &ui_qt::StripemakerMain;
#else
constexpr cli::WindowMain kWindow = nullptr;
#endif

int main(int argc, char** argv) {
  CLI::App app{"stripemaker: draws the lightbar test image (35000 x 14976 pixels, 25400 dpi, monochrome BMP)."};
  std::vector<double> sizes;
  double correction = 0;
  std::string output;
  // With the delimiter and expected(7), --sizes takes exactly seven comma-separated values, each
  // converted to micrometres.
  app.add_option("--sizes", sizes,
                 "the seven feature sizes, micrometres, or each with mm, in or mil (default 50,75,100,125,150,175,200)")
      ->delimiter(',')
      ->expected(7)
      ->transform(cli::LengthIn(cli::kMicrometre, "micrometres", false));
  app.add_option("--correction", correction, "added to every size, micrometres, or with mm, in or mil (may be negative)")
      ->transform(cli::LengthIn(cli::kMicrometre, "micrometres", false))
      ->capture_default_str();
  app.add_option("-o,--output", output,
                 "where to write the image; - writes it to standard output (default: TestBitmap25400.bmp in the "
                 "program directory, where the console looks for it)");
  bool force = false;
  cli::AddForceFlag(&app, force, "replace a job, film, plot job, setup table, Gerber or Excellon file given as -o");
  // StartWindow runs before Parse and returns a status when the program should end there.
  if (const auto status = cli::StartWindow(app, argc, argv, kWindow)) return *status;
  if (const auto exit = cli::Parse(app, argc, argv, "stripemaker")) return *exit;

  cli::Terminal terminal;
  stripemaker::GeneratorWindow window(terminal);
  // Only a given --sizes overwrites the window's sizes. The copy writes seven values, the count
  // that expected(7) enforces.
  if (!sizes.empty()) std::copy(sizes.begin(), sizes.end(), window.sizes.begin());
  window.correction = correction;
  try {
    // ProgramDirectory may throw; its message becomes exit 1.
    if (output.empty()) output = platform::JoinPath(platform::ProgramDirectory(), std::string(stripemaker::kFileName));
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  // The image has no input file to protect, so the list of inputs is empty.
  if (const int refused = cli::CheckOutput(cli::OutputPath(output), {}, "", force)) return refused;
  cli::OutputTarget target(output, ".bmp");
  // A failure in either Generate or Finish ends with 1 and no "Wrote" line.
  if (!window.Generate(target.Path()) || !target.Finish()) return 1;
  std::cout << "Wrote " << target.Name()
            << ": the test image as drawn, not mirrored (stored bottom row first, as BMP files are, so that a picture "
               "viewer shows it upright)\n";
  return 0;
}
