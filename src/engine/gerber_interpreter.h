#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/apertures.h"
#include "engine/block_list.h"
#include "engine/display_list.h"
#include "engine/numbers.h"
#include "platform/canvas.h"

namespace engine {

// Drawing options that a program sets for all its engine objects before drawing.
struct DrawOptions {
  std::int32_t bandTop = 0;                 // image row of the canvas's top edge
  double lineWidthChange = 0;               // mils, added to every stroke width
  std::uint16_t padHoleSize = 0;            // mils, holes punched into flashed pads; 0 = none
  std::vector<std::int16_t> noHoleDCodes;   // apertures whose flashes get no hole (up to 100)
  std::uint8_t transparentStamps = 1;       // how composed figures are copied (same pixels either way)
  std::atomic<double> drawProgress{0};      // fraction of blocks drawn
  std::atomic<std::uint8_t> drawing{0};     // 1 while Draw runs
};

// The options of the program (one set, shared by all engine objects that do not get their own).
DrawOptions& ProgramOptions();

// The composer's engine and the console's differ in a few interpretation details.
enum class Variant { Composer, Console };

// One Gerber file: loads and splits it into blocks, scans its format and extents, defines its
// apertures, and draws it onto a canvas at a given resolution and offset. Callers use the
// entry points in this order: Init, (format fields), SetFileName, LoadBlocks, ScanHeader,
// (minX, minY = board origin), ParseApertureDefinitions, LoadApertureList, PrepareStamps,
// Draw (any number of times), Release.
//
// Draw interprets the file once and records the canvas calls; another Draw with the same
// arguments and the same starting state replays the record, so that an export's bands cost
// only what falls into each band.
class GerberInterpreter {
 public:
  explicit GerberInterpreter(Variant variant = Variant::Composer, DrawOptions* options = nullptr);

  // State, in the order the callers and the interpreter know it.
  std::string fileName;
  BlockList blocks;
  std::uint64_t blockCount = 0;
  double penWidth = 0;
  std::uint8_t trailingZeros = 0;
  std::uint8_t metric = 0;
  std::uint8_t integerDigits = 2;
  std::uint8_t decimalDigits = 3;
  double repeatOffsetX = 0, repeatOffsetY = 0;
  std::array<ApertureRecord, kLastDCode + 1> apertures;  // D10..D999 at their index
  platform::Colour backColour = platform::kWhite;
  double resolution = 1000;
  std::uint8_t macroExposure = 0;
  std::uint8_t darkPolarity = 1;
  std::int32_t currentDCode = 10;
  std::uint8_t absolute = 1;
  double curX = 0, curY = 0;
  double arcI = 0, arcJ = 0;
  double pixX = 0, pixY = 0;
  std::uint8_t pointKnown = 0;  // 0 until a Draw has run: the first draw then starts at (0, 0)
  std::int32_t gMode = 0;
  std::int32_t dMode = 0;
  double width = 0, height = 0;
  double unitScale = 1.0;
  std::uint16_t stampHalf = 0;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  double incX = 0, incY = 0;
  std::uint8_t arcMode = 0;
  std::uint8_t multiQuadrant = 0;
  std::uint8_t regionOpen = 0;
  std::uint8_t pixelFormat = 1;

  void Init(std::uint8_t requestedFormat, std::int16_t requestedHalf);
  void SetFileName(const std::string& name);
  // Splits the file into blocks. Throws platform::FileError when the file cannot be read.
  void LoadBlocks();
  // Splits file contents held in memory into blocks (what LoadBlocks does after reading).
  void SplitBlocks(std::span<const std::uint8_t> bytes);
  void ScanHeader();
  void ParseApertureDefinitions();
  // Reads the layer's aperture list (nothing for an empty name). Throws ApertureListError.
  void LoadApertureList(const std::string& listName);
  void PrepareStamps();
  // Draws every block onto the canvas: coordinates become pixels
  // round((X + offsetX - minX) x resolution), resolution = resolutionTenth x 10.
  void Draw(platform::Canvas& canvas, platform::Colour colour, double offsetX, double offsetY, double resolutionTenth);
  // What Draw paints, recorded and not replayed: the same modal state carries over as after a
  // Draw. The list is never changed again, so it can be replayed from any thread.
  std::shared_ptr<const DisplayList> Record(platform::Colour colour, double offsetX, double offsetY, double resolutionTenth);
  void Release();

  // Puts the modal state back to what it was when Draw was first called, as for a fresh object
  // (the export draws each band as a new object would).
  void ResetDrawState();
  // The file asked for more step-and-repeat copies than the engine expands.
  bool RepeatsCut() const { return blocks.RepeatsCut(); }
  // Interpretations made so far (replays excluded); for tests and measurements.
  std::uint64_t Interpretations() const { return interpretations_; }
  // The D-codes the drawings so far selected that no aperture defines, in order.
  const std::set<int>& UndefinedSelected() const { return undefinedSelected_; }

  // The last values read after "X" and "Y", and their values before the current block.
  double lastX = 0, lastY = 0, prevX = 0, prevY = 0;

 private:
  struct ModalState {
    std::uint8_t darkPolarity, macroExposure, absolute;
    platform::Colour backColour;
    std::int32_t currentDCode, gMode, dMode;
    double pixX, pixY;
    std::uint8_t pointKnown;
    bool operator==(const ModalState&) const = default;
  };
  struct DrawKey {
    double resolution, offsetX, offsetY, minX, minY, lineWidthChange, unitScale;
    platform::Colour colour;
    std::uint16_t padHoleSize;
    std::vector<std::int16_t> noHole;
    std::uint64_t apertureVersion;
    std::uint8_t integerDigits, decimalDigits, trailingZeros;
    ModalState state;
    bool operator==(const DrawKey&) const = default;
  };
  struct Recording {
    DrawKey key;
    std::shared_ptr<DisplayList> list;
    ModalState exitState;
    double exitPenWidth;
  };

  class Interpreter;
  friend class Interpreter;

  ModalState CaptureState() const;
  void RestoreState(const ModalState& state);
  NumberFormat Format() const;
  void CompileMacro(int dcode, const std::string& name);
  // An "%ADD" definition without its blanks, the D-code it defines (-1 when outside 10..999)
  // and where the aperture's kind begins.
  struct DefinitionHead {
    std::string text;
    int dcode = -1;
    std::size_t rest = 0;
  };
  static DefinitionHead ReadDefinitionHead(const std::string& definition);

  Variant variant_;
  DrawOptions* options_;
  std::uint64_t apertureVersion_ = 0;
  std::map<std::string, std::vector<std::string>> macroBodies_;  // by name, from the last definition
  bool haveFirstDrawState_ = false;
  ModalState firstDrawState_{};
  std::vector<std::unique_ptr<Recording>> recordings_;  // most recent first
  std::uint64_t interpretations_ = 0;
  std::set<int> undefinedSelected_;
};

}  // namespace engine
