#include "composer/drill.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace composer {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsCoordinateLine(const std::string& line) { return !line.empty() && (line[0] == 'X' || line[0] == 'Y'); }

// Powers of ten for the format's small exponents (at most 5 + 5 digits, and the difference).
double Pow10(int n) { return std::pow(10.0, n); }

}  // namespace

MarkDrillTable DrillMarkTable(const Job& job) {
  std::set<std::string> names;
  for (const TPlosnak& b : job.boards) {
    if (b.isMark) names.insert(b.markName.substr(0, 64));
  }
  MarkDrillTable table;
  std::size_t i = 0;
  for (const std::string& name : names) {
    if (i == table.size()) break;
    table[i].name = name;
    table[i].used = true;
    ++i;
  }
  return table;
}

std::vector<std::string> SplitDrillLines(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (const std::uint8_t b : bytes) {
    if (b < 31) {
      if (!line.empty()) lines.push_back(std::move(line));
      line.clear();
    } else {
      line.push_back(static_cast<char>(b));
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

double ReadDrillCoordinate(std::string_view line, char letter, const DataFormat& format, bool& found) {
  found = false;
  const std::size_t at = line.find(letter);
  if (at == std::string_view::npos) return 0;
  std::size_t i = at + 1;
  bool negative = false;
  // Digits are counted up to 18 so that a run of junk cannot overflow the number; more digits
  // than any format holds make the value meaningless anyway.
  std::uint64_t number = 0;
  int digits = 0;
  bool point = false;
  int afterPoint = 0;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '-') {
      negative = !negative;
    } else if (IsDigit(c)) {
      if (digits < 18) {
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
        ++digits;
        if (point) ++afterPoint;
      }
    } else if (c == '.' && !point) {
      // An explicit decimal point says where the units are, whatever the format.
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return 0;
  found = true;
  double value;
  if (point) {
    value = static_cast<double>(number) / Pow10(afterPoint);
  } else {
    value = static_cast<double>(number) / Pow10(format.decDigits);
    if (format.zeroSuppression == 1) value *= Pow10(format.intDigits + format.decDigits - digits);
  }
  return negative ? -value : value;
}

std::string WriteDrillCoordinate(double value, const DataFormat& format) {
  const bool negative = value < 0;
  const double scaled = std::nearbyint(std::fabs(value) * Pow10(format.decDigits));
  // Beyond 18 digits no drilling machine reads the number; clamp rather than overflow.
  const std::uint64_t n = scaled < 1e18 ? static_cast<std::uint64_t>(scaled) : 999999999999999999ull;
  std::string text = std::to_string(n);
  const std::size_t width = static_cast<std::size_t>(format.intDigits) + format.decDigits;
  auto pad = [&] {
    if (text.size() < width && width - text.size() <= 8) text.insert(0, width - text.size(), '0');
  };
  if (format.zeroSuppression == 1) {
    pad();
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (text.empty()) text.assign(width, '0');
  } else if (format.zeroSuppression == 2) {
    pad();
  }
  if (negative) text.insert(text.begin(), '-');
  return text;
}

PanelizedDrill PanelizeDrill(const std::vector<std::string>& input, const Job& job, const DataFormat& format,
                             double dxInch, double dyInch, const MarkDrillTable& marks) {
  PanelizedDrill out;
  if (input.empty()) return out;
  std::vector<std::string> lines = input;
  if (lines.back().rfind("M30", 0) != 0) lines.emplace_back("M30");

  const double unit = format.inchUnits ? 1.0 : 25.4;
  std::vector<const TPlosnak*> designs;
  const TPlosnak* reference = nullptr;
  for (const TPlosnak& b : job.boards) {
    if (b.isMark) continue;
    designs.push_back(&b);
    if (!reference) reference = &b;
  }
  const double refX = reference ? reference->originX : 0, refY = reference ? reference->originY : 0;

  auto emit = [&](double x, double y) {
    std::string line = "X";
    line += WriteDrillCoordinate(x, format);
    line += 'Y';
    line += WriteDrillCoordinate(y, format);
    out.lines.push_back(std::move(line));
    out.holes.push_back({x, y});
  };

  // The block being collected, in file units. A line with only X or only Y keeps the other
  // coordinate of the line before it.
  std::vector<DrillHole> block;
  double lastX = 0, lastY = 0;
  auto flush = [&] {
    for (const TPlosnak* b : designs) {
      for (const DrillHole& h : block) emit(h.x + (b->posX + dxInch) * unit, h.y + (b->posY + dyInch) * unit);
    }
    block.clear();
  };

  const std::size_t last = lines.size() - 1;
  out.lines.push_back(lines[0]);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (i == last && last > 0) {
      // The marks go just before the closing line; a coordinate line cannot be last (it is "M30").
      flush();
      for (const MarkDrill& m : marks) {
        if (!m.used) continue;
        out.lines.push_back(m.toolLine);
        for (const TPlosnak& b : job.boards) {
          if (b.isMark && b.markName == m.name) emit((b.posX + refX) * unit, (b.posY + refY) * unit);
        }
      }
      out.lines.push_back(line);
      break;
    }
    if (IsCoordinateLine(line)) {
      bool haveX = false, haveY = false;
      const double x = ReadDrillCoordinate(line, 'X', format, haveX);
      const double y = ReadDrillCoordinate(line, 'Y', format, haveY);
      if (haveX) lastX = x;
      if (haveY) lastY = y;
      block.push_back({lastX, lastY});
      continue;
    }
    flush();
    out.lines.push_back(line);
  }
  return out;
}

}  // namespace composer
