#include "console/plot_pipeline.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>

#include "console/correction_maps.h"
#include "console/transpose.h"
#include "lbm/lbm_reader.h"
#include "platform/paths.h"

namespace console {

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::int32_t RoundInt(double v) { return static_cast<std::int32_t>(std::nearbyint(std::clamp(v, -2e9, 2e9))); }

// Byte b spread over eight bytes: byte k of the result holds bit 7 - k of b (column k of the
// row, most significant bit first) in its lowest bit.
struct SpreadTable {
  std::uint64_t value[256];
  constexpr SpreadTable() : value() {
    for (int b = 0; b < 256; ++b) {
      std::uint64_t v = 0;
      for (int k = 0; k < 8; ++k) v |= std::uint64_t((b >> (7 - k)) & 1) << (8 * k);
      value[b] = v;
    }
  }
};
constexpr SpreadTable kSpread;

static_assert(std::endian::native == std::endian::little, "the line bytes are stored from a little-endian word");

// Eight rows of eight pixels become eight line bytes: byte k has bit j set when pixel k of row
// j is set.
inline void Transpose8(const std::uint8_t in[8], std::uint8_t out[8]) {
  std::uint64_t x = 0;
  for (int j = 0; j < 8; ++j) x |= kSpread.value[in[j]] << j;
  std::memcpy(out, &x, 8);  // byte k of x is the line byte of pixel k (little-endian host)
}

std::string TimeText(std::int32_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
  return text;
}

}  // namespace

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
  if (item.axisResolution <= 0) throw PlotError("No output resolution is chosen");

  // Transposition, unless Rotation is set or the bitmap is the test grid.
  const bool testGrid = platform::FileNameOf(bitmapPath) == kTestGridName;
  lbm::TNLBM reader;
  auto start = Clock::now();
  int loaded;
  if (!settings.rotation && !testGrid) {
    tThreadLBM transposer;
    loaded = transposer.LoadForTranspose(bitmapPath, tThreadLBM::kThreads, 8);
    if (loaded != lbm::TNLBM::kLoaded) {
      throw PlotError("The film " + bitmapPath + " can no longer be read; it was not plotted");
    }
    std::vector<std::uint8_t> turned = transposer.Transpose();
    if (transposer.DamagedGroups() > 0) {
      throw PlotError("The film " + bitmapPath + " is damaged (" + std::to_string(transposer.DamagedGroups()) +
                      " row groups missing or broken); it was not plotted");
    }
    transposer.FreeTransposeBuffers();
    loaded = reader.LoadBitmapStream(std::move(turned), 16);
    result.transposed = true;
  } else {
    loaded = reader.LoadBitmapFile(bitmapPath, 16);
    if (loaded == lbm::TNLBM::kLoaded && reader.Truncated()) {
      throw PlotError("The film " + bitmapPath + " is damaged (its body ends early); it was not plotted");
    }
  }
  if (loaded != lbm::TNLBM::kLoaded) throw PlotError("The film " + bitmapPath + " can no longer be read; it was not plotted");
  result.transposeSeconds = Since(start);

  const double r = reader.R();
  const double a = item.axisResolution;
  const std::int32_t w = static_cast<std::int32_t>(reader.W());
  const std::int64_t h = reader.H();
  if (r <= 0) throw PlotError("The film " + bitmapPath + " states no resolution; it was not plotted");

  start = Clock::now();
  const CorrectionMaps maps(table, r, a);
  const std::int64_t rows = maps.OutputRows(h);
  const std::int64_t bands = rows >= 4 ? (rows - 4) / 8 : 0;
  result.bands = bands;
  result.mapSeconds = Since(start);

  start = Clock::now();
  PlotJobWriter writer(outputPath);
  try {
    writer.AddBlankLines(11, fast ? 15 : 0);
    const std::size_t rowBytes = static_cast<std::size_t>(w) / 8;
    std::vector<std::uint8_t> buffers(8 * (rowBytes + 8), 0xFF);
    std::vector<std::uint8_t> lineBytes(static_cast<std::size_t>(w) + 8);
    std::vector<std::pair<std::uint8_t, std::uint32_t>> runs;
    std::vector<std::uint8_t> words;
    const auto& axis = maps.AxisMap();
    const double d = table.ActiveDiameterMm();
    double p = maps.P();
    for (std::int64_t b = 0; b < bands; ++b) {
      if (b % 64 == 0 && !ui.Progress(static_cast<double>(b) / static_cast<double>(bands), "Compute data")) {
        throw PlotError("Plot cancelled; no job was written");
      }
      if (b % 50 == 0) p = DrumStepsPerInch(d, table.RightSideDifference(), 8.0 * static_cast<double>(b) / a);
      const int flag = fast ? FastBandFlag(b, bands) : 0;
      if (flag < 0) continue;
      // Eight output rows, each the AND of the source rows the axis map gives it.
      for (int j = 0; j < 8; ++j) {
        std::uint8_t* buffer = &buffers[static_cast<std::size_t>(j) * (rowBytes + 8)];
        const SourceRange range = axis[static_cast<std::size_t>(8 * b + j)];
        const std::int32_t last = std::max(range.last, range.first);
        for (std::int32_t e = range.first; e <= last; ++e) {
          const std::uint8_t* row = reader.FetchRow(static_cast<std::uint32_t>(std::max(e, 0)));
          if (!row) {
            if (e == range.first) std::memset(buffer, 0xFF, rowBytes);
            continue;
          }
          if (e == range.first) {
            std::memcpy(buffer, row, rowBytes);
          } else {
            for (std::size_t i = 0; i < rowBytes; ++i) buffer[i] &= row[i];
          }
        }
      }
      // Pack: line byte x has bit j set when pixel x of row j is white.
      for (std::size_t k = 0; k < rowBytes; ++k) {
        std::uint8_t column[8];
        for (int j = 0; j < 8; ++j) column[j] = buffers[static_cast<std::size_t>(j) * (rowBytes + 8) + k];
        Transpose8(column, &lineBytes[8 * k]);
      }
      if (settings.mirror) std::reverse(lineBytes.begin(), lineBytes.begin() + w);
      const std::int64_t lead = BandLead(table, b, a, p);
      maps.MapLine(lineBytes.data(), w, fast ? std::max(p, r) : p, settings.negative, runs);
      words.clear();
      if (lead > 0) AppendJobRun(words, static_cast<std::uint64_t>(lead), 0xFF);
      for (const auto& [value, steps] : runs) AppendJobRun(words, steps, value);
      writer.AddLine(words, static_cast<std::uint8_t>(flag));
    }
    writer.AddBlankLines(15, 0);
    if (reader.DamagedGroups() > 0) {
      throw PlotError("The film " + bitmapPath + " is damaged (" + std::to_string(reader.DamagedGroups()) +
                      " row groups broken); it was not plotted");
    }

    JobHeader& header = result.header;
    header.speedCode = settings.speedCode;
    header.speedParameter = settings.speedParameter;
    header.widthMm = RoundInt(w / r * 25.4);
    header.heightMm = RoundInt(static_cast<double>(h) / r * 25.4);
    header.rowCount = static_cast<std::int32_t>(writer.Lines() / 4 * 32);
    header.drumSteps = RoundInt(p / r * w);
    header.resolution = RoundInt(a);
    header.intensity = settings.intensity[0];
    header.pattern = item.pattern;
    header.mirror = settings.mirror ? 1 : 0;
    header.negative = settings.negative ? 1 : 0;
    header.leftBorder = settings.leftBorder;
    std::int32_t seconds = settings.estimatedTime;
    if (fast) {
      seconds = settings.timeDivisor > 0 ? RoundInt(header.rowCount / settings.timeDivisor) : 0;
      header.reserved56 = 1;
      header.extras = {{136, static_cast<std::int32_t>(item.pattern)}, {140, 15}, {144, 65535}, {200, 48}};
    }
    header.plotTime = seconds < 20 ? 200 : seconds;
    header.text1 = text1;
    header.text2 = text2;
    header.text3 = std::to_string(header.widthMm) + "x" + std::to_string(header.heightMm) + "mm T-" +
                   TimeText(header.plotTime) + " L:" + std::to_string(header.intensity);
    header.text4 = std::string(item.label) + " " + (settings.mirror ? "Mirr:On " : "Mirr:Off ") +
                   (settings.negative ? "Neg:On " : "Neg:Off ");
    result.lines = writer.Lines();
    result.bytes = writer.PaddedSize();
    writer.Finish(header, fast);
    header.totalSize = static_cast<std::int32_t>(result.bytes);
  } catch (...) {
    writer.Abort();
    throw;
  }
  result.bandSeconds = Since(start);
  ui.Progress(1.0, "Compute data");
  return result;
}

}  // namespace console
