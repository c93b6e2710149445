/*
 * Renders a test grid, with an optional copy of the setup table's values beneath it, into an LBM
 * bitmap file band by band, and checks that the grid fits around the drum. GridGeometry::For fixes
 * the image size and band height. WriteTestGrid writes the header, then for each band clears a
 * one-bit bitmap, moves the canvas window to the band's top and redraws the whole grid and table.
 * Text and Line skip whatever cannot reach the band. Rows are coded four at a time into an
 * AtomicFile that is committed only after the last band. TestGridDialog checks the operator's
 * entries and fills a GridRequest.
 */
#include "console/test_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <numbers>
#include <vector>

#include "lbm/group_coder.h"
#include "lbm/header.h"
#include "platform/canvas.h"
#include "platform/files.h"

namespace console {

namespace {

// v in fixed notation with three decimals.
std::string F(double v) {
  char text[64];
  // Non-finite values print as 0.000.
  std::snprintf(text, sizeof text, "%.3f", std::isfinite(v) ? v : 0.0);
  return text;
}

// Draws text only when its cell can reach the band: rendering a glyph costs far more than the
// test, and every band draws every label. No glyph of the fonts used is wider than its cell
// height, which bounds the text's extent.
void Text(platform::Canvas& canvas, int x, int y, const std::string& text) {
  // Coordinates are whole-grid ones: the window origin is the band's top, so the band spans origin
  // to origin plus bitmap height.
  const std::int64_t top = canvas.WindowOrigin().y;
  const std::int64_t bottom = top + canvas.Target().Height();
  const std::int64_t h = canvas.font.height;
  if (y + h <= top || y >= bottom) return;
  canvas.TextOut(x, y, text);
}

void Line(platform::Canvas& canvas, int x1, int y1, int x2, int y2) {
  const int top = canvas.WindowOrigin().y;
  const int bottom = top + canvas.Target().Height();
  const int reach = canvas.pen.width;
  // The pen width serves as a margin, so a thick line centred just outside the band still draws
  // the edge that falls inside it.
  if (std::max(y1, y2) + reach < top || std::min(y1, y2) - reach >= bottom) return;
  canvas.MoveTo(x1, y1);
  canvas.LineTo(x2, y2);
}

void DrawGrid(platform::Canvas& canvas, const GridRequest& r) {
  const int a = r.axisCm, c = r.circumferenceCm;
  canvas.pen.width = r.penWidth;
  canvas.pen.colour = platform::kBlack;
  // c + 1 vertical and a + 1 horizontal lines, one pitch apart, enclose c by a cells.
  for (int i = 0; i <= c; ++i) Line(canvas, kGridOriginX + kGridPitch * i, kGridOriginY, kGridOriginX + kGridPitch * i, kGridPitch * a + kGridOriginY);
  for (int j = 0; j <= a; ++j) Line(canvas, kGridOriginX, kGridOriginY + kGridPitch * j, kGridOriginX + kGridPitch * c, kGridOriginY + kGridPitch * j);
  canvas.font.height = 500;
  // Labels 10, 20, ... along the top and bottom edges, skipping the two outer lines.
  for (int i = 1; i < c; ++i) {
    const std::string label = std::to_string(10 * i);
    Text(canvas, 155 + kGridPitch * i, 65, label);
    Text(canvas, 155 + kGridPitch * i, kGridPitch * a - 500, label);
  }
  for (int j = 0; j < a; ++j) {
    const std::string label = std::to_string(10 * j);
    const int y = kGridPitch * j + 105;
    Text(canvas, 150, y, label);
    // The right-hand label must be measured to right-align it, so the same band test as in Text
    // runs first to avoid measuring labels that are never drawn.
    if (y + 500 > canvas.WindowOrigin().y && y < canvas.WindowOrigin().y + canvas.Target().Height()) {
      Text(canvas, kGridPitch * c - 20 - canvas.TextWidth(label), y, label);
    }
  }
  Text(canvas, (c / 2) * kGridPitch, 2250, "->Drum circumference");
}

void DrawTable(platform::Canvas& canvas, const GridRequest& r, const SetupTable& t, const std::string& date) {
  // The table starts at the grid's bottom line, with text rows 333 units apart.
  const int y0 = kGridPitch * r.axisCm;
  canvas.font.height = 283;
  Text(canvas, 20, y0 + 125, "Photoplotter setup table (S/N " + r.serial + ")");
  Text(canvas, 20, y0 + 458, date);
  Text(canvas, 20, y0 + 791, "Drum diameter : " + F(t.ActiveDiameterMm()) + " mm");
  Text(canvas, 20, y0 + 1124, "Angle error : " + F(t.AngleError()) + " mm");
  Text(canvas, 20, y0 + 1457, "Screw error for 300 mm : " + F(t.ScrewErrorPer300mm()) + " mm");
  Text(canvas, 20, y0 + 1790, "Right side diff : " + F(t.RightSideDifference()) + " mm");
  Text(canvas, 20, y0 + 2123, "Linear guide curve : " + F(t.GuideCurve()) + " " + " mm   ");
  Text(canvas, 6000, y0 + 135, "Error on drum circumference [mm] ");
  Text(canvas, 6000, y0 + 1134, "Screw linearity [mm]");

  canvas.font.height = 222;
  canvas.pen.width = 15;
  // Screw linearity first, then the drum circumference error, one row higher up.
  for (const int top : {y0 + 1431, y0 + 432}) {
    const bool screw = top == y0 + 1431;
    // Positions 10..360 mm, one 666-wide cell each from x = 6033. The 37 vertical rules from 6000
    // end at 6000 + 666 × 36 = 29976, where the horizontal rules end.
    for (int i = 1; i <= 36; ++i) {
      const int x = 6033 + 666 * (i - 1);
      Text(canvas, x, top, std::to_string(10 * i));
      Text(canvas, x, top + 333, F(screw ? t.ScrewLinearity(i) : t.DrumLinearity(i)));
    }
    for (int k = 0; k < 3; ++k) Line(canvas, 6000, top + 333 * k, 29976, top + 333 * k);
    for (int col = 0; col <= 36; ++col) Line(canvas, 6000 + 666 * col, top, 6000 + 666 * col, top + 666);
  }
}

}  // namespace

std::string DrumDiameterProblem(const SetupTable& table) {
  const std::int32_t active = table.ActiveDiameter();
  // Without an active entry 1..4 there is no diameter to check.
  if (active < 1 || active > 4) {
    return "The setup table has no active drum diameter (entry " + std::to_string(active) +
           "); choose the drum in use (1 to 4) in the setup table first";
  }
  const double d = table.ActiveDiameterMm();
  // Written as !(d > 0) so that NaN, which fails every comparison, is rejected along with zero and
  // negative values.
  if (!(d > 0) || !std::isfinite(d)) {
    return "The active drum diameter (entry " + std::to_string(active) +
           ") is 0 mm; enter the drum's diameter in the setup table first";
  }
  return {};
}

std::string GridDrumProblem(const SetupTable& table, const GridRequest& request) {
  if (std::string problem = DrumDiameterProblem(table); !problem.empty()) return problem;
  const double d = table.ActiveDiameterMm();
  // The drum's circumference in mm, compared with the image width at 200 pixels per mm.
  const double around = std::numbers::pi * d;
  const GridGeometry g = GridGeometry::For(request.axisCm, request.circumferenceCm, request.includeTable);
  const double imageMm = g.width / 200.0;
  if (imageMm > around) {
    // The largest whole-cm grid that fits together with the 1024-pixel margin (5.12 mm). For a 120
    // mm drum, around is 376.99, and (376.99 − 5.12) / 10 = 37.19 gives 37 cm.
    const int most = static_cast<int>(std::floor((around - 1024 / 200.0) / 10));
    char text[320];
    std::snprintf(text, sizeof text,
                  "The grid is %d cm around the drum, but the drum (%.3f mm) is only %.1f mm around; "
                  "choose at most %d cm for the drum circumference",
                  request.circumferenceCm, d, around, std::max(most, 0));
    return text;
  }
  return {};
}

GridGeometry GridGeometry::For(int axisCm, int circumferenceCm, bool includeTable) {
  GridGeometry g;
  // Extra height below the grid: room for the table, or a small margin without it.
  const std::int64_t m = includeTable ? 2400 : 50;
  g.width = static_cast<std::uint32_t>(std::int64_t{circumferenceCm} * kGridPitch + 1024);
  // Rounds up to a multiple of 128 and always adds one block. A need of 1,000 gives (7 + 1) × 128
  // = 1,024, and an exact 1,024 gives 1,152.
  g.height = static_cast<std::uint32_t>(128 * ((std::int64_t{axisCm} * kGridPitch + m) / 128 + 1));
  g.bandHeight = g.height / kGridBands;
  return g;
}

std::string GridSizeText(int axisCm, int circumferenceCm) {
  return std::to_string(circumferenceCm * 10) + " mm x " + std::to_string(axisCm * 10) + " mm";
}

std::string GridNotes(int axisCm, int circumferenceCm) {
  return "Test grid  " + std::to_string(circumferenceCm * 10) + " mm  x  " + std::to_string(axisCm * 10) + " mm  ";
}

bool WriteTestGrid(const std::string& path, const GridRequest& request, const SetupTable& table,
                   const std::string& dateText, platform::Interaction& ui) {
  // Checked here as well as in the dialog, so any caller's request is bounded before sizes are
  // computed.
  if (request.axisCm < kGridAxisMin || request.axisCm > kGridAxisMax || request.circumferenceCm < kGridCircumferenceMin ||
      request.circumferenceCm > kGridCircumferenceMax || request.penWidth < 1 || request.penWidth > 50) {
    throw GridError("the test grid takes 1 to 40 cm along the axis, 1 to 45 cm around the drum and a pen of 1 to 50 pixels");
  }
  const GridGeometry g = GridGeometry::For(request.axisCm, request.circumferenceCm, request.includeTable);

  lbm::Header header;
  header.form = lbm::Form::Version2;
  header.width = g.width;
  header.height = g.height;
  header.resolution = kGridResolution;
  // The notes field reads as 32 characters: the leading blank of the header text stands in its
  // length byte.
  header.notes = GridNotes(request.axisCm, request.circumferenceCm);
  // Padded with NUL bytes to exactly 32 characters.
  header.notes.resize(32, '\0');
  std::vector<std::uint8_t> head = lbm::EncodeHeader(header);
  // The ten-byte block repeats the signature where the short form keeps its size.
  head[lbm::kTenByteBlockOffset + 0] = 'L';
  head[lbm::kTenByteBlockOffset + 1] = 'P';
  head[lbm::kTenByteBlockOffset + 2] = '2';
  head[lbm::kTenByteBlockOffset + 3] = 0;

  platform::AtomicFile file(path);
  file.Write(head.data(), head.size());
  platform::Bitmap band(static_cast<int>(g.width), static_cast<int>(g.bandHeight), platform::PixelFormat::Mono1);
  platform::Canvas canvas(band);
  canvas.font.name = "Arial";
  canvas.font.colour = platform::kBlack;
  // Transparent text keeps the grid lines whole where a label's cell reaches them.
  canvas.textBackground = platform::TextBackground::Transparent;
  std::vector<std::uint8_t> coded;
  for (int b = 0; b < kGridBands; ++b) {
    // Progress returning false means cancel: the file is abandoned and false is returned without a
    // message.
    if (!ui.Progress(static_cast<double>(b) / kGridBands, "Test grid")) {
      file.Abort();
      return false;
    }
    band.Fill(platform::kWhite);
    // Moving the origin lets every band draw in whole-grid coordinates, and the culling in Text
    // and Line keeps a full redraw per band cheap.
    canvas.SetWindowOrigin(0, b * static_cast<int>(g.bandHeight));
    DrawGrid(canvas, request);
    if (request.includeTable) DrawTable(canvas, request, table, dateText);
    coded.clear();
    // Each group codes four consecutive rows of the band into the buffer, which is cleared per
    // band and written once the band is done.
    for (std::uint32_t row = 0; row < g.bandHeight; row += 4) {
      const std::uint8_t* rows[4] = {band.Row(static_cast<int>(row)), band.Row(static_cast<int>(row + 1)),
                                     band.Row(static_cast<int>(row + 2)), band.Row(static_cast<int>(row + 3))};
      lbm::EncodeGroup(rows, g.width, coded);
    }
    file.Write(coded.data(), coded.size());
  }
  file.Commit();
  // Reported after the commit, and its result is ignored because nothing is left to cancel.
  ui.Progress(1.0, "Test grid");
  return true;
}

platform::Bitmap GridSummaryPicture(int axisCm, int circumferenceCm) {
  platform::Bitmap picture(800, 800, platform::PixelFormat::Mono1);
  platform::Canvas canvas(picture);
  canvas.textBackground = platform::TextBackground::Transparent;
  canvas.font.name = "Arial";
  canvas.font.height = 200;
  canvas.TextOut(400 - canvas.TextWidth("Test grid") / 2, 120, "Test grid");
  // Gives axis before circumference, the reverse order of GridSizeText.
  const std::string size = std::to_string(axisCm * 10) + " x " + std::to_string(circumferenceCm * 10) + " mm";
  canvas.font.height = 100;
  canvas.TextOut(400 - canvas.TextWidth(size) / 2, 420, size);
  return picture;
}

std::string GridDateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  // %x and %X are the locale's date and time forms.
  std::strftime(text, sizeof text, "%x %X", &local);
  return text;
}

void TestGridDialog::Show() {
  // Each showing turns the table option back on and clears acceptance; sizes, pen item and serial
  // keep their previous values.
  includeTable = true;
  result.includeTable = true;
  accepted = false;
}

std::string TestGridDialog::RangeProblem() const {
  if (axisCm < kGridAxisMin || axisCm > kGridAxisMax) {
    return "Drum axis must be " + std::to_string(kGridAxisMin) + " to " + std::to_string(kGridAxisMax) + " cm, not " +
           std::to_string(axisCm);
  }
  if (circumferenceCm < kGridCircumferenceMin || circumferenceCm > kGridCircumferenceMax) {
    return "Drum circumference must be " + std::to_string(kGridCircumferenceMin) + " to " +
           std::to_string(kGridCircumferenceMax) + " cm, not " + std::to_string(circumferenceCm);
  }
  // -1 is the list with nothing selected, which keeps the previous pen width.
  if (lineWidthItem < -1 || lineWidthItem >= static_cast<int>(kGridLineWidthPixels.size())) {
    return "Line width must be item 0 to " + std::to_string(kGridLineWidthPixels.size() - 1) + ", not " + std::to_string(lineWidthItem);
  }
  return {};
}

bool TestGridDialog::Accept() {
  if (const std::string problem = RangeProblem(); !problem.empty()) {
    ui_.ShowMessage(problem, platform::MessageStyle::Warning, platform::MessageButtons::Ok);
    return false;
  }
  // An index outside the list leaves the previous pen width.
  if (lineWidthItem >= 0 && lineWidthItem < static_cast<int>(kGridLineWidthPixels.size())) {
    // Only a real selection sets the pen width; -1 keeps result's current width.
    result.penWidth = kGridLineWidthPixels[static_cast<std::size_t>(lineWidthItem)];
  }
  result.axisCm = axisCm;
  result.circumferenceCm = circumferenceCm;
  result.includeTable = includeTable;
  // Longer serials are cut to kGridSerialMax characters.
  result.serial = serial.substr(0, kGridSerialMax);
  accepted = true;
  return true;
}

}  // namespace console
