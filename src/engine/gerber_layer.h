#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/apertures.h"
#include "engine/block_list.h"
#include "engine/numbers.h"
#include "platform/canvas.h"

namespace engine {

// The composer's engine and the console's differ in a few interpretation details.
enum class Variant { Composer, Console };

// The data format of a Gerber file: the digits of its coordinates, which zeros it omits and
// its units. Given by the caller for a file that does not say; a statement in the file wins.
struct GerberFormat {
  std::uint8_t integerDigits = 2;
  std::uint8_t decimalDigits = 3;
  std::uint8_t trailingZeros = 0;  // 1: zeros omitted at the end of numbers
  bool metric = false;

  bool operator==(const GerberFormat&) const = default;
};

// Apertures D10..D999 at their index.
using ApertureTable = std::array<ApertureRecord, kLastDCode + 1>;

// The extents of the coordinates a file draws at (inches).
struct Extents {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// One Gerber file as read: its blocks, the format and units it is written in, its extents and
// its apertures. Made once when the file is loaded and never changed afterwards, so that any
// number of drawings can read it at once.
struct GerberLayer {
  std::string name;                 // the file's path, or what names contents held in memory
  Variant variant = Variant::Composer;
  BlockList blocks;
  GerberFormat format;              // the last format statement of the file, else the caller's
  bool absolute = true;             // coordinates absolute (as the file's end leaves it)
  Extents extents;
  ApertureTable apertures{};

  // Inches per file unit: the units in force at the file's end hold for the whole file.
  double UnitScale() const { return format.metric ? kMillimetre : 1.0; }
  NumberFormat Numbers() const {
    return NumberFormat{format.integerDigits, format.decimalDigits, format.trailingZeros, UnitScale()};
  }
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

}  // namespace engine
