#pragma once

#include <array>
#include <memory>
#include <optional>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/plot_job.h"
#include "console/setup_table.h"
#include "platform/bitmap.h"
#include "console/plot_action.h"
#include "platform/interaction.h"
#include "platform/error.h"

namespace console {

// The lightbars: the test image of stripemaker plotted eight times around the drum, each copy
// with a higher laser intensity, built directly as a plot job.
inline constexpr std::string_view kTestImageName = "TestBitmap25400.bmp";
inline constexpr int kStripes = 8;
inline constexpr std::uint32_t kStripeWords = 1464;     // 32-bit words from stripe to stripe
inline constexpr std::uint32_t kStripeFirstWord = 96;
inline constexpr std::uint32_t kRowBufferWords = 14000;
inline constexpr std::uint32_t kLightbarSteps = 375000;  // drum steps a lightbar line covers
inline constexpr int kLightbarEmptyLines = 11;

// A row of the dialogs' resolution list.
struct LightbarResolution {
  const char* caption;
  double r;               // dots per inch along the drum axis
  const char* label;      // in the labels and the header
  const char* shortName;  // in the multi-resolution header
  std::uint32_t pattern;
};
inline constexpr std::array<LightbarResolution, 7> kLightbarResolutions = {{
    {" 1625 x 25400 dpi", 1625.6, "1625 Dpi", "1625", 0x6e6eaeae},
    {" 2032 x 25400 dpi", 2032, "2032 Dpi", "2032", 0x2e2e2e2e},
    {" 3251 x 25400 dpi", 8128.0 / 3, "3251 Dpi", "3251", 0x6262a292},
    {" 4064 x 25400 dpi", 4064, "4064 Dpi", "4064", 0x42122222},
    {" 6502 x 25400 dpi", 16256.0 / 3, "6502 Dpi", "6502", 0x42108420},
    {" 8128 x 25400 dpi", 8128, "8128 Dpi", "8128", 0x10204080},
    {"16256 x 25400 dpi", 16256, "16256 Dpi", "16256", 0x01001000},
}};

// The speed list "Slow", "Medium", "Fast" with its codes and the lightbars' time divisor.
struct LightbarSpeed {
  std::int32_t code = 92, value = 40;
  double divisor = 5.5777;
};
// Item 0..2; anything else gives the "Slow" values. "Fast" has code 104 on drums above 130 mm.
LightbarSpeed LightbarSpeedOf(int item, double drumDiameterMm);

// The scales and sizes of one resolution block.
struct LightbarScale {
  double sC = 0, sA = 0;
  int testWidth = 0, testHeight = 0;    // Wt, Ht
  int labelWidth = 0, labelHeight = 0;  // Wl, Hl
};
LightbarScale LightbarScaleFor(int imageWidth, int imageHeight, double drumDiameterMm, double r);

// One block of a lightbar: eight stripes at one resolution.
struct LightbarBlock {
  int resolutionIndex = 1;
  int firstLight = 160;
};

// What either dialog hands to the command.
struct LightbarRequest {
  bool accepted = false;
  PlotAction action = PlotAction::None;
  bool multi = false;
  std::vector<LightbarBlock> blocks;  // one, or four for the multi-resolution lightbar
  int increment = 4;
  int speedItem = 2;
  bool extraHighResolution = false;  // stored, not used
};

// A lightbar that cannot be built; the message says what to do.
class LightbarError : public platform::Error {
 public:
  using platform::Error::Error;
};

// The test image in the program directory, its name matched without regard to case. Throws
// LightbarError (telling to run stripemaker) when there is none.
std::string FindTestImage(const std::string& programDirectory);

// Reads the test image's headers: a one-bit BMP. Throws LightbarError (telling to run
// stripemaker) for a missing, unreadable or damaged file.
struct TestImageInfo {
  std::string path;
  int width = 0, height = 0;
};
TestImageInfo CheckTestImage(const std::string& path);

// The test image stretched to Wt x Ht, read row by row (never whole): an output pixel is black
// when any source pixel it covers is black.
platform::Bitmap ScaleTestImage(const std::string& path, int testWidth, int testHeight);

// Label raster k of a block: white text on black, "Laser 1", the label name and "Light : " with
// the stripe's intensity, stretched from 8000 x 6000 into Wl x Hl.
platform::Bitmap LightbarLabel(const std::string& labelName, int light, int labelWidth, int labelHeight);

// Why the drum cannot carry the lightbar (no active diameter, 0 mm, a test image too wide for
// the row buffers), or empty.
std::string LightbarDrumProblem(const SetupTable& table, const TestImageInfo& image, const LightbarRequest& request);

struct LightbarJobResult {
  formats::JobHeader header;
  std::uint64_t lines = 0;
  std::uint64_t bytes = 0;
  std::shared_ptr<platform::FileHandle> job;  // the job written, still open
};

// Builds the job and writes it at `outputPath` (atomically). `text1` replaces the first text
// ("LIGHTBAR " + label, or "MULTILIGHTBAR") when not empty; `lastSingleFirstLight` goes into
// the multi-resolution header's intensity. Progress goes to the interaction ("Compute data").
// Throws LightbarError and platform errors; nothing is left at `outputPath` then.
LightbarJobResult BuildLightbarJob(const LightbarRequest& request, const SetupTable& table, const std::string& testImage,
                                   const std::string& outputPath, const std::optional<std::string>& text1, int lastSingleFirstLight,
                                   platform::Interaction& ui);

// The dialog "LightBar parameters" (LightbarDialog).
class LightbarDialog : public platform::ModalDialog {
 public:
  explicit LightbarDialog(platform::Interaction& ui) : ui_(ui) {}
  std::string_view Caption() const override { return "LightBar parameters"; }

  static constexpr int kFirstLightMin = 10, kFirstLightMax = 210, kIncrementMin = 1, kIncrementMax = 25;

  int resolutionItem = 1;      // "Output resolution [Dpi]", 0..6
  int firstLight = 160;        // "First light"
  int increment = 4;            // "Increment"
  int speedItem = 2;          // "Plot speed": "Fast"
  bool extraHighResolution = false;    // hidden

  LightbarRequest request;

  void Show();
  // The three action buttons (1, 2, 3): the fields into the request; a value out of its range
  // is refused with the range and the dialog stays open.
  bool Accept(PlotAction action);
  std::string RangeProblem() const;

 private:
  platform::Interaction& ui_;
};

// The dialog "Multi resolution light bar" (MultiLightbarDialog).
class MultiLightbarDialog : public platform::ModalDialog {
 public:
  explicit MultiLightbarDialog(platform::Interaction& ui) : ui_(ui) {}
  std::string_view Caption() const override { return "Multi resolution light bar"; }

  static constexpr int kFirstLightMin = 10, kFirstLightMax = 240, kIncrementMin = 1, kIncrementMax = 25;

  std::array<int, 4> resolutionItems = {1, 3, 4, 5};            // one per light bar
  std::array<int, 4> firstLights = {190, 170, 160, 155};   // the first light of each bar
  int increment = 4;
  int speedItem = 2;

  LightbarRequest request;

  void Show();
  // The read-out of the three action buttons.
  bool Accept(PlotAction action);
  std::string RangeProblem() const;

 private:
  platform::Interaction& ui_;
};

}  // namespace console
