#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/display_list.h"
#include "engine/gerber_layer.h"
#include "platform/canvas.h"
#include "platform/error.h"

namespace engine {

// A file the engine will not draw: it asks for more than any film holds.
class GerberError : public platform::Error {
 public:
  using platform::Error::Error;
};

// Throws GerberError when the file's step-and-repeat blocks asked for more blocks than the
// engine expands (`name` names the file in the message).
void RefuseCutRepeats(const BlockList& blocks, const std::string& name);

// One Gerber file, loaded once: read, split into blocks, scanned for its format and extents,
// with its apertures and macros defined (from the file and from the layer's aperture list).
// Any number of drawings are made from it, at any resolution and offset, from any thread at
// once; every drawing is recorded (interpreted) once and replayed into each band that needs it.
class GerberFile {
 public:
  // Throws platform::FileError when the file cannot be read, ApertureListError for a bad
  // aperture list (an empty name: none) and GerberError for a file whose step-and-repeat
  // blocks ask for more than BlockList::ExpansionLimit() blocks. A name of two characters or
  // fewer names no file: the layer is empty.
  static std::shared_ptr<GerberFile> Load(const std::string& path, const GerberFormat& format,
                                          const std::string& apertureList = "", Variant variant = Variant::Composer);
  // The same for file contents held in memory (no aperture list).
  static std::shared_ptr<GerberFile> FromBytes(std::span<const std::uint8_t> bytes, const GerberFormat& format,
                                               Variant variant = Variant::Composer);

  // What was read: blocks, format, extents and apertures.
  const GerberLayer& Layer() const { return layer_; }

  // The extents scanned from the coordinates (inches); flashes reach beyond them by up to
  // ApertureReach().
  double MinX() const { return layer_.extents.minX; }
  double MinY() const { return layer_.extents.minY; }
  double MaxX() const { return layer_.extents.maxX; }
  double MaxY() const { return layer_.extents.maxY; }
  // The farthest any aperture reaches from the point it is flashed at (inches).
  double ApertureReach() const { return reach_; }

  // The drawing for these parameters, recorded on first use; a few recent drawings are kept
  // (up to 64 MB of them).
  // Every drawing starts from the state of a fresh walk, as each band of an export does.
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
  const std::string& Name() const { return layer_.name; }

 private:
  explicit GerberFile(GerberLayer layer);
  // The file's name for messages.
  std::string ShownName() const { return layer_.name.empty() ? "the Gerber data" : layer_.name; }

  // What a drawing depends on, the origin resolved.
  struct RecordingKey {
    double resolution, offsetX, offsetY, originX, originY, lineWidthChange;
    platform::Colour colour;
    std::uint16_t padHoleSize;
    std::vector<std::int16_t> noHoleDCodes;
    bool operator==(const RecordingKey&) const = default;
  };
  struct Recording {
    RecordingKey key;
    std::shared_ptr<const DisplayList> list;
  };

  const GerberLayer layer_;
  double reach_ = 0;
  mutable std::mutex mutex_;                  // guards what follows: the recordings kept
  mutable std::vector<Recording> recordings_;  // most recent first
  mutable std::uint64_t interpretations_ = 0;
  mutable std::set<int> undefinedSelected_;
};

// Draws a recorded drawing into a canvas whose window origin says which part of the image it
// holds (for a band: (0, first row of the band)).
inline void Render(const DisplayList& drawing, platform::Canvas& canvas) { drawing.Replay(canvas); }

}  // namespace engine
