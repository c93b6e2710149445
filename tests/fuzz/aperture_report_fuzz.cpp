// Any bytes as a CAM aperture report in each of the five formats the composer converts (IsoCam,
// ECAM, GC-CAM, Polski; the list format is read by the engine): converted and written out as
// an aperture list that the engine then reads, without a fault or a hang.

#include <cstdint>
#include <string>

#include "composer/aperture_import.h"
#include "engine/apertures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using composer::ApertureFormat;
  for (const ApertureFormat f : {ApertureFormat::List, ApertureFormat::IsoCam, ApertureFormat::Ecam,
                                 ApertureFormat::GcCam, ApertureFormat::Polski}) {
    composer::ApertureConversion c;
    try {
      c = composer::ConvertApertureText({data, size}, f);
    } catch (const composer::ApertureImportError&) {
      continue;  // a Polski size that is not a number
    }
    (void)composer::CustomMessage(c.custom);
    // Every line written must read back as an aperture line.
    double divisor = 1.0;
    for (const std::string& line : c.lines) {
      const engine::ListLine l = engine::ParseListLine(line, divisor);
      if (!l.aperture) __builtin_trap();
    }
    (void)composer::ApertureListText(c);
  }
  return 0;
}
