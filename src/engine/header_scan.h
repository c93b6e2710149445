#pragma once

#include "engine/block_list.h"
#include "engine/gerber_layer.h"

namespace engine {

// What a walk over a file's blocks finds before anything is drawn.
struct HeaderScan {
  GerberFormat format;   // as the file's last format and unit statements leave it
  bool absolute = true;  // as its last G90/G91 or format statement leaves it
  Extents extents;       // an empty file: (0, 0) to (0.35, 0.35)
};

// Scans the blocks for the format, the units and the extents of what is drawn or flashed,
// starting from `assumed` for what the file does not state. A coordinate of exactly 0 counts
// only where something is drawn or flashed there; strokes count from the point they start at,
// and arcs with their bulge, as the interpreter draws them. Apertures play no part.
HeaderScan ScanHeader(const BlockList& blocks, const GerberFormat& assumed);

}  // namespace engine
