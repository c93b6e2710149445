// pixfilm: converts a monochrome BMP into a photoplotter bitmap (LBM).

#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>

#include "pixfilm/converter.h"
#include "platform/bmp_file.h"
#include "platform/png_file.h"
#include "ui/cli/conventions.h"
#include "ui/cli/file_kinds.h"
#include "ui/cli/output_guard.h"
#include "ui/cli/output_target.h"
#include "ui/cli/terminal.h"
#include "ui/cli/window_start.h"

#ifdef DRUMPLOT_QT
#include "ui/qt/window_mains.h"
// When built with Qt, cli::StartWindow is handed the pixfilm window entry point; otherwise it is
// handed nullptr.
constexpr cli::WindowMain kWindow = &ui_qt::PixfilmMain;
#else
constexpr cli::WindowMain kWindow = nullptr;
#endif

namespace {

// Answers the resolution dialog from the options.
class PixfilmTerminal : public cli::Terminal {
 public:
  // Left empty unless --dpi is given, so the resolution dialog keeps the resolution it arrived
  // with.
  std::optional<int> dpi;
  // Percent, held to 1-99 by --threshold; the 25 also appears in the help text through
  // capture_default_str.
  int threshold = 25;

  // The handler sets the resolution only when --dpi was given but always sets the threshold,
  // prints the image, resolution and size line, and returns true to accept the dialog.
  PixfilmTerminal() {
    dialogAnswers.On<pixfilm::ResolutionDialog>([this](pixfilm::ResolutionDialog& resolution) {
      if (dpi) resolution.SetResolution(*dpi);
      resolution.SetThreshold(threshold);
      std::cout << resolution.ImageText() << ", " << resolution.Resolution() << " dpi. " << resolution.SizeText()
                << '\n';
      return true;
    });
  }
  // The handler captures this, so a copy would answer through the original object; copying is
  // therefore disabled.
  PixfilmTerminal(const PixfilmTerminal&) = delete;
  PixfilmTerminal& operator=(const PixfilmTerminal&) = delete;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"pixfilm: converts a monochrome BMP image into a photoplotter bitmap (LBM)."};
  std::string input, output, preview;
  PixfilmTerminal terminal;
  app.add_option("INPUT", input, "monochrome BMP image (1 bit per pixel, at least 480 x 480 pixels)")->required();
  app.add_option("OUTPUT", output, "photoplotter bitmap to write (.lbm); - writes it to standard output")->required();
  app.add_option("--dpi", terminal.dpi, "resolution of the image, dpi (1-65535; default: the one the BMP states, else 1016)")
      ->check(CLI::Range(1, 65535));
  app.add_option("--threshold", terminal.threshold, "black threshold of the preview picture, % (1-99)")
      ->check(CLI::Range(1, 99))
      ->capture_default_str();
  app.add_option("--preview", preview,
                 "also write the on-screen picture as a PNG, in the film's row order; - writes it to standard output "
                 "(default: none)");
  bool mirror = false;
  app.add_flag("--mirror", mirror,
               "turn the rows over: the film starts with the BMP's last stored row (a BMP stored bottom row first, "
               "as most are, then gives a film that reads as the picture is drawn)");
  bool force = false;
  cli::AddForceFlag(&app, force, "replace OUTPUT even when it is not a film, and a job, film, plot job, setup table, Gerber or Excellon file given as --preview");
  // When StartWindow yields a status, the command ends with it and the options are not checked
  // here.
  if (const auto status = cli::StartWindow(app, argc, argv, kWindow)) return *status;
  if (const auto exit = cli::Parse(app, argc, argv, "pixfilm")) return *exit;

  // Two files cannot share one stream, so this is refused with the usage status 2.
  if (output == "-" && preview == "-") {
    std::cerr << "Only one of OUTPUT and --preview can go to standard output\n";
    return 2;
  }
  // The message names OUTPUT only when it collides with INPUT; otherwise it names the preview. For
  // example, "pixfilm a.bmp a.bmp" reports a.bmp.
  if (cli::SameFile(output, input) || cli::SameFile(preview, input) || cli::SameFile(preview, output)) {
    std::cerr << "The output " << (cli::SameFile(output, input) ? output : preview)
              << " names a file the command reads or writes; choose another name\n";
    return 2;
  }
  cli::OutputTarget film(output, ".lbm");
  // Only a film written to disk is checked against what it would replace; a refusal exits with 1
  // before anything is converted.
  if (!film.ToStdout() && !cli::MayReplace(cli::AbsolutePath(output), cli::kFilmKind, force)) return 1;
  if (const int refused = cli::CheckOutput(cli::OutputPath(preview), {cli::AbsolutePath(input)}, "", force)) return refused;
  pixfilm::ConverterWindow window(terminal);
  window.inputPath = cli::AbsolutePath(input);
  window.mirror = mirror;
  // When the film goes to standard output, the window writes to the target's path rather than to
  // "-".
  window.outputPath = film.ToStdout() ? film.Path() : cli::AbsolutePath(output);
  // The preview may go to standard output too; messages then go to standard error.
  std::optional<cli::OutputTarget> picture;
  // The picture target exists only when --preview was given, and it is written only after a
  // completed conversion.
  if (!preview.empty()) picture.emplace(preview, ".png");
  // The terminal passed to the window answers the resolution dialog during the conversion, using
  // the --dpi and --threshold values.
  const pixfilm::ConversionResult result = window.Convert();
  if (result != pixfilm::ConversionResult::Completed) {
    // An interrupt takes precedence over the result and gives the cancelled exit status; any other
    // unfinished result exits with 1.
    if (cli::Terminal::Interrupted()) return cli::Terminal::CancelledExit();
    if (result == pixfilm::ConversionResult::Cancelled) std::cerr << "Conversion cancelled; nothing was written\n";
    return 1;
  }
  if (picture) {
    try {
      // A failure here exits before either target is finished.
      platform::WritePng(picture->Path(), window.Picture());
    } catch (const std::exception& e) {
      std::cerr << e.what() << '\n';
      return 1;
    }
  }
  // The film is finished first; because of short-circuiting, a film that fails to finish leaves
  // the picture unfinished.
  if (!film.Finish() || (picture && !picture->Finish())) return 1;
  // The orientation line is printed only when FilmOrientation returns text.
  if (const std::string line = pixfilm::FilmOrientation(window.inputPath, mirror); !line.empty()) std::cout << line << '\n';
  return 0;
}
