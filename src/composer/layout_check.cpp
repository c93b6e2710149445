/*
 * Builds the warning text for a job. It reports boards outside the plotting area, pairs of
 * overlapping boards, layer files that do not look like Gerber, and an export whose film would be
 * empty. Each layer file is sniffed from its first 4096 bytes, and each distinct path is checked
 * only once. Lengths are printed in the unit the settings select.
 */
#include "composer/layout_check.h"

#include "composer/file_kinds.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/files.h"
#include "units/length.h"

namespace composer {

namespace {

// Inch mode prints four decimals; otherwise the value is converted to mm and printed with three,
// e.g. 1 inch becomes "25.400 mm".
std::string Length(double inches, const Settings& s) {
  char text[32];
  std::snprintf(text, sizeof text, s.InchMode() ? "%.4f inch" : "%.3f mm", s.InchMode() ? inches : units::InchesToMm(inches));
  return text;
}

// `slot` is 1-based, e.g. slot 3 named "Solder top" gives "Solder top (3)".
std::string LayerName(const Settings& s, int slot) {
  return s.layerNames[static_cast<std::size_t>(slot - 1)] + " (" + std::to_string(slot) + ")";
}

// True when `word` occurs at the very start of the text or right after a CR or LF. In
// "M48\nT1C0.8" the T after the newline counts as starting a line.
bool StartsLine(const std::string& text, const std::string& word) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r') return true;
  }
  return false;
}

}  // namespace

// A read failure becomes the returned message. The checks run in order: empty file, a "BM" picture
// header, drill-file signs, and then the absence of any '*'.
std::string CheckLayerFile(const std::string& path) {
  std::string head;
  try {
    const std::vector<std::uint8_t> bytes = platform::ReadRegularFilePrefix(path, 4096, "layer file");
    head.assign(bytes.begin(), bytes.end());
  } catch (const std::exception& e) {
    return e.what();
  }
  if (head.empty()) return path + " is empty";
  if (head.compare(0, 2, "BM") == 0) return path + " is a BMP picture, not Gerber (convert it with pixfilm)";
  // A drill file opens with its header "M48" or lists tools "T1C0.8" with no Gerber statement.
  const bool gerberStatement = head.find('*') != std::string::npos;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
  // The fallback catches a drill file without an M48 header: no '*' anywhere, a line beginning
  // with T, and a C somewhere in the head.
  if (LooksLikeExcellon(bytes) || (!gerberStatement && StartsLine(head, "T") && head.find('C') != std::string::npos)) {
    return path + " is an Excellon drill file, not Gerber (panelize it with filmsetter drill)";
  }
  if (!gerberStatement) return path + " is not Gerber: no statement ends with *";
  return {};
}

std::array<bool, kLayerSlots> AllLayers() {
  std::array<bool, kLayerSlots> all{};
  all.fill(true);
  return all;
}

// Coordinates are in inches. Boards whose edges only touch count as apart, because the comparisons
// use <=. Every pair is compared once, with j always greater than k.
std::vector<std::string> CheckLayout(const Job& job, const Settings& settings,
                                     const std::array<bool, kLayerSlots>& layers, bool forExport) {
  std::vector<std::string> warnings;
  const std::size_t n = job.boards.size();
  for (std::size_t k = 0; k < n; ++k) {
    const Board& b = job.boards[k];
    if (b.posX < 0 || b.posY < 0 || b.posX + b.sizeX > settings.areaWidth || b.posY + b.sizeY > settings.areaHeight) {
      warnings.push_back("Board " + std::to_string(k + 1) + " (" + Length(b.posX, settings) + ", " +
                         Length(b.posY, settings) + ", " + Length(b.sizeX, settings) + " x " +
                         Length(b.sizeY, settings) + ") lies outside the plotting area of " +
                         Length(settings.areaWidth, settings) + " x " + Length(settings.areaHeight, settings));
    }
    for (std::size_t j = k + 1; j < n; ++j) {
      const Board& o = job.boards[j];
      const bool apart = b.posX + b.sizeX <= o.posX || o.posX + o.sizeX <= b.posX || b.posY + b.sizeY <= o.posY ||
                         o.posY + o.sizeY <= b.posY;
      if (!apart) warnings.push_back("Boards " + std::to_string(k + 1) + " and " + std::to_string(j + 1) + " overlap");
    }
  }
  // Each file once, however many copies and slots name it.
  std::set<std::string> checked;
  bool anyFile = false;
  for (const Board& b : job.boards) {
    for (int slot = 1; slot <= kLayerSlots; ++slot) {
      if (!layers[static_cast<std::size_t>(slot - 1)] || !b.HasFile(slot)) continue;
      // Set before the per-path check, so a file that is unreadable or a repeat still counts as
      // present for the empty-film test.
      anyFile = true;
      if (!checked.insert(b.File(slot)).second) continue;
      if (std::string problem = CheckLayerFile(b.File(slot)); !problem.empty()) {
        warnings.push_back("Layer " + LayerName(settings, slot) + ": " + problem);
      }
    }
  }
  if (forExport && !anyFile) {
    std::string list;
    for (int slot = 1; slot <= kLayerSlots; ++slot) {
      // Lists the selected slots, e.g. "1, 3". When no slot is selected the message shows
      // "(none)".
      if (layers[static_cast<std::size_t>(slot - 1)]) list += (list.empty() ? "" : ", ") + std::to_string(slot);
    }
    warnings.push_back("The film would be empty: no board has a file in layer " + (list.empty() ? "(none)" : list));
  }
  return warnings;
}

std::string SlotReplacedWarning(const Board& board, int boardNumber, int slot, const std::string& newFile,
                                const Settings& settings) {
  // The warning names the board's 1-based number together with the old and the new path.
  if (!board.HasFile(slot) || board.File(slot) == newFile) return {};
  return "Layer " + LayerName(settings, slot) + " of board " + std::to_string(boardNumber) + " held " + board.File(slot) +
         "; it now holds " + newFile;
}

}  // namespace composer
