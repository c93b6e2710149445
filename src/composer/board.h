#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/gerber_layer.h"

namespace composer {

inline constexpr int kLayerSlots = 18;

// The coordinate format of Gerber files that do not state their own.
struct DataFormat {
  std::uint8_t intDigits = 2;        // 1..5
  std::uint8_t decDigits = 3;        // 0..5
  std::uint8_t zeroSuppression = 0;  // 0 leading, 1 trailing, 2 none
  bool absolute = true;
  bool inchUnits = true;

  bool operator==(const DataFormat&) const = default;
  // The same as the engine reads it (the engine has no "absolute" here: the file says).
  engine::GerberFormat ForEngine() const {
    return engine::GerberFormat{intDigits, decDigits, static_cast<std::uint8_t>(zeroSuppression == 1 ? 1 : 0), !inchUnits};
  }
};

// One board on the plotting area: a design given by up to 18 layer files, its place, its size
// and data origin (from the scan of its master file), and its format. Positions and sizes are
// inches; (0, 0) is the plotting area's first corner and Y grows away from it, as the film's
// canvas is drawn (Y down). The film read without mirror, and every picture of the job, show that
// canvas turned over: there (0, 0) is the lower-left corner and a board's position its origin
// (lower-left) corner.
struct Board {
  std::array<std::string, kLayerSlots> gerberFile;    // slot 1..18 at index 0..17, at most 250 characters
  std::array<std::string, kLayerSlots> apertureFile;  // aperture list of each slot, at most 250 characters
  double posX = 0, posY = 0;
  double sizeX = 0, sizeY = 0;
  double originX = 0, originY = 0;
  bool active = false;
  bool locked = false;
  bool isMark = false;
  std::string markName;  // at most 64 characters
  DataFormat format;

  // The caption: the master file's path (after loading a job, the first slot path longer than
  // four characters).
  std::string caption;

  bool HasFile(int slot) const { return !gerberFile[static_cast<std::size_t>(slot - 1)].empty(); }
  const std::string& File(int slot) const { return gerberFile[static_cast<std::size_t>(slot - 1)]; }
  const std::string& Apertures(int slot) const { return apertureFile[static_cast<std::size_t>(slot - 1)]; }
};

}  // namespace composer
