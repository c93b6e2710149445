#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "composer/board.h"
#include "engine/gerber_file.h"

namespace composer {

// The layer files of a job, each loaded once however many boards show it (the same file with
// the same aperture list and data format).
class LayerFiles {
 public:
  // The board's file in `slot`, loaded on first use. Throws what GerberFile::Load throws.
  std::shared_ptr<engine::GerberFile> Get(const Board& board, int slot);

 private:
  std::map<std::tuple<std::string, std::string, int, int, int, bool>, std::shared_ptr<engine::GerberFile>> files_;
};

}  // namespace composer
