/*
 * Finds the bounding box of a job's boards on the plotting area, works out where the technological
 * frame lies around such a box, and paints that frame. BoxOf does the box for both public entry
 * points; it counts either every board or only the boards that hold a file in a selected layer
 * slot. FrameAround turns a box and the technological-area settings into the frame's inner and
 * outer edges and the shift the boards take, all in inches. DrawTechFrame converts those edges to
 * pixels at the caller's scale and fills the strips.
 */
#include "composer/plotting_geometry.h"

#include <algorithm>
#include <cmath>

namespace composer {

namespace {

std::optional<BoardsBox> BoxOf(const std::vector<Board>& boards, const std::array<bool, kLayerSlots>* layers) {
  // The box starts inverted, with each minimum above each maximum, so the first board counted sets
  // all four edges. For example, boards at posX 1 with sizeX 2 and at posX 4 with sizeX 1 give
  // minX 1 and maxRight 5.
  BoardsBox box{5000, 5000, -5000, -5000};
  for (const Board& b : boards) {
    bool shown = layers == nullptr;
    // Slot n reads layers[n-1]. A board counts as soon as one slot is both selected and holds a
    // file, and the loop stops there.
    for (int slot = 1; !shown && slot <= kLayerSlots; ++slot) shown = (*layers)[static_cast<std::size_t>(slot - 1)] && b.HasFile(slot);
    if (!shown) continue;
    box.minX = std::min(box.minX, b.posX);
    box.minY = std::min(box.minY, b.posY);
    box.maxRight = std::max(box.maxRight, b.posX + b.sizeX);
    box.maxBottom = std::max(box.maxBottom, b.posY + b.sizeY);
  }
  // When no board was counted, the box is still inverted and this test returns nothing.
  if (box.minX > box.maxRight || box.minY > box.maxBottom) return std::nullopt;
  return box;
}

}  // namespace

std::optional<BoardsBox> SelectedBoardsBox(const std::vector<Board>& boards, const std::array<bool, kLayerSlots>& layers) {
  return BoxOf(boards, &layers);
}

std::optional<BoardsBox> AllBoardsBox(const std::vector<Board>& boards) { return BoxOf(boards, nullptr); }

TechFrame FrameAround(const BoardsBox& boards, const TechArea& t) {
  TechFrame f;
  const double left = t.left.ToInches(), top = t.top.ToInches();
  // The boards move by the gap plus the left strip. For example, a distance of 0.25 and a left
  // strip of 0.1 give a shift of 0.35 inch.
  f.shiftX = (t.distance + t.left).ToInches();
  f.shiftY = (t.distance + t.top).ToInches();
  f.outerLeft = boards.minX;
  f.outerTop = boards.minY;
  f.outerRight = boards.maxRight + (t.left + t.right + t.distance * 2).ToInches();
  f.outerBottom = boards.maxBottom + (t.top + t.bottom + t.distance * 2).ToInches();
  f.innerLeft = boards.minX + left;
  f.innerTop = boards.minY + top;
  f.innerRight = boards.maxRight + (t.left + t.distance * 2).ToInches();
  f.innerBottom = boards.maxBottom + (t.top + t.distance * 2).ToInches();
  return f;
}

void DrawTechFrame(platform::Canvas& canvas, const TechFrame& f, double scale) {
  // Rounds inches × scale to the nearest pixel and clamps the result to ±1e9, so the conversion to
  // int stays in range.
  auto px = [&](double inches) { return static_cast<int>(std::clamp<double>(std::nearbyint(inches * scale), -1e9, 1e9)); };
  canvas.pen.colour = canvas.brush.colour = platform::kBlack;
  canvas.pen.width = 1;
  canvas.brush.style = platform::BrushStyle::Solid;
  // The four rectangles are the left, top, right and bottom strips, in that order. Each runs from
  // an outer edge to the matching inner edge, and since pen and brush are both black, each strip
  // is filled solid.
  canvas.Rectangle(px(f.outerLeft), px(f.outerTop), px(f.innerLeft), px(f.outerBottom));
  canvas.Rectangle(px(f.outerLeft), px(f.outerTop), px(f.outerRight), px(f.innerTop));
  canvas.Rectangle(px(f.innerRight), px(f.outerTop), px(f.outerRight), px(f.outerBottom));
  canvas.Rectangle(px(f.outerLeft), px(f.innerBottom), px(f.outerRight), px(f.outerBottom));
}

}  // namespace composer
