#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/macros.h"
#include "platform/error.h"

namespace engine {

// Shapes of apertures from aperture lists, as the aperture table names them.
enum class Shape : std::uint8_t { None = 0, Round, Square, Rectangle, Octagon, Oblong, Thermal, Target, Custom };

// Where an aperture came from.
enum class ApertureKind : std::uint8_t {
  List = 0,      // an aperture list file; sizes in inches
  Standard = 1,  // "%ADD" with C, R, O or P; sizes stay as written, in file units
  Macro = 2,     // "%ADD" of an aperture macro
};

inline constexpr int kFirstDCode = 10;
inline constexpr int kLastDCode = 999;

struct ApertureRecord {
  bool defined = false;
  ApertureKind kind = ApertureKind::List;
  Shape shape = Shape::None;
  double third = 0;
  double sizeY = 0;
  double sizeX = 0;
  PrimitiveTable primitives;    // macro apertures
  std::string macroName;        // matched in full against the macro definitions
  std::string paramText;        // standard: "C,"... and at most six pieces; macro: every argument
  std::vector<double> params;   // macro variables, $n at index n
};

// The numbers of a standard aperture: the text after "C,", "R,", "O," or "P," cut at every "X".
std::vector<double> StandardParameters(std::string_view paramText);

// Macro arguments "0.05X0.025" into $1, $2, ... (index 1 on).
std::vector<double> ParseParameters(std::string_view text);

// An aperture list line whose shape or header field is not an integer.
class ApertureListError : public platform::Error {
 public:
  using platform::Error::Error;
};

// One parsed aperture list line.
struct ListLine {
  bool aperture = false;  // a D-code from 10 to 9999 with a known shape
  int first = 0, last = 0;
  Shape shape = Shape::None;
  double sizeX = 0, sizeY = 0;
};

// Parses a line of an aperture list. `divisor` is the unit divisor, changed by a header line
// that names centimetre-like units. Throws ApertureListError for a non-integer shape field.
ListLine ParseListLine(std::string_view line, double& divisor);

// Reads an aperture list file into the table (D10..D999). A file that cannot be opened defines
// nothing. Throws ApertureListError (naming the file and line) for a malformed line.
void LoadApertureListFile(const std::string& fileName, std::array<ApertureRecord, kLastDCode + 1>& table);

// True when the file at `fileName` is an aperture list that can be replaced by an edited one: it
// is missing or empty, is named ".Env", or reads as a list that defines at least one aperture.
// Anything else (a CAM report, a Gerber file, notes) is no list to write over.
bool IsReplaceableApertureList(const std::string& fileName);

// The composer's aperture table row (sizes in mils).
struct ApertureTableRow {
  ApertureKind kind = ApertureKind::List;
  int shape = 0;  // Shape
  double sizeX = 0, sizeY = 0, third = 0;
  std::string customName;
};

// Writes the aperture table as an aperture list file (atomically). `table` and `edited` hold
// D10..D999 at index D.
void WriteApertureList(const std::string& fileName, const std::vector<ApertureTableRow>& table,
                       const std::vector<bool>& edited);

}  // namespace engine
