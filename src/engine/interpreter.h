#pragma once

#include <cstdint>
#include <array>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/display_list.h"
#include "engine/gerber_layer.h"
#include "engine/numbers.h"
#include "platform/canvas.h"

namespace engine {

// Where a walk over a file's blocks stands: the modes in force and the current point.
struct WalkState {
  std::uint8_t darkPolarity = 1;
  std::uint8_t macroExposure = 0;
  platform::Colour backColour = platform::kWhite;
  std::int32_t currentDCode = 10;
  std::int32_t gMode = 0, dMode = 0;
  std::uint8_t arcMode = 0, multiQuadrant = 0, regionOpen = 0;
  bool counterClockwise = false;
  double penWidth = 0;              // pixels, the width change included
  double curX = 0, curY = 0;        // the current point, inches, the repeat offset included
  double incX = 0, incY = 0;        // incremental coordinates summed so far
  double repeatOffsetX = 0, repeatOffsetY = 0;
  double arcI = 0, arcJ = 0;        // the centre offsets of the block, inches
  double pixX = 0, pixY = 0;        // the current point, pixels
  // The last values read after "X" and "Y", and their values before the current block.
  double lastX = 0, lastY = 0, prevX = 0, prevY = 0;
};

// One walk over a loaded file that records what it draws at one resolution and offset. The
// file is only read, and the walk's state is the interpreter's own, so that any number of
// interpreters can walk one file at once.
class Interpreter {
 public:
  Interpreter(const GerberLayer& layer, const RenderParameters& parameters, DisplayList& list);

  // Walks every block, recording into the list. Stops early once the list holds more than
  // kRecordedCallLimit calls.
  void Run();

  // The state the walk ended in.
  const WalkState& State() const { return s_; }
  // The D-codes the walk selected that no aperture defines, in order.
  const std::set<int>& UndefinedSelected() const { return undefinedSelected_; }

 private:
  // Coordinates (interpreter.cpp).
  struct Changes {
    bool hasX = false, hasY = false, changedX = false, changedY = false;
  };
  Changes UpdateCurrentPoint(std::string_view text, bool arcOffsets);
  platform::Point NewPixel() const {
    return {RoundPixel((s_.curX + offX_) * resolution_), RoundPixel((s_.curY + offY_) * resolution_)};
  }
  platform::Point PenStart() const { return {RoundPixel(s_.pixX), RoundPixel(s_.pixY)}; }
  bool VisitBlock(const Block& block, std::uint64_t index, std::uint64_t total);

  // Widths (interpreter.cpp).
  double ApertureWidth(int dcode, bool& defined) const;
  double WorkOutApertureWidth(int dcode, bool& defined) const;
  void Select(int dcode);
  void AddWidthChange();

  // Flashes (flashes.cpp).
  void Flash(int dcode, double x, double y, platform::Colour colour);
  void Obround(platform::Point c, int w, int h, platform::Colour colour);
  // A standard aperture with a hole, composed once per D-code: the outer figure, then the hole
  // (parameter `hole` on): a disc when only its diameter is given, else a rectangle.
  template <typename Outer>
  void FlashHoled(int dcode, platform::Point c, platform::Colour colour, const std::vector<double>& p, std::size_t hole,
                  Outer&& outer);
  // A flash of an aperture without holes: its shapes about the flash point are built once per
  // D-code; a small figure is recorded as one shared figure at c, a large one as its shapes.
  template <typename Build>
  void FlashPlain(int dcode, platform::Point c, platform::Colour colour, Build&& build);
  struct PlainFlash;
  void DrawPlainFlash(PlainFlash& flash, platform::Point c, platform::Colour colour);
  // The vertices of a standard "P" polygon about c (none for fewer than three).
  std::vector<platform::Point> PolygonVertices(const std::vector<double>& params, platform::Point c, int grow = 0) const;
  // Holes punched into flashed pads at the end of the walk.
  void Punch();
  bool TakesHole() const;

  // Macro apertures (macro_figures.cpp): the figure of a macro aperture for the exposure in
  // force, composed once per D-code and exposure.
  std::uint32_t MacroFigure(int dcode, bool& drawn);

  // Strokes (strokes.cpp).
  int StrokePenWidth() const;
  // A draw with a convex aperture other than a circle paints the aperture swept along the
  // segment; false when the current aperture is not such a shape.
  bool SweptStroke(platform::Point s, platform::Point e);
  void StraightStroke(platform::Point s, platform::Point e);
  void ArcBlock(const Changes& changes, platform::Point s, platform::Point e);
  // The arc's centre (real) for end pixel e and offsets (i, j) in pixels.
  void ArcCentre(platform::Point e, double i, double j, double& cx, double& cy) const;

  // Regions (region_fill.cpp).
  void RegionAdd(std::string_view text);
  void RegionFill();
  std::vector<platform::Point> ArcPoints(const platform::Rect& box, platform::Point first, platform::Point second) const;

  // Step-and-repeat copies (interpreter.cpp).
  struct CopyState {
    WalkState walk;
    platform::Colour current;
    double baseWidth;
    // Alike as the state after two copies: all the same but where the current point lies.
    bool SameAs(const CopyState& o) const;
  };
  struct Group {
    bool active = false;
    std::size_t firstOp = 0, firstPoint = 0, secondOp = 0, secondPoint = 0;
    CopyState afterFirst{};
    platform::Point shift;
  };
  Walk RepeatMarker(const Block& block);
  CopyState Snapshot() const { return CopyState{s_, current_, baseWidth_}; }
  void Restore(const CopyState& state);
  // A new copy of a step-and-repeat block: its coordinates are shifted from here on, and so is
  // the current point, so that a flash or draw before the copy's first coordinate lands in the
  // copy too.
  void MoveRepeat(double x, double y);

  const GerberLayer& layer_;
  const RenderParameters& parameters_;
  DisplayList& list_;
  const bool composer_;
  const double resolution_;
  const double unitScale_;
  const NumberFormat format_;
  const platform::Colour dark_;
  const double offX_, offY_;  // inches added to file coordinates: the offset less the origin

  WalkState s_;
  platform::Colour current_;  // the colour of dark polarity, or of clear
  double baseWidth_ = 0;      // the aperture's own stroke width, before the width change
  Group group_;
  std::vector<platform::Point> outline_;
  std::vector<platform::Point> holes_;
  std::map<std::pair<int, int>, std::pair<std::uint32_t, int>> macroFigures_;  // (dcode, exposure in) -> (figure, out)
  std::map<int, std::uint32_t> standardFigures_;
  struct CachedWidth {
    bool known = false, defined = false;
    double width = 0;
  };
  mutable std::array<CachedWidth, kLastDCode + 1> widths_{};
  struct PlainFlash {
    Figure shapes;            // about the flash point
    bool shareable = false;   // small enough to be one shared figure
    bool shared = false;      // recorded as figure `figure` of the list
    std::uint32_t figure = 0;
    int flashes = 0;          // flashes drawn as shapes so far
  };
  static constexpr int kFlashesToShare = 8;
  std::map<int, PlainFlash> plainFlashes_;
  std::set<int> undefinedSelected_;
};

}  // namespace engine
