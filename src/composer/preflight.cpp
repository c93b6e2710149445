/*
 * Checks a job's selected layer files before film is spent and gathers warnings together with the
 * film's planned size. For each board that is not a mark and each selected slot holding a file, it
 * loads the file through LayerFiles. UseOf scans the file's blocks for the D-codes it selects and
 * counts the blocks that draw. Each selected aperture is then measured with NarrowestWidth against
 * a two-pixel minimum, and the drawing's extents are compared with the board's master. Findings
 * are made once for each file, aperture list and slot; later boards that show the same combination
 * only raise the findings' copies. Job-wide warnings come last: CheckLayout's results, a missing
 * registration mark, and the outcome of PlanExport.
 */
#include "composer/preflight.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

#include "composer/aperture_table.h"
#include "composer/layer_files.h"
#include "composer/layout_check.h"
#include "units/length.h"

namespace composer {

namespace {

// What a file's blocks select and draw: the D-codes of its apertures, and whether it draws.
struct FileUse {
  // Each D number at or above kFirstDCode that the file's drawing blocks contain, sorted and
  // without duplicates.
  std::set<int> dcodes;
  // The number of blocks that draw, whether by an explicit operation or by a bare coordinate.
  std::uint64_t draws = 0;
};

FileUse UseOf(const engine::GerberLayer& layer) {
  FileUse use;
  bool inMacro = false;  // the primitive lines of an aperture macro follow its "%AM" block
  layer.blocks.Walk([&](const engine::Block& block) {
    // A step-and-repeat body is looked at once: its copies select and draw the same.
    if (block.repeatMarker) return block.copy == 0 ? engine::Walk::Continue : engine::Walk::SkipCopies;
    const std::string_view t = block.text;
    // An empty block or a lone "%" closes a parameter block, so any macro ends here.
    if (t.empty() || t == "%") {
      inMacro = false;
      return engine::Walk::Continue;
    }
    // A parameter statement ("%ADD10C,0.01*", "%LPD*") draws nothing; neither do a macro's
    // primitive lines (they begin with a number or a variable) nor comments.
    if (t.front() == '%') {
      // A block starting with "%AM" enters macro mode; any other parameter block leaves it.
      inMacro = t.starts_with("%AM");
      return engine::Walk::Continue;
    }
    // Inside a macro, a block that starts with a digit or '$' is a primitive line and is skipped.
    if (inMacro && (std::isdigit(static_cast<unsigned char>(t.front())) || t.front() == '$')) return engine::Walk::Continue;
    inMacro = false;
    // Comment blocks, written as G04 or as "G4 ", select and draw nothing.
    if (t.starts_with("G04") || t.starts_with("G4 ")) return engine::Walk::Continue;
    bool coordinate = false, drawn = false, moved = false;
    // Any X or Y marks the block as a coordinate, and each D followed by digits is read as a
    // number. For example, "X100Y200D01*" sets coordinate, reads 1 and counts as a draw.
    for (std::size_t i = 0; i < t.size(); ++i) {
      const char c = t[i];
      if (c == 'X' || c == 'Y') coordinate = true;
      if (c != 'D') continue;
      int n = 0;
      std::size_t j = i + 1;
      // Digits stop being read once n reaches 100000, which keeps the int from overflowing; any
      // digits left over are scanned as ordinary characters.
      for (; j < t.size() && std::isdigit(static_cast<unsigned char>(t[j])) && n < 100000; ++j) n = 10 * n + (t[j] - '0');
      // A D with no digits after it is not a code.
      if (j == i + 1) continue;
      if (n >= engine::kFirstDCode) use.dcodes.insert(n);
      // D01 and D03 draw, while D02 only moves; a block that only moves does not count as a bare
      // coordinate draw.
      if (n == 1 || n == 3) drawn = true;
      if (n == 2) moved = true;
      // Resumes scanning after the digits just read.
      i = j - 1;
    }
    // A coordinate without an operation draws with the last one (D01 in the files that do it).
    if (drawn || (coordinate && !moved)) ++use.draws;
    return engine::Walk::Continue;
  });
  return use;
}

std::string Mils(double mils) {
  char text[32];
  // Converts mils to millimetres as mils × mm per inch / 1000. For example, 4 mil becomes "4.00
  // mil (0.1016 mm)".
  std::snprintf(text, sizeof text, "%.2f mil (%.4f mm)", mils, mils * units::kMillimetresPerInch / 1000);
  return text;
}

std::string Inches(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

}  // namespace

double NarrowestWidth(const engine::ApertureTableRow& row) {
  using engine::Shape;
  switch (static_cast<Shape>(row.shape)) {
    case Shape::Round:
      // When third is positive and below sizeX, the narrowest width is (sizeX - third) / 2, so 60
      // and 20 give 20. Otherwise the width is sizeX.
      return row.third > 0 && row.third < row.sizeX ? std::min(row.sizeX, (row.sizeX - row.third) / 2) : row.sizeX;
    case Shape::Square:
    case Shape::Octagon:
      return row.sizeX;
    case Shape::Rectangle:
    case Shape::Oblong:
      // The narrowest width is the shorter side; when sizeY is 0, only sizeX is known.
      return row.sizeY > 0 ? std::min(row.sizeX, row.sizeY) : row.sizeX;
    case Shape::Thermal:
      // When sizeY is positive and below sizeX, the width is (sizeX - sizeY) / 2, so 80 and 50
      // give 15. Otherwise it is sizeX.
      return row.sizeY > 0 && row.sizeY < row.sizeX ? (row.sizeX - row.sizeY) / 2 : row.sizeX;
    default:
      // Any other shape returns 0, and Preflight skips the thinness check for it.
      return 0;
  }
}

PreflightReport Preflight(const Job& job, const Settings& settings, const ExportParameters& p) {
  PreflightReport report;
  report.resolution = p.resolution;
  // One pixel in mils. For example, 2000 dpi gives 0.5 mil, which puts the two-pixel limit at 1
  // mil.
  const double pixelMils = 1000.0 / p.resolution;
  LayerFiles files;
  // (file and aperture list, slot): the range of its warnings, given once for all its boards.
  std::map<std::pair<std::string, int>, std::pair<std::size_t, std::size_t>> findingsOf;
  bool anyMark = false;
  for (std::size_t b = 0; b < job.boards.size(); ++b) {
    const Board& board = job.boards[b];
    // A mark counts toward the registration-mark check, but its own files are not checked.
    anyMark = anyMark || board.isMark;
    if (board.isMark) continue;
    for (int slot = 1; slot <= kLayerSlots; ++slot) {
      if (!p.layers[static_cast<std::size_t>(slot - 1)] || !board.HasFile(slot)) continue;
      // The file name and the aperture list are joined, so the same file used with another
      // aperture list, or in another slot, is checked again.
      const auto key = std::make_pair(board.File(slot) + '\n' + board.Apertures(slot), slot);
      if (const auto it = findingsOf.find(key); it != findingsOf.end()) {
        // Every warning already recorded for this combination gains a copy. When the recorded
        // range is empty, nothing changes.
        for (std::size_t i = it->second.first; i < it->second.second; ++i) ++report.warnings[i].copies;
        continue;
      }
      const std::size_t first = report.warnings.size();
      auto warn = [&](std::string text) {
        // Boards are numbered from 1 in warnings; copies starts at 0.
        report.warnings.push_back({static_cast<int>(b) + 1, 0, slot, std::move(text)});
      };
      std::shared_ptr<engine::GerberFile> file;
      try {
        // A read failure gives one warning, and its range is recorded so that later boards count
        // as copies and the file is not read again.
        file = files.Get(board, slot);
      } catch (const std::exception& e) {
        warn(std::string("cannot be read: ") + e.what());
        findingsOf[key] = {first, report.warnings.size()};
        continue;
      }
      const engine::GerberLayer& layer = file->Layer();
      const FileUse use = UseOf(layer);
      if (use.draws == 0) warn("draws nothing");
      for (const int d : use.dcodes) {
        // Only D-codes up to kLastDCode are looked up in the layer's aperture records.
        if (d > engine::kLastDCode) continue;
        const engine::ApertureRecord& record = layer.apertures[static_cast<std::size_t>(d)];
        if (!record.defined) {
          warn("D" + std::to_string(d) + " is selected but never defined: it draws 2-pixel lines and no flashes");
          continue;
        }
        // The row is converted with the layer's unit scale, so NarrowestWidth returns mils.
        const engine::ApertureTableRow row = TableRowOf(record, layer.UnitScale());
        const double narrowest = NarrowestWidth(row);
        // A width of 0 means the shape gave no width, so no warning is made. For example, at 2000
        // dpi a 0.8 mil aperture is 1.60 pixels and is warned about.
        if (narrowest > 0 && narrowest < 2 * pixelMils) {
          char pixels[32];
          std::snprintf(pixels, sizeof pixels, "%.2f", narrowest / pixelMils);
          warn("D" + std::to_string(d) + " (" + kShapeNames[static_cast<std::size_t>(row.shape)] + " " + Mils(narrowest) +
               ") is " + pixels + " pixels at " + std::to_string(p.resolution) +
               " dpi: its lines and flashes thin or vanish (2 pixels keep them)");
        }
      }
      // A drawing far beyond the board's master: drawn in another unit or coordinate format.
      if (use.draws > 0 && board.sizeX > 0 && board.sizeY > 0) {
        const engine::Extents& e = layer.extents;
        // The margin is a quarter of the board's larger side, but never less than 0.2 inch. For
        // example, a 2 × 1.5 inch board gets a margin of 0.5 inch.
        const double margin = std::max(0.2, 0.25 * std::max(board.sizeX, board.sizeY));
        if (e.minX < board.originX - margin || e.maxX > board.originX + board.sizeX + margin ||
            e.minY < board.originY - margin || e.maxY > board.originY + board.sizeY + margin) {
          warn("draws from (" + Inches(e.minX) + ", " + Inches(e.minY) + ") to (" + Inches(e.maxX) + ", " + Inches(e.maxY) +
               ") inch, well beyond the board's master (" + Inches(board.sizeX) + " x " + Inches(board.sizeY) +
               " inch at " + Inches(board.originX) + ", " + Inches(board.originY) +
               "): another unit or coordinate format?");
        }
      }
      // Records this combination's warning range after every check, for reuse by later boards.
      findingsOf[key] = {first, report.warnings.size()};
    }
  }
  // Layout findings belong to the job as a whole, so they carry board 0 and slot 0.
  for (std::string& w : CheckLayout(job, settings, p.layers, true)) report.warnings.push_back({0, 0, 0, std::move(w)});
  // An empty job gets no registration-mark warning.
  if (!anyMark && !job.boards.empty()) {
    report.warnings.push_back({0, 0, 0, "The job has no registration mark (Edit › Insert mark): the film cannot be aligned by one"});
  }
  try {
    // If PlanExport throws, the film fields stay at zero and the reason becomes a warning.
    const ExportLayout layout = PlanExport(job, settings, p);
    report.film.width = layout.width;
    report.film.height = layout.height;
    report.film.widthMm = units::InchesToMm(static_cast<double>(layout.width) / p.resolution);
    report.film.heightMm = units::InchesToMm(static_cast<double>(layout.height) / p.resolution);
    // The product is taken in 64 bits so that large films cannot overflow, at one bit per pixel.
    // For example, 8000 × 10000 pixels gives 10,000,000 bytes.
    report.film.rawBytes = std::uint64_t{layout.width} * layout.height / 8;
    if (report.film.widthMm > kPlotterAxisMm) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "The film is %.1f mm wide: its columns run along the drum's axis, which takes at most %.0f mm",
                    report.film.widthMm, kPlotterAxisMm);
      report.warnings.push_back({0, 0, 0, text});
    }
  } catch (const std::exception& e) {
    report.warnings.push_back({0, 0, 0, std::string("No film can be made: ") + e.what()});
  }
  return report;
}

}  // namespace composer
