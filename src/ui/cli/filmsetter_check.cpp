// filmsetter check: the preflight before film is spent.

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "composer/preflight.h"
#include "console/plot_settings.h"
#include "platform/printable.h"
#include "ui/cli/conventions.h"
#include "ui/cli/filmsetter_jobs.h"

namespace cli {

namespace {

// The check could not run (no job, an unreadable one): not to be taken for "warnings".
constexpr int kCannotCheck = 3;

// Options of the check subcommand, filled by the parser through a shared pointer; dpi stays 0 only
// until the required --dpi (100 to 65535) is parsed.
struct CheckArgs {
  std::string job, layers;
  int dpi = 0;
  bool techArea = false, json = false;
};

// The plot time the console would estimate for the film at its own resolution (or, for a film
// the plotter has no item of, the finest item below it), seconds; -1 when no item suits.
std::int32_t PlotSeconds(const composer::PreflightFilm& film, int dpi, std::string& at) {
  // A dpi with no item of its own falls back to the first item, scanning indexes 6 down to 0,
  // whose axis resolution is not above dpi; if none qualifies, the function returns -1 and `at` is
  // left unchanged.
  std::optional<int> item = console::ResolutionItemFor(dpi);
  if (!item) {
    for (int i = 6; i >= 0 && !item; --i) {
      if (console::ResolutionOf(i).axisResolution <= dpi) item = i;
    }
  }
  if (!item) return -1;
  at = console::ResolutionOf(*item).label;
  // Only resolution and bitmap size are set; the divisor passed is whatever PlotSettings holds by
  // default.
  console::PlotSettings s;
  s.bitmapResolution = dpi;
  s.bitmapWidth = static_cast<std::int32_t>(film.width);
  s.bitmapHeight = static_cast<std::int32_t>(film.height);
  return console::EstimatePlotSeconds(s, *item, s.timeDivisor);
}

// Exits 0 when the report is clean, 1 with warnings, kUsage for a bad layer list, and kCannotCheck
// when the job cannot be opened or anything throws. The job is opened without creating it, and
// nothing is saved.
int RunCheck(const CheckArgs& a, FilmsetterSession& s) try {
  composer::MainWindow& w = *s.window;
  std::array<bool, composer::kLayerSlots> selected{};
  if (!ParseLayerList(w.settings, a.layers, selected)) return kUsage;
  if (!OpenJob(w, a.job, false)) return kCannotCheck;
  composer::ExportParameters p;
  p.resolution = a.dpi;
  p.layers = selected;
  p.techArea = a.techArea;
  const composer::PreflightReport report = composer::Preflight(w.job, w.settings, p);
  std::string plottedAt;
  // A film of zero width gets no estimate; -1 keeps the plot time out of both the JSON and the
  // text report.
  const std::int32_t seconds = report.film.width > 0 ? PlotSeconds(report.film, a.dpi, plottedAt) : -1;
  // Slots are numbered from 1 and layerNames from 0, so slot 1 reads layerNames[0].
  auto layerName = [&w](int slot) { return w.settings.layerNames[static_cast<std::size_t>(slot - 1)]; };
  if (a.json) {
    nlohmann::json out;
    out["job"] = w.job.name;
    out["dpi"] = a.dpi;
    out["clean"] = report.Clean();
    out["warnings"] = nlohmann::json::array();
    for (const composer::PreflightFinding& f : report.warnings) {
      nlohmann::json j{{"text", f.text}};
      // Board and copies appear only for a positive board, and slot and layer only for a positive
      // slot; other findings carry just their text.
      if (f.board > 0) j["board"] = f.board, j["copies"] = f.copies;
      if (f.slot > 0) j["slot"] = f.slot, j["layer"] = layerName(f.slot);
      out["warnings"].push_back(j);
    }
    if (report.film.width > 0) {
      out["film"] = {{"width", report.film.width},     {"height", report.film.height},
                     {"widthMm", report.film.widthMm}, {"heightMm", report.film.heightMm},
                     {"rawBytes", report.film.rawBytes}};
      if (seconds >= 0) out["film"]["plotSeconds"] = seconds, out["film"]["plotResolution"] = plottedAt;
    }
    // The replace handler dumps invalid UTF-8 in job names or texts as replacement characters
    // instead of throwing.
    std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else {
    std::cout << "Check of " << platform::Printable(w.job.name) << " at " << a.dpi << " dpi\n";
    for (const composer::PreflightFinding& f : report.warnings) {
      std::cout << "warning: ";
      if (f.board > 0) {
        std::cout << "board " << f.board;
        if (f.copies > 0) std::cout << " (and " << f.copies << " more showing the same file)";
        // The layer is named here for every finding that has a board.
        std::cout << ", " << platform::Printable(layerName(f.slot)) << " (" << f.slot << "): ";
      }
      std::cout << platform::Printable(f.text) << "\n";
    }
    if (report.film.width > 0) {
      char line[200];
      std::snprintf(line, sizeof line, "Film: %u x %u pixels (%.1f x %.1f mm), %.1f MB at one bit a pixel (less as LBM)",
                    report.film.width, report.film.height, report.film.widthMm, report.film.heightMm,
                    static_cast<double>(report.film.rawBytes) / 1e6);
      std::cout << line;
      // The first 12 characters of PlotTimeText are dropped, and only the remainder follows "in
      // about".
      if (seconds >= 0) std::cout << "; plotted at " << plottedAt << " in about " << console::PlotTimeText(seconds).substr(12);
      std::cout << "\n";
    }
    std::cout << (report.Clean() ? "Clean: nothing found that would spoil the film\n"
                                 : std::to_string(report.warnings.size()) + " warning(s)\n");
  }
  // The exit code depends only on Clean(), so JSON and text runs return the same status.
  return report.Clean() ? 0 : 1;
} catch (const std::exception& e) {
  std::cerr << e.what() << '\n';
  return kCannotCheck;
}

}  // namespace

// The arguments live in a shared pointer so that Runner's tool can read what the parser fills in
// after this returns.
FilmsetterTool AddCheckCommand(CLI::App& app) {
  auto a = std::make_shared<CheckArgs>();
  CLI::App* c = app.add_subcommand(
      "check", "check a job before film is spent: thin apertures, empty layers, layers off their board, layout, marks, "
               "the film's size and plot time (exit 0 clean, 1 warnings, 3 the check could not run)");
  c->add_option("JOB", a->job, "job file (.WPR)")->required();
  c->add_option("--dpi", a->dpi, "the export's resolution")->required()->check(CLI::Range(100, 65535));
  // An empty --layers selects slot 1 only (ParseLayerList).
  c->add_option("--layers", a->layers, "layers to check: slots 1-18 or names in the settings, by commas (default 1)");
  c->add_flag("--tech-area", a->techArea, "with the technological frame, as the export will draw it");
  c->add_flag("--json", a->json, "the report as JSON, for scripts");
  return Runner(app, c, a, &RunCheck);
}

}  // namespace cli
