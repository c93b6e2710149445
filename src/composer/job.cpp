/*
 * Keeps a job's boards: each board is a Gerber file placed on the plotting area, with one file per
 * layer slot. Boards are added after their file has been scanned for its extents, and edits act on
 * the board chosen by index or on those flagged active. The activeLayer and boardSelected fields
 * steer which slot and which boards these edits touch. Panelize copies the active board into a
 * grid, and marks are boards that repeat one file in every slot.
 */
#include "composer/job.h"

#include <sys/stat.h>

#include "composer/job_file.h"
#include "engine/gerber_file.h"

namespace composer {

ScanResult ScanGerber(const std::string& path, const DataFormat& format) {
  // A file that asks for more copies than any film holds is refused now, not at the export.
  const auto gerber = engine::GerberFile::Load(path, format.ForEngine());
  return ScanResult{gerber->MinX(), gerber->MinY(), gerber->MaxX(), gerber->MaxY()};
}

int Job::ActiveIndex() const {
  // Searches from the end, so when several boards are active the last one counts.
  for (int i = static_cast<int>(boards.size()) - 1; i >= 0; --i) {
    if (boards[static_cast<std::size_t>(i)].active) return i;
  }
  return -1;
}

void Job::Select(int index) {
  for (Board& b : boards) b.active = false;
  // An index out of range leaves no board active and does not change boardSelected.
  if (index >= 0 && index < static_cast<int>(boards.size())) {
    boards[static_cast<std::size_t>(index)].active = true;
    boardSelected = true;
  }
}

void CheckStoredPath(const std::string& path, const std::string& what) {
  if (path.size() <= kMaxStoredPath) return;
  throw JobFileError("The " + what + " " + path + " has a path of " + std::to_string(path.size()) +
                     " characters; a job file keeps paths of at most " + std::to_string(kMaxStoredPath) +
                     ". Move it or give it a shorter name; nothing was changed.");
}

int Job::InsertBoard(const std::string& path, units::Length x, units::Length y) {
  CheckStoredPath(path, "Gerber file");
  // The scan first: a file that cannot be read leaves no half-made board behind.
  const ScanResult scan = ScanGerber(path, dataFormat);
  // The new board is appended as the only active board. Its origin is the scanned lower-left
  // corner, and its size is the span of the scan.
  for (Board& b : boards) b.active = false;
  Board board;
  board.format = dataFormat;
  board.active = true;
  board.caption = path;
  board.sizeX = scan.maxX - scan.minX;
  board.sizeY = scan.maxY - scan.minY;
  board.originX = scan.minX;
  board.originY = scan.minY;
  board.posX = x.ToInches();
  board.posY = y.ToInches();
  // An out-of-range active layer is reset to slot 1 for good, not only for this insert.
  if (activeLayer < 1 || activeLayer > kLayerSlots) activeLayer = 1;
  board.gerberFile[static_cast<std::size_t>(activeLayer - 1)] = path;
  boards.push_back(std::move(board));
  boardSelected = true;
  return static_cast<int>(boards.size()) - 1;
}

void Job::AddLayerFile(const std::string& path, int board) {
  // A negative board means every active board; when nothing has been selected, that form does
  // nothing.
  if (!boardSelected && board < 0) return;
  CheckStoredPath(path, "Gerber file");
  const std::size_t slot = static_cast<std::size_t>(activeLayer - 1);
  for (int i = 0; i < static_cast<int>(boards.size()); ++i) {
    Board& b = boards[static_cast<std::size_t>(i)];
    // The slot comes from activeLayer, which is used here without a range check.
    if (board >= 0 ? i == board : b.active) b.gerberFile[slot] = path;
  }
}

void Job::DeleteActive() {
  if (!boardSelected) return;
  // Removes every active board, then makes the last remaining board active.
  std::erase_if(boards, [](const Board& b) { return b.active; });
  if (!boards.empty()) boards.back().active = true;
}

void Job::Clear(bool resetName) {
  boards.clear();
  if (resetName) {
    name = kNoName;
    boardSelected = false;
  }
}

int Job::Panelize(int repeatX, int repeatY, units::Length distanceX, units::Length distanceY, double areaWidth,
                  double areaHeight) {
  const int source = ActiveIndex();
  // Nothing happens without an active board or when both repeats are zero.
  if (!boardSelected || source < 0 || (repeatX == 0 && repeatY == 0)) return 0;
  const Board original = boards[static_cast<std::size_t>(source)];
  std::vector<Board> copies;
  // The grid holds (repeatX+1) × (repeatY+1) places, and the original board keeps place (0,0).
  // Each step is the board's size plus the gap: with sizeX 2, a gap of 0.1 and posX 1, i = 2 gives
  // x = 5.2.
  for (int i = 0; i <= repeatX; ++i) {
    for (int j = 0; j <= repeatY; ++j) {
      if (i == 0 && j == 0) continue;
      const double x = (original.sizeX + distanceX.ToInches()) * i + original.posX;
      const double y = (original.sizeY + distanceY.ToInches()) * j + original.posY;
      // Copies placed outside the area are left out, so the count returned can be lower than the
      // grid.
      if (!(x < areaWidth && y < areaHeight)) continue;
      Board copy = original;
      copy.posX = x;
      copy.posY = y;
      copy.active = false;
      copy.locked = true;
      copy.caption = original.caption.substr(0, 64);
      copies.push_back(std::move(copy));
    }
  }
  // The copies go straight after the source board, locked and inactive, which moves every later
  // index.
  boards.insert(boards.begin() + source + 1, copies.begin(), copies.end());
  return static_cast<int>(copies.size());
}

void Job::MoveTo(int board, units::Length x, units::Length y) {
  if (board < 0 || board >= static_cast<int>(boards.size())) return;
  boards[static_cast<std::size_t>(board)].posX = x.ToInches();
  boards[static_cast<std::size_t>(board)].posY = y.ToInches();
}

void Job::RelativeMove(units::Length dx, units::Length dy) {
  for (Board& b : boards) {
    // Only locked boards move.
    if (!b.locked) continue;
    b.posX += dx.ToInches();
    b.posY += dy.ToInches();
  }
}

void Job::SetLocked(int board, bool locked) {
  for (int i = 0; i < static_cast<int>(boards.size()); ++i) {
    if (board < 0 || i == board) boards[static_cast<std::size_t>(i)].locked = locked;
  }
}

std::vector<MarkEntry> Job::DefinedMarks(const Settings& settings) {
  std::vector<MarkEntry> marks;
  for (const MarkEntry& m : settings.marks) {
    // The list ends at the first entry whose name is empty or starts with a space.
    if (m.name.empty() || m.name.front() == ' ') break;
    marks.push_back(m);
  }
  return marks;
}

int Job::InsertMark(const MarkEntry& mark, units::Length x, units::Length y) {
  // Returns -1, adding nothing, for a path of one character or less, text over kMaxMarkText, or
  // anything other than a regular file larger than 9 bytes.
  if (mark.path.size() <= 1 || mark.path.size() > kMaxMarkText || mark.name.size() > kMaxMarkText) return -1;
  struct stat st {};
  if (::stat(mark.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 9) return -1;
  // InsertBoard may reset activeLayer, so the operator's layer is put back afterwards.
  const int saved = activeLayer;
  const int index = InsertBoard(mark.path, x, y);
  activeLayer = saved;
  Board& board = boards[static_cast<std::size_t>(index)];
  board.isMark = true;
  board.markName = mark.name;
  // A mark draws the same file in every slot and has no aperture files.
  for (std::size_t i = 0; i < kLayerSlots; ++i) {
    board.gerberFile[i] = mark.path;
    board.apertureFile[i].clear();
  }
  return index;
}

}  // namespace composer
