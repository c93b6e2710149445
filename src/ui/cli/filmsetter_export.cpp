/*
 * Runs the export subcommand, which writes one LBM film of the selected layers and, optionally, a
 * PNG preview. The steps run in a fixed order: argument checks, opening the job, guarding both
 * outputs against the job's inputs and against files of another kind, the layout check, and then
 * the export itself. The export dialog that the window shows during Export is answered from the
 * command's options, through a handler registered on the terminal. A success line is printed only
 * after every output has been finished.
 */
#include "ui/cli/filmsetter_jobs.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string_view>

#include "composer/layout_check.h"
#include "lbm/header.h"
#include "platform/picture_orientation.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/png_file.h"
#include "platform/printable.h"
#include "ui/cli/conventions.h"
#include "ui/cli/file_guard.h"
#include "ui/cli/file_kinds.h"
#include "ui/cli/lengths.h"
#include "ui/cli/output_guard.h"
#include "ui/cli/output_target.h"
#include "units/length.h"

namespace cli {

using composer::MainWindow;

// ---------------------------------------------------------------------------------------------
// The export.

int RunExport(const ExportArgs& a, FilmsetterSession& s) try {
  MainWindow& w = *s.window;
  // Both outputs cannot share standard output, so this is refused before the job is opened or
  // locked.
  if (OutputTarget::Named(a.output) && OutputTarget::Named(a.preview)) {
    std::cerr << "Only one of -o and --preview can be standard output (-)\n";
    return kUsage;
  }
  std::array<bool, composer::kLayerSlots> selected{};
  if (!ParseLayerList(w.settings, a.layers, selected)) return kUsage;
  // Exits 1 rather than the check command's 3; OpenJob has already said why.
  if (!OpenJob(w, a.job, false)) return 1;
  OutputTarget film(OutputPath(a.output), ".lbm");
  std::optional<OutputTarget> preview;
  if (!a.preview.empty()) preview.emplace(OutputPath(a.preview), ".png");
  // The film must not replace what it is made from, nor the preview anything the suite keeps.
  const std::vector<std::string> inputs = JobInputs(w, a.job);
  // On standard output the film is checked under the name "-", so a job input is never taken for
  // it.
  if (const int refused = CheckOutput(film.ToStdout() ? "-" : film.Path(), inputs, "a photoplotter film (LBM)", a.force)) {
    return refused;
  }
  if (preview && !preview->ToStdout()) {
    if (const int refused = CheckOutput(preview->Path(), inputs, "", a.force)) return refused;
  }
  // Only a film written to a file is tested against the LBM signature; an empty or missing file
  // passes.
  if (!film.ToStdout() && !MayReplace(film.Path(), kFilmKind, a.force)) return 1;
  // Layout warnings block the export unless --force is given, the same flag that allows replacing
  // a file that is not a film.
  if (const std::vector<std::string> warnings = CheckLayout(w, true, selected); !warnings.empty()) {
    Warn(warnings);
    if (!a.force) {
      std::cerr << "Nothing was exported: give --force to export anyway\n";
      return 1;
    }
  }
  // The window shows the export dialog inside Export, and this handler fills it from the options
  // before it is accepted.
  s.terminal.dialogAnswers.On<composer::ExportDialog>([&](composer::ExportDialog& d) {
    d.layers = selected;
    // With --dpi, the other item is chosen first and then replaced by any listed resolution equal
    // to dpi. Only when nothing in the list matched does dpi go into otherResolution, so a listed
    // value selects its item and any other value becomes the "other" one.
    if (a.dpi) {
      d.ChooseResolution(composer::ExportDialog::kOtherItem);
      for (std::size_t i = 0; i < composer::ExportDialog::kResolutions.size(); ++i) {
        if (composer::ExportDialog::kResolutions[i] == a.dpi) d.ChooseResolution(static_cast<int>(i));
      }
      if (d.resolutionItem == composer::ExportDialog::kOtherItem) d.otherResolution = a.dpi;
    }
    d.bothDirection = a.widen;
    d.horizontalLine = a.widenHorizontal;
    // --holes arrives in mils after the LengthIn transform and is rounded, so 12.6 becomes 13.
    d.holeSize = static_cast<int>(std::lround(a.holes));
    // An empty --no-hole keeps the dialog's own list.
    if (!a.noHole.empty()) d.noHoleText = a.noHole;
    d.useTechArea = a.techArea;
    d.notes = a.notes;
    d.mirror = a.mirror;
    d.exportName = film.Path();
    d.jobs = a.jobs;
    return true;
  });
  composer::ExportResult result;
  // A failed export exits with the terminal's cancel status when interrupted, and with 1
  // otherwise.
  if (!w.Export(&result)) return Terminal::Interrupted() ? Terminal::CancelledExit() : 1;
  // Nothing is reported before everything is written: a full disk or a closed pipe fails the
  // command without a success line.
  if (preview) platform::WritePng(preview->Path(), result.thumbnail);
  if (!film.Finish() || (preview && !preview->Finish())) return 1;
  // The size and bands come from the export result, and the dpi from the dialog as it was
  // answered.
  std::cout << "Exported " << film.Name() << ": " << result.layout.width << " x " << result.layout.height
            << " pixels at " << w.exportDialog.Resolution() << " dpi in " << result.layout.bands << " band(s)\n"
            << (a.mirror ? "Read in file order it shows the artwork mirrored top to bottom: the file starts with the "
                           "artwork's bottom edge.\n"
                         : "Read in file order it shows the artwork as designed, not mirrored: the file starts with "
                           "the margin above the artwork's top edge.\n");
  // The orientation sentence follows --mirror, just as the film's sentence above does.
  if (preview) std::cout << platform::PictureOrientation::Of(a.mirror).Sentence("The preview " + preview->Name()) << "\n";
  return 0;
} catch (const std::exception& e) {
  std::cerr << e.what() << '\n';
  return 1;
}

// Ranges come from ExportDialog's limits. Length options pass through LengthIn with 0.001 inch a
// unit, so values reach the arguments in mils whatever unit was typed.
FilmsetterTool AddExportCommand(CLI::App& app) {
  using composer::ExportDialog;
  auto a = std::make_shared<ExportArgs>();
  CLI::App* c = app.add_subcommand("export", "export the selected layers as one film");
  AddJob(c, a->job);
  c->add_option("-o,--output", a->output, "film to write (.LBM); - writes it to standard output")->required();
  c->add_option("--dpi", a->dpi, "resolution, dpi (100-65535, default 2032)")
      ->check(CLI::Range(ExportDialog::kMinResolution, ExportDialog::kMaxResolution));
  c->add_option("--layers", a->layers,
                "layers drawn into the film, slots 1-18 or names, e.g. 1,2 or top,bottom (default 1)");
  c->add_flag("--mirror", a->mirror, "start the file with the artwork's bottom edge: the film mirrored top to bottom");
  c->add_flag("--tech-area", a->techArea, "draw the technological frame");
  c->add_option("--holes", a->holes,
                "hole diameter punched into flashed pads: mils, or with mm, in or mil (0-65535 mils, rounded to whole "
                "mils; default 0, no holes)")
      ->transform(LengthIn(0.001, "mil", 0, ExportDialog::kMaxHoleSize))
      ->type_name("LENGTH");
  c->add_option("--no-hole", a->noHole, "D-codes without holes (default 300,500,700)");
  c->add_option("--widen", a->widen,
                "line width change of every stroke: mils, or with mm, in or mil (-999.99999 to 999.99999 mils; "
                "default 0)")
      ->transform(LengthIn(0.001, "mil", -ExportDialog::kMaxWidthChange, ExportDialog::kMaxWidthChange))
      ->type_name("LENGTH");
  c->add_option("--jobs", a->jobs, "bands drawn at once, each on its own core with its own band (0-256; 0: every core; default 0)")
      ->check(CLI::Range(0, 256));
  c->add_option("--widen-horizontal", a->widenHorizontal,
                "line width change along the rows: mils, or with mm, in or mil (-999.99999 to 999.99999 mils; "
                "default 0)")
      ->transform(LengthIn(0.001, "mil", -ExportDialog::kMaxWidthChange, ExportDialog::kMaxWidthChange))
      ->type_name("LENGTH");
  c->add_option("--notes", a->notes, "notes stored in the film (up to 50 characters; default none)")
      ->check(AtMostCharacters(lbm::kMaxNotes));
  c->add_option("--preview", a->preview,
                "write the picture of the exported film (400 x 400, 20 pixels per inch) as a PNG; - writes it to "
                "standard output");
  // One --force covers both refusals: a non-film at --output and layout warnings.
  AddForceFlag(c, a->force, "replace --output even when it is not a film, and export despite layout warnings");
  return Runner(app, c, a, &RunExport);
}

}  // namespace cli
