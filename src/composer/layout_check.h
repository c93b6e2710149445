#pragma once

#include <array>
#include <string>
#include <vector>

#include "composer/job.h"
#include "composer/settings.h"

namespace composer {

// Layout checks: what in a job would make a film other than the one its operator meant. They
// warn; the front end decides whether to go on (the export refuses unless told to go on).

// Why the file named as a layer is not Gerber artwork (an Excellon drill file, a BMP picture,
// text without Gerber statements, a file that cannot be read); empty when it looks like Gerber.
std::string CheckLayerFile(const std::string& path);

// The warnings for the boards of a job: a board that lies (partly) outside the plotting area,
// two boards that overlap, a layer file in `layers` that is not Gerber, and, when `forExport`,
// a film that would be empty (no board has a file in any of `layers`). Boards are named by
// their 1-based number.
std::vector<std::string> CheckLayout(const Job& job, const Settings& settings,
                                     const std::array<bool, kLayerSlots>& layers, bool forExport);

// Every layer slot.
std::array<bool, kLayerSlots> AllLayers();

// The warning when a file is put into a slot of a board that already holds another (empty when
// the slot was empty or held the same file).
std::string SlotReplacedWarning(const Board& board, int boardNumber, int slot, const std::string& newFile,
                                const Settings& settings);

}  // namespace composer
