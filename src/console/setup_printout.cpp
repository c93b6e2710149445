/*
 * Lays out the printed record of a setup table on a printer canvas and supplies the two number
 * forms it uses. FixedText rounds through Special to eight significant digits and prints four
 * decimals, or returns scientific or NAN/INF text instead. NumberText adds thousands separators to
 * that text. PrintSetupTable places everything in page fractions, 65 lines down and 8 columns
 * across. Between BeginDoc and EndDoc it draws the single values and both linearity tables, and
 * optionally the diameter table and a second page of laser intensities.
 */
#include "console/setup_printout.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "console/setup_editor.h"

namespace console {

namespace {

using platform::PrintPen;
using platform::PrintCanvas;
using platform::PrintFont;

constexpr int kPrecision = 8;
constexpr int kDecimals = 4;

// A value rounded to the printout's precision, or its text when it cannot be shown as fixed.
std::optional<std::string> Special(double v, double& rounded) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  char buffer[64];
  // Seven digits after the point in e-notation keep exactly eight significant digits, and reading
  // the text back gives the rounded value: 120.0199999 prints as 1.2002000e+02 and becomes 120.02.
  std::snprintf(buffer, sizeof buffer, "%.*e", kPrecision - 1, v);
  rounded = std::strtod(buffer, nullptr);
  // More digits before the point than the precision holds: scientific notation.
  if (std::fabs(rounded) >= 1e8) {
    // For example 123456789 comes out as 1.2345679E+08.
    std::snprintf(buffer, sizeof buffer, "%.*E", kPrecision - 1, rounded);
    return std::string(buffer);
  }
  return std::nullopt;
}

// Draws text in a font; the font stays selected.
void Text(PrintCanvas& c, int x, int y, const std::string& text, const PrintFont& font) {
  c.SetFont(font);
  c.TextOut(x, y, text);
}

void Line(PrintCanvas& c, int x0, int y0, int x1, int y1) {
  c.MoveTo(x0, y0);
  c.LineTo(x1, y1);
}

}  // namespace

std::string FixedText(double v) {
  double rounded = 0;
  if (auto special = Special(v, rounded)) return *special;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", kDecimals, rounded);
  return buffer;
}

std::string NumberText(double v) {
  std::string fixed = FixedText(v);
  // Scientific, NAN and INF text contain characters outside this set and are returned unchanged,
  // so only plain fixed text gets separators.
  if (fixed.find_first_not_of("-0123456789.") != std::string::npos) return fixed;
  const bool negative = fixed[0] == '-';
  const std::size_t point = fixed.find('.');
  const std::string whole = fixed.substr(negative ? 1 : 0, point - (negative ? 1 : 0));
  std::string text = negative ? "-" : "";
  for (std::size_t k = 0; k < whole.size(); ++k) {
    // A comma goes before each digit that has a multiple of three digits after it. For "1234", k =
    // 1 leaves 3 digits after it, giving "1,234". The sign was removed first, so no comma can
    // follow it.
    if (k > 0 && (whole.size() - k) % 3 == 0) text += ',';
    text += whole[k];
  }
  text += fixed.substr(point);
  return text;
}

void PrintSetupTable(platform::Printer& printer, const SetupTable& t, const std::string& serial, bool diameters,
                     bool lightProfile) {
  printer.BeginDoc(kPrintTitle);
  PrintCanvas& c = printer.Canvas();
  // Each font below is ten units shorter than a line, and x(k) puts column k 50 units in from the
  // left edge.
  const int L = c.PageHeight() / 65;  // a text line
  const int C = c.PageWidth() / 8;    // a column
  auto x = [C](int k) { return k * C + 50; };
  const PrintFont normal{"Courier New", L - 10, false, false};
  const PrintFont bold{"Courier New", L - 10, true, false};
  const PrintFont heading{"Courier New", L - 10, true, true};
  const PrintFont title{"Courier New", L - 10 + L / 2, true, true};

  const std::int32_t active = t.ActiveDiameter();
  // An active entry outside 1..4 prints diameter 1 instead.
  const double diameter = t.Diameter(active >= 1 && active <= 4 ? active : 1);
  Text(c, 50, L, "Photoplotter setup table   SN " + serial, title);
  Text(c, 50, 4 * L, "Drum diameter              " + FixedText(diameter) + " [mm]", normal);
  Text(c, 50, 5 * L, "Angle error                " + FixedText(t.AngleError()) + " [mm]", normal);
  Text(c, 50, 6 * L, "Screw error for 300 mm     " + FixedText(t.ScrewErrorPer300mm()) + " [mm]", normal);
  Text(c, 50, 7 * L, "Right side difference      " + FixedText(t.RightSideDifference()) + " [mm]", normal);
  Text(c, 50, 8 * L, "Guide curve                " + FixedText(t.GuideCurve()) + " [mm]", normal);

  Text(c, x(1), 16 * L, "Drum linearity", heading);
  Text(c, x(5), 16 * L, "Screw linearity", heading);
  c.SetFont(normal);
  for (int k = 0; k < 8; ++k) {
    c.TextOut(x(k), 18 * L, k % 2 == 0 ? "Position" : "Delta");
    c.TextOut(x(k), 19 * L, "[mm]");
  }
  // Positions 10..640 mm in two halves side by side under each heading.
  for (int i = 1; i <= 64; ++i) {
    const bool first = i <= 32;
    // i = 1..32 fill rows 20..51 in columns 0 and 1 (and 4 and 5). i = 33 restarts at row 20 in
    // columns 2 and 3 (6 and 7), so 330..640 mm stand beside 10..320 mm.
    const int y = first ? (i + 19) * L : (i - 13) * L;
    const int k = first ? 0 : 2;
    const std::string position = std::to_string(10 * i);
    c.TextOut(x(k), y, position);
    c.TextOut(x(k + 4), y, position);
    c.TextOut(x(k + 1), y, NumberText(t.DrumLinearity(i)));
    c.TextOut(x(k + 5), y, NumberText(t.ScrewLinearity(i)));
  }

  // A heavy rule separates drum from screw, dashed rules stand before each Delta column, and
  // medium rules stand before each table's second half. Thin rules above rows 20 to 52 enclose the
  // 32 data rows.
  c.SetPen(15, PrintPen::Solid);
  Line(c, x(4) - 30, 16 * L, x(4) - 30, 52 * L);
  c.SetPen(2, PrintPen::Dash);
  for (int k : {1, 3, 5, 7}) Line(c, x(k) - 10, 18 * L, x(k) - 10, 52 * L);
  c.SetPen(8, PrintPen::Solid);
  for (int k : {2, 6}) Line(c, x(k) - 10, 18 * L, x(k) - 10, 52 * L);
  c.SetPen(2, PrintPen::Solid);
  for (int j = 0; j <= 32; ++j) Line(c, 50, (j + 20) * L - 3, c.PageWidth(), (j + 20) * L - 3);

  if (diameters) {
    Text(c, x(0), 54 * L, "Drum diameter table", heading);
    Text(c, x(0), 56 * L, "Name", bold);
    Text(c, x(4), 56 * L, "Value", bold);
    c.SetFont(normal);
    for (int e = 1; e <= 4; ++e) {
      const int y = (56 + 2 * e) * L;
      c.TextOut(x(0), y, std::to_string(e) + " " + t.DiameterName(e));
      c.TextOut(x(4), y, std::string(20, ' '));
      c.TextOut(x(4), y, FixedText(t.Diameter(e)));
    }
  }

  if (lightProfile) {
    printer.NewPage();
    Text(c, x(0), 2 * L, "Laser intensity table", heading);
    Text(c, x(0), 4 * L, "Name", bold);
    Text(c, x(3), 4 * L, "Laser1", bold);
    c.SetFont(normal);
    for (int n = 1; n <= kProfiles; ++n) {
      const int y = (n + 5) * L;
      std::string number = std::to_string(n);
      // Single-digit numbers get a leading blank so their names line up with those of 10..20.
      if (number.size() < 2) number.insert(0, 1, ' ');
      c.TextOut(x(0), y, number + " " + t.ProfileName(n));
      c.TextOut(x(3), y, std::to_string(t.ProfileValue(1, n)));
    }
    c.SetPen(2, PrintPen::Solid);
    // A rule at the top of each profile row 6..25 and one more under the last.
    for (int m = 1; m <= 21; ++m) Line(c, x(0), (m + 5) * L, x(7), (m + 5) * L);
  }
  printer.EndDoc();
}

}  // namespace console
