/*
 * Builds the panel's Excellon drill program from one board's program. DrillMarkTable gathers the
 * distinct mark names, and SplitDrillLines cuts raw bytes into lines. PanelizeDrill keeps the
 * input header but restates it in the output format, repeats each run of placing lines once per
 * design board at that board's position, and adds the mark holes before the end line. It records
 * every coordinate it writes, in order, in out.points. VerifyPanelizedDrill reads the lines back
 * in the output format and compares them with those points.
 */
#include "composer/drill.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <set>

namespace composer {

MarkDrillTable DrillMarkTable(const Job& job) {
  // A set holds each name once and in sorted order. Names are cut to 64 characters, and names
  // beyond the table's size are dropped.
  std::set<std::string> names;
  for (const Board& b : job.boards) {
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
  // Any run of control bytes ends a line and yields no empty lines. For example, "M48\r\nT1C0.8\n"
  // gives "M48" and "T1C0.8".
  for (const std::uint8_t b : bytes) {
    // A tab is blank space inside a line, not its end.
    if (b < 31 && b != '\t') {
      if (!line.empty()) lines.push_back(std::move(line));
      line.clear();
    } else {
      line.push_back(static_cast<char>(b));
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

namespace {

// Every line that places something, with the lines that go with it on each board.
bool Movable(ExcellonLine::Kind kind) {
  using Kind = ExcellonLine::Kind;
  return kind == Kind::Hole || kind == Kind::Repeat || kind == Kind::Slot || kind == Kind::Route || kind == Kind::Movable;
}

// The statements of a format, as the header's lines.
std::vector<std::string> FormatStatements(const ExcellonFormat& f) {
  // A decimal-point format needs only units and ",TZ". Otherwise the zero mode picks LZ or TZ, and
  // the digit pattern follows. For example, metric 3:3 with trailing zeros omitted gives
  // ";FILE_FORMAT=3:3" and "METRIC,LZ,000.000".
  std::string units = f.metric ? "METRIC" : "INCH";
  if (f.decimalPoint) return {units + ",TZ"};
  units += f.zeros == ExcellonFormat::Zeros::TrailingOmitted ? ",LZ" : ",TZ";
  if (f.zeros == ExcellonFormat::Zeros::Kept) units = std::string(f.metric ? "METRIC" : "INCH") + ",LZ";
  std::string pattern(static_cast<std::size_t>(f.intDigits), '0');
  pattern += "." + std::string(static_cast<std::size_t>(f.decDigits), '0');
  return {";FILE_FORMAT=" + std::to_string(f.intDigits) + ":" + std::to_string(f.decDigits), units + "," + pattern};
}

bool IsFormatComment(const std::string& text) {
  // Matches, in any case and after leading ';' and spaces, "FILE_FORMAT…", "FORMAT=…", or "FORMAT"
  // with a colon anywhere, such as "; Format 2:4".
  std::string upper;
  for (const char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto a = upper.find_first_not_of("; ");
  if (a == std::string::npos) return false;
  const std::string body = upper.substr(a);
  return body.rfind("FILE_FORMAT", 0) == 0 || body.rfind("FORMAT=", 0) == 0 || (body.rfind("FORMAT", 0) == 0 && body.find(':') != std::string::npos);
}

}  // namespace

PanelizedDrill PanelizeDrill(const ExcellonProgram& input, const Job& job, const ExcellonFormat& output, double dxInch,
                             double dyInch, const MarkDrillTable& marks) {
  using Kind = ExcellonLine::Kind;
  PanelizedDrill out;
  std::vector<const Board*> designs;
  const Board* reference = nullptr;
  // The first non-mark board is the reference; mark holes are placed from its origin.
  for (const Board& b : job.boards) {
    if (b.isMark) continue;
    designs.push_back(&b);
    if (!reference) reference = &b;
  }
  const double refX = reference ? reference->originX : 0, refY = reference ? reference->originY : 0;
  const double unit = output.UnitInches();
  // Converts inches to the output unit before formatting. coordinates also stores the point in
  // inches for verification.
  auto number = [&](double inches) { return WriteExcellonNumber(inches / unit, output); };
  auto coordinates = [&](double x, double y) {
    out.points.push_back({x, y});
    return "X" + number(x) + "Y" + number(y);
  };
  const std::vector<std::string> statements = FormatStatements(output);

  // The header states the format the body is written in; absolute coordinates follow it.
  auto header = [&] {
    for (const std::string& line : statements) out.lines.push_back(line);
  };
  std::size_t i = 0;
  // Without an input header, a fresh M48, format, '%' and G90 are written.
  if (!input.hasHeader) {
    out.lines.push_back("M48");
    header();
    out.lines.push_back("%");
    out.lines.push_back("G90");
  } else {
    // What comes before M48 (a rewind stop, comments) stays; a format said there is said again
    // in the header.
    for (; i < input.lines.size() && !(input.lines[i].kind == Kind::Header && input.lines[i].text.find("48") != std::string::npos);
         ++i) {
      const ExcellonLine& l = input.lines[i];
      if (l.kind == Kind::Format || (l.kind == Kind::Comment && IsFormatComment(l.text))) continue;
      out.lines.push_back(l.text);
    }
    bool closed = false;
    // The header's first line (the M48 line) is copied and the new format statements go right
    // after it. A later line holding '%' or M95 closes the header. A line of another kind stops
    // the loop without closing, and i stays on it so the body starts there.
    for (bool first = true; i < input.lines.size(); ++i, first = false) {
      const ExcellonLine& l = input.lines[i];
      if (l.kind != Kind::Header && l.kind != Kind::Comment && l.kind != Kind::Format) break;  // never closed
      if (l.kind == Kind::Format || (l.kind == Kind::Comment && IsFormatComment(l.text))) continue;
      const bool end = !first && (l.text.find('%') != std::string::npos || l.text.find("M95") != std::string::npos);
      if (end) {
        out.lines.push_back(l.text);
        closed = true;
        ++i;
        break;
      }
      out.lines.push_back(l.text);
      if (first) header();
    }
    if (!closed) out.lines.push_back("%");
    out.lines.push_back("G90");
  }

  // The body: blocks of movable lines once per design board, the rest once.
  std::vector<const ExcellonLine*> block;
  // Each design board gets the whole block at its own position plus dx, dy. For example, a hole at
  // (0.1, 0.2) with boards at x = 0 and x = 2 and dx = 0.5 is written at x = 0.6 and x = 2.6.
  auto flush = [&] {
    if (block.empty()) return;
    for (const Board* b : designs) {
      const double ox = b->posX + dxInch, oy = b->posY + dyInch;
      for (const ExcellonLine* l : block) {
        switch (l->kind) {
          case Kind::Hole:
            out.lines.push_back(coordinates(l->x + ox, l->y + oy));
            ++out.holes;
            break;
          case Kind::Repeat: {
            // Written out: a repeat would start from whatever hole the previous board left. It
            // counts from the hole before it (l->x is where it ends).
            const double baseX = l->x - l->repeats * l->dx, baseY = l->y - l->repeats * l->dy;
            for (int k = 1; k <= l->repeats; ++k) {
              out.lines.push_back(coordinates(baseX + k * l->dx + ox, baseY + k * l->dy + oy));
              ++out.holes;
            }
            break;
          }
          case Kind::Slot: {
            std::string line = coordinates(l->x + ox, l->y + oy) + "G85";
            line += coordinates(l->x2 + ox, l->y2 + oy);
            out.lines.push_back(std::move(line));
            ++out.slotCount;
            break;
          }
          case Kind::Route: {
            // The arc radius and centre offsets are converted to the output unit but not shifted.
            // Only the end point is recorded.
            std::string line = l->command + coordinates(l->x + ox, l->y + oy);
            if (l->radius) line += "A" + number(*l->radius);
            if (l->i) line += "I" + number(*l->i);
            if (l->j) line += "J" + number(*l->j);
            out.lines.push_back(std::move(line));
            ++out.routePoints;
            break;
          }
          default: out.lines.push_back(l->text); break;
        }
      }
    }
    block.clear();
  };
  // The marks' holes, each mark's tool before them; they go just before the closing line.
  const auto writeMarks = [&] {
    for (const MarkDrill& m : marks) {
      if (!m.used) continue;
      out.lines.push_back(m.toolLine);
      for (const Board& b : job.boards) {
        if (b.isMark && b.markName == m.name) {
          out.lines.push_back(coordinates(b.posX + refX, b.posY + refY));
          ++out.holes;
        }
      }
    }
  };
  bool ended = false;
  for (; i < input.lines.size(); ++i) {
    const ExcellonLine& l = input.lines[i];
    // Consecutive placing lines gather into one block; any other line flushes it first, so the
    // input order is kept. Marks go in once, before the first end line only.
    if (Movable(l.kind)) {
      block.push_back(&l);
      continue;
    }
    flush();
    if (l.kind == Kind::Format) continue;  // said once in the header; the body is absolute, in one unit
    if (l.kind == Kind::End && !ended) {
      writeMarks();
      ended = true;
    }
    out.lines.push_back(l.text);
  }
  flush();
  // With no end line in the input, the marks and an M30 are appended.
  if (!ended) {
    writeMarks();
    out.lines.push_back("M30");
  }
  return out;
}

void VerifyPanelizedDrill(const PanelizedDrill& drill, const ExcellonFormat& output) {
  const ExcellonProgram back = ReadExcellon(drill.lines, output);
  // The points must come back in the order they were written, since they are compared index by
  // index.
  const std::vector<DrillPoint> read = PlacedPoints(back);
  if (read.size() != drill.points.size()) {
    throw DrillError("The panelized file holds " + std::to_string(read.size()) + " points where " +
                     std::to_string(drill.points.size()) + " were written; nothing was saved");
  }
  // Half the last digit the format writes, and a little for the arithmetic.
  const double resolution = (output.decimalPoint ? std::pow(10.0, output.metric ? -4 : -5) : std::pow(10.0, -output.decDigits)) *
                            output.UnitInches();
  const double tolerance = resolution / 2 + 1e-9;
  for (std::size_t k = 0; k < read.size(); ++k) {
    if (std::fabs(read[k].x - drill.points[k].x) > tolerance || std::fabs(read[k].y - drill.points[k].y) > tolerance) {
      char text[200];
      std::snprintf(text, sizeof text, "point %zu of the panelized file reads (%.5f, %.5f) inch where (%.5f, %.5f) was written",
                    k + 1, read[k].x, read[k].y, drill.points[k].x, drill.points[k].y);
      throw DrillError(std::string(text) + "; nothing was saved");
    }
  }
  // Different points must not land on one: the format would merge holes.
  std::vector<std::size_t> order(read.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  // Sorting by the read-back point rounded to the output grid puts colliding points next to each
  // other. Only neighbours whose written points differ count as merged, so holes written twice at
  // one place pass.
  auto key = [&](std::size_t k) { return std::make_pair(std::llround(read[k].x / resolution), std::llround(read[k].y / resolution)); };
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  std::size_t merged = 0;
  for (std::size_t k = 1; k < order.size(); ++k) {
    const DrillPoint& a = drill.points[order[k - 1]];
    const DrillPoint& b = drill.points[order[k]];
    if (key(order[k - 1]) == key(order[k]) && (std::fabs(a.x - b.x) > 1e-9 || std::fabs(a.y - b.y) > 1e-9)) ++merged;
  }
  if (merged > 0) {
    throw DrillError(std::to_string(merged) + (merged == 1 ? " hole lands" : " holes land") +
                     " on the place of another in the output format (" + output.Describe() +
                     "); write it with more decimal digits (--format). Nothing was saved");
  }
}

}  // namespace composer
