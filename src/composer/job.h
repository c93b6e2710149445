#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "composer/board.h"
#include "units/length.h"
#include "composer/settings.h"

namespace composer {

inline constexpr const char* kNoName = "NONAME.WPR";

// The longest file path a job file stores for a board's layer or aperture list. A longer path
// is refused, never cut: a cut path names another file, or none.
inline constexpr std::size_t kMaxStoredPath = 250;
// Throws JobFileError naming the limit when `path` is longer than a job file stores; `what`
// names the file ("Gerber file", "aperture list").
void CheckStoredPath(const std::string& path, const std::string& what);

// What the engine's scan of a master file found: its extents in inches.
struct ScanResult {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// Scans a Gerber file with the given format (the file's own format statements win). Throws
// platform::FileError when the file cannot be read.
ScanResult ScanGerber(const std::string& path, const DataFormat& format);

// The job: the boards on the plotting area in insertion order, and what the main window keeps
// with them.
class Job {
 public:
  std::vector<Board> boards;
  std::string name = kNoName;    // the job file, its whole path; the window's caption
  bool boardSelected = false;    // a board was inserted, selected or loaded
  DataFormat dataFormat;         // the format new boards get
  int activeLayer = 1;           // 1..18

  // The active board (the last active one in job order), or -1.
  int ActiveIndex() const;
  // Makes board `index` the only active one.
  void Select(int index);

  // Inserts a board from its master Gerber file: scanned for size and origin, placed with its
  // top-left corner at (x, y), the file in the active layer slot. Nothing is added when the
  // scan fails (the error propagates). Returns the new board's index.
  int InsertBoard(const std::string& path, units::Length x = {}, units::Length y = {});
  // Puts a layer file into the active layer slot of every active board (or of one board).
  void AddLayerFile(const std::string& path, int board = -1);
  // Removes every active board; the last board (if any) becomes active.
  void DeleteActive();
  // Removes everything; `resetName` also gives the job its new name back.
  void Clear(bool resetName);

  // Repeats the active board in a grid: copies at (sizeX + distanceX) * i + posX and
  // (sizeY + distanceY) * j + posY for i = 0..repeatX, j = 0..repeatY except (0, 0), when they
  // start inside the plotting area (inches). Returns the number of copies.
  int Panelize(int repeatX, int repeatY, units::Length distanceX, units::Length distanceY, double areaWidth,
               double areaHeight);
  // Places a board's top-left corner; the lock does not prevent it.
  void MoveTo(int board, units::Length x, units::Length y);
  // Moves every locked board by (dx, dy).
  void RelativeMove(units::Length dx, units::Length dy);
  // Locks or unlocks one board (or all with board = -1).
  void SetLocked(int board, bool locked);

  // The marks that can be inserted: entries up to the first name that is empty or begins with
  // a blank.
  static std::vector<MarkEntry> DefinedMarks(const Settings& settings);
  // Inserts a mark as a board whose 18 slots all hold the mark file. Returns the board index,
  // or -1 when the mark file is unusable (path of at most one character, cannot be opened, 9
  // bytes or shorter).
  int InsertMark(const MarkEntry& mark, units::Length x = {}, units::Length y = {});
};

}  // namespace composer
