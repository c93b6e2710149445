#include "console/plot_verify.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "console/correction_maps.h"
#include "console/plot_pipeline.h"
#include "lbm/group_coder.h"
#include "lbm/group_decoder.h"
#include "lbm/header.h"
#include "platform/cancel.h"
#include "platform/colour.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "units/length.h"

namespace console {

namespace {

struct Run {
  std::uint8_t value;
  std::uint64_t steps;
};

// Appends a run, merged with the last one when the value is the same.
void Push(std::vector<Run>& runs, std::uint8_t value, std::uint64_t steps) {
  if (steps == 0) return;
  if (!runs.empty() && runs.back().value == value) {
    runs.back().steps += steps;
  } else {
    runs.push_back({value, steps});
  }
}

// The runs of a job line's words: low byte the value, high byte the steps (below 0x80) or
// 128 steps per unit above 0x80.
void DecodeWords(std::span<const std::uint8_t> words, std::vector<Run>& runs) {
  runs.clear();
  for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
    const std::uint8_t high = words[i + 1];
    Push(runs, words[i], high < 0x80 ? high : std::uint64_t{high - 0x80u} * 128u);
  }
}

// The film, read row by row in its own order: group g decoded into four rows of `columns`.
class FilmRows {
 public:
  // Maps the film and reads its header.
  explicit FilmRows(const std::string& path) : path_(path), file_(path) {
    const lbm::ParsedHeader parsed = lbm::DecodeHeader(file_.Bytes());
    if (parsed.status != lbm::HeaderStatus::Ok) throw VerifyError(path + " is not a photoplotter film (LBM)");
    header_ = parsed.header;
    body_ = file_.Bytes().subspan(file_.Size() - parsed.bodyLength);
  }
  // Finds the groups of the rows needed, decoded `columns` wide.
  void Index(std::uint32_t columns, std::uint32_t rowsNeeded) {
    columns_ = columns;
    // Rows after the last whole group (a height not a multiple of 4) are white, as the plotter's
    // reader takes them.
    ends_ = lbm::IndexGroups(body_, std::uint64_t{rowsNeeded} / 4);
    if (ends_.size() < std::uint64_t{rowsNeeded} / 4) {
      throw VerifyError("The film " + path_ + " is damaged (its body ends after " + std::to_string(ends_.size()) +
                        " of its row groups)");
    }
  }
  const lbm::Header& Header() const { return header_; }
  // The code bytes of group g, its terminator included.
  std::span<const std::uint8_t> Codes(std::uint32_t g) const {
    const std::uint64_t begin = g == 0 ? 0 : ends_[g - 1] + 1;
    return body_.subspan(begin, ends_[g] + 1 - begin);
  }

  // Row y (y within the rows needed); valid until the group after next is decoded.
  const std::uint8_t* Row(std::uint32_t y) {
    const std::uint32_t g = y / 4;
    if (g >= ends_.size()) {
      white_.resize(lbm::DecodedRowBytes(columns_) + 16, 0xFF);
      return white_.data();
    }
    if (static_cast<std::int64_t>(g) != group_[0] && static_cast<std::int64_t>(g) != group_[1]) {
      if (buffers_[0].empty()) {
        for (auto& b : buffers_) b.assign(lbm::DecodedRowBytes(columns_) + 16, 0xFF);
      }
      const int slot = next_;
      next_ ^= 1;
      std::uint8_t* rows[4];
      for (int k = 0; k < 4; ++k) rows[k] = &buffers_[static_cast<std::size_t>(4 * slot + k)][0];
      const std::uint64_t begin = g == 0 ? 0 : ends_[g - 1] + 1;
      const lbm::GroupDecodeResult result =
          lbm::DecodeGroup(body_.subspan(begin, ends_[g] + 1 - begin), columns_, rows);
      if (!result.Sound(header_.width)) {
        throw VerifyError("The film is damaged (row group " + std::to_string(g) + " codes " +
                          std::to_string(result.columnsCoded) + " of its " + std::to_string(header_.width) + " columns)");
      }
      group_[slot] = g;
    }
    const int slot = static_cast<std::int64_t>(g) == group_[0] ? 0 : 1;
    return buffers_[static_cast<std::size_t>(4 * slot + y % 4)].data();
  }

 private:
  std::string path_;
  platform::MappedFile file_;
  lbm::Header header_;
  std::span<const std::uint8_t> body_;
  std::uint32_t columns_ = 0;
  std::vector<std::uint64_t> ends_;
  std::vector<std::uint8_t> buffers_[8];
  std::vector<std::uint8_t> white_;
  std::int64_t group_[2] = {-1, -1};
  int next_ = 0;
};

// One row group as the film codes it: runs of columns, each with one value for its four rows
// (bit k of the value is row k's pixel, 1 white). Columns the codes do not reach are white.
struct GroupRuns {
  std::vector<std::uint32_t> start;  // first column of each run; a last entry ends the last run
  std::vector<std::uint8_t> value;

  void Read(std::span<const std::uint8_t> codes, std::uint32_t columns, std::uint32_t width, std::uint32_t group) {
    start.clear();
    value.clear();
    cursor = 0;
    std::uint64_t at = 0;
    bool terminated = false, invalid = false;
    for (const std::uint8_t byte : codes) {
      if (byte == lbm::kGroupTerminator) {
        terminated = true;
        break;
      }
      const unsigned n = lbm::kColumnsOfNibble[byte >> 4];
      if (n == 0) {
        invalid = true;
        continue;
      }
      const std::uint8_t v = byte & 0xF;
      if (at < columns && (value.empty() || value.back() != v)) {
        start.push_back(static_cast<std::uint32_t>(at));
        value.push_back(v);
      }
      at += n;
    }
    if (!terminated || invalid || at != width) {
      throw VerifyError("The film is damaged (row group " + std::to_string(group) + " codes " + std::to_string(at) +
                        " of its " + std::to_string(width) + " columns" + (invalid ? ", with invalid bytes" : "") + ")");
    }
    if (at < columns && (value.empty() || value.back() != 0xF)) {
      start.push_back(static_cast<std::uint32_t>(at));
      value.push_back(0xF);
    }
    start.push_back(columns);
  }
  // Row `row`'s pixel at `column`. Columns asked in increasing order (as bands are visited)
  // are found by walking forward from the last one.
  bool White(std::int64_t column, int row) const {
    const auto c = static_cast<std::uint32_t>(column);
    if (c < start[cursor]) cursor = 0;
    if (start[cursor + 1] <= c) {
      // A short walk first, then a search.
      std::size_t i = cursor + 1;
      for (int n = 0; n < 4 && start[i + 1] <= c; ++n) ++i;
      if (start[i + 1] <= c) i = static_cast<std::size_t>(std::upper_bound(start.begin() + static_cast<std::ptrdiff_t>(i), start.end() - 1, c) - start.begin() - 1);
      cursor = i;
    }
    return (value[cursor] >> row) & 1;
  }
  mutable std::size_t cursor = 0;
  // Calls changed(c0, c1) for the column spans where row `rowA` of this group and row `rowB`
  // of `other` differ.
  template <typename Changed>
  void Differences(const GroupRuns& other, int rowA, int rowB, Changed&& changed) const {
    std::size_t i = 0, j = 0;
    const std::uint32_t end = start.back();
    std::uint32_t at = 0;
    std::int64_t open = -1;
    while (at < end) {
      const std::uint32_t next = std::min(start[i + 1], other.start[j + 1]);
      const bool differ = ((value[i] >> rowA) ^ (other.value[j] >> rowB)) & 1;
      if (differ && open < 0) open = at;
      if (!differ && open >= 0) {
        changed(open, at);
        open = -1;
      }
      at = next;
      if (start[i + 1] == at) ++i;
      if (other.start[j + 1] == at) ++j;
    }
    if (open >= 0) changed(open, end);
  }
};

inline bool White(const std::uint8_t* row, std::int64_t column) { return (row[column >> 3] >> (7 - (column & 7))) & 1; }

// Which drum steps a line's pixels take, at one drum speed: the correction maps' own drawing of
// a line whose neighbouring pixels all differ, read back.
struct StepMap {
  double p = -1;
  std::vector<std::uint32_t> pixel;      // sampled pixels, in step order
  std::vector<std::uint64_t> firstStep;  // the first step of each
  std::vector<std::uint64_t> before;     // before[i]: first step of the first sampled pixel >= i
  std::uint64_t steps = 0;
  std::vector<std::uint8_t> probe;  // neighbouring pixels all differ
  std::vector<std::pair<std::uint8_t, std::uint32_t>> runs, lastRuns;

  void Build(const CorrectionMaps& maps, std::int32_t w, double pEffective) {
    p = pEffective;
    if (probe.empty()) {
      probe.resize(static_cast<std::size_t>(w) + 8);
      for (std::int32_t i = 0; i < w; ++i) probe[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(1 + i % 251);
    }
    maps.MapLine(probe.data(), w, pEffective, false, runs);
    if (runs == lastRuns) return;  // the same steps as at the last speed
    lastRuns = runs;
    pixel.clear();
    firstStep.clear();
    std::int64_t at = -1;
    steps = 0;
    for (const auto& [value, n] : runs) {
      const std::int64_t want = value - 1;
      const std::int64_t from = at + 1;
      at = from + ((want - from % 251) % 251 + 251) % 251;
      if (at >= w) throw VerifyError("The correction maps skip more pixels than can be followed");
      pixel.push_back(static_cast<std::uint32_t>(at));
      firstStep.push_back(steps);
      steps += n;
    }
    before.assign(static_cast<std::size_t>(w) + 1, steps);
    std::size_t i = 0;
    for (std::size_t s = 0; s < pixel.size(); ++s) {
      for (; i <= pixel[s]; ++i) before[i] = firstStep[s];
    }
  }
  // Sampled pixels whose first step lies in [t0, t1).
  std::uint64_t PixelsIn(std::uint64_t t0, std::uint64_t t1) const {
    return static_cast<std::uint64_t>(std::lower_bound(firstStep.begin(), firstStep.end(), t1) -
                                      std::lower_bound(firstStep.begin(), firstStep.end(), t0));
  }
  // The sampled pixel drawn at step t.
  std::uint32_t PixelAt(std::uint64_t t) const {
    const auto it = std::upper_bound(firstStep.begin(), firstStep.end(), t);
    return it == firstStep.begin() ? 0 : pixel[static_cast<std::size_t>(it - firstStep.begin() - 1)];
  }
};

std::string OnOff(bool on) { return on ? "on" : "off"; }

constexpr platform::Colour kDifferenceColour = platform::MakeColour(220, 0, 0);

// The expected runs the check keeps at once (8 bytes each): 128 MB.
constexpr std::uint64_t kMaxExpectedRuns = std::uint64_t{16} << 20;

}  // namespace

int ResolutionItemOfHeader(const formats::JobHeader& header) {
  for (int item = 0; item <= 7; ++item) {
    const ResolutionItem r = ResolutionOf(item);
    if (r.axisResolution > 0 && r.pattern == header.pattern && formats::RoundToField(r.axisResolution) == header.resolution) {
      return item;
    }
  }
  return -1;
}

VerifyResult VerifyPlotJob(std::span<const std::uint8_t> job, const std::string& filmPath, const SetupTable& table,
                           const VerifyOptions& options) {
  VerifyResult result;
  const formats::JobInspection inspection = formats::InspectJobBytes(job);
  if (!inspection.readable) throw VerifyError("The job cannot be read: " + inspection.error);
  if (!inspection.problems.empty()) throw VerifyError("The job is damaged: " + inspection.problems.front());
  const formats::JobHeader& header = result.header = inspection.header;
  auto differ = [&result](std::int64_t line, std::string text) {
    if (result.firstLine < 0 || line < result.firstLine) {
      result.firstLine = line;
      result.firstDifference = std::move(text);
    }
  };

  const int item = ResolutionItemOfHeader(header);
  if (item < 0) throw VerifyError("The job names no resolution the plotter has (" + std::to_string(header.resolution) + " dpi)");
  const bool mirror = header.mirror != 0, negative = header.negative != 0;
  const bool fast = header.reserved56 == 1;
  if (options.asked) {
    const PlotSettings& asked = *options.asked;
    if (asked.mirror != mirror) differ(0, "the header says mirror " + OnOff(mirror) + ", the plot asked for " + OnOff(asked.mirror));
    if (asked.negative != negative) differ(0, "the header says negative " + OnOff(negative) + ", the plot asked for " + OnOff(asked.negative));
    if (asked.resolutionItem != item) differ(0, "the header names another resolution than the plot asked for");
    if (asked.intensity[0] != header.intensity) {
      differ(0, "the header says intensity " + std::to_string(header.intensity) + ", the plot asked for " +
                    std::to_string(asked.intensity[0]));
    }
    if (options.fast != fast) differ(0, "the header says Fast " + OnOff(fast) + ", the plot asked for " + OnOff(options.fast));
  }
  if (const std::string problem = CheckSetupForPlotting(table); !problem.empty()) throw VerifyError(problem);

  // The film's geometry as the pipeline takes it.
  FilmRows film(filmPath);
  const std::uint32_t filmW = film.Header().width, filmH = film.Header().height;
  const bool transposed = result.transposed = !options.rotation && platform::FileNameOf(filmPath) != kTestGridName;
  const std::int32_t w = static_cast<std::int32_t>(transposed ? filmH / 16 * 16 / 64 * 64 : filmW / 64 * 64);
  const std::int64_t h = transposed ? filmW / 4 * 4 : filmH;
  const double r = film.Header().resolution;
  if (r <= 0) throw VerifyError("The film states no resolution");
  const double a = ResolutionOf(item).axisResolution;
  const CorrectionMaps maps(table, r, a);
  const std::int64_t outputRows = maps.OutputRows(h);
  const std::int64_t bands = outputRows >= 4 ? (outputRows - 4) / 8 : 0;
  const auto& axis = maps.AxisMap();
  if (static_cast<std::int64_t>(axis.size()) < 8 * bands) throw VerifyError("The axis map is shorter than the film's bands");
  // The header's sizes as the film gives them.
  {
    const std::int32_t widthMm = formats::RoundToField(units::InchesToMm(w / r));
    const std::int32_t heightMm = formats::RoundToField(units::InchesToMm(static_cast<double>(h) / r));
    if (header.widthMm != widthMm || header.heightMm != heightMm) {
      differ(0, "the header states " + std::to_string(header.widthMm) + " x " + std::to_string(header.heightMm) +
                    " mm; the film gives " + std::to_string(widthMm) + " x " + std::to_string(heightMm) + " mm");
    }
  }
  film.Index(static_cast<std::uint32_t>(transposed ? h : w), static_cast<std::uint32_t>(transposed ? w : h));

  // The source rows (film columns when transposed) of output row k, as the pipeline ANDs them.
  auto rangeOf = [&axis, h](std::int64_t k, std::int64_t& from, std::int64_t& to) {
    const SourceRange s = axis[static_cast<std::size_t>(k)];
    from = std::max<std::int64_t>(s.first, 0);
    to = std::min<std::int64_t>(std::max(s.last, s.first), h - 1);
  };

  // The expected line of each band as runs along the drum: (first drum pixel, byte), bit j set
  // where output row 8b + j is white.
  std::vector<std::vector<std::pair<std::uint32_t, std::uint8_t>>> expected(static_cast<std::size_t>(bands));
  auto bandByte = [&](std::int64_t b, auto&& whiteAt) {
    std::uint8_t byte = 0;
    for (int j = 0; j < 8; ++j) {
      std::int64_t from = 0, to = 0;
      rangeOf(8 * b + j, from, to);
      bool white = true;
      for (std::int64_t e = from; e <= to && white; ++e) white = whiteAt(e);
      byte = static_cast<std::uint8_t>(byte | (white ? 1u << j : 0u));
    }
    return byte;
  };
  // Transposed: reads the film once for the bands [b0, b1), filling their expected lines;
  // false when they would take more than the runs the check may keep.
  const std::uint64_t maxRuns = options.maxExpectedRuns > 0 ? options.maxExpectedRuns : kMaxExpectedRuns;
  std::function<bool(std::int64_t, std::int64_t)> readSlice;
  if (transposed) {
    // Film row y is drum pixel y; a band's byte changes only where a film row differs from the
    // one before in the columns its rows take. Rows are read as the film codes them: runs of
    // columns with one value for the four rows of a group, never decoded to pixels.
    // The bands each column feeds, and the columns each band's eight rows take, first to last.
    std::vector<std::int64_t> firstBand(static_cast<std::size_t>(h) + 1, INT64_MAX), lastBand(static_cast<std::size_t>(h), -1);
    std::vector<std::int64_t> bandFrom(static_cast<std::size_t>(bands), INT64_MAX), bandTo(static_cast<std::size_t>(bands), -1);
    for (std::int64_t k = 0; k < 8 * bands; ++k) {
      std::int64_t from = 0, to = 0;
      rangeOf(k, from, to);
      for (std::int64_t e = from; e <= to; ++e) {
        firstBand[static_cast<std::size_t>(e)] = std::min(firstBand[static_cast<std::size_t>(e)], k / 8);
        lastBand[static_cast<std::size_t>(e)] = std::max(lastBand[static_cast<std::size_t>(e)], k / 8);
      }
      bandFrom[static_cast<std::size_t>(k / 8)] = std::min(bandFrom[static_cast<std::size_t>(k / 8)], from);
      bandTo[static_cast<std::size_t>(k / 8)] = std::max(bandTo[static_cast<std::size_t>(k / 8)], to);
    }
    // The first band of a column or of any column after it; the last band of it or before it.
    for (std::size_t e = static_cast<std::size_t>(h); e-- > 0;) firstBand[e] = std::min(firstBand[e], firstBand[e + 1]);
    for (std::size_t e = 1; e < static_cast<std::size_t>(h); ++e) lastBand[e] = std::max(lastBand[e], lastBand[e - 1]);

    readSlice = [&, firstBand = std::move(firstBand), lastBand = std::move(lastBand), bandFrom = std::move(bandFrom),
                 bandTo = std::move(bandTo)](std::int64_t b0, std::int64_t b1) {
    GroupRuns groups[2];
    std::vector<std::uint8_t> current(static_cast<std::size_t>(bands), 0);
    std::vector<std::uint32_t> stamp(static_cast<std::size_t>(bands), UINT32_MAX);
    std::vector<std::int64_t> dirty;
    std::uint64_t entries = 0;
    for (auto& runs : expected) std::vector<std::pair<std::uint32_t, std::uint8_t>>().swap(runs);
    auto changed = [&](std::uint32_t y, std::int64_t c0, std::int64_t c1) {  // columns [c0, c1)
      c1 = std::min(c1, h);
      if (c0 >= c1) return;
      const std::int64_t last = std::min(lastBand[static_cast<std::size_t>(c1 - 1)], b1 - 1);
      for (std::int64_t b = std::max(firstBand[static_cast<std::size_t>(c0)], b0); b <= last; ++b) {
        if (stamp[static_cast<std::size_t>(b)] == y) continue;
        stamp[static_cast<std::size_t>(b)] = y;
        dirty.push_back(b);
      }
    };
    for (std::int32_t y = 0; y < w; ++y) {
      const std::uint32_t g = static_cast<std::uint32_t>(y) / 4;
      const int k = y % 4;
      GroupRuns& now = groups[g % 2];
      dirty.clear();
      if (k == 0) {
        if (g % 64 == 0) platform::ThrowIfCancelled();
        now.Read(film.Codes(g), static_cast<std::uint32_t>(h), film.Header().width, g);
        if (y == 0) {
          for (std::int64_t b = b0; b < b1; ++b) dirty.push_back(b);
        } else {
          groups[(g + 1) % 2].Differences(now, 3, 0, [&](std::int64_t c0, std::int64_t c1) { changed(static_cast<std::uint32_t>(y), c0, c1); });
        }
      } else {
        now.Differences(now, k - 1, k, [&](std::int64_t c0, std::int64_t c1) { changed(static_cast<std::uint32_t>(y), c0, c1); });
      }
      now.cursor = 0;
      for (const std::int64_t b : dirty) {
        // Inside one run of the film the band is all white or all black.
        const std::size_t at = static_cast<std::size_t>(b);
        const bool uniform = bandFrom[at] <= bandTo[at] && (now.White(bandFrom[at], k), now.start[now.cursor + 1] > bandTo[at]);
        const std::uint8_t byte = uniform ? (now.White(bandFrom[at], k) ? 0xFF : 0x00)
                                          : bandByte(b, [&now, k](std::int64_t e) { return now.White(e, k); });
        auto& runs = expected[static_cast<std::size_t>(b)];
        if (y == 0 || byte != current[static_cast<std::size_t>(b)]) {
          runs.push_back({static_cast<std::uint32_t>(y), byte});
          current[static_cast<std::size_t>(b)] = byte;
          // Too many for the memory the check may take: the caller takes fewer bands at once.
          if (++entries > maxRuns && b1 - b0 > 1) return false;
        }
      }
    }
    return true;
    };
  }

  // The job's lines: 11 blank ones, one per plotted band, 15 blank ones.
  const std::vector<std::uint32_t> offsets = formats::ListJobLines(job.data(), job.size());
  const std::size_t entries = inspection.longTable ? formats::kLongTableEntries : formats::kShortTableEntries;
  const std::uint8_t* flags = job.data() + formats::kLineTableOffset + 4 * entries;
  auto lineWords = [&](std::size_t line) {
    const std::size_t begin = formats::kJobHeadSize + offsets[line];
    const std::size_t end = line + 1 < offsets.size() ? formats::kJobHeadSize + offsets[line + 1] : job.size();
    const std::size_t terminator = 2 * formats::kTerminatorWords;
    return job.subspan(begin, end - begin >= terminator ? end - begin - terminator : 0);
  };
  std::size_t line = 0;
  std::vector<Run> got, want;
  auto blankLines = [&](int count, std::uint8_t flag) {
    for (int i = 0; i < count; ++i, ++line) {
      if (line >= offsets.size()) {
        differ(static_cast<std::int64_t>(line), "the job ends at line " + std::to_string(line) + "; the film gives more");
        return;
      }
      if (flags[line] != flag) differ(static_cast<std::int64_t>(line), "the flag of blank line " + std::to_string(line) + " is " + std::to_string(flags[line]));
      DecodeWords(lineWords(line), got);
      if (!got.empty() && !(line + 1 == offsets.size() && std::all_of(got.begin(), got.end(), [](const Run& r) { return r.value == 0xFF; }))) {
        differ(static_cast<std::int64_t>(line), "blank line " + std::to_string(line) + " exposes something");
      }
    }
  };
  blankLines(11, fast ? 15 : 0);

  // The picture of where the differences are, in film coordinates.
  const int scale = options.pictureSize > 0
                        ? static_cast<int>(std::max<std::uint64_t>(1, (std::max(filmW, filmH) + options.pictureSize - 1) / options.pictureSize))
                        : 1;
  if (options.pictureSize > 0) {
    result.picture = platform::Bitmap(static_cast<int>(filmW / scale + 1), static_cast<int>(filmH / scale + 1),
                                      platform::PixelFormat::Rgb32, platform::kWhite);
    // The film's outline, in grey.
    platform::Bitmap& p = result.picture;
    const platform::Colour grey = platform::MakeColour(160, 160, 160);
    for (int x = 0; x < p.Width(); ++x) p.SetPixel(x, 0, grey), p.SetPixel(x, p.Height() - 1, grey);
    for (int y = 0; y < p.Height(); ++y) p.SetPixel(0, y, grey), p.SetPixel(p.Width() - 1, y, grey);
  }
  auto mark = [&](std::int64_t b, std::uint8_t bits, std::uint32_t x0, std::uint32_t x1) {
    if (result.picture.Empty()) return;
    for (int j = 0; j < 8; ++j) {
      if (!(bits >> j & 1)) continue;
      std::int64_t from = 0, to = 0;
      rangeOf(8 * b + j, from, to);
      // Transposed: drum pixels are film rows, source rows film columns.
      const std::int64_t cx0 = transposed ? from : x0, cx1 = transposed ? to : x1;
      const std::int64_t ry0 = transposed ? x0 : from, ry1 = transposed ? x1 : to;
      for (std::int64_t y = ry0 / scale; y <= ry1 / scale && y < result.picture.Height(); ++y) {
        for (std::int64_t x = cx0 / scale; x <= cx1 / scale && x < result.picture.Width(); ++x) {
          result.picture.SetPixel(static_cast<int>(x), static_cast<int>(y), kDifferenceColour);
        }
      }
    }
  };

  StepMap steps;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> pixelRuns;  // (first pixel, byte) in drum order
  std::vector<std::vector<std::uint8_t>> andRows(8, std::vector<std::uint8_t>(static_cast<std::size_t>(w) / 8));
  double p = maps.P();
  const double d = table.ActiveDiameterMm();
  // The bands are read from the film in slices that keep their expected lines within the
  // check's memory: about as many runs as the job's lines hold.
  const std::uint64_t jobRuns = (job.size() - formats::kJobHeadSize) / 2;
  const std::int64_t slice = std::clamp<std::int64_t>(
      static_cast<std::int64_t>(maxRuns / 2 / std::max<std::uint64_t>(1, jobRuns / std::max<std::int64_t>(1, bands))), 1, std::max<std::int64_t>(1, bands));
  std::int64_t sliceEnd = 0;
  for (std::int64_t b = 0; b < bands; ++b) {
    if (b % 64 == 0) platform::ThrowIfCancelled();
    if (transposed && b >= sliceEnd) {
      std::int64_t n = slice;
      while (!readSlice(b, std::min(bands, b + n))) n = std::max<std::int64_t>(1, n / 2);
      sliceEnd = std::min(bands, b + n);
    }
    if (b % 50 == 0) p = formats::DrumStepsPerInch(d, table.RightSideDifference(), 8.0 * static_cast<double>(b) / a);
    const int flag = fast ? FastBandFlag(b, bands) : 0;
    if (flag < 0) continue;
    const double pEffective = fast ? std::max(p, r) : p;
    if (steps.p != pEffective) steps.Build(maps, w, pEffective);
    if (line >= offsets.size()) {
      differ(static_cast<std::int64_t>(line), "the job ends at line " + std::to_string(line) + "; the film gives more");
      break;
    }
    if (flags[line] != flag) differ(static_cast<std::int64_t>(line), "line " + std::to_string(line) + " has flag " + std::to_string(flags[line]) + ", not " + std::to_string(flag));

    // The film's line in drum pixel order, mirrored as the header says, as runs of pixels.
    pixelRuns.clear();
    if (transposed) {
      auto& runs = expected[static_cast<std::size_t>(b)];
      if (!mirror) {
        for (const auto& [x, value] : runs) pixelRuns.push_back({x, value});
      } else {
        for (std::size_t k = runs.size(); k-- > 0;) {
          const std::uint32_t end = k + 1 < runs.size() ? runs[k + 1].first : static_cast<std::uint32_t>(w);
          pixelRuns.push_back({static_cast<std::uint32_t>(w) - end, runs[k].second});
        }
      }
      std::vector<std::pair<std::uint32_t, std::uint8_t>>().swap(runs);
    } else {
      // Film rows are the output rows' sources: each output row the AND of its rows.
      for (int j = 0; j < 8; ++j) {
        std::vector<std::uint8_t>& anded = andRows[static_cast<std::size_t>(j)];
        std::fill(anded.begin(), anded.end(), 0xFF);
        std::int64_t from = 0, to = 0;
        rangeOf(8 * b + j, from, to);
        for (std::int64_t e = from; e <= to; ++e) {
          const std::uint8_t* row = film.Row(static_cast<std::uint32_t>(e));
          for (std::size_t i = 0; i < anded.size(); ++i) anded[i] &= row[i];
        }
      }
      for (std::int32_t i = 0; i < w; ++i) {
        const std::int32_t x = mirror ? w - 1 - i : i;
        std::uint8_t byte = 0;
        for (int j = 0; j < 8; ++j) {
          byte = static_cast<std::uint8_t>(byte | (White(andRows[static_cast<std::size_t>(j)].data(), x) ? 1u << j : 0u));
        }
        if (pixelRuns.empty() || pixelRuns.back().second != byte) pixelRuns.push_back({static_cast<std::uint32_t>(i), byte});
      }
    }

    const std::int64_t lead = BandLead(table, b, a, p);
    want.clear();
    if (lead > 0) Push(want, 0xFF, static_cast<std::uint64_t>(lead));
    const std::uint64_t leadSteps = lead > 0 ? static_cast<std::uint64_t>(lead) : 0;
    for (std::size_t k = 0; k < pixelRuns.size(); ++k) {
      const std::uint32_t i0 = pixelRuns[k].first;
      const std::uint32_t i1 = k + 1 < pixelRuns.size() ? pixelRuns[k + 1].first : static_cast<std::uint32_t>(w);
      Push(want, static_cast<std::uint8_t>(pixelRuns[k].second ^ (negative ? 0xFF : 0)), steps.before[i1] - steps.before[i0]);
    }
    DecodeWords(lineWords(line), got);
    result.comparedPixels += 8 * steps.pixel.size();

    // Both as steps, side by side.
    std::size_t gi = 0, wi = 0;
    std::uint64_t gLeft = got.empty() ? 0 : got[0].steps, wLeft = want.empty() ? 0 : want[0].steps, t = 0;
    while (gi < got.size() || wi < want.size()) {
      const std::uint64_t n = gi < got.size() && wi < want.size() ? std::min(gLeft, wLeft) : (gi < got.size() ? gLeft : wLeft);
      const std::uint8_t g = gi < got.size() ? got[gi].value : 0xFF;  // past its end the laser is off
      const std::uint8_t e = wi < want.size() ? want[wi].value : 0xFF;
      if (g != e || gi >= got.size() || wi >= want.size()) {
        const std::uint8_t bits = static_cast<std::uint8_t>(g ^ e);
        const std::uint64_t t0 = std::max(t, leadSteps), t1 = t + n;
        if (t < leadSteps) {
          differ(static_cast<std::int64_t>(line), "line " + std::to_string(line) + " (band " + std::to_string(b) +
                                                      "): its lead of white steps is not the " + std::to_string(lead) + " the machine's corrections give");
        } else if (gi >= got.size() || wi >= want.size()) {
          differ(static_cast<std::int64_t>(line), "line " + std::to_string(line) + " (band " + std::to_string(b) + ") is " +
                                                      (gi >= got.size() ? "shorter" : "longer") + " than the film's line");
        }
        if (t1 > t0 && bits != 0) {
          const std::uint64_t pixels = steps.PixelsIn(t0 - leadSteps, t1 - leadSteps);
          result.differingPixels += pixels * static_cast<std::uint64_t>(std::popcount(bits));
          if (pixels > 0) {
            const std::uint32_t i0 = steps.PixelAt(t0 - leadSteps), i1 = steps.PixelAt(t1 - 1 - leadSteps);
            const std::uint32_t x0 = mirror ? static_cast<std::uint32_t>(w) - 1 - i1 : i0;
            const std::uint32_t x1 = mirror ? static_cast<std::uint32_t>(w) - 1 - i0 : i1;
            mark(b, bits, x0, x1);
            const int j = std::countr_zero(bits);
            std::int64_t from = 0, to = 0;
            rangeOf(8 * b + j, from, to);
            const bool exposed = !((g >> j) & 1);
            differ(static_cast<std::int64_t>(line),
                   "line " + std::to_string(line) + " (band " + std::to_string(b) + ", row " + std::to_string(8 * b + j) +
                       " along the axis) " + (exposed ? "exposes" : "leaves white") + " drum pixel " + std::to_string(x0) +
                       " where the film (" + (transposed ? "row " : "column ") + std::to_string(x0) +
                       (transposed ? ", column " : ", row ") + std::to_string(from) + ") is " + (exposed ? "white" : "black"));
          }
        }
      }
      t += n;
      if (gi < got.size() && (gLeft -= n) == 0 && ++gi < got.size()) gLeft = got[gi].steps;
      if (wi < want.size() && (wLeft -= n) == 0 && ++wi < want.size()) wLeft = want[wi].steps;
    }
    ++line;
    ++result.lines;
  }
  blankLines(15, 0);
  if (line < offsets.size()) {
    differ(static_cast<std::int64_t>(line), "the job has " + std::to_string(offsets.size()) + " lines; the film gives " + std::to_string(line));
  }
  return result;
}

}  // namespace console
