/*
 * Implements plotdeck's info, preview, verify and view subcommands. Each Add function registers a
 * subcommand whose options write into an argument struct the caller owns, and the matching Run
 * function uses that struct after parsing and returns the exit status. Before anything is
 * produced, any output is checked with CheckOutput against the files being read. It is then
 * written through an OutputTarget whose Finish must succeed before the command reports success.
 * Cancellation maps to Terminal::CancelledExit.
 */
#include "ui/cli/plotdeck_files.h"

#include "console/plot_verify.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <vector>

#include "console/console_window.h"
#include "console/gerber_view.h"
#include "console/lbm_inspection.h"
#include "formats/plot_job.h"
#include "lbm/lbm_reader.h"
#include "platform/picture_orientation.h"
#include "platform/bmp_file.h"
#include "platform/cancel.h"
#include "platform/files.h"
#include "platform/png_file.h"
#include "platform/printable.h"
#include "ui/cli/file_guard.h"
#include "ui/cli/output_guard.h"
#include "ui/cli/output_target.h"
#include "ui/cli/terminal.h"

namespace cli {

namespace {

// Compares from the end, ignoring case, so "FILM.LBM" ends with ".lbm". The cast to unsigned char
// keeps tolower defined for bytes above 127.
bool EndsWithIgnoringCase(const std::string& s, const std::string& suffix) {
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.rbegin(), suffix.rend(), s.rbegin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

// The pattern field is printed in hex, and std::dec restores decimal for the output that follows.
// The header texts pass through Printable before printing.
void DescribeJob(const std::string& path, const formats::JobInspection& job) {
  const formats::JobHeader& h = job.header;
  std::cout << "File:        " << path << " (plot job, " << job.fileSize << " bytes)\n"
            << "Image:       " << h.widthMm << " x " << h.heightMm << " mm, resolution " << h.resolution << " dpi, "
            << h.drumSteps << " drum steps\n"
            << "Lines:       " << job.lines << " (" << (job.longTable ? "long" : "short") << " offset table), row count "
            << h.rowCount << "\n"
            << "Speed:       code " << h.speedCode << ", parameter " << h.speedParameter << "; intensity " << h.intensity
            << "; left border " << h.leftBorder << " mm\n"
            << "Flags:       mirror " << h.mirror << ", negative " << h.negative << ", pattern 0x" << std::hex << h.pattern
            << std::dec << "\n"
            << "Texts:       \"" << platform::Printable(h.text1) << "\" \"" << platform::Printable(h.text2) << "\" \""
            << platform::Printable(h.text3) << "\" \"" << platform::Printable(h.text4) << "\"\n"
            << "Plot time:   " << h.plotTime << " s\n";
  if (job.problems.empty()) {
    std::cout << "Structure:   sound\n";
  } else {
    for (const std::string& p : job.problems) std::cout << "Problem:     " << p << "\n";
  }
}

}  // namespace

CLI::App* AddInfoCommand(CLI::App& app, InfoArgs& a) {
  CLI::App* info = app.add_subcommand("info", "describe an LBM film or a plot job and check its structure");
  info->add_option("FILE", a.file, "photoplotter bitmap (.lbm) or plot job (.ljb)")->required();
  return info;
}

CLI::App* AddPreviewCommand(CLI::App& app, FilmPreviewArgs& a) {
  CLI::App* preview = app.add_subcommand("preview", "write the preview stored in an LBM file as a picture");
  preview->add_option("FILM", a.film, "photoplotter bitmap (.lbm)")->required();
  preview->add_option("-o,--output", a.output, "picture to write (.png); - writes it to standard output")->required();
  AddForceFlag(preview, a.force, "replace a job, film, plot job, setup table, Gerber or Excellon file given as -o");
  return preview;
}

CLI::App* AddVerifyCommand(CLI::App& app, VerifyArgs& a) {
  CLI::App* verify = app.add_subcommand(
      "verify", "check that a plot job exposes a film exactly, under the console's setup table (exit 0 exact, 1 differs, 3 cannot tell)");
  verify->add_option("JOB", a.job, "plot job (.ljb)")->required();
  verify->add_option("FILM", a.film, "photoplotter bitmap (.lbm) it was built from")->required();
  verify->add_option("-o,--output", a.output, "picture of where the job differs (.png), written when it does");
  verify->add_flag("--rotation", a.rotation, "the job was built with Rotation (the film not turned)");
  AddForceFlag(verify, a.force, "replace a job, film, plot job, setup table, Gerber or Excellon file given as -o");
  return verify;
}

// Exit statuses are 0 when the job exposes the film exactly, 1 when it differs or the picture
// cannot be written, 3 when the comparison cannot be made, and the cancelled status on
// interruption.
int RunVerify(const VerifyArgs& a, const console::SetupTable& table) {
  if (!a.output.empty()) {
    if (const int refused = CheckOutput(OutputPath(a.output), {AbsolutePath(a.job), AbsolutePath(a.film)}, "", a.force)) {
      return refused;
    }
  }
  console::VerifyResult result;
  try {
    // The job stays mapped only inside the try block, for the duration of VerifyPlotJob.
    const platform::MappedFile job(a.job);
    console::VerifyOptions options;
    options.rotation = a.rotation;
    // A 2048-pixel difference picture is requested only when -o names somewhere to write it.
    options.pictureSize = a.output.empty() ? 0 : 2048;
    result = console::VerifyPlotJob(job.Bytes(), AbsolutePath(a.film), table, options);
  } catch (const platform::CancelledError&) {
    return Terminal::CancelledExit();
  } catch (const std::exception& e) {
    std::cerr << "Cannot verify " << a.job << " against " << a.film << ": " << e.what() << '\n';
    return 3;
  }
  if (result.Exact()) {
    std::cout << "Verified: the job exposes the film exactly (" << result.comparedPixels << " plotted pixels in "
              << result.lines << " lines compared)\n";
    return 0;
  }
  std::cerr << "The job does not expose the film exactly: " << result.differingPixels << " of "
            << result.comparedPixels << " plotted pixels differ; the first difference: " << result.firstDifference
            << "\n(a setup table changed since the job was built also gives differences; "
            << (a.rotation ? "was the job built without Rotation?" : "was the job built with Rotation? then add --rotation") << ")\n";
  // The picture is written only when -o was given and the comparison produced one; the status
  // stays 1 because the job still differs.
  if (!a.output.empty() && !result.picture.Empty()) {
    OutputTarget target(a.output, ".png");
    try {
      platform::WritePng(target.Path(), result.picture);
    } catch (const std::exception& e) {
      std::cerr << e.what() << '\n';
      return 1;
    }
    if (!target.Finish()) return 1;
    std::cout << "Wrote " << target.Name() << ": the film's outline, red where the job differs\n";
  }
  return 1;
}

CLI::App* AddViewCommand(CLI::App& app, GerberViewArgs& a) {
  CLI::App* view = app.add_subcommand("view", "render a Gerber file directly (8192 pixels on the longer side)");
  view->add_option("GERBER", a.gerber, "Gerber RS-274X file")->required();
  view->add_option("-o,--output", a.output, "picture to write: .bmp (monochrome) or .png; - writes a PNG to standard output")
      ->required();
  view->add_option("--jobs", a.jobs, "bands drawn at once (0: every core; default 0)")->check(CLI::Range(0, 256));
  AddForceFlag(view, a.force, "replace a job, film, plot job, setup table, Gerber or Excellon file given as -o");
  return view;
}

// Exit statuses are 1 when the file cannot be read, 2 when it loads but has structural problems,
// and 0 when it is sound.
int RunInfo(const InfoArgs& a) {
  std::vector<std::uint8_t> head;
  try {
    head = platform::ReadRegularFilePrefix(a.file, 4, "");
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  // Zero padding lets a file shorter than four bytes be tested without reading past the end.
  head.resize(4, 0);
  // A file starting with "LP" is treated as a film even if named .ljb. Otherwise, the .ljb
  // extension or the leading bytes 100, 0 mark a plot job. For example, x.ljb beginning "LP" is
  // inspected as an LBM.
  const bool job = !(head[0] == 'L' && head[1] == 'P') && (EndsWithIgnoringCase(a.file, ".ljb") || (head[0] == 100 && head[1] == 0));
  try {
    if (job) {
      const formats::JobInspection inspection = formats::InspectJob(a.file);
      if (!inspection.readable) {
        std::cerr << a.file << ": " << inspection.error << '\n';
        return 1;
      }
      DescribeJob(a.file, inspection);
      return inspection.problems.empty() ? 0 : 2;
    }
    const console::LbmInspection inspection = console::InspectLbm(a.file);
    const std::string text = console::DescribeLbm(a.file, inspection);
    if (inspection.loadResult != lbm::LoadResult::Loaded) {
      std::cerr << text;
      return 1;
    }
    std::cout << text;
    return inspection.Sound() ? 0 : 2;
  } catch (const platform::CancelledError&) {
    return Terminal::CancelledExit();
  }
}

int RunPreview(const FilmPreviewArgs& a) {
  if (const int refused = CheckOutput(OutputPath(a.output), {AbsolutePath(a.film)}, "", a.force)) {
    return refused;
  }
  lbm::LbmReader reader;
  const lbm::LoadResult result = reader.LoadBitmapFile(a.film, 1);
  if (result != lbm::LoadResult::Loaded) {
    std::cerr << a.film << ": " << (result == lbm::LoadResult::Unreadable ? reader.Error() : std::string(console::kNotValidLbm)) << '\n';
    return 1;
  }
  const lbm::Header& h = reader.FileHeader();
  // The preview is stored in file order; the film does not say whether it was exported mirrored.
  const double previewDpi = h.width > 0 ? static_cast<double>(h.resolution) * h.previewWidth / h.width : 0;
  const platform::Bitmap picture = platform::WithLabelBand(
      lbm::PreviewBitmap(h), "file order  film " + std::to_string(h.resolution) + " dpi, preview " + std::to_string(std::lround(previewDpi)) + " dpi");
  OutputTarget target(a.output, ".png");
  try {
    platform::WritePng(target.Path(), picture);
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  if (!target.Finish()) return 1;
  // The preview is stored in file order, and the file's first row is the first plotted.
  std::cout << "Wrote " << target.Name() << " (" << picture.Width() << " x " << picture.Height()
            << " pixels): the film in file order, its first row at the top, as it will be plotted; a film "
               "exported without --mirror shows the artwork as designed, Y up\n";
  return 0;
}

// Every failure, including a cancelled render, arrives as an exception; an interrupt is checked
// first so that it gives the cancelled status instead of a message.
int RunView(const GerberViewArgs& a) {
  if (const int refused = CheckOutput(OutputPath(a.output), {AbsolutePath(a.gerber)}, "", a.force)) {
    return refused;
  }
  OutputTarget target(a.output, ".png");
  try {
    double pixelsPerInch = 0;
    platform::Bitmap raster = console::RenderGerberView(a.gerber, a.jobs, &pixelsPerInch);
    // The raster is turned in place before either format is written, so the BMP and the PNG show
    // the same orientation.
    platform::PictureOrientation::AsDesigned().FromCanvas(raster);
    // A BMP is artwork for other programs (pixfilm): no label inside it. A PNG is a picture to
    // look at and says what it shows below the artwork.
    if (!target.ToStdout() && EndsWithIgnoringCase(a.output, ".bmp")) {
      platform::WriteBmp(target.Path(), raster);
    } else {
      platform::WritePng(target.Path(), platform::WithLabelBand(raster, platform::PictureLabel(
                                                                            platform::PictureOrientation::AsDesigned(), pixelsPerInch)));
    }
    if (!target.Finish()) return 1;
    std::cout << "Wrote " << target.Name() << " (" << raster.Width() << " x " << raster.Height()
              << " pixels): the artwork as designed, Y up as Gerber viewers show it, not mirrored\n";
  } catch (const std::exception& e) {
    if (Terminal::Interrupted()) return Terminal::CancelledExit();
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace cli
