/*
 * Reads aperture list text files into the D-code table, decides whether a file may be overwritten,
 * writes the composer's table back as a list, and turns standard and macro parameter text into
 * numbers. LoadApertureListFile reads the lines and passes each through ParseListLine, which
 * splits them with Fields and converts them with Decimal and Integer. The unit divisor is carried
 * from line to line, so a header line changes the sizes of every line after it.
 * IsReplaceableApertureList loads into a scratch table, and WriteApertureList writes a header and
 * trailer that the loader reads back.
 */
#include "engine/apertures.h"

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/files.h"

namespace engine {

namespace {

// The value a decimal conversion reaches (0 when nothing converts).
double Decimal(std::string_view text) {
  // The copy gives strtod the terminating null that a string_view need not have.
  std::string s(text);
  return std::strtod(s.c_str(), nullptr);
}

// Strict integer conversion of a whole field.
bool Integer(std::string_view text, long& value) {
  // errno is cleared so that an out-of-range value shows as ERANGE, and the end pointer must reach
  // the end of the field, so "12a" fails.
  if (text.empty()) return false;
  std::string s(text);
  char* end = nullptr;
  errno = 0;
  value = std::strtol(s.c_str(), &end, 10);
  return errno == 0 && end == s.c_str() + s.size();
}

// Splits on spaces, tabs and carriage returns; a blank line gives no fields.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

}  // namespace

// Skips the two-character kind, then converts each piece between X's: "C,0.05X.025" gives {0.05,
// 0.025}, an empty piece gives 0, and text shorter than two characters gives nothing.
std::vector<double> StandardParameters(std::string_view paramText) {
  std::vector<double> values;
  if (paramText.size() < 2) return values;
  std::string_view rest = paramText.substr(2);
  std::size_t start = 0;
  for (;;) {
    const std::size_t x = rest.find('X', start);
    std::string piece(rest.substr(start, x == std::string_view::npos ? std::string_view::npos : x - start));
    if (!piece.empty() && piece.front() == '.') piece = "0" + piece;
    values.push_back(Decimal(piece));
    if (x == std::string_view::npos) break;
    start = x + 1;
  }
  return values;
}

// Index 0 is a placeholder so that $n sits at index n: "0.05X0.025" gives {0, 0.05, 0.025}, and
// empty text gives {0, 0}.
std::vector<double> ParseParameters(std::string_view text) {
  std::vector<double> params(1, 0.0);  // $0 unused
  std::size_t start = 0;
  for (;;) {
    const std::size_t x = text.find('X', start);
    std::string_view token = text.substr(start, x == std::string_view::npos ? std::string_view::npos : x - start);
    params.push_back(Decimal(token));
    if (x == std::string_view::npos) break;
    start = x + 1;
  }
  return params;
}

ListLine ParseListLine(std::string_view line, double& divisor) {
  ListLine result;
  const std::vector<std::string_view> fields = Fields(line);
  if (fields.empty()) return result;
  const double a = Decimal(fields[0]);
  // The first field reads as its leading number, so "10-15" gives 10 here. A first field of 2 or
  // above 9999 marks a header, and its second field must be an integer.
  if (a == 2 || a > 9999) {
    // A header line: "2 3 15" or "2 3 12" selects sizes in tenths of a millimetre-like unit.
    long b = 0;
    if (fields.size() < 2 || !Integer(fields[1], b)) throw ApertureListError("the second field is not an integer");
    // Only units 15 or 12 set the divisor to 2.54; nothing here sets it back to 1.
    if (b == 3 || b > 9999) {
      long unit = 0;
      if (fields.size() >= 3 && Integer(fields[2], unit) && (unit == 15 || unit == 12)) divisor = 2.54;
    }
    return result;
  }
  // A first field that is no number reads as 0 and is passed over like any code below 10.
  if (a < 10 || a > 9999) return result;
  result.first = static_cast<int>(std::nearbyint(a));
  result.last = result.first;
  const auto dash = fields[0].find('-');
  // A range "10-15" sets last to 15. With no digits after the dash, last is 0 and the loader's
  // loop defines nothing.
  if (dash != std::string_view::npos) result.last = static_cast<int>(Decimal(fields[0].substr(dash + 1, 5)));
  long code = 0;
  if (fields.size() < 2 || !Integer(fields[1], code)) throw ApertureListError("the shape field is not an integer");
  // Any other shape code gives a non-aperture line, which ends the list once an aperture has been
  // seen.
  switch (code) {
    case 0: case 15: result.shape = Shape::Round; break;
    case 1: result.shape = Shape::Square; break;
    case 2: result.shape = Shape::Rectangle; break;
    case 3: case 4: result.shape = Shape::Oblong; break;
    case 5: result.shape = Shape::Thermal; break;
    case 6: result.shape = Shape::Target; break;
    case 14: result.shape = Shape::Custom; break;
    case 16: result.shape = Shape::Octagon; break;
    default: return result;
  }
  result.aperture = true;
  // Sizes are divided by the divisor, so 25.4 under a "2 3 15" header becomes 10; missing fields
  // give 0.
  result.sizeX = fields.size() > 2 ? Decimal(fields[2]) / divisor : 0;
  result.sizeY = fields.size() > 3 ? Decimal(fields[3]) / divisor : 0;
  // A thermal's fifth field replaces sizeY only when it begins with a number.
  if (result.shape == Shape::Thermal && fields.size() > 4) {
    std::string s(fields[4]);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str()) result.sizeY = v / divisor;
  }
  if (result.shape == Shape::Custom) result.sizeY = result.sizeX;
  if (result.shape == Shape::Target) result.sizeY = 0;
  return result;
}

bool IsReplaceableApertureList(const std::string& fileName) {
  std::error_code ec;
  // A missing file, or one of size zero, can always be written over.
  if (!std::filesystem::exists(fileName, ec) || std::filesystem::file_size(fileName, ec) == 0) return true;
  if (fileName.size() >= 4) {
    std::string extension = fileName.substr(fileName.size() - 4);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".env") return true;
  }
  // A scratch table, so the check leaves no trace; any std::exception from the load counts as no
  // list.
  std::array<ApertureRecord, kLastDCode + 1> table{};
  try {
    LoadApertureListFile(fileName, table);
  } catch (const std::exception&) {
    return false;
  }
  return std::any_of(table.begin(), table.end(), [](const ApertureRecord& r) { return r.shape != Shape::None; });
}

void LoadApertureListFile(const std::string& fileName, std::array<ApertureRecord, kLastDCode + 1>& table) {
  // An empty name leaves the table unchanged.
  if (fileName.empty()) return;
  // Only a regular file of a sane size: a device or a planted giant file is refused by name.
  std::vector<std::string> lines;
  try {
    lines = platform::ReadTextLines(fileName, platform::kMaxApertureListBytes, "aperture list");
  } catch (const platform::FileError& e) {
    // A list that is not there reads as none, as it always has; any other refusal is an error.
    std::error_code ec;
    // The read failed because the file does not exist, so nothing is defined; any other failure is
    // rethrown as a list error.
    if (!std::filesystem::exists(fileName, ec)) return;
    throw ApertureListError(e.what());
  }
  double divisor = 1.0;
  bool seenAperture = false;
  int number = 0;
  for (const std::string& line : lines) {
    ++number;
    ListLine parsed;
    try {
      parsed = ParseListLine(line, divisor);
    } catch (const ApertureListError& e) {
      // Adds the file name and the 1-based line number to the parser's message.
      throw ApertureListError(fileName + ", line " + std::to_string(number) + ": " + e.what());
    }
    // Header lines before the first aperture are skipped, and the first non-aperture line after
    // one ends the list, so the "0" that begins the written trailer stops the reading.
    if (!parsed.aperture) {
      if (seenAperture) break;
      continue;
    }
    seenAperture = true;
    // The range is clamped to the table: "990-1005" defines D990..D999.
    const int first = std::max(parsed.first, kFirstDCode);
    const int last = std::min(parsed.last, kLastDCode);
    for (int d = first; d <= last; ++d) {
      ApertureRecord& r = table[static_cast<std::size_t>(d)];
      r = ApertureRecord{};
      r.defined = true;
      r.kind = ApertureKind::List;
      r.shape = parsed.shape;
      r.sizeX = parsed.sizeX;
      // Each record is reset whole; a square takes its X size as its Y size.
      r.sizeY = parsed.shape == Shape::Square ? parsed.sizeX : parsed.sizeY;
      r.third = 0;
    }
  }
}

void WriteApertureList(const std::string& fileName, const std::vector<ApertureTableRow>& table,
                       const std::vector<bool>& edited) {
  // When read back, "2 3 11" is a header whose unit is neither 15 nor 12, so the divisor stays 1.
  std::string text = "[<4\r\nin.pho\r\n2 3 11\r\n";
  for (int d = kFirstDCode; d <= kLastDCode && static_cast<std::size_t>(d) < table.size(); ++d) {
    const ApertureTableRow& row = table[static_cast<std::size_t>(d)];
    const bool wasEdited = static_cast<std::size_t>(d) < edited.size() && edited[static_cast<std::size_t>(d)];
    // Only rows that were edited or came from a list are written; unedited standard and macro rows
    // are left out.
    if (!(wasEdited || row.kind == ApertureKind::List)) continue;
    const char* code = nullptr;
    // The inverse of ParseListLine's codes. Custom and None have no code and are skipped.
    switch (static_cast<Shape>(row.shape)) {
      case Shape::Round: code = "0 "; break;
      case Shape::Square: code = "1 "; break;
      case Shape::Rectangle: code = "2 "; break;
      case Shape::Octagon: code = "16 "; break;
      case Shape::Oblong: code = "3 "; break;
      case Shape::Thermal: code = "5 "; break;
      case Shape::Target: code = "6 "; break;
      default: break;
    }
    if (!code) continue;
    char buffer[96];
    // Mils become inches. D10 round 50 by 0 gives "10 0  0.05000 0.00000", and the width of 8
    // keeps a space between the fields.
    std::snprintf(buffer, sizeof buffer, "%d %s%8.5f%8.5f\r\n", d, code, row.sizeX / 1000, row.sizeY / 1000);
    text += buffer;
  }
  text += "0\r\n0\r\n18688 20736 20224\r\n1.0 1.0 0.0005\r\n0 0\r\n}\r\n";
  platform::WriteFileAtomically(fileName, std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace engine
