/*
 * Turns the engine's aperture records into rows of the aperture table dialog and takes edits of
 * those rows. Fill rebuilds every row through TableRowOf and clears the edited flags. SetRow
 * checks a whole row, marks it edited through BeginEdit and stores it. Rows are indexed by D-code
 * itself, so the indexes below the first D-code stay default rows.
 */
#include "composer/aperture_table.h"

#include <cmath>

namespace composer {

using engine::ApertureKind;
using engine::Shape;

engine::ApertureTableRow TableRowOf(const engine::ApertureRecord& record, double unitScale) {
  engine::ApertureTableRow row;
  // An undefined D-code gives a default row, which keeps its kind and shape at their defaults.
  if (!record.defined) return row;
  row.kind = record.kind;
  switch (record.kind) {
    case ApertureKind::List:
      row.shape = static_cast<int>(record.shape);
      // List records are scaled by 1000 with no unit factor, unlike the Standard case below.
      row.sizeX = record.sizeX * 1000;
      row.sizeY = record.sizeY * 1000;
      row.third = record.third * 1000;
      break;
    case ApertureKind::Macro:
      row.shape = static_cast<int>(Shape::Custom);
      row.customName = record.macroName.substr(0, 32);
      break;
    case ApertureKind::Standard: {
      row.customName = record.paramText.substr(0, 32);
      const std::vector<double> n = engine::StandardParameters(record.paramText);
      const char letter = record.paramText.empty() ? ' ' : record.paramText[0];
      // Standard sizes are in file units, so the factor is 1000 times the unit in inches: "C,0.5"
      // with unitScale 1 gives Round 500 mils; with unitScale 1/25.4 (millimetres) it gives about
      // 19.69 mils.
      const double f = 1000 * unitScale;
      const std::size_t count = n.size();
      auto set = [&](Shape shape, double x, double y, double third) {
        row.shape = static_cast<int>(shape);
        row.sizeX = x * f;
        row.sizeY = y * f;
        row.third = third * f;
      };
      // The first letter and the parameter count pick the shape. A second C parameter goes to
      // `third`. P uses only its first value. R with two equal sides becomes Square.
      if (letter == 'C' && count == 1) set(Shape::Round, n[0], 0, 0);
      else if (letter == 'C' && count == 2) set(Shape::Round, n[0], 0, n[1]);
      else if (letter == 'P' && count >= 1) set(Shape::Octagon, n[0], 0, 0);
      else if (letter == 'R' && count == 1) set(Shape::Square, n[0], 0, 0);
      else if (letter == 'R' && count == 2) set(n[0] == n[1] ? Shape::Square : Shape::Rectangle, n[0], n[1], 0);
      else if (letter == 'R' && (count == 3 || count == 4)) set(Shape::Rectangle, n[0], n[1], n[2]);
      else if (letter == 'O' && count == 2) set(Shape::Oblong, n[0], n[1], 0);
      else if (letter == 'O' && (count == 3 || count == 4)) set(Shape::Oblong, n[0], n[1], n[2]);
      // Other combinations leave the row empty but for its name.
      break;
    }
  }
  return row;
}

void ApertureTableDialog::Fill(const std::array<engine::ApertureRecord, engine::kLastDCode + 1>& apertures,
                               double unitScale) {
  // Every row is rebuilt, so rows below the first D-code are reset to default rows as well.
  rows.assign(engine::kLastDCode + 1, engine::ApertureTableRow{});
  edited.assign(engine::kLastDCode + 1, false);
  for (int d = engine::kFirstDCode; d <= engine::kLastDCode; ++d) {
    rows[static_cast<std::size_t>(d)] = TableRowOf(apertures[static_cast<std::size_t>(d)], unitScale);
  }
}

bool ApertureTableDialog::BeginEdit(int dcode) {
  if (dcode < engine::kFirstDCode || dcode > engine::kLastDCode) return false;
  edited[static_cast<std::size_t>(dcode)] = true;
  return true;
}

std::string ApertureTableDialog::SetRow(int dcode, int shape, double x, double y, double third) {
  // The checks run in order and the first refusal is returned; a refused edit neither marks the
  // row nor changes it.
  if (dcode < engine::kFirstDCode || dcode > engine::kLastDCode) return "D-codes run from 10 to 999";
  if (shape < 0 || shape > 8) return "the shape must be one of None, Round, Square, Rectangle, Octagon, Oblong, Thermal, Target, Custom";
  for (const double v : {x, y, third}) {
    if (!std::isfinite(v) || v < 0 || v > 99999.99) return "sizes are mils from 0 to 99999.99";
  }
  BeginEdit(dcode);
  engine::ApertureTableRow& row = rows[static_cast<std::size_t>(dcode)];
  row.shape = shape;
  // Sizes are stored as given, in mils; no unit scaling applies to edits.
  row.sizeX = x;
  row.sizeY = y;
  row.third = third;
  return {};
}

}  // namespace composer
