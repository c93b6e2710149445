#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "composer/board.h"
#include "platform/error.h"
#include "units/length.h"

namespace composer {

class Job;

// Why a board cannot be imported in one step (a job file that is not one, a file it names that
// is missing or lies outside its folder, too many files); nothing was placed.
class BoardImportError : public platform::Error {
 public:
  using platform::Error::Error;
};

// The layer each slot takes when a whole board is imported: one layer name per slot ("Top
// copper", "Inner copper 2", "Bottom solder mask", ...; empty: the slot takes none).
using SlotMap = std::array<std::string, kLayerSlots>;
// Copper top to bottom (four inner layers), then masks, paste, legend and the profile.
SlotMap DefaultSlotMap();
// The layer names a slot map may hold, in the default map's order and the inner layers beyond.
std::vector<std::string> KnownLayerNames();
// The known layer name `text` spells in any case ("top COPPER" is "Top copper"), or empty.
std::string KnownLayerName(std::string_view text);
// The slot (1..18) the map gives a layer, compared in any case, or 0.
int SlotOfLayer(const SlotMap& slots, std::string_view layer);
// A Gerber job file by its name (".gbrjob" in any case).
bool IsGerberJobFileName(const std::string& path);

// What a Gerber file's attributes say of it, from its header: %TF.FileFunction (or KiCad's
// "G04 #@! TF.FileFunction" comment) and %TF.FilePolarity.
struct FileAttributes {
  std::string fileFunction;  // "Copper,L1,Top,Signal"; empty when the file does not say
  std::string polarity;      // "Positive", "Negative" or empty
};
FileAttributes ReadFileAttributes(std::string_view head);

// The layer a file function names ("Copper,L2,Inr" is "Inner copper 1", "Soldermask,Bot" is
// "Bottom solder mask"), or empty for a function no slot map names (drill maps, other data).
// `copperLayers`, when known from the job file, tells the last copper layer of a file that
// says only "L4".
std::string LayerOfFunction(std::string_view fileFunction, int copperLayers = 0);
// The layer the usual file names tell: Protel extensions (.GTL, .GBS, .G2, .GKO...), KiCad's
// "-F_Cu.gbr" (and the older "-F.Cu.gbr"), Eagle's "copper_top.gbr"; empty when none does.
std::string LayerOfFileName(std::string_view fileName);

// One file of a Gerber job file's list.
struct JobFileEntry {
  std::string path;          // as the job file writes it, relative to its folder
  std::string fileFunction;  // may be empty
  std::string polarity;
};
// A Gerber job file: the files it lists (none for the older Gerber-syntax job files and for
// JSON ones without "FilesAttributes").
struct GerberJobFile {
  std::vector<JobFileEntry> files;
  int copperLayers = 0;  // "GeneralSpecs" / "LayerNumber", when it says
};
inline constexpr std::size_t kMaxJobFileBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxBoardFiles = 200;
// Reads a Gerber job file's text. Throws BoardImportError when it is neither JSON nor the
// Gerber-syntax job file, lists more than kMaxBoardFiles files, or names a file by an absolute
// path or one that climbs out of its folder ("../").
GerberJobFile ParseGerberJobFile(std::string_view text);

// One Gerber file of the board and where it goes.
struct BoardFile {
  std::string path;
  std::string layer;  // the layer it is ("Top copper"), or empty when nothing tells
  std::string told;   // what told it: "file function Copper,L1,Top", "file name"
  bool negative = false;
  int slot = 0;        // 1..18, or 0: not placed
  std::string reason;  // why it was not placed
};

// A whole board, planned: its Gerber files in slot order (those not placed last), the master
// (the file that gives the board's size: the profile when there is one), the Excellon files
// beside them and what the operator should know.
struct BoardPlan {
  std::string source;  // the folder or job file
  std::vector<BoardFile> files;
  int master = -1;  // index into files
  std::vector<std::string> drillFiles;
  std::vector<std::string> warnings;
  std::vector<std::string> notes;
  int Placed() const;
};

// Plans the import of the board in a folder or described by a Gerber job file (a .gbrjob whose
// list is empty takes the Gerber files of its folder). Reads only the files' headers. Throws
// BoardImportError when there is nothing to place or the job file is refused, and
// platform::FileError when the folder or job file cannot be read.
BoardPlan PlanBoardImport(const std::string& folderOrJobFile, const SlotMap& slots);

// Plans one board from the files given (dropped on the window): each in the slot its layer
// has, files nothing tells in the free slots in the order given, Excellon files as drill files.
BoardPlan PlanBoardImportOfFiles(const std::vector<std::string>& paths, const SlotMap& slots);

// Places the plan as one new board (origin corner at x, y, as Job::MoveTo takes it) and names
// the slots it filled in `layerNames`. Returns the board's index. Throws what InsertBoard
// throws; the job is unchanged then.
int PlaceBoard(Job& job, const BoardPlan& plan, std::array<std::string, kLayerSlots>& layerNames, units::Length x,
               units::Length y);

}  // namespace composer
