#pragma once

#include <array>
#include <optional>
#include <vector>

#include "composer/board.h"
#include "composer/settings.h"
#include "platform/canvas.h"

namespace composer {

// The box of a set of boards on the plotting area (inches, Y down).
struct BoardsBox {
  double minX = 0, minY = 0, maxRight = 0, maxBottom = 0;
};

// The box of the boards that have a file in one of the selected layer slots; nothing when no
// board has.
std::optional<BoardsBox> SelectedBoardsBox(const std::vector<Board>& boards, const std::array<bool, kLayerSlots>& layers);
// The box of all boards; nothing when there are none.
std::optional<BoardsBox> AllBoardsBox(const std::vector<Board>& boards);

// Where the technological frame lies around a box of boards, on the film (inches): the boards
// move right and down by the left or top strip and the gap, and the frame's four strips close
// round them at the gap's distance.
struct TechFrame {
  double shiftX = 0, shiftY = 0;  // how far the boards move on the film
  // The frame's inside and outside edges, the boards moved.
  double innerLeft = 0, innerTop = 0, innerRight = 0, innerBottom = 0;
  double outerLeft = 0, outerTop = 0, outerRight = 0, outerBottom = 0;
};
TechFrame FrameAround(const BoardsBox& boards, const TechArea& tech);

// Paints the frame's four strips in black at `pixelsPerInch`.
void DrawTechFrame(platform::Canvas& canvas, const TechFrame& frame, double pixelsPerInch);

}  // namespace composer
