/*
 * Turns seven feature sizes and a correction into effective sizes in micrometres, derives a pen
 * width for each, and draws the one-bit test image of rings, horizontal lines and vertical lines.
 * GeneratorWindow holds the fields; Generate computes the effective sizes, refuses any size whose
 * pen width is 0, and only then draws the image and writes it as a BMP at 25,400 dpi.
 */
#include "stripemaker/lightbar_image.h"

#include <cmath>

#include "platform/bmp_file.h"
#include "platform/canvas.h"

namespace stripemaker {

namespace {

// std::nearbyint uses the current rounding mode, which by default rounds to nearest with ties to
// even.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

EffectiveSizes Effective(const Sizes& sizes, double correction) {
  EffectiveSizes effective{};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // The absolute value is taken after the correction is added, so a correction larger than the
    // size flips the sign. For example, 50 with -60 gives |-10| = 10, and 50 with -3 gives 47.
    effective[i] = static_cast<std::uint16_t>(static_cast<long long>(std::nearbyint(std::fabs(sizes[i] + correction))));
  }
  return effective;
}

// 100 gives 80 and 75 gives 60. 1 gives 0.8, which rounds to 1, so only an effective size of 0
// gives a width of 0.
int PenWidth(std::uint16_t effectiveSize) { return RoundHalfEven(effectiveSize / 1.25); }

// (3117 - 194 - 389) = 2534 pixels are shared out at 4 pen widths per ring. A pen of 80 gives 2534
// / 320 = 7 rings; a pen of 0 would divide by zero.
int RingCount(int penWidth) { return (kPitch - kInnerRadius - kPitch / 8) / (4 * penWidth); }

platform::Bitmap DrawLightbarImage(const EffectiveSizes& sizes) {
  using platform::Canvas;
  platform::Bitmap image(kImageWidth, kImageHeight, platform::PixelFormat::Mono1, platform::kWhite);
  Canvas canvas(image);
  canvas.pen.colour = platform::kBlack;
  canvas.font.name = "Arial";
  canvas.font.height = kTextHeight;
  canvas.font.colour = platform::kBlack;

  // The black field on the left.
  canvas.brush.colour = platform::kBlack;
  canvas.FillRect({0, 0, kFieldWidth, kImageHeight});

  // The heading on a white background.
  canvas.brush.colour = platform::kWhite;
  canvas.textBackground = platform::TextBackground::Opaque;
  canvas.TextOut(kFieldWidth + kFieldWidth / 16, 0, "Width in micron (0.04 mil, 0.00004\")");

  canvas.font.orientation = 2700;
  canvas.textBackground = platform::TextBackground::Transparent;
  canvas.brush.style = platform::BrushStyle::Clear;

  // Groups of concentric rings, labelled running downward.
  for (int i = 1; i <= 7; ++i) {
    const std::uint16_t size = sizes[static_cast<std::size_t>(i - 1)];
    const int pen = PenWidth(size);
    // The centre of group 1 is 12480 + 173 + 1558 = 14211, and each further group is one pitch
    // (3117) to the right.
    const int x = kFieldWidth + kGap + kHalfPitch + (i - 1) * kPitch;
    canvas.TextOut(x + kHalfPitch / 2, kRingRow + kHalfPitch, std::to_string(size));
    canvas.pen.width = pen;
    const int rings = RingCount(pen);
    for (int j = 1; j <= rings; ++j) {
      // Radii step by two pen widths. With a pen of 80 and 7 rings, the outermost radius is 194 +
      // 1120 = 1314, inside the half pitch of 1558, so neighbouring groups stay apart.
      const int r = 2 * pen * j;
      canvas.Ellipse(x - kInnerRadius - r, kRingRow - kInnerRadius - r, x + kInnerRadius + r, kRingRow + kInnerRadius + r);
    }
  }

  // Horizontal lines, labelled upright at their left ends.
  canvas.font.orientation = 0;
  for (int i = 1; i <= 7; ++i) {
    const std::uint16_t size = sizes[static_cast<std::size_t>(i - 1)];
    // Row 1 lies at 2496 + 3 * 1069 = 5703, and row 7 at 2496 + 9 * 1069 = 12117.
    const int y = kRingRow + (i + 2) * kRowStep;
    canvas.TextOut(kFieldWidth + kGap, y, std::to_string(size));
    canvas.pen.width = PenWidth(size);
    canvas.MoveTo(kFieldWidth + kGap, y);
    // Every line ends at 12480 + 173 + 8750 + 1400 = 22803.
    canvas.LineTo(kFieldWidth + kGap + kImageWidth / 4 + kImageWidth / 25, y);
  }

  // Vertical lines down to the bottom edge, labelled running downward.
  canvas.font.orientation = 2700;
  for (int i = 1; i <= 7; ++i) {
    const std::uint16_t size = sizes[static_cast<std::size_t>(i - 1)];
    const std::string label = std::to_string(size);
    const int x = kFieldWidth - kGap + kImageWidth / 4 + kImageWidth / 20 + kRowStep * i;
    canvas.TextOut(x, kImageHeight - canvas.TextWidth(label) - 8000, label);
    canvas.pen.width = PenWidth(size);
    // The vertical lines start at the height of the first horizontal line (5703).
    canvas.MoveTo(x, kRingRow + 3 * kRowStep);
    canvas.LineTo(x, kImageHeight);
  }
  return image;
}

void GeneratorWindow::Show() {
  sizes = kPresetSizes;
  correction = 0;
}

bool GeneratorWindow::Generate(const std::string& path) {
  const EffectiveSizes effective = Effective(sizes, correction);
  for (std::size_t i = 0; i < effective.size(); ++i) {
    // Only an effective size of 0 fails here, for example 50 with a correction of -50. Checking it
    // before drawing keeps RingCount from dividing by zero. The message numbers the fields from 1.
    if (PenWidth(effective[i]) == 0) {
      interaction_.ShowMessage("Size " + std::to_string(i + 1) + " with the correction gives a line width of 0 (effective size " +
                                   std::to_string(effective[i]) + " micron); nothing was generated",
                               platform::MessageStyle::Warning, platform::MessageButtons::Ok);
      return false;
    }
  }
  try {
    const platform::Bitmap image = DrawLightbarImage(effective);
    platform::WriteBmp(path, image, kDotsPerInch);
  } catch (const std::exception& e) {
    interaction_.ShowMessage(e.what(), platform::MessageStyle::Error, platform::MessageButtons::Ok);
    return false;
  }
  return true;
}

}  // namespace stripemaker
