#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <vector>

#include "engine/display_list.h"
#include "engine/gerber_interpreter.h"
#include "platform/canvas.h"

namespace engine {

// The data format of a Gerber file where the file itself does not say (the job's format
// fields); a format statement in the file wins.
struct GerberFormat {
  std::uint8_t integerDigits = 2;
  std::uint8_t decimalDigits = 3;
  std::uint8_t trailingZeros = 0;  // 1: zeros omitted at the end of numbers
  bool metric = false;
};

// How one drawing of a loaded file is made: everything a drawing depends on besides the file.
struct RenderParameters {
  double resolution = 1000;                // pixels per inch
  double offsetX = 0, offsetY = 0;         // inches: where the origin lands on the image
  std::optional<double> originX, originY;  // the board origin in file inches; unset: the scanned one
  platform::Colour colour = platform::kBlack;
  double lineWidthChange = 0;              // mils, added to every stroke
  std::uint16_t padHoleSize = 0;           // mils; 0: no pad holes
  std::vector<std::int16_t> noHoleDCodes;  // apertures whose flashes get no hole
};

// A file the engine will not draw: it asks for more than any film holds.
class GerberError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws GerberError when the file's step-and-repeat blocks asked for more blocks than the
// engine expands (`name` names the file in the message).
void RefuseCutRepeats(const BlockList& blocks, const std::string& name);

// One Gerber file, loaded once: read, split into blocks, scanned for its format and extents,
// with its apertures and macros defined (from the file and from the layer's aperture list).
// Any number of drawings are made from it, at any resolution and offset, from any thread;
// every drawing is recorded (interpreted) once and replayed into each band that needs it.
class GerberFile {
 public:
  // Throws platform::FileError when the file cannot be read, ApertureListError for a bad
  // aperture list (an empty name: none) and GerberError for a file whose step-and-repeat
  // blocks ask for more than BlockList::ExpansionLimit() blocks.
  static std::shared_ptr<GerberFile> Load(const std::string& path, const GerberFormat& format,
                                          const std::string& apertureList = "", Variant variant = Variant::Composer);
  // The same for file contents held in memory (no aperture list).
  static std::shared_ptr<GerberFile> FromBytes(std::span<const std::uint8_t> bytes, const GerberFormat& format,
                                               Variant variant = Variant::Composer);

  // The extents scanned from the coordinates (inches); flashes reach beyond them by up to
  // ApertureReach().
  double MinX() const { return minX_; }
  double MinY() const { return minY_; }
  double MaxX() const { return maxX_; }
  double MaxY() const { return maxY_; }
  // The farthest any aperture reaches from the point it is flashed at (inches).
  double ApertureReach() const { return reach_; }

  // The drawing for these parameters, recorded on first use; a few recent drawings are kept.
  // Throws GerberError when it would record more than kRecordedCallLimit calls.
  std::shared_ptr<const DisplayList> Record(const RenderParameters& parameters) const;
  // The whole-image pixels the drawing can touch, without keeping the drawing: shifted by the
  // offset's whole pixels it covers the drawing at any offset within one pixel.
  platform::Rect Extent(const RenderParameters& parameters) const;

  // Interpretations made so far (for tests and measurements).
  std::uint64_t Interpretations() const;
  // The D-codes that the drawings recorded so far select without an aperture for them (an
  // RS-274D file without its aperture list): "D10, D11"; empty when there are none.
  std::string UndefinedDCodes() const;
  // The file's path (empty for contents held in memory).
  const std::string& Name() const { return engine_.fileName; }

 private:
  GerberFile(Variant variant, const GerberFormat& format);
  void Finish(const std::string& name);

  mutable std::mutex mutex_;            // the engine's modal state is shared by its recordings
  mutable DrawOptions options_;
  mutable GerberInterpreter engine_;
  double minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0, reach_ = 0;
};

// Draws a recorded drawing into a canvas whose window origin says which part of the image it
// holds (for a band: (0, first row of the band)).
inline void Render(const DisplayList& drawing, platform::Canvas& canvas) { drawing.Replay(canvas); }

}  // namespace engine
