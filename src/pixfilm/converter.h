#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bitmap.h"
#include "platform/interaction.h"

namespace pixfilm {

// Message texts of the converter.
inline constexpr std::string_view kInputNotSelected = "Input file isn't selected";
inline constexpr std::string_view kOutputNotSelected = "Output file isn't selected";
inline constexpr std::string_view kNotMonochrome = "This isn't monochrome bitmap";
inline constexpr std::string_view kTooSmall = "Image width and height must be >480 pixels";
inline constexpr std::string_view kCompleted = "Conversion completed";

// The on-screen picture's longer side, and the smallest image accepted (both sides).
inline constexpr int kPictureSide = 480;
inline constexpr int kMinimumSide = 480;

// The resolution proposed for a BMP: its pixels per metre in dpi when it states more than
// 1,000 pixels per metre, otherwise 1,016 dpi.
int ProposedResolution(std::int32_t pixelsPerMetre);

// The dialog "Input BMP resolution": the image size in pixels, the resolution and the black
// threshold of the on-screen picture, and the resulting film size.
class ResolutionDialog : public platform::ModalDialog {
 public:
  std::string_view Caption() const override { return "Input BMP resolution"; }

  // Fills the dialog for an image of width x height pixels and the proposed resolution.
  void Show(int width, int height, int proposedResolution);
  // The resolution field changed ("Bmp resolution").
  void SetResolution(int resolution) { resolution_ = resolution; }
  // The "Black threshold" spin field, 1..99 (%); values outside are held at the limits.
  void SetThreshold(int percent);

  int Resolution() const { return resolution_; }
  int Threshold() const { return threshold_; }
  int ImageWidth() const { return width_; }
  int ImageHeight() const { return height_; }
  // "Image is 1000x 800 pixels".
  std::string ImageText() const;
  // "Image size is 25 mm  x  20 mm"; a resolution of 0 counts as 300.
  std::string SizeText() const;

 private:
  int width_ = 0;
  int height_ = 0;
  int resolution_ = 1016;
  int threshold_ = 25;
};

// How "Convert !" ended.
enum class ConversionResult { Completed, Refused, Cancelled, Failed };

// The main window "Monochrome BMP file to photoplotter file (lbm) converter": the input and
// output paths, "Convert !" and the on-screen picture.
// How the film relates to the BMP as a viewer shows it (the film keeps the BMP's row order, or
// turns it over with `mirror`): "Orientation: ..."; empty when the BMP cannot be read.
std::string FilmOrientation(const std::string& bmp, bool mirror = false);

class ConverterWindow {
 public:
  static constexpr std::string_view kCaption = "Monochrome BMP file to photoplotter file (lbm) converter";

  explicit ConverterWindow(platform::Interaction& interaction) : interaction_(interaction) {}

  std::string inputPath;   // at most 250 characters
  std::string outputPath;  // at most 250 characters
  // Turn the rows over: the film starts with the BMP's last stored row instead of its first, so
  // that a BMP stored bottom row first gives a film that reads as the picture is drawn.
  bool mirror = false;
  ResolutionDialog resolutionDialog;

  // "Input file" and "Output file": the file dialogs.
  void ChooseInputFile();
  void ChooseOutputFile();
  // "Convert !": streams the BMP into an LBM, four rows at a time.
  ConversionResult Convert();

  // The on-screen picture of the last conversion (one bit, longer side 480 pixels).
  const platform::Bitmap& Picture() const { return picture_; }

 private:
  ConversionResult ConvertStream();

  platform::Interaction& interaction_;
  platform::Bitmap picture_;
};

}  // namespace pixfilm
