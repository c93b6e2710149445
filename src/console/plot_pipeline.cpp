/*
 * Turns an LBM film into a plot job and writes it through formats::PlotJobWriter, refusing bad
 * input before the slow steps: the setup table first, then the film's body against its header,
 * then the film against the axis length and drum circumference. The film is either transposed into
 * drum orientation in scratch slices or read as it is, and both sources are reached through one
 * row-fetch function. Each band of eight output rows ANDs the source rows the axis map gives,
 * packs them column-wise into line bytes, maps them around the drum into runs and appends one job
 * line. Finish writes the header and runs a verification callback, and any exception aborts the
 * writer so no job is left in place.
 */
#include "console/plot_pipeline.h"

#include "console/line_bytes.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "console/correction_maps.h"
#include "console/plot_verify.h"
#include "console/transpose.h"
#include "lbm/group_decoder.h"
#include "lbm/lbm_reader.h"
#include "platform/cancel.h"
#include "platform/paths.h"
#include "units/length.h"

namespace console {

namespace {

using Clock = std::chrono::steady_clock;

// Seconds elapsed since `start`, as a fraction; used for the timing fields of PlotJobResult.
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Inches shown as millimetres with one decimal, for messages: 1.0 gives "25.4 mm".
std::string Millimetres(double inches) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f mm", units::InchesToMm(inches));
  return text;
}

// A plot job states its total size in a signed 32-bit field and its line offsets in unsigned
// 32-bit ones.
constexpr std::uint64_t kMaxJobBytes = 0x7FFFFFFF;

// A body too short to hold the groups its header states: refused before any work, so that a
// header claiming a vast image costs nothing.
void CheckBody(const std::string& path, std::uint32_t w, std::uint32_t h, std::uint64_t bodyBytes) {
  const std::uint64_t needed = lbm::MinimumBodyBytes(w, h);
  if (bodyBytes < needed) {
    throw PlotError("The film " + path + " is damaged: its header states " + std::to_string(w) + " x " +
                    std::to_string(h) + " pixels, which take at least " + std::to_string(needed) +
                    " bytes of body, but it holds " + std::to_string(bodyBytes) + "; it was not plotted");
  }
}

}  // namespace

// Returns the first failing field's message, checked in this order: the active entry, its
// diameter, the four corrections, then the linearity rows with drum before screw on each row.
std::string CheckSetupForPlotting(const SetupTable& table) {
  // The maps read the linearity tables up to the drum's circumference and the axis length,
  // within the rows the editor shows (positions up to 690 mm).
  constexpr int kUsedRows = 70;
  // Beyond these a value is no measurement of a machine: a correction of centimetres, or a drum
  // whose circumference leaves the tables' rows. They also keep the leads and maps bounded.
  constexpr double kMaxCorrectionMm = 50;
  constexpr double kMaxDiameterMm = 220;
  // %g keeps huge or non-numeric values short in the message, such as "1e+06" or "nan".
  auto number = [](double v) {
    char text[48];
    std::snprintf(text, sizeof text, "%g", v);
    return std::string(text);
  };
  // An empty string means the value passes; NaN and infinities fail isfinite and so always give a
  // message.
  auto bad = [&](const std::string& field, double v, double limit) -> std::string {
    if (std::isfinite(v) && std::fabs(v) <= limit) return {};
    return "The setup table's " + field + " is " + number(v) + " mm, which no machine has; correct the setup table "
           "(or return to its defaults) before plotting";
  };
  const std::int32_t active = table.ActiveDiameter();
  // The entry is checked before Diameter(active) is read, so only entries 1 to 4 are ever looked
  // up.
  if (active < 1 || active > 4) {
    return "The setup table's active drum diameter entry is " + std::to_string(active) + ", not 1 to 4; correct the "
           "setup table (or return to its defaults) before plotting";
  }
  const double d = table.Diameter(active);
  // Written as a negated conjunction so that a NaN diameter, for which every comparison is false,
  // is refused too.
  if (!(std::isfinite(d) && d > 0 && d <= kMaxDiameterMm)) {
    return "The setup table's drum diameter " + std::to_string(active) + " is " + number(d) +
           " mm, which no drum has; correct the setup table (or return to its defaults) before plotting";
  }
  const std::pair<const char*, double> corrections[] = {{"angle error", table.AngleError()},
                                                        {"guide curve", table.GuideCurve()},
                                                        {"screw error", table.ScrewErrorPer300mm()},
                                                        {"right side difference", table.RightSideDifference()}};
  for (const auto& [field, v] : corrections) {
    if (std::string m = bad(field, v, kMaxCorrectionMm); !m.empty()) return m;
  }
  for (int i = 0; i < kUsedRows; ++i) {
    // Row i stands for position 10·i mm, so the last checked row, 69, is reported as "at 690 mm".
    const std::string at = " at " + std::to_string(10 * i) + " mm";
    if (std::string m = bad("drum linearity" + at, table.DrumLinearity(i), kMaxCorrectionMm); !m.empty()) return m;
    if (std::string m = bad("screw linearity" + at, table.ScrewLinearity(i), kMaxCorrectionMm); !m.empty()) return m;
  }
  return {};
}

// Outside [190, z) the flag is 2; inside, bands go in blocks of 100 from 190: offsets 0–39 get 0,
// 40 gets no line, and later offsets get 15 when divisible by 3, else no line. For 1000 bands z =
// (999 − 500) / 100 · 100 + 190 = 590, so band 100 gives 2, 230 gives −1, 235 gives 15, 236 gives
// −1 and 600 gives 2.
int FastBandFlag(std::int64_t band, std::int64_t bands) {
  const std::uint32_t z = static_cast<std::uint32_t>(static_cast<std::uint32_t>(bands - 1 - 500) / 100u * 100u + 190u);
  if (band < 190 || static_cast<std::uint64_t>(band) >= z) return 2;
  const std::int64_t r = (band - 190) % 100;
  if (r < 40) return 0;
  if (r == 40) return -1;
  return r % 3 == 0 ? 15 : -1;
}

PlotJobResult BuildPlotJob(const std::string& bitmapPath, const SetupTable& table, const PlotSettings& settings,
                           bool fast, const std::string& outputPath, const std::string& text1, const std::string& text2,
                           platform::Interaction& ui) {
  PlotJobResult result;
  const ResolutionItem item = ResolutionOf(settings.resolutionItem);
  // ResolutionOf gives resolution 0 for an item outside 0..7, so an unset item stops here before
  // any file is touched.
  if (item.axisResolution <= 0) throw PlotError("No output resolution is chosen");

  if (const std::string problem = CheckSetupForPlotting(table); !problem.empty()) throw PlotError(problem);

  // The film is checked against its header and the machine before the transposition, the
  // longest step: its rows run along the axis after it, its columns around the drum.
  const bool testGrid = platform::FileNameOf(bitmapPath) == kTestGridName;
  // A rotated plot or the test grid is already in drum orientation and is read directly.
  const bool transpose = !settings.rotation && !testGrid;
  lbm::LbmReader reader;
  TransposingReader transposer;
  auto start = Clock::now();
  lbm::LoadResult loaded;
  std::uint32_t resolution = 0;
  std::int64_t axisRows = 0, drumPixels = 0;
  if (transpose) {
    loaded = transposer.LoadForTranspose(bitmapPath, TransposingReader::kThreads, 8);
    if (loaded != lbm::LoadResult::Loaded) {
      throw PlotError("The film " + bitmapPath + " can no longer be read; it was not plotted");
    }
    transposer.CheckIntact();
    CheckBody(bitmapPath, transposer.W(), transposer.H(), transposer.BodyBytes());
    resolution = transposer.R();
    // The transposed film's extent is rounded down: W 1003 gives 1000 axis rows, and H 1000 gives
    // 992 and then 960 drum pixels.
    axisRows = transposer.W() / 4 * 4;
    drumPixels = transposer.H() / 16 * 16 / 64 * 64;
  } else {
    // Only this path tests Truncated here; the transposed path reports broken groups after the
    // transposition.
    loaded = reader.LoadBitmapFile(bitmapPath, 16);
    if (loaded != lbm::LoadResult::Loaded) throw PlotError("The film " + bitmapPath + " can no longer be read; it was not plotted");
    reader.CheckIntact();
    // The body check uses the stored width, which can differ from W().
    CheckBody(bitmapPath, reader.StoredWidth(), reader.H(), reader.Body().size());
    if (reader.Truncated()) {
      throw PlotError("The film " + bitmapPath + " is damaged (its body ends early); it was not plotted");
    }
    resolution = reader.R();
    axisRows = reader.H();
    drumPixels = reader.W();
  }
  // The film resolution divides every millimetre and step conversion below, so zero is refused.
  if (resolution == 0) throw PlotError("The film " + bitmapPath + " states no resolution; it was not plotted");
  const double r = resolution;
  const double a = item.axisResolution;

  auto mapStart = Clock::now();
  // The maps are timed apart, and that time is taken out of transposeSeconds later.
  const CorrectionMaps maps(table, r, a);
  result.mapSeconds = Since(mapStart);
  const double d = table.ActiveDiameterMm();
  if (axisRows > maps.AxisSourceRows()) {
    throw PlotGeometryError("The film is " + Millimetres(static_cast<double>(axisRows) / r) + " long along the drum axis (" +
                            std::to_string(axisRows) + " rows at " + std::to_string(resolution) + " dpi); at " + item.label +
                            " the plotter takes at most " + Millimetres(static_cast<double>(maps.AxisSourceRows()) / r) +
                            " (" + std::to_string(maps.AxisSourceRows()) + " rows); it was not plotted");
  }
  {
    // P changes along the axis with the right-side difference; the line must fit at both ends.
    const std::int64_t rows = maps.OutputRows(axisRows);
    // Same band count as the loop below, minus one; rounded down to a multiple of 50, it is the
    // last band at which the loop recomputes P. With 100 output rows: (96 / 8 − 1) = 11, giving
    // band 0.
    const std::int64_t lastBand = rows >= 4 ? std::max<std::int64_t>((rows - 4) / 8 - 1, 0) : 0;
    double fits = static_cast<double>(INT64_MAX);
    for (const std::int64_t b : {std::int64_t{0}, lastBand / 50 * 50}) {
      const double p = formats::DrumStepsPerInch(d, table.RightSideDifference(), 8.0 * static_cast<double>(b) / a);
      // In fast mode P is raised to at least the film resolution, as MapLine is given below, so
      // the check measures the same line the loop will map.
      fits = std::min(fits, static_cast<double>(maps.DrumPixels(fast ? std::max(p, static_cast<double>(r)) : p)));
    }
    if (static_cast<double>(drumPixels) > fits) {
      throw PlotGeometryError("The film is " + Millimetres(static_cast<double>(drumPixels) / r) + " around the drum (" +
                              std::to_string(drumPixels) + " pixels at " + std::to_string(resolution) + " dpi); the drum of " +
                              Millimetres(units::MmToInches(d)) + " diameter takes at most " + Millimetres(fits / r) +
                              "; it was not plotted");
    }
  }

  // The rows the bands are made of: the transposed film, read back from its scratch slices,
  // or the film itself.
  std::unique_ptr<TransposedFilm> turned;
  // Both lambdas capture locals of this function by reference; `turned` and `reader` must stay
  // alive until the band loop and verification end.
  std::function<const std::uint8_t*(std::uint32_t)> fetchRow;
  std::int32_t w = 0;
  std::int64_t h = 0;
  if (transpose) {
    turned = transposer.TransposeInSlices();
    transposer.CheckIntact();
    if (transposer.DamagedGroups() > 0) {
      throw PlotError("The film " + bitmapPath + " is damaged (" + std::to_string(transposer.DamagedGroups()) +
                      " row groups missing or broken); it was not plotted");
    }
    // Freed only after the damage check, and before the band loop allocates its own buffers.
    transposer.FreeTransposeBuffers();
    result.transposed = true;
    fetchRow = [&turned](std::uint32_t y) { return turned->FetchRow(y); };
    w = static_cast<std::int32_t>(turned->W());
    h = turned->H();
  } else {
    fetchRow = [&reader](std::uint32_t y) { return reader.FetchRow(y); };
    w = static_cast<std::int32_t>(reader.W());
    h = reader.H();
  }
  // Asked after the band loop, since damage can surface while rows are fetched.
  auto damagedGroups = [&] { return turned ? turned->DamagedGroups() : reader.DamagedGroups(); };
  result.transposeSeconds = Since(start) - result.mapSeconds;

  const std::int64_t rows = maps.OutputRows(h);
  // Bands of eight rows after four rows are set aside: 100 output rows give 12 bands, and fewer
  // than 4 rows give none.
  const std::int64_t bands = rows >= 4 ? (rows - 4) / 8 : 0;
  result.bands = bands;
  const std::size_t tableLines = fast ? formats::kLongTableEntries : formats::kShortTableEntries;
  // The 26 extra lines are the 11 blank lines written before the bands and the 15 written after
  // them.
  if (static_cast<std::uint64_t>(bands) + 26 > tableLines) {
    throw PlotGeometryError("The film gives " + std::to_string(bands + 26) + " job lines, more than the " +
                            std::to_string(tableLines) + " a plot job's line table holds; it was not plotted");
  }

  start = Clock::now();
  formats::PlotJobWriter writer(outputPath);
  try {
    // Eleven blank leading lines, flagged 15 in fast mode and 0 otherwise.
    writer.AddBlankLines(11, fast ? 15 : 0);
    const std::size_t rowBytes = static_cast<std::size_t>(w) / 8;
    // Eight row buffers at a stride of rowBytes + 8, all white to start.
    std::vector<std::uint8_t> buffers(8 * (rowBytes + 8), 0xFF);
    // Eight line bytes per packed source byte, plus eight spare.
    std::vector<std::uint8_t> lineBytes(static_cast<std::size_t>(w) + 8);
    std::vector<std::pair<std::uint8_t, std::uint32_t>> runs;
    std::vector<std::uint8_t> words;
    const auto& axis = maps.AxisMap();
    double p = maps.P();
    for (std::int64_t b = 0; b < bands; ++b) {
      platform::ThrowIfCancelled();
      // Progress is reported every 64 bands; a false return from the interaction is treated as a
      // stop request.
      if (b % 64 == 0 && !ui.Progress(static_cast<double>(b) / static_cast<double>(bands), "Compute data")) {
        throw platform::CancelledError();
      }
      // P is recomputed every 50 bands at the band's axis position, 8·b / a inches: band 250 at a
      // = 2032 sits at about 0.984 inch.
      if (b % 50 == 0) p = formats::DrumStepsPerInch(d, table.RightSideDifference(), 8.0 * static_cast<double>(b) / a);
      const int flag = fast ? FastBandFlag(b, bands) : 0;
      // A skipped band writes no line at all, so the job has fewer lines than bands.
      if (flag < 0) continue;
      // Eight output rows, each the AND of the source rows the axis map gives it.
      for (int j = 0; j < 8; ++j) {
        std::uint8_t* buffer = &buffers[static_cast<std::size_t>(j) * (rowBytes + 8)];
        const SourceRange range = axis[static_cast<std::size_t>(8 * b + j)];
        // A range whose last index lies before its first reads only the first row.
        const std::int32_t last = std::max(range.last, range.first);
        for (std::int32_t e = range.first; e <= last; ++e) {
          // Negative source indices read row 0.
          const std::uint8_t* row = fetchRow(static_cast<std::uint32_t>(std::max(e, 0)));
          // A missing row counts as white when it is the range's first entry and is otherwise left
          // out of the AND.
          if (!row) {
            if (e == range.first) std::memset(buffer, 0xFF, rowBytes);
            continue;
          }
          if (e == range.first) {
            std::memcpy(buffer, row, rowBytes);
          } else {
            // A set bit stays set only when the pixel is set in every source row, so any dark
            // source row wins.
            for (std::size_t i = 0; i < rowBytes; ++i) buffer[i] &= row[i];
          }
        }
      }
      // Pack: line byte x has bit j set when pixel x of row j is white.
      for (std::size_t k = 0; k < rowBytes; ++k) {
        std::uint8_t column[8];
        for (int j = 0; j < 8; ++j) column[j] = buffers[static_cast<std::size_t>(j) * (rowBytes + 8) + k];
        // Byte k of each of the eight rows goes in, and the eight line bytes for pixels 8k to 8k+7
        // come out.
        Transpose8(column, &lineBytes[8 * k]);
      }
      // Only the first w bytes are reversed; the eight spare bytes stay at the end.
      if (settings.mirror) std::reverse(lineBytes.begin(), lineBytes.begin() + w);
      // The lead is written as a white run of `lead` steps ahead of the line's own runs.
      const std::int64_t lead = BandLead(table, b, a, p);
      maps.MapLine(lineBytes.data(), w, fast ? std::max(p, r) : p, settings.negative, runs);
      words.clear();
      if (lead > 0) formats::AppendJobRun(words, static_cast<std::uint64_t>(lead), 0xFF);
      for (const auto& [value, steps] : runs) formats::AppendJobRun(words, steps, value);
      // Checked before each line is added: the size so far, this line, its terminators and those
      // of the 15 trailing blank lines must fit the job's signed size field.
      if (writer.PaddedSize() + words.size() + 2 * formats::kTerminatorWords + 15 * 2 * formats::kTerminatorWords > kMaxJobBytes) {
        throw PlotGeometryError("The job of this film would be larger than the " + std::to_string(kMaxJobBytes) +
                                " bytes a plot job can state (at band " + std::to_string(b) + " of " +
                                std::to_string(bands) + "); it was not plotted");
      }
      writer.AddLine(words, static_cast<std::uint8_t>(flag));
    }
    writer.AddBlankLines(15, 0);
    // The transposed source was checked right after its transposition; the direct reader is
    // checked again now that all its rows have been fetched.
    if (!turned) reader.CheckIntact();
    if (damagedGroups() > 0) {
      throw PlotError("The film " + bitmapPath + " is damaged (" + std::to_string(damagedGroups()) +
                      " row groups broken); it was not plotted");
    }

    formats::JobHeader& header = result.header;
    header.speedCode = settings.speedCode;
    header.speedParameter = settings.speedParameter;
    // Sizes come from pixels over the film resolution: w = 8128 at r = 2032 is 4 inches, 101.6 mm,
    // before rounding.
    header.widthMm = formats::RoundToField(units::InchesToMm(w / r));
    header.heightMm = formats::RoundToField(units::InchesToMm(static_cast<double>(h) / r));
    // Lines rounded down to a multiple of four, times 32: 1026 lines give 256 · 32 = 8192.
    header.rowCount = static_cast<std::int32_t>(writer.Lines() / 4 * 32);
    // Uses the P of the last recomputation in the band loop.
    header.drumSteps = formats::RoundToField(p / r * w);
    header.resolution = formats::RoundToField(a);
    header.intensity = settings.intensity[0];
    header.pattern = item.pattern;
    header.mirror = settings.mirror ? 1 : 0;
    header.negative = settings.negative ? 1 : 0;
    header.leftBorder = settings.leftBorder;
    std::int32_t seconds = settings.estimatedTime;
    if (fast) {
      // Fast mode replaces the dialog's estimate with rowCount over the divisor, or 0 when there
      // is no positive divisor.
      seconds = settings.timeDivisor > 0 ? formats::RoundToField(header.rowCount / settings.timeDivisor) : 0;
      header.reserved56 = 1;
      header.extras = {{136, static_cast<std::int32_t>(item.pattern)}, {140, 15}, {144, 65535}, {200, 48}};
    }
    // Any estimate under 20 seconds, including the 0 above, is stated as 200.
    header.plotTime = seconds < 20 ? 200 : seconds;
    header.text1 = text1;
    header.text2 = text2;
    header.text3 = std::to_string(header.widthMm) + "x" + std::to_string(header.heightMm) + "mm T-" +
                   formats::JobTimeText(header.plotTime) + " L:" + std::to_string(header.intensity);
    header.text4 = std::string(item.label) + " " + (settings.mirror ? "Mirr:On " : "Mirr:Off ") +
                   (settings.negative ? "Neg:On " : "Neg:Off ");
    result.lines = writer.Lines();
    result.bytes = writer.PaddedSize();
    ui.Progress(1.0, "Verify");
    // Exceptions thrown in the callback leave Finish and reach the catch below, so a job that
    // fails verification is aborted and not put in place.
    result.job = std::make_shared<platform::FileHandle>(writer.Finish(header, fast, [&](std::span<const std::uint8_t> job) {
      const auto verifyStart = Clock::now();
      VerifyOptions options;
      options.rotation = settings.rotation;
      options.asked = settings;
      options.fast = fast;
      VerifyResult verified;
      try {
        verified = VerifyPlotJob(job, bitmapPath, table, options);
      } catch (const VerifyError& e) {
        throw PlotError(std::string("The job could not be checked against the film (") + e.what() + "); it was not written");
      }
      // A single differing pixel is enough to refuse the job.
      if (!verified.Exact()) {
        throw PlotError("The job does not expose the film exactly: " + verified.firstDifference + " (" +
                        std::to_string(verified.differingPixels) + " pixels differ); it was not written");
      }
      result.verifiedPixels = verified.comparedPixels;
      result.verifySeconds = Since(verifyStart);
    }));
    header.totalSize = static_cast<std::int32_t>(result.bytes);
  } catch (...) {
    // Every failure, cancellation included, removes the partial output before it is rethrown.
    writer.Abort();
    throw;
  }
  // Measured from the writer's creation, so it includes verification time.
  result.bandSeconds = Since(start);
  ui.Progress(1.0, "Compute data");
  return result;
}

}  // namespace console
