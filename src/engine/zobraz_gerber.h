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
  std::int32_t BandTop = 0;                 // image row of the canvas's top edge
  double LineWidthChange = 0;               // mils, added to every stroke width
  std::uint16_t PadHoleSize = 0;            // mils, holes punched into flashed pads; 0 = none
  std::vector<std::int16_t> NoHoleDCodes;   // apertures whose flashes get no hole (up to 100)
  std::uint8_t TransparentStamps = 1;       // how composed figures are copied (same pixels either way)
  std::atomic<double> DrawProgress{0};      // fraction of blocks drawn
  std::atomic<std::uint8_t> Drawing{0};     // 1 while Draw runs
};

// The options of the program (one set, shared by all engine objects that do not get their own).
DrawOptions& ProgramOptions();

// The composer's engine and the console's differ in a few interpretation details.
enum class Variant { Composer, Console };

// One Gerber file: loads and splits it into blocks, scans its format and extents, defines its
// apertures, and draws it onto a canvas at a given resolution and offset. Callers use the
// entry points in this order: Init, (format fields), SetFileName, LoadBlocks, ScanHeader,
// (MinX, MinY = board origin), ParseApertureDefinitions, LoadApertureList, PrepareStamps,
// Draw (any number of times), Release.
//
// Draw interprets the file once and records the canvas calls; another Draw with the same
// arguments and the same starting state replays the record, so that an export's bands cost
// only what falls into each band.
class ZobrazGerber {
 public:
  explicit ZobrazGerber(Variant variant = Variant::Composer, DrawOptions* options = nullptr);

  // State, in the order the callers and the interpreter know it.
  std::string FileName;
  MujList Blocks;
  std::uint64_t BlockCount = 0;
  double PenWidth = 0;
  std::uint8_t TrailingZeros = 0;
  std::uint8_t Metric = 0;
  std::uint8_t IntegerDigits = 2;
  std::uint8_t DecimalDigits = 3;
  double RepeatOffsetX = 0, RepeatOffsetY = 0;
  std::array<ApertureRecord, kLastDCode + 1> Apertures;  // D10..D999 at their index
  platform::Colour BackColour = platform::kWhite;
  double Resolution = 1000;
  std::uint8_t MacroExposure = 0;
  std::uint8_t DarkPolarity = 1;
  std::int32_t CurrentDCode = 10;
  std::uint8_t Absolute = 1;
  double CurX = 0, CurY = 0;
  double ArcI = 0, ArcJ = 0;
  double PixX = 0, PixY = 0;
  std::uint8_t PointKnown = 0;  // 0 until a Draw has run: the first draw then starts at (0, 0)
  std::int32_t GMode = 0;
  std::int32_t DMode = 0;
  double Width = 0, Height = 0;
  double UnitScale = 1.0;
  std::uint16_t StampHalf = 0;
  double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  double IncX = 0, IncY = 0;
  std::uint8_t ArcMode = 0;
  std::uint8_t MultiQuadrant = 0;
  std::uint8_t RegionOpen = 0;
  std::uint8_t PixelFormat = 1;

  void Init(std::uint8_t pixelFormat, std::int16_t stampHalf);
  void SetFileName(const std::string& name);
  // Splits the file into blocks. Throws platform::FileError when the file cannot be read.
  void LoadBlocks();
  // Splits file contents held in memory into blocks (what LoadBlocks does after reading).
  void SplitBlocks(std::span<const std::uint8_t> bytes);
  void ScanHeader();
  void ParseApertureDefinitions();
  // Reads the layer's aperture list (nothing for an empty name). Throws ApertureListError.
  void LoadApertureList(const std::string& fileName);
  void PrepareStamps();
  // Draws every block onto the canvas: coordinates become pixels
  // round((X + offsetX - MinX) x Resolution), Resolution = resolutionTenth x 10.
  void Draw(platform::Canvas& canvas, platform::Colour colour, double offsetX, double offsetY, double resolutionTenth);
  // What Draw paints, recorded and not replayed: the same modal state carries over as after a
  // Draw. The list is never changed again, so it can be replayed from any thread.
  std::shared_ptr<const DisplayList> Record(platform::Colour colour, double offsetX, double offsetY, double resolutionTenth);
  void Release();

  // Puts the modal state back to what it was when Draw was first called, as for a fresh object
  // (the export draws each band as a new object would).
  void ResetDrawState();
  // The file asked for more step-and-repeat copies than the engine expands.
  bool RepeatsCut() const { return Blocks.RepeatsCut(); }
  // Interpretations made so far (replays excluded); for tests and measurements.
  std::uint64_t Interpretations() const { return interpretations_; }
  // The D-codes the drawings so far selected that no aperture defines, in order.
  const std::set<int>& UndefinedSelected() const { return undefinedSelected_; }

  // The last values read after "X" and "Y", and their values before the current block.
  double LastX = 0, LastY = 0, PrevX = 0, PrevY = 0;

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
