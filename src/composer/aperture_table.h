#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/apertures.h"
#include "platform/interaction.h"

namespace composer {

inline constexpr std::string_view kSaveApertures = "Save change into aperture file ?";

// The names of the "Shape" column, by shape code 0..8.
inline constexpr std::array<const char*, 9> kShapeNames = {"None",    "Round",   "Square", "Rectangle", "Octagon",
                                                           "Oblong",  "Thermal", "Target", "Custom"};

// One row of the table from the engine's aperture record: sizes in mils (`unitScale` is the
// file's unit in inches, for "%ADD" apertures whose sizes are in file units).
engine::ApertureTableRow TableRowOf(const engine::ApertureRecord& record, double unitScale);

// "Aperture table": one row per D-code 10..999 (at index D) and an edited flag per row.
class ApertureTableDialog : public platform::ModalDialog {
 public:
  std::string_view Caption() const override { return "Aperture table"; }

  ApertureTableDialog() : rows(engine::kLastDCode + 1), edited(engine::kLastDCode + 1, false) {}

  std::vector<engine::ApertureTableRow> rows;
  std::vector<bool> edited;

  // Fills every row from the engine's table and clears the edited flags.
  void Fill(const std::array<engine::ApertureRecord, engine::kLastDCode + 1>& apertures, double unitScale);
  // Starting to edit a row marks it edited. False for a D-code outside 10..999.
  bool BeginEdit(int dcode);
  // An edit of a whole row: shape 0..8, sizes in mils 0..99999.99 (the columns' mask). Returns
  // the reason when refused, empty when taken.
  std::string SetRow(int dcode, int shape, double x, double y, double third);
};

}  // namespace composer
