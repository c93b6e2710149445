/*
 * Draws a plot job's exposure into a 1-bit bitmap, then turns, captions and frames such a bitmap
 * for viewing. RenderJob maps the file and hands its bytes to RenderJobBytes. That function checks
 * the header and reads the line offsets, then walks every line once through WalkLine to find the
 * widest exposed extent and sizes the picture from it and the scale. A second walk clears, through
 * Blacken, one pixel row for each zero bit of every run's value. InFileOrder swaps the picture's
 * axes, and PictureCaption and FramedPicture build the captioned outline around it.
 */
#include "plotsim/job_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/correction_maps.h"
#include "platform/canvas.h"
#include "platform/files.h"
#include "platform/text.h"

namespace plotsim {

namespace {

// A line longer than this many steps (ten turns of the drum) is damaged; drawing stops there.
constexpr std::int64_t kStepLimit = 4000000;

// Clears bits [x0, x1] of a 1-bit row (most significant bit leftmost).
void Blacken(std::uint8_t* row, std::int64_t x0, std::int64_t x1) {
  // Clears single bits until x reaches a byte boundary, then whole bytes, then single bits again.
  // Example: x0 = 3, x1 = 20 clears bits 3 to 7 one by one, fills byte 1 (bits 8 to 15), then
  // clears bits 16 to 20 one by one.
  for (std::int64_t x = x0; x <= x1;) {
    if ((x & 7) == 0 && x + 7 <= x1) {
      // Rounds the remaining span down to whole bytes: at x = 8 with x1 = 20 this gives 8 + (13 &
      // ~7) = 16.
      const std::int64_t end = std::min<std::int64_t>(x1 + 1, x + ((x1 + 1 - x) & ~std::int64_t{7}));
      std::fill(row + x / 8, row + end / 8, std::uint8_t{0});
      x = end;
      continue;
    }
    row[x / 8] &= static_cast<std::uint8_t>(~(0x80u >> (x & 7)));
    ++x;
  }
}

// Walks the run words of one line from `start` to `end` (bytes of the line data), calling
// visit(firstStep, steps, value) for every run; stops at the 26 terminator words. Returns where
// the line's last exposure ends, in steps.
template <typename Visit>
std::int64_t WalkLine(const std::uint8_t* data, std::size_t start, std::size_t end, Visit visit) {
  std::int64_t position = 0, exposedEnd = 0;
  int terminator = 0;  // words 0xFFFF held back: white, or the end of the line
  // The step limit also ends the walk, so a damaged line cannot run past kStepLimit.
  for (std::size_t p = start; p + 2 <= end && position < kStepLimit; p += 2) {
    const std::uint8_t value = data[p], code = data[p + 1];
    // Words of 0xFF 0xFF are counted rather than drawn: enough of them in a row end the line, and
    // fewer turn out to be white runs once another word follows.
    if (value == 0xFF && code == 0xFF) {
      if (++terminator == formats::kTerminatorWords) break;
      continue;
    }
    // Each held-back word stands for the white run its own encoding gives, (0xFF - 0x80) * 128 =
    // 16256 steps.
    position += std::int64_t{terminator} * 16256;
    terminator = 0;
    // Codes below 0x80 are the step count itself; from 0x80 up they count units of 128 steps, e.g.
    // code 0x83 gives 3 * 128 = 384 steps.
    const std::int64_t steps = code < 0x80 ? code : (code - 0x80) * 128;
    if (steps > 0) visit(position, steps, value);
    position += steps;
    // Value 0xFF has every bit set and so exposes nothing; trailing white runs therefore do not
    // widen the line.
    if (value != 0xFF) exposedEnd = position;
  }
  return exposedEnd;
}

}  // namespace

RenderedJob RenderJob(const std::string& path, const RenderOptions& options) {
  platform::MappedFile file;
  try {
    file = platform::MappedFile(path);
  } catch (const std::exception& e) {
    throw JobRenderError(e.what());
  }
  // file stays in scope until RenderJobBytes returns, so the span over its mapping remains valid
  // while it is read.
  return RenderJobBytes(file.Bytes(), options, path);
}

RenderedJob RenderJobBytes(std::span<const std::uint8_t> bytes, const RenderOptions& options, const std::string& path) {
  // A file must hold more than the head, since the line data starts right after it.
  if (bytes.size() <= formats::kJobHeadSize) throw JobRenderError(path + ": not a plot job (shorter than its 1 MiB head)");
  RenderedJob result;
  result.header = formats::JobHeader::Decode(bytes.data());
  if (result.header.mark != 100) throw JobRenderError(path + ": not a plot job (the header mark is not 100)");
  const double resolution = result.header.resolution;
  // Written as a negated range so that a NaN resolution is rejected too.
  if (!(resolution >= 100 && resolution <= 100000)) {
    throw JobRenderError(path + ": the job's axis resolution " + std::to_string(result.header.resolution) + " dpi cannot be drawn");
  }
  if (!(options.drumDiameterMm >= 10 && options.drumDiameterMm <= 1000)) throw JobRenderError("the drum diameter must be 10 to 1000 mm");
  const std::vector<std::uint32_t> offsets = formats::ListJobLines(bytes.data(), bytes.size());
  if (offsets.empty()) throw JobRenderError(path + ": the job lists no lines");
  const std::uint8_t* data = bytes.data() + formats::kJobHeadSize;
  const std::size_t dataSize = bytes.size() - formats::kJobHeadSize;
  // Offsets are relative to the data after the head; line i ends where line i + 1 starts, and the
  // last one at the end of the file.
  auto lineEnd = [&](std::size_t i) { return i + 1 < offsets.size() ? offsets[i + 1] : dataSize; };

  // Pixels per drum step: the drum's steps per inch against the axis resolution, so that the
  // picture's pixels are square.
  const double pixelsPerStep = resolution / formats::DrumStepsPerInch(options.drumDiameterMm);
  result.lines = offsets.size();
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    // First pass: the visitor does nothing, and only the returned exposed end is kept.
    result.widestSteps = std::max(result.widestSteps, WalkLine(data, offsets[i], lineEnd(i), [](auto...) {}));
  }
  result.filmSteps = result.widestSteps;
  // A header length of zero or beyond the step limit is ignored; a longer valid one extends the
  // film past the last exposure.
  if (result.header.drumSteps > 0 && result.header.drumSteps <= kStepLimit) {
    result.filmSteps = std::max<std::int64_t>(result.filmSteps, result.header.drumSteps);
  }
  // Example: 10000 film steps at 0.5 pixels per step give 5000 pixels; an empty film still gets
  // one.
  const std::int64_t width = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(result.filmSteps * pixelsPerStep)));
  // Each job line carries eight rows, one per bit of its run values.
  const std::int64_t rows = 8 * static_cast<std::int64_t>(offsets.size());
  int scale = options.scale;
  if (scale <= 0) {
    const std::int64_t longest = std::max(width, rows);
    // Rounds up longest / longestSide, e.g. 40000 pixels against 16384 gives scale 3; a
    // longestSide below 1 is divided as 1.
    scale = static_cast<int>(std::max<std::int64_t>(1, (longest + options.longestSide - 1) / std::max(options.longestSide, 1)));
  }
  const std::int64_t outWidth = (width + scale - 1) / scale, outHeight = (rows + scale - 1) / scale;
  if (outWidth > 1000000 || outHeight > 1000000 || outWidth * outHeight > (std::int64_t{1} << 33)) {
    throw JobRenderError("the picture would be " + std::to_string(outWidth) + " x " + std::to_string(outHeight) +
                         " pixels; choose a larger --scale");
  }
  result.scale = scale;
  result.film = platform::Bitmap(static_cast<int>(outWidth), static_cast<int>(outHeight), platform::PixelFormat::Mono1);
  double exposed = 0;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    WalkLine(data, offsets[i], lineEnd(i), [&](std::int64_t first, std::int64_t steps, std::uint8_t value) {
      if (value == 0xFF) return;
      // Steps map to film pixels, and the integer division by scale merges scale film pixels into
      // one output pixel; x1 is clamped to the last column.
      const std::int64_t x0 = static_cast<std::int64_t>(std::floor(first * pixelsPerStep)) / scale;
      const std::int64_t x1 = std::min<std::int64_t>(
          static_cast<std::int64_t>(std::floor((first + steps - 1) * pixelsPerStep)) / scale, outWidth - 1);
      for (int bit = 0; bit < 8; ++bit) {
        if (value & (1u << bit)) continue;  // a set bit keeps the laser off
        // Counted per exposed bit row, so a value with three clear bits adds its steps three
        // times.
        exposed += static_cast<double>(steps);
        // Bit 0 of line i lands on film row 8 * i and bit 7 on 8 * i + 7, before the scale merges
        // rows.
        const std::int64_t row = (8 * static_cast<std::int64_t>(i) + bit) / scale;
        Blacken(result.film.Row(static_cast<int>(row)), x0, x1);
      }
    });
  }
  // Exposed steps over every drawable cell: the film length times eight rows per line.
  result.exposedFraction = exposed / (static_cast<double>(std::max<std::int64_t>(result.filmSteps, 1)) * static_cast<double>(rows));
  return result;
}

std::string PictureCaption(int scale, double widthMm, double heightMm) {
  char text[96];
  // The temporary string behind c_str() lives until snprintf has returned; text beyond 95
  // characters is cut off.
  std::snprintf(text, sizeof text, "%sfilm %.1f x %.1f mm", scale > 1 ? ("1:" + std::to_string(scale) + "  ").c_str() : "",
                widthMm, heightMm);
  return text;
}

platform::Bitmap InFileOrder(const platform::Bitmap& drum) {
  // Width and height swap, so drum row y becomes column y.
  platform::Bitmap turned(drum.Height(), drum.Width(), platform::PixelFormat::Mono1);
  // Mostly white: only the black bits are carried over, a white byte costs one comparison.
  for (int y = 0; y < drum.Height(); ++y) {
    const std::uint8_t* row = drum.Row(y);
    for (int byte = 0; byte * 8 < drum.Width(); ++byte) {
      // A byte of 0xFF holds eight white pixels and is skipped whole.
      if (row[byte] == 0xFF) continue;
      for (int bit = 0; bit < 8 && byte * 8 + bit < drum.Width(); ++bit) {
        // A clear bit is black, and it is copied to the mirrored position: (x, y) becomes (y, x).
        if (!(row[byte] & (0x80 >> bit))) turned.SetPixel(y, byte * 8 + bit, 0);
      }
    }
  }
  return turned;
}

platform::Bitmap FramedPicture(const platform::Bitmap& film, const std::string& caption) {
  // Margin, outline and text grow with the picture, so that a large one still shows them.
  const int longest = std::max(film.Width(), film.Height());
  // Example: a longest side of 10000 pixels gives a 5-pixel outline, gap 12, margin 21 and text
  // 160 pixels high (166 clamped).
  const int line = std::clamp(longest / 2000, 1, 8);
  const int gap = 2 * line + 2;
  const int textHeight = std::clamp(longest / 60, 14, 160);
  const int margin = gap + line + 4;
  platform::Font font;
  font.height = textHeight;
  // The picture is widened when the caption is wider than the framed film.
  const int width = std::max(film.Width() + 2 * margin, platform::TextRenderer::Width(font, caption) + 2 * margin);
  const int height = film.Height() + 2 * margin + textHeight + margin;
  platform::Bitmap picture(width, height, platform::PixelFormat::Mono1);
  platform::Canvas canvas(picture);
  canvas.brush.colour = platform::kWhite;
  canvas.FillRect({0, 0, width, height});
  canvas.Draw(margin, margin, film);
  canvas.brush.colour = platform::kBlack;
  // margin - gap - line is 4 for any size, so the outline starts four pixels from the edge and
  // stays gap pixels clear of the film.
  const int left = margin - gap - line, top = margin - gap - line;
  const int right = margin + film.Width() + gap, bottom = margin + film.Height() + gap;
  canvas.FillRect({left, top, right + line, top + line});
  canvas.FillRect({left, bottom, right + line, bottom + line});
  canvas.FillRect({left, top, left + line, bottom + line});
  canvas.FillRect({right, top, right + line, bottom + line});
  canvas.font = font;
  canvas.textBackground = platform::TextBackground::Transparent;
  // The caption starts four pixels below the outline, in the textHeight + margin rows added under
  // it.
  canvas.TextOut(left, bottom + line + 4, caption);
  return picture;
}

}  // namespace plotsim
