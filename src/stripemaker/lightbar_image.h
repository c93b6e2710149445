#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bitmap.h"
#include "platform/interaction.h"

namespace stripemaker {

// The lightbar test image: a black field, seven groups of concentric rings, seven horizontal
// and seven vertical lines, each drawn with one of seven feature sizes and labelled with it.
// Drawn for 25,400 dpi, where a pixel is a micrometre.
inline constexpr std::string_view kFileName = "TestBitmap25400.bmp";
inline constexpr int kDotsPerInch = 25400;

inline constexpr int kImageWidth = 35000;
inline constexpr int kImageHeight = 14976;
inline constexpr int kFieldWidth = 12480;                              // F, the black field
inline constexpr int kRingRow = kImageHeight / 6;                      // A = 2496
inline constexpr int kPitch = (kImageWidth - kFieldWidth) / 7 - 100;   // B = 3117
inline constexpr int kGap = kPitch / 18;                               // G = 173
inline constexpr int kHalfPitch = kPitch / 2;                          // D = 1558
inline constexpr int kInnerRadius = kPitch / 16;                       // K = 194
inline constexpr int kRowStep = kImageHeight / 14;                     // L = 1069
inline constexpr int kTextHeight = kImageHeight / 16;                  // 936

using Sizes = std::array<double, 7>;
using EffectiveSizes = std::array<std::uint16_t, 7>;

// Ei = |Si + C| rounded, as a 16-bit number.
EffectiveSizes Effective(const Sizes& sizes, double correction);
// The line width of an effective size: E / 1.25 rounded, in pixels.
int PenWidth(std::uint16_t effectiveSize);
// Rings of a group drawn with a pen of `penWidth` pixels (penWidth > 0).
int RingCount(int penWidth);

// Draws the image. Every effective size must be above 0.
platform::Bitmap DrawLightbarImage(const EffectiveSizes& sizes);

// The window "Generate image for lightbar".
class GeneratorWindow {
 public:
  static constexpr std::string_view kCaption = "Generate image for lightbar";
  static constexpr std::string_view kNotice = "Notice: all dimension are in microns";
  static constexpr Sizes kPresetSizes = {50, 75, 100, 125, 150, 175, 200};

  explicit GeneratorWindow(platform::Interaction& interaction) : interaction_(interaction) { Show(); }

  // "Size 1" .. "Size 7" and "Correction", micrometres.
  Sizes sizes = kPresetSizes;
  double correction = 0;

  // Presets the fields, as whenever the window is shown.
  void Show();
  // "Generate(TestBitmap25400.bmp)": draws the image and saves it at `path`. Refuses an
  // effective size of 0 with a message. True when the file was written.
  bool Generate(const std::string& path);

 private:
  platform::Interaction& interaction_;
};

}  // namespace stripemaker
