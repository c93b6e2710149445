#include "composer/layer_files.h"

#include <algorithm>

namespace composer {

std::shared_ptr<engine::GerberFile> LayerFiles::Get(const Board& board, int slot) {
  const engine::GerberFormat format = board.format.ForEngine();
  auto& file = files_[{board.File(slot), board.Apertures(slot), format.integerDigits, format.decimalDigits,
                       format.trailingZeros, format.metric}];
  if (!file) file = engine::GerberFile::Load(board.File(slot), format, board.Apertures(slot));
  return file;
}

std::optional<BoardsBox> SelectedBoardsBox(const std::vector<Board>& boards, const std::array<bool, kLayerSlots>& layers) {
  BoardsBox box{5000, 5000, -5000, -5000};
  for (int slot = 1; slot <= kLayerSlots; ++slot) {
    if (!layers[static_cast<std::size_t>(slot - 1)]) continue;
    for (const Board& b : boards) {
      if (!b.HasFile(slot)) continue;
      box.minX = std::min(box.minX, b.posX);
      box.minY = std::min(box.minY, b.posY);
      box.maxRight = std::max(box.maxRight, b.posX + b.sizeX);
      box.maxBottom = std::max(box.maxBottom, b.posY + b.sizeY);
    }
  }
  if (box.minX > box.maxRight || box.minY > box.maxBottom) return std::nullopt;
  return box;
}

}  // namespace composer
