/*
 * Caches loaded Gerber files by path, aperture list and engine format, so boards that share all of
 * these share a single loaded file.
 */
#include "composer/layer_files.h"

#include <algorithm>

namespace composer {

std::shared_ptr<engine::GerberFile> LayerFiles::Get(const Board& board, int slot) {
  const engine::GerberFormat format = board.format.ForEngine();
  auto& file = files_[{board.File(slot), board.Apertures(slot), format.integerDigits, format.decimalDigits,
                       format.trailingZeros, format.metric}];
  // operator[] has already inserted an empty entry, so if Load throws the entry stays empty and
  // the next Get tries the load again.
  if (!file) file = engine::GerberFile::Load(board.File(slot), format, board.Apertures(slot));
  return file;
}

}  // namespace composer
