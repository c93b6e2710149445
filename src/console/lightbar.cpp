/*
 * Builds lightbar and multi-lightbar plot jobs. The two dialogs check their fields and fill a
 * LightbarRequest, which BuildLightbarJob turns into a job. The builder checks the test image and
 * the drum, then, block by block, scales the monochrome test image and draws one label per stripe
 * at the block's resolution. It copies these into eight row buffers per line, run-codes each line
 * through CodeLine, writes it with PlotJobWriter, and fills the job header last. Bitmaps are
 * reduced with black winning: a target pixel is white only when all the source pixels it covers
 * are white.
 */
#include "console/lightbar.h"

#include "console/line_bytes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>

#include "console/test_grid.h"
#include "platform/bmp_file.h"
#include "platform/canvas.h"
#include "platform/colour.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "units/length.h"

namespace console {

namespace {

// Lower-cases byte by byte, for the case-insensitive file-name match.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string RunStripemaker(const std::string& what) {
  return what + "; run stripemaker to write " + std::string(kTestImageName) + " into the program directory";
}

// Bits are read most significant first; 1 is white.
bool Bit(const std::uint8_t* row, std::int64_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Codes eight row buffers as the runs of one job line over columns 0..375000.
void CodeLine(const std::vector<std::vector<std::uint8_t>>& buffers, std::vector<std::uint8_t>& bytes,
              std::vector<std::uint8_t>& runs) {
  // Byte k of buffer j holds 8 columns of row j. Transpose8 turns each 8 x 8 block into one byte
  // per column, carrying that column's 8 rows. For example, 375001 columns need 46876 groups, or
  // 375008 bytes, and the padding bytes are not coded.
  constexpr std::size_t kColumns = kLightbarSteps + 1;
  const std::size_t groups = (kColumns + 7) / 8;
  bytes.resize(groups * 8);
  for (std::size_t k = 0; k < groups; ++k) {
    std::uint8_t column[8];
    for (std::size_t j = 0; j < 8; ++j) column[j] = buffers[j][k];
    Transpose8(column, &bytes[8 * k]);
  }
  runs.clear();
  std::size_t i = 0;
  // Equal neighbouring columns are coded as one run of n columns.
  while (i < kColumns) {
    const std::uint8_t v = bytes[i];
    std::size_t n = 1;
    while (i + n < kColumns && bytes[i + n] == v) ++n;
    formats::AppendJobRun(runs, n, v);
    i += n;
  }
}

// Stretches a one-bit bitmap to w x h: an output pixel is black when any source pixel it covers
// is black. Rows are combined a byte at a time before the columns are mapped once per row.
platform::Bitmap Shrink(const platform::Bitmap& src, int w, int h) {
  platform::Bitmap out(w, h, platform::PixelFormat::Mono1);
  const int ws = src.Width(), hs = src.Height();
  const std::size_t bytes = (static_cast<std::size_t>(ws) + 7) / 8;
  std::vector<std::uint8_t> acc(bytes);
  for (int y = 0; y < h; ++y) {
    // Output row y covers source rows [y·hs/h, (y+1)·hs/h), and always at least one. With hs =
    // 6000 and h = 100, for example, row 0 takes rows 0..59.
    const int r0 = static_cast<int>(std::int64_t{y} * hs / h);
    const int r1 = std::max(static_cast<int>(std::int64_t{y + 1} * hs / h), r0 + 1);
    std::fill(acc.begin(), acc.end(), 0xFF);
    for (int r = r0; r < r1 && r < hs; ++r) {
      const std::uint8_t* row = src.Row(r);
      // Because 1 is white, the AND keeps a bit white only when every covered row is white there.
      for (std::size_t i = 0; i < bytes; ++i) acc[i] &= row[i];
    }
    std::uint8_t* o = out.Row(y);
    for (int x = 0; x < w; ++x) {
      const int c0 = static_cast<int>(std::int64_t{x} * ws / w);
      const int c1 = std::max(static_cast<int>(std::int64_t{x + 1} * ws / w), c0 + 1);
      bool white = true;
      for (int c = c0; white && c < c1 && c < ws; ++c) white = Bit(acc.data(), c);
      // An output pixel is made black when any covered column is black.
      if (!white) o[x >> 3] &= static_cast<std::uint8_t>(~(0x80u >> (x & 7)));
    }
  }
  return out;
}

}  // namespace

LightbarSpeed LightbarSpeedOf(int item, double drumDiameterMm) {
  LightbarSpeed s;
  // Only items 1 and 2 are set; any other item keeps LightbarSpeed's defaults. Item 2 depends on
  // whether the drum is above 130 mm.
  if (item == 1) s = {96, 50, 6.1566};
  if (item == 2) s = {drumDiameterMm > 130.0 ? 104 : 108, 80, 8.819};
  return s;
}

LightbarScale LightbarScaleFor(int imageWidth, int imageHeight, double d, double r) {
  LightbarScale s;
  // sC converts image pixels to drum steps, from the step length π·d / 400000 mm. sA converts them
  // to r dpi. Both are taken per 25400 units.
  s.sC = units::kMillimetresPerInch / (std::numbers::pi * d / 400000.0) / 25400.0;
  s.sA = r / 25400.0;
  // Widths are rounded down to a multiple of 8 so each row is whole bytes. The label is scaled
  // from the 8000 x 6000 canvas of LightbarLabel at three quarters.
  s.testWidth = 8 * (formats::RoundToField(imageWidth * s.sC) / 8);
  s.testHeight = formats::RoundToField(imageHeight * s.sA);
  s.labelWidth = 8 * (formats::RoundToField(8000 * s.sC * 0.75) / 8);
  s.labelHeight = formats::RoundToField(6000 * s.sA * 0.75);
  return s;
}

std::string FindTestImage(const std::string& programDirectory) {
  const std::string exact = platform::JoinPath(programDirectory, std::string(kTestImageName));
  std::error_code error;
  // The exact name comes first. The error_code keeps filesystem failures from throwing, so a
  // missing directory simply yields no entries and ends in the throw below.
  if (std::filesystem::is_regular_file(exact, error)) return exact;
  const std::string wanted = Lower(std::string(kTestImageName));
  for (const auto& entry : std::filesystem::directory_iterator(programDirectory, error)) {
    if (Lower(entry.path().filename().string()) == wanted) return entry.path().string();
  }
  throw LightbarError(RunStripemaker("There is no test image " + exact));
}

TestImageInfo CheckTestImage(const std::string& path) {
  try {
    platform::BmpReader reader(path, platform::BmpAccept::MonochromeOnly);
    TestImageInfo info{path, reader.Info().width, reader.Info().height};
    // An image under 8 x 8 pixels cannot fill one 8-row group.
    if (info.width < 8 || info.height < 8) throw platform::BmpError("the image is only " + std::to_string(info.width) + " x " + std::to_string(info.height) + " pixels");
    return info;
  } catch (const std::exception& e) {
    throw LightbarError(RunStripemaker("The test image " + path + " cannot be used (" + e.what() + ")"));
  }
}

platform::Bitmap ScaleTestImage(const std::string& path, int wt, int ht) {
  platform::BmpReader reader(path, platform::BmpAccept::MonochromeOnly);
  const platform::BmpInfo& info = reader.Info();
  const int ws = info.width, hs = info.height;
  platform::Bitmap out(wt, ht, platform::PixelFormat::Mono1);
  if (wt <= 0 || ht <= 0) return out;
  // Output row y takes source rows [r0(y), r1(y)), output column x source columns [c0(x), c1(x)).
  auto from = [](std::int64_t i, std::int64_t n, std::int64_t m) { return static_cast<int>(i * n / m); };
  std::vector<int> c0(static_cast<std::size_t>(wt)), c1(static_cast<std::size_t>(wt));
  for (int x = 0; x < wt; ++x) {
    c0[static_cast<std::size_t>(x)] = from(x, ws, wt);
    c1[static_cast<std::size_t>(x)] = std::max(from(x + 1, ws, wt), c0[static_cast<std::size_t>(x)] + 1);
  }
  // The output rows each source row reaches.
  std::vector<int> firstOut(static_cast<std::size_t>(hs), -1), lastOut(static_cast<std::size_t>(hs), -2);
  for (int y = 0; y < ht; ++y) {
    const int r0 = from(y, hs, ht), r1 = std::max(from(y + 1, hs, ht), r0 + 1);
    for (int s = r0; s < r1 && s < hs; ++s) {
      if (firstOut[static_cast<std::size_t>(s)] < 0) firstOut[static_cast<std::size_t>(s)] = y;
      lastOut[static_cast<std::size_t>(s)] = y;
    }
  }
  // A light first palette entry means a 0 bit is dark, so rows are inverted to keep 1 as white.
  const bool firstIsLight = !info.palette.empty() && platform::BlueOf(info.palette[0]) > 100;
  const std::size_t bytes = (static_cast<std::size_t>(ws) + 7) / 8;
  // Rows are read one at a time, so memory follows the width rather than the whole image; both
  // buffers have 8 spare bytes.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(info.rowBytes) + 8), acc(bytes + 8, 0xFF);
  std::vector<std::uint8_t> mapped(out.Stride(), 0xFF);
  // Rows come in storage order; consecutive source rows of one output row are ANDed (1 is
  // white) and mapped across once.
  int pendingFirst = -1, pendingLast = -2;
  // Maps the accumulated row across once and ANDs it into every output row of the pending range,
  // then resets the accumulator.
  auto flush = [&] {
    if (pendingFirst < 0) return;
    std::fill(mapped.begin(), mapped.end(), 0);
    for (int x = 0; x < wt; ++x) {
      bool white = true;
      for (int c = c0[static_cast<std::size_t>(x)]; white && c < c1[static_cast<std::size_t>(x)] && c < ws; ++c) white = Bit(acc.data(), c);
      if (white) mapped[static_cast<std::size_t>(x) >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
    }
    for (int y = pendingFirst; y <= pendingLast; ++y) {
      std::uint8_t* o = out.Row(y);
      for (std::size_t i = 0; i < (static_cast<std::size_t>(wt) + 7) / 8; ++i) o[i] &= mapped[i];
    }
    std::fill(acc.begin(), acc.end(), 0xFF);
    pendingFirst = -1;
  };
  for (int stored = 0; stored < hs; ++stored) {
    reader.ReadRow(row.data());
    // Bottom-up BMPs store the last row first, so the stored index is turned into the image row.
    const int y = info.topDown ? stored : hs - 1 - stored;
    const int f = firstOut[static_cast<std::size_t>(y)], l = lastOut[static_cast<std::size_t>(y)];
    if (f < 0) continue;
    // Consecutive source rows with the same output range are combined; a new range flushes the
    // previous one first.
    if (f != pendingFirst || l != pendingLast) {
      flush();
      pendingFirst = f;
      pendingLast = l;
    }
    for (std::size_t i = 0; i < bytes; ++i) acc[i] &= firstIsLight ? static_cast<std::uint8_t>(~row[i]) : row[i];
  }
  flush();
  return out;
}

platform::Bitmap LightbarLabel(const std::string& labelName, int light, int wl, int hl) {
  platform::Bitmap text(8000, 6000, platform::PixelFormat::Mono1, platform::kBlack);
  platform::Canvas canvas(text);
  canvas.font.name = "Arial";
  canvas.font.height = 1800;
  canvas.font.colour = platform::kWhite;
  canvas.textBackground = platform::TextBackground::Transparent;
  // The label is drawn white on black in three lines of 1800 units on an 8000 x 6000 canvas.
  canvas.TextOut(0, 0, "Laser 1");
  canvas.TextOut(0, 1800, labelName);
  canvas.TextOut(0, 3600, "Light : " + std::to_string(light));
  // The size is kept at 1 or more so Shrink never divides by zero.
  return Shrink(text, std::max(wl, 1), std::max(hl, 1));
}

std::string LightbarDrumProblem(const SetupTable& table, const TestImageInfo& image, const LightbarRequest& request) {
  if (std::string problem = DrumDiameterProblem(table); !problem.empty()) return problem;
  const double d = table.ActiveDiameterMm();
  for (const LightbarBlock& block : request.blocks) {
    // The block's resolution index must be 0..6 to index kLightbarResolutions.
    if (block.resolutionIndex < 0 || block.resolutionIndex > 6) return "No output resolution is chosen";
    const LightbarScale s = LightbarScaleFor(image.width, image.height, d, kLightbarResolutions[static_cast<std::size_t>(block.resolutionIndex)].r);
    // room is the number of words left in a row buffer after the last stripe's first word. The
    // test image and the label, in 32-bit words, must both fit there.
    const std::uint32_t room = kRowBufferWords - (kStripeFirstWord + kStripeWords * (kStripes - 1));
    if (s.testWidth / 32 > static_cast<int>(room) || s.labelWidth / 32 > static_cast<int>(room)) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "The drum diameter %.3f mm is too small for the lightbar: its stripes would not fit around the drum; "
                    "check the active drum diameter in the setup table",
                    d);
      return text;
    }
  }
  return {};
}

LightbarJobResult BuildLightbarJob(const LightbarRequest& request, const SetupTable& table, const std::string& testImage,
                                   const std::string& outputPath, const std::optional<std::string>& text1, int lastSingleFirstLight,
                                   platform::Interaction& ui) {
  const TestImageInfo image = CheckTestImage(testImage);
  if (request.blocks.empty()) throw LightbarError("A lightbar needs at least one block");
  if (const std::string problem = LightbarDrumProblem(table, image, request); !problem.empty()) throw LightbarError(problem);
  const double d = table.ActiveDiameterMm();
  const LightbarSpeed speed = LightbarSpeedOf(request.speedItem, d);
  const bool multi = request.multi;

  // There is one buffer per row of an 8-row line, each kRowBufferWords words and starting all
  // white. Stripe areas are overwritten for each line, and everything outside them stays white.
  std::vector<std::vector<std::uint8_t>> buffers(8, std::vector<std::uint8_t>(kRowBufferWords * 4, 0xFF));
  std::vector<std::uint8_t> lineBytes, runs;
  formats::PlotJobWriter writer(outputPath);
  LightbarJobResult result;
  try {
    // A single lightbar gets blank lines before and after the whole job. A multi-lightbar gets
    // them around each block, carrying that block's flag.
    if (!multi) writer.AddBlankLines(kLightbarEmptyLines);
    std::string shortNames;
    const double blocks = static_cast<double>(request.blocks.size());
    for (std::size_t b = 0; b < request.blocks.size(); ++b) {
      const LightbarBlock& block = request.blocks[b];
      const LightbarResolution& res = kLightbarResolutions[static_cast<std::size_t>(block.resolutionIndex)];
      // In a multi-lightbar, the flag numbers the blocks from 1; a single lightbar uses 0.
      const std::uint8_t flag = multi ? static_cast<std::uint8_t>(b + 1) : 0;
      const LightbarScale s = LightbarScaleFor(image.width, image.height, d, res.r);
      const platform::Bitmap test = ScaleTestImage(testImage, s.testWidth, s.testHeight);
      std::vector<platform::Bitmap> labels;
      for (int k = 0; k < kStripes; ++k) {
        labels.push_back(LightbarLabel(res.label, block.firstLight + k * request.increment, s.labelWidth, s.labelHeight));
      }
      if (multi) writer.AddBlankLines(kLightbarEmptyLines, flag);
      // The last full group is not plotted, nor are rows beyond a multiple of 8. For example,
      // testHeight 800 gives 99 lines from rows 0..791.
      const int groups = s.testHeight / 8 - 1;
      const std::size_t testBytes = static_cast<std::size_t>(s.testWidth / 32) * 4;
      const std::size_t labelBytes = static_cast<std::size_t>(s.labelWidth / 32) * 4;
      for (int g = 0; g < groups; ++g) {
        // Progress is reported every 64 lines, as the finished blocks plus this block's fraction,
        // over all blocks. A refusal throws, and the catch below aborts the writer.
        if (g % 64 == 0 && !ui.Progress((static_cast<double>(b) + static_cast<double>(g) / (s.testHeight / 8)) / blocks, "Compute data")) {
          throw LightbarError("Lightbar cancelled; no job was written");
        }
        for (int r = 0; r < 8; ++r) {
          const int y = 8 * g + r;
          for (int k = 0; k < kStripes; ++k) {
            // Stripe k starts at word kStripeFirstWord + k·kStripeWords. For rows below
            // labelHeight, the label overwrites the start of the test row, and the rest of the
            // test row stays.
            std::uint8_t* at = buffers[static_cast<std::size_t>(r)].data() + 4 * (kStripeWords * static_cast<std::uint32_t>(k) + kStripeFirstWord);
            std::memcpy(at, test.Row(y), testBytes);
            if (y < s.labelHeight) std::memcpy(at, labels[static_cast<std::size_t>(k)].Row(y), labelBytes);
          }
        }
        CodeLine(buffers, lineBytes, runs);
        writer.AddLine(runs, flag);
      }
      if (multi) writer.AddBlankLines(kLightbarEmptyLines, flag);
      shortNames += std::string(res.shortName) + " ";
    }
    if (!multi) writer.AddBlankLines(kLightbarEmptyLines);

    const LightbarBlock& last = request.blocks.back();
    const LightbarResolution& lastRes = kLightbarResolutions[static_cast<std::size_t>(last.resolutionIndex)];
    const std::int32_t lines = static_cast<std::int32_t>(writer.Lines());
    // The time is 8 rows per line over the speed divisor, rounded. A multi-lightbar under 20 s is
    // given 500 s.
    std::int32_t seconds = formats::RoundToField(8.0 * lines / speed.divisor);
    if (multi && seconds < 20) seconds = 500;
    formats::JobHeader& h = result.header;
    h.speedCode = speed.code;
    h.speedParameter = speed.value;
    h.widthMm = 348;
    h.heightMm = multi ? 102 : 25;
    h.rowCount = 8 * lines;
    h.drumSteps = static_cast<std::int32_t>(kLightbarSteps);
    h.resolution = formats::RoundToField(lastRes.r);
    h.reserved40 = 1;
    h.intensity = multi ? lastSingleFirstLight : last.firstLight;
    h.reserved52 = request.increment;
    h.reserved56 = multi ? 1 : 0;
    h.pattern = lastRes.pattern;
    if (multi) {
      h.extras.push_back({44, 1});
      // The first four blocks' first light and pattern go at offsets 76 and 140, 4 bytes apart for
      // each block.
      for (std::size_t i = 0; i < 4 && i < request.blocks.size(); ++i) {
        const LightbarBlock& block = request.blocks[i];
        h.extras.push_back({76 + 4 * i, block.firstLight});
        h.extras.push_back({140 + 4 * i, static_cast<std::int32_t>(kLightbarResolutions[static_cast<std::size_t>(block.resolutionIndex)].pattern)});
      }
    }
    h.text1 = multi ? "MULTILIGHTBAR" : "LIGHTBAR " + std::string(lastRes.label);
    // A given text1 replaces the built title.
    if (text1) h.text1 = *text1;
    h.text2 = multi ? shortNames + "dpi" : "Light: " + std::to_string(last.firstLight) + " Step: " + std::to_string(request.increment);
    h.text3 = std::to_string(h.widthMm) + "x" + std::to_string(h.heightMm) + "mm T-" + formats::JobTimeText(seconds);
    h.plotTime = seconds;
    result.lines = writer.Lines();
    result.bytes = writer.PaddedSize();
    result.job = std::make_shared<platform::FileHandle>(writer.Finish(h, true));
    h.totalSize = static_cast<std::int32_t>(result.bytes);
  } catch (...) {
    writer.Abort();
    throw;
  }
  // The final progress report is made only on success.
  ui.Progress(1.0, "Compute data");
  return result;
}

void LightbarDialog::Show() {
  // Each showing resets these fields and clears the request. firstLight, increment and speedItem
  // keep their values.
  resolutionItem = 1;
  extraHighResolution = false;
  request.accepted = false;
  request.action = PlotAction::None;
}

std::string LightbarDialog::RangeProblem() const {
  // Only the first failing field is reported; an empty text means all fields are in range.
  if (resolutionItem < 0 || resolutionItem > 6) return "Output resolution must be item 0 to 6, not " + std::to_string(resolutionItem);
  if (firstLight < kFirstLightMin || firstLight > kFirstLightMax) {
    return "First light must be " + std::to_string(kFirstLightMin) + " to " + std::to_string(kFirstLightMax) + ", not " + std::to_string(firstLight);
  }
  if (increment < kIncrementMin || increment > kIncrementMax) {
    return "Increment must be " + std::to_string(kIncrementMin) + " to " + std::to_string(kIncrementMax) + ", not " + std::to_string(increment);
  }
  return {};
}

bool LightbarDialog::Accept(PlotAction action) {
  // A range problem is shown as a warning, and the request stays unaccepted with its old contents.
  if (const std::string problem = RangeProblem(); !problem.empty()) {
    ui_.ShowMessage(problem, platform::MessageStyle::Warning, platform::MessageButtons::Ok);
    return false;
  }
  request.multi = false;
  // A single lightbar is always one block.
  request.blocks = {LightbarBlock{resolutionItem, firstLight}};
  request.increment = increment;
  request.speedItem = speedItem;
  request.extraHighResolution = extraHighResolution;
  request.action = action;
  request.accepted = true;
  return true;
}

void MultiLightbarDialog::Show() {
  // Each showing restores the four default blocks and the increment.
  resolutionItems = {1, 3, 4, 5};
  firstLights = {190, 170, 160, 155};
  increment = 4;
  request.accepted = false;
  request.action = PlotAction::None;
}

std::string MultiLightbarDialog::RangeProblem() const {
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    if (resolutionItems[static_cast<std::size_t>(i)] < 0 || resolutionItems[static_cast<std::size_t>(i)] > 6) {
      return "Output resolution " + n + " must be item 0 to 6, not " + std::to_string(resolutionItems[static_cast<std::size_t>(i)]);
    }
    const int l = firstLights[static_cast<std::size_t>(i)];
    if (l < kFirstLightMin || l > kFirstLightMax) {
      return "First light " + n + " must be " + std::to_string(kFirstLightMin) + " to " + std::to_string(kFirstLightMax) + ", not " + std::to_string(l);
    }
  }
  if (increment < kIncrementMin || increment > kIncrementMax) {
    return "Increment must be " + std::to_string(kIncrementMin) + " to " + std::to_string(kIncrementMax) + ", not " + std::to_string(increment);
  }
  return {};
}

bool MultiLightbarDialog::Accept(PlotAction action) {
  if (const std::string problem = RangeProblem(); !problem.empty()) {
    ui_.ShowMessage(problem, platform::MessageStyle::Warning, platform::MessageButtons::Ok);
    return false;
  }
  request.multi = true;
  request.blocks.clear();
  // A multi-lightbar always has exactly four blocks, one for each dialog row.
  for (std::size_t i = 0; i < 4; ++i) request.blocks.push_back({resolutionItems[i], firstLights[i]});
  request.increment = increment;
  request.speedItem = speedItem;
  request.action = action;
  request.accepted = true;
  return true;
}

}  // namespace console
