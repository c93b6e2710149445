#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "composer/job.h"
#include "composer/layer_files.h"
#include "composer/plotting_geometry.h"
#include "composer/settings.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/interaction.h"
#include "platform/error.h"

namespace composer {

// What an export draws and how.
struct ExportParameters {
  std::string path;                             // the LBM file
  int resolution = 2032;                        // dpi, both directions
  std::array<bool, kLayerSlots> layers{true};   // slots drawn into the one image
  double lineWidthChange = 0;                   // mils, every stroke ("Both direction")
  double horizontalChange = 0;                  // mils, every black run of every row ("Horizontal line")
  std::uint16_t holeSize = 0;                   // mils, holes punched into flashed pads
  std::vector<std::int16_t> noHoleDCodes;       // apertures whose flashes get no hole
  bool techArea = false;                        // draw the technological frame
  bool mirror = false;                          // file starts with the top row instead of the bottom row
  std::string notes;                            // at most 63 characters (50 reach the file)
  std::uint64_t bandBudget = 0;                 // bytes for one band; 0: from the memory setting
  int jobs = 0;                                 // bands drawn at once, sharing the band budget; 0: every core
};

// The dialog "Select export layer".
class ExportDialog : public platform::ModalDialog {
 public:
  static constexpr std::array<const char*, 11> kResolutionItems = {
      "1016", "1626", "2032", "4064", "8128", "16256", "25400", "32512", "40640", "65024", "Other.."};
  static constexpr std::array<int, 10> kResolutions = {1016, 1625, 2032, 4064, 8128, 16256, 25400, 32512, 40640, 65024};
  static constexpr int kOtherItem = 10;
  static constexpr int kOtherDefault = 3048;
  // The ranges of the fields: resolution in dpi, hole in mils, width changes in mils.
  static constexpr int kMinResolution = 100, kMaxResolution = 65535;
  static constexpr int kMaxHoleSize = 65535;
  static constexpr double kMaxWidthChange = 999.99999;

  std::string_view Caption() const override { return "Select export layer"; }

  // Layer check boxes (slot 1 ticked when the program starts; kept between exports).
  std::array<bool, kLayerSlots> layers{true};
  int resolutionItem = 2;         // "2032"
  int otherResolution = kOtherDefault;  // the spin field next to the group, 100..65536
  double bothDirection = 0;       // mils
  double horizontalLine = 0;      // mils
  int holeSize = 0;               // mils
  std::string noHoleText = "300,500,700";
  bool useTechArea = false;
  std::string notes;
  bool mirror = false;
  bool checkFirst = true;  // the check before the export (thin lines, empty layers, layout); kept between exports
  std::string exportName;
  bool nameChosen = false;  // the operator chose the name: it no longer follows the layers and resolution
  int jobs = 0;  // bands drawn at once (the front end's setting, not a field of the dialog); 0: every core
  // The preview form (preview, print, "Clip.Bmp"): export controls hidden, "Zoom" shown.
  bool previewForm = false;
  int zoom = 1;  // 1 "fit page", 2 "2:1", 3 "3:1"

  // Resets what the dialog resets each time it opens. The name follows the job: see
  // SuggestedName (a job without a file of its own names its film in `programDirectory`).
  void Show(const std::string& programDirectory, const std::string& jobPath = {});
  // "<job>-<layers>-<dpi>.lbm" in the job's folder, e.g. "panel7-L1+L3-2032.lbm": a film named
  // for what it holds, so that the next export does not replace the last one unasked.
  std::string SuggestedName(const std::array<bool, kLayerSlots>& ticked, int resolution) const;
  // Choosing a resolution item shows its value in the spin field ("Other.." sets 3048).
  void ChooseResolution(int item);
  // The resolution the dialog stands for.
  int Resolution() const { return ResolutionOf(resolutionItem, otherResolution); }
  // The resolution of an item, `other` for "Other..".
  static int ResolutionOf(int item, int other);
  // Why the fields cannot be taken (notes longer than the film keeps, a piece of the no-hole
  // list that is no D-code from 10 to 9999, more than 100 D-codes); empty when they can.
  std::string Problem() const;
  // "OK": the parameters (D-code list parsed).
  ExportParameters Parameters() const;
  // When the film named exists: asks whether to replace it; true to go on.
  bool MayReplace(platform::Interaction& ui) const;

 private:
  std::string folder_, jobName_ = "film";  // where and for what job the suggested name is
};

// An export that cannot be made; the message says why.
class ExportError : public platform::Error {
 public:
  using platform::Error::Error;
};

// The layout an export computes before drawing.
struct ExportLayout {
  std::uint32_t width = 0, height = 0;  // W, H: multiples of 32
  std::uint16_t previewWidth = 0, previewHeight = 0;
  std::uint32_t bandHeight = 0;         // rows per band, a multiple of 32
  std::uint32_t bands = 0;
  double minX = 0, minY = 0, maxRight = 0, maxBottom = 0;  // bounding box of the drawn boards, inches
};

// Computes the image size, preview size and bands (throws ExportError for an export that has
// nothing to draw, a band of no rows or an image beyond the file format).
ExportLayout PlanExport(const Job& job, const Settings& settings, const ExportParameters& p);

// The rows [first, end) of band k, in the order the bands are written.
void BandRows(const ExportLayout& layout, bool mirror, std::uint32_t band, std::uint32_t& first, std::uint32_t& end);

// Horizontal width change of one row: every black run among columns 1..W-1 grows to the right
// by `delta` pixels (shrinks for negative values, never below one pixel); column 0 ends white.
void ChangeRowWidth(std::uint8_t* row, std::uint32_t width, int delta);

struct ExportResult {
  ExportLayout layout;
  platform::Bitmap thumbnail;  // the 400 x 400 picture shown after the export
};

// Exports the selected layers of the job as one LBM file, band by band. Progress goes to the
// interaction (returning false stops the export, leaving no file). Throws ExportError,
// platform::FileError (naming the file that failed) and engine::ApertureListError.
ExportResult ExportFilm(const Job& job, const Settings& settings, const ExportParameters& p,
                        platform::Interaction& interaction);

}  // namespace composer
