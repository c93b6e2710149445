/*
 * Reads and writes the numbers and lines of Excellon drill files. ReadExcellon works in two
 * passes. The first collects what the file states about its format into Statements, where a header
 * statement outranks a comment, and lays that over the fallback. The second sorts each line into
 * an ExcellonLine kind while carrying the position in inches, the current units (M71/M72 may
 * switch them mid-file), G90/G91 and the rout mode. PlacedPoints replays the sorted lines into the
 * ordered list of points, and WriteExcellonNumber writes values back under any format so
 * ReadExcellonNumber reads them again.
 */
#include "composer/excellon.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace composer {

namespace {

// The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values.
std::string Upper(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Whitespace is stripped from both ends; text of spaces only becomes empty.
std::string Trim(std::string_view text) {
  std::size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return std::string(text.substr(a, b - a));
}

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of throwing.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Signs and points are accepted anywhere, so "X1-2" yields the number text "1-2", which
// ReadExcellonNumber then rejects.
bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-'; }

// The words of a coordinate line: a letter and the number text after it ("X+26000", "G85").
struct Word {
  char letter;
  std::string number;
};
// Every non-space character starts a word, and the number characters after it form its text:
// "X+26000Y-5G85" gives {X,"+26000"}, {Y,"-5"}, {G,"85"}. A letter followed directly by another
// letter gets an empty number.
std::vector<Word> Words(std::string_view text) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    Word w{static_cast<char>(std::toupper(static_cast<unsigned char>(c))), {}};
    ++i;
    while (i < text.size() && IsNumberChar(text[i])) w.number += text[i++];
    words.push_back(std::move(w));
  }
  return words;
}

double Pow10(int n) { return std::pow(10.0, n); }

// The default digits of a unit when a file states the unit alone.
void DefaultDigits(ExcellonFormat& f) {
  f.intDigits = f.metric ? 3 : 2;
  f.decDigits = f.metric ? 3 : 4;
}

// "000.000" -> 3:3.
bool DigitPattern(std::string_view text, int& intDigits, int& decDigits) {
  // The text must be zeros and exactly one point, for example "00.0000" gives 2:4. ".000" gives 0
  // integer digits and is refused; callers use the outputs only when this returns true.
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos || text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != dot && text[i] != '0') return false;
  }
  intDigits = static_cast<int>(dot);
  decDigits = static_cast<int>(text.size() - dot - 1);
  return intDigits >= 1 && intDigits <= 6 && decDigits >= 0 && decDigits <= 6;
}

// What a file states, each with its strength: a header statement (2) beats a comment (1).
struct Statements {
  // A strength of 0 means not stated. Each setter also accepts an equal strength, so among
  // statements of the same rank the last one in the file wins, and a comment never overrides a
  // header statement.
  int units = 0, digits = 0, zeros = 0;
  bool metric = false, decimal = false;
  int intDigits = 2, decDigits = 4;
  ExcellonFormat::Zeros zeroRule = ExcellonFormat::Zeros::LeadingOmitted;

  void Units(bool m, int strength) {
    if (strength < units) return;
    units = strength;
    metric = m;
  }
  void Digits(int i, int d, int strength) {
    if (strength < digits) return;
    digits = strength;
    intDigits = i;
    decDigits = d;
  }
  void Zeros(ExcellonFormat::Zeros z, int strength) {
    if (strength < zeros) return;
    zeros = strength;
    zeroRule = z;
  }
};

// INCH / METRIC / M71 / M72 with ",TZ", ",LZ" and a digit pattern; true when it is one.
bool UnitsStatement(const std::string& upper, Statements& s) {
  // The head is the text before the first comma. "METRIC,TZ,000.000" gives metric with strength 2,
  // leading zeros omitted (TZ keeps the trailing ones) and 3:3. Parts that are not recognized are
  // skipped.
  std::string head = upper.substr(0, upper.find(','));
  head = Trim(head);
  bool metric;
  if (head == "INCH" || head == "M72") {
    metric = false;
  } else if (head == "METRIC" || head == "M71") {
    metric = true;
  } else {
    return false;
  }
  s.Units(metric, 2);
  std::size_t at = upper.find(',');
  while (at != std::string::npos) {
    const std::size_t next = upper.find(',', at + 1);
    const std::string part = Trim(upper.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
    int i = 0, d = 0;
    if (part == "TZ") s.Zeros(ExcellonFormat::Zeros::LeadingOmitted, 2);
    else if (part == "LZ") s.Zeros(ExcellonFormat::Zeros::TrailingOmitted, 2);
    else if (DigitPattern(part, i, d)) s.Digits(i, d, 2);
    at = next;
  }
  return true;
}

// The format comments: ";FILE_FORMAT=2:4", KiCad's ";FORMAT={2:4/ absolute / inch / suppress
// leading zeros}", and "; Format : 3.3 / Absolute / MM / Leading".
void FormatComment(const std::string& upper, Statements& s) {
  // The caller passes a non-empty line starting with ';'; substr(1) drops that character. Every
  // format comment is stated with strength 1, below the header statements.
  const std::string text = Trim(upper.substr(1));
  int i = 0, d = 0;
  char sep = 0;
  if (StartsWith(text, "FILE_FORMAT=")) {
    // The offset of 12 skips "FILE_FORMAT=", so ";FILE_FORMAT=2:4" gives 2:4. A separator other
    // than ':' or digits out of range leave the digits unstated.
    if (std::sscanf(text.c_str() + 12, "%d%c%d", &i, &sep, &d) == 3 && sep == ':' && i >= 1 && i <= 6 && d >= 0 && d <= 6) {
      s.Digits(i, d, 1);
    }
    return;
  }
  if (StartsWith(text, "FORMAT={")) {
    const std::string body = text.substr(8);
    if (std::sscanf(body.c_str(), "%d%c%d", &i, &sep, &d) == 3 && sep == ':' && i >= 1 && i <= 6 && d >= 0 && d <= 6) {
      s.Digits(i, d, 1);
    }
    if (body.find("/ INCH") != std::string::npos || body.find("/INCH") != std::string::npos) s.Units(false, 1);
    // When a body names both units, METRIC is applied after INCH at the same strength and
    // therefore wins. DECIMAL below is set directly, with no strength.
    if (body.find("METRIC") != std::string::npos) s.Units(true, 1);
    if (body.find("SUPPRESS LEADING") != std::string::npos) s.Zeros(ExcellonFormat::Zeros::LeadingOmitted, 1);
    if (body.find("SUPPRESS TRAILING") != std::string::npos) s.Zeros(ExcellonFormat::Zeros::TrailingOmitted, 1);
    if (body.find("KEEP ZEROS") != std::string::npos) s.Zeros(ExcellonFormat::Zeros::Kept, 1);
    if (body.find("DECIMAL") != std::string::npos) s.decimal = true;
    return;
  }
  // For "FORMAT : 3.3 / ABSOLUTE / MM / LEADING" the body after the colon reads as 3.3, metric and
  // leading zeros omitted. "/ IN" also matches "/ INCH".
  if (StartsWith(text, "FORMAT") && text.find(':') != std::string::npos) {
    // Mentor: "Format : 3.3 / Absolute / MM / Leading" ("Leading": leading zeros left out).
    const std::string body = Trim(text.substr(text.find(':') + 1));
    if (std::sscanf(body.c_str(), "%d.%d", &i, &d) == 2 && i >= 1 && i <= 6 && d >= 0 && d <= 6) s.Digits(i, d, 1);
    if (body.find("/ MM") != std::string::npos) s.Units(true, 1);
    if (body.find("/ IN") != std::string::npos) s.Units(false, 1);
    if (body.find("LEADING") != std::string::npos) s.Zeros(ExcellonFormat::Zeros::LeadingOmitted, 1);
    if (body.find("TRAILING") != std::string::npos) s.Zeros(ExcellonFormat::Zeros::TrailingOmitted, 1);
  }
}

// The line's number in messages.
std::string At(std::size_t number) { return "line " + std::to_string(number) + ": "; }

}  // namespace

// zeroSuppression 1 means trailing zeros omitted and 2 means zeros kept; any other value falls to
// leading zeros omitted. decimalPoint keeps its default of false.
ExcellonFormat ExcellonFormat::FromDataFormat(const DataFormat& format) {
  ExcellonFormat f;
  f.metric = !format.inchUnits;
  f.intDigits = format.intDigits;
  f.decDigits = format.decDigits;
  f.zeros = format.zeroSuppression == 1   ? Zeros::TrailingOmitted
            : format.zeroSuppression == 2 ? Zeros::Kept
                                          : Zeros::LeadingOmitted;
  return f;
}

// With a decimal point the digits and the zero rule do not affect reading, so they are left out: a
// metric 3:3 file without a point reads "mm, 3:3, trailing zeros omitted" when that is its rule.
std::string ExcellonFormat::Describe() const {
  std::string text = metric ? "mm" : "inch";
  if (decimalPoint) return text + ", with a decimal point";
  text += ", " + std::to_string(intDigits) + ":" + std::to_string(decDigits) + ", ";
  switch (zeros) {
    case Zeros::LeadingOmitted: return text + "leading zeros omitted";
    case Zeros::TrailingOmitted: return text + "trailing zeros omitted";
    case Zeros::Kept: return text + "zeros kept";
  }
  return text;
}

// All digits, including those after a point, go into one integer. With a point the value is number
// / 10^afterPoint ("12.5" → 12.5). Without one the format places the point: in 2:4 with leading
// zeros omitted or kept, "26000" → 2.6. With trailing zeros omitted the digits are left-aligned,
// so "0026" → 26 / 10^4 × 10^(6−4) = 0.26.
bool ReadExcellonNumber(std::string_view text, const ExcellonFormat& format, double& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint64_t number = 0;
  int digits = 0, afterPoint = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      // Refusing a 19th digit keeps the accumulator below 10^18, well inside std::uint64_t.
      if (digits == 18) return false;  // no drill file writes such a number
      number = number * 10 + static_cast<std::uint64_t>(c - '0');
      ++digits;
      if (point) ++afterPoint;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // A text with a sign or point but no digits ("", "+", ".") is not a number.
  if (digits == 0) return false;
  if (point) {
    value = static_cast<double>(number) / Pow10(afterPoint);
  } else {
    value = static_cast<double>(number) / Pow10(format.decDigits);
    if (format.zeros == ExcellonFormat::Zeros::TrailingOmitted) value *= Pow10(format.intDigits + format.decDigits - digits);
  }
  if (negative) value = -value;
  return true;
}

// With a decimal point, 4 decimals are written for mm and 5 for inch. Trailing zeros are trimmed
// but one digit stays after the point: 1.5 inch → "1.50000" → "1.5", and 2 → "2.0".
std::string WriteExcellonNumber(double value, const ExcellonFormat& format) {
  const bool negative = value < 0;
  if (format.decimalPoint) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", format.metric ? 4 : 5, std::fabs(value));
    std::string s = text;
    while (s.size() > 1 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
    // The minus is dropped when only zeros remain, so −0.000001 inch is written "0.0", not "-0.0".
    return (negative && s.find_first_not_of("0.") != std::string::npos ? "-" : "") + s;
  }
  // Without a point the value is scaled by 10^decDigits and rounded: 0.26 in 2:4 → 2600.
  // Magnitudes of 10^18 and above are clamped to eighteen nines so the cast stays defined.
  const double scaled = std::nearbyint(std::fabs(value) * Pow10(format.decDigits));
  const std::uint64_t n = scaled < 1e18 ? static_cast<std::uint64_t>(scaled) : 999999999999999999ull;
  std::string text = std::to_string(n);
  const std::size_t width = static_cast<std::size_t>(format.intDigits + format.decDigits);
  // Zeros kept and trailing omitted both pad to the full width (2600 → "002600"); trailing omitted
  // then trims to "0026", while leading omitted stays "2600". Each form reads back as 0.26, and
  // zero stays "0".
  if (format.zeros != ExcellonFormat::Zeros::LeadingOmitted && text.size() < width) text.insert(0, width - text.size(), '0');
  if (format.zeros == ExcellonFormat::Zeros::TrailingOmitted) {
    while (text.size() > 1 && text.back() == '0') text.pop_back();
  }
  // A value that rounds to 0 is written without a sign.
  if (negative && n != 0) text.insert(text.begin(), '-');
  return text;
}

ExcellonProgram ReadExcellon(const std::vector<std::string>& lines, const ExcellonFormat& fallback) {
  using Kind = ExcellonLine::Kind;
  ExcellonProgram program;
  // First what the file states, wherever it states it.
  Statements s;
  bool anyPoint = false;
  for (const std::string& line : lines) {
    const std::string upper = Upper(Trim(line));
    if (upper.empty()) continue;
    if (upper[0] == ';') FormatComment(upper, s);
    else UnitsStatement(upper, s);
    // A '.' in any line starting with X, Y or G0 marks the file as written with decimal points.
    if (upper[0] == 'X' || upper[0] == 'Y' || StartsWith(upper, "G0")) anyPoint = anyPoint || upper.find('.') != std::string::npos;
  }
  ExcellonFormat& f = program.format;
  // The fallback fills only what the file leaves out. Units stated without digits take the unit's
  // own defaults rather than the fallback's: "METRIC" alone over a 2:4 inch fallback gives mm 3:3.
  f = fallback;
  program.unitsStated = s.units > 0;
  program.digitsStated = s.digits > 0;
  program.zerosStated = s.zeros > 0;
  if (program.unitsStated) {
    f.metric = s.metric;
    if (!program.digitsStated) DefaultDigits(f);
  }
  if (program.digitsStated) {
    f.intDigits = s.intDigits;
    f.decDigits = s.decDigits;
  }
  if (program.zerosStated) f.zeros = s.zeroRule;
  // ReadExcellonNumber does not consult this flag; it honours each number's own point. The flag
  // affects Describe, UsedFallback and writing.
  f.decimalPoint = s.decimal || anyPoint;

  // Then the lines, with the position carried from line to line in the current units.
  ExcellonFormat current = f;  // M71/M72 in the body switch the units of what follows
  bool incremental = false, inHeader = false;
  std::string routeMode;       // "G00".."G03" from a rout command until G05 (drill mode) or a tool
  double x = 0, y = 0;         // the last point, inches
  // The value is converted to inches in the units current at this line; the error names the line
  // and the format the number failed under.
  auto number = [&](const Word& w, std::size_t line) {
    double v = 0;
    if (!ReadExcellonNumber(w.number, current, v)) {
      throw DrillError(At(line) + "\"" + std::string(1, w.letter) + w.number + "\" is not a number the drill file's format (" +
                       current.Describe() + ") can hold");
    }
    return v * current.UnitInches();
  };
  // Reads X and Y (either may be missing: it keeps its value) into the position.
  auto point = [&](const std::vector<Word>& words, std::size_t from, std::size_t to, std::size_t line, double& px, double& py) {
    bool any = false;
    for (std::size_t k = from; k < to; ++k) {
      if (words[k].letter == 'X') {
        const double v = number(words[k], line);
        px = incremental ? px + v : v;
        any = true;
      } else if (words[k].letter == 'Y') {
        const double v = number(words[k], line);
        py = incremental ? py + v : v;
        any = true;
      }
    }
    return any;
  };

  // Empty lines are not recorded, but every recorded line keeps its 1-based position in the file.
  for (std::size_t n = 0; n < lines.size(); ++n) {
    ExcellonLine l;
    l.number = n + 1;
    l.text = lines[n];
    const std::string upper = Upper(Trim(lines[n]));
    if (upper.empty()) continue;
    // A header never closed ends at the first line that places something.
    if (inHeader && (upper[0] == 'X' || upper[0] == 'Y' || upper[0] == 'R' || StartsWith(upper, "G0"))) inHeader = false;
    if (upper[0] == ';') {
      l.kind = Kind::Comment;
    } else if (upper == "M48") {
      l.kind = Kind::Header;
      inHeader = true;
      program.hasHeader = true;
    } else if (upper == "%" || upper == "M95") {
      l.kind = inHeader ? Kind::Header : Kind::Other;
      inHeader = false;
    } else if (Statements unit; UnitsStatement(upper, unit)) {
      l.kind = Kind::Format;
      if (unit.metric != current.metric) {
        current.metric = unit.metric;
        // The digits the file stated belong to its stated unit; the other unit takes its own.
        if (current.metric == f.metric) {
          current.intDigits = f.intDigits;
          current.decDigits = f.decDigits;
        } else {
          DefaultDigits(current);
        }
      }
    } else if (upper == "G90" || upper == "G91" || StartsWith(upper, "ICI")) {
      l.kind = Kind::Format;
      // Only G91 or exactly "ICI,ON" turn incremental mode on; G90 and every other ICI line turn
      // it off.
      incremental = upper == "G91" || upper == "ICI,ON";
    } else if (inHeader && !(upper[0] == 'X' || upper[0] == 'Y' || upper[0] == 'R' || StartsWith(upper, "G0"))) {
      l.kind = Kind::Header;
    } else if (upper[0] == 'T' && upper.size() > 1 && std::isdigit(static_cast<unsigned char>(upper[1]))) {
      l.kind = Kind::Tool;
      inHeader = false;
      routeMode.clear();
    } else if (upper == "M30" || upper == "M00" || upper == "M02" || StartsWith(upper, "M30")) {
      l.kind = Kind::End;
    } else if (upper == "M15" || upper == "M16" || upper == "M17" || upper == "G05" || upper == "G40" || upper == "G00" ||
               upper == "G01" || upper == "G02" || upper == "G03") {
      l.kind = Kind::Movable;
      if (upper == "G05") routeMode.clear();
      if (StartsWith(upper, "G0") && upper != "G05") routeMode = upper;
    } else {
      const std::vector<Word> words = Words(upper);
      const bool placesSomething = std::any_of(words.begin(), words.end(), [](const Word& w) { return w.letter == 'X' || w.letter == 'Y'; });
      // For example, at (1, 1) the line "R3X0.1" adds holes at x = 1.1, 1.2 and 1.3. The
      // increments are always relative, whatever G90/G91 says, and a missing one is 0. l.x and l.y
      // hold the last hole, which becomes the carried position.
      if (!words.empty() && words[0].letter == 'R' && !words[0].number.empty()) {
        l.kind = Kind::Repeat;
        l.repeats = std::atoi(words[0].number.c_str());
        if (l.repeats < 1 || l.repeats > 1000000) throw DrillError(At(l.number) + "\"" + l.text + "\" repeats a hole " + words[0].number + " times");
        for (std::size_t k = 1; k < words.size(); ++k) {
          if (words[k].letter == 'X') l.dx = number(words[k], l.number);
          else if (words[k].letter == 'Y') l.dy = number(words[k], l.number);
          else throw DrillError(At(l.number) + "\"" + l.text + "\" is a repeat the panelizer cannot read");
        }
        x += static_cast<double>(l.repeats) * l.dx;
        y += static_cast<double>(l.repeats) * l.dy;
        l.x = x;
        l.y = y;
        program.holes += static_cast<std::size_t>(l.repeats);
      } else if (upper.find("G85") != std::string::npos) {
        std::size_t g = 0;
        while (g < words.size() && !(words[g].letter == 'G' && words[g].number == "85")) ++g;
        l.kind = Kind::Slot;
        if (!point(words, 0, g, l.number, x, y)) throw DrillError(At(l.number) + "the slot \"" + l.text + "\" has no start");
        l.x = x;
        l.y = y;
        if (!point(words, g + 1, words.size(), l.number, x, y)) throw DrillError(At(l.number) + "the slot \"" + l.text + "\" has no end");
        l.x2 = x;
        l.y2 = y;
        ++program.slotCount;
      } else if (!words.empty() && words[0].letter == 'G' &&
                 (words[0].number == "00" || words[0].number == "01" || words[0].number == "02" || words[0].number == "03" ||
                  words[0].number == "0" || words[0].number == "1" || words[0].number == "2" || words[0].number == "3")) {
        l.kind = Kind::Route;
        l.command = "G0" + words[0].number.substr(words[0].number.size() - 1);
        routeMode = l.command;
        for (std::size_t k = 1; k < words.size(); ++k) {
          const Word& w = words[k];
          if (w.letter == 'X' || w.letter == 'Y') continue;
          if (w.letter == 'A') l.radius = number(w, l.number);
          else if (w.letter == 'I') l.i = number(w, l.number);
          else if (w.letter == 'J') l.j = number(w, l.number);
          else if (w.letter == 'F' || w.letter == 'S') continue;  // feed and speed of the router
          else throw DrillError(At(l.number) + "\"" + l.text + "\" is a rout command the panelizer cannot move");
        }
        point(words, 1, words.size(), l.number, x, y);
        l.x = x;
        l.y = y;
        ++program.routePoints;
      } else if (!words.empty() && (words[0].letter == 'X' || words[0].letter == 'Y') && !routeMode.empty()) {
        // A point alone in rout mode continues the route; it drills nothing.
        l.kind = Kind::Route;
        l.command = routeMode;
        for (const Word& w : words) {
          if (w.letter == 'A') l.radius = number(w, l.number);
          else if (w.letter == 'I') l.i = number(w, l.number);
          else if (w.letter == 'J') l.j = number(w, l.number);
          else if (w.letter != 'X' && w.letter != 'Y') {
            throw DrillError(At(l.number) + "\"" + l.text + "\" is a rout move the panelizer cannot move");
          }
        }
        point(words, 0, words.size(), l.number, x, y);
        l.x = x;
        l.y = y;
        ++program.routePoints;
      } else if (!words.empty() && (words[0].letter == 'X' || words[0].letter == 'Y')) {
        l.kind = Kind::Hole;
        for (const Word& w : words) {
          if (w.letter != 'X' && w.letter != 'Y') {
            throw DrillError(At(l.number) + "\"" + l.text + "\" is a hole with something the panelizer cannot move");
          }
        }
        point(words, 0, words.size(), l.number, x, y);
        l.x = x;
        l.y = y;
        ++program.holes;
      } else if (StartsWith(upper, "G93")) {
        double zx = 0, zy = 0;
        point(words, 1, words.size(), l.number, zx, zy);
        if (zx != 0 || zy != 0) {
          throw DrillError(At(l.number) + "\"" + l.text + "\" sets a new zero; the panelizer cannot move the holes after it");
        }
        l.kind = Kind::Other;
      } else if (placesSomething) {
        throw DrillError(At(l.number) + "\"" + l.text + "\" places something the panelizer cannot move");
      } else {
        l.kind = Kind::Other;
      }
    }
    program.lines.push_back(std::move(l));
  }
  return program;
}

// The number of points equals holes + 2 × slotCount + routePoints. A Repeat adds each of its holes
// from the position before it, and a slot adds its start and its end. Every other kind adds
// nothing.
std::vector<DrillPoint> PlacedPoints(const ExcellonProgram& program) {
  using Kind = ExcellonLine::Kind;
  std::vector<DrillPoint> points;
  double x = 0, y = 0;
  for (const ExcellonLine& l : program.lines) {
    switch (l.kind) {
      case Kind::Hole:
      case Kind::Route:
        points.push_back({l.x, l.y});
        x = l.x;
        y = l.y;
        break;
      case Kind::Repeat:
        for (int k = 1; k <= l.repeats; ++k) points.push_back({x + k * l.dx, y + k * l.dy});
        x = l.x;
        y = l.y;
        break;
      case Kind::Slot:
        points.push_back({l.x, l.y});
        points.push_back({l.x2, l.y2});
        x = l.x2;
        y = l.y2;
        break;
      default: break;
    }
  }
  return points;
}

}  // namespace composer
