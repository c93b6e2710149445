#include "console/lbm_inspection.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "lbm/lbm_reader.h"

namespace console {

LbmInspection InspectLbm(const std::string& path) {
  LbmInspection result;
  lbm::TNLBM reader;
  result.loadResult = reader.LoadBitmapFile(path, 1);
  switch (result.loadResult) {
    case lbm::TNLBM::kLoaded: break;
    case lbm::TNLBM::kEmptyFile: result.error = "the file is empty"; return result;
    case lbm::TNLBM::kNotLbm: result.error = "This is not valid LBM file"; return result;
    default: result.error = reader.Error(); return result;
  }
  result.header = reader.FileHeader();
  result.bodyBytes = reader.Body().size();
  result.groupsExpected = reader.H() / 4;
  result.groupsPresent = reader.GroupsPresent();
  // Decode what the body holds; groups it lacks are counted, not decoded, so that a header
  // claiming a vast image costs nothing.
  const std::uint64_t decodable = std::min(result.groupsExpected, result.groupsPresent + 1);
  for (std::uint64_t g = 0; g < decodable; ++g) reader.FetchRow(static_cast<std::uint32_t>(4 * g));
  result.damagedGroups = reader.DamagedGroups() + (result.groupsExpected - decodable);
  return result;
}

std::string DescribeLbm(const std::string& path, const LbmInspection& inspection) {
  std::ostringstream out;
  out << "File:     " << path << '\n';
  if (inspection.loadResult != 0) {
    out << "Error:    " << inspection.error << '\n';
    return out.str();
  }
  const lbm::Header& h = inspection.header;
  char size[128] = "";
  if (h.resolution > 0) {
    std::snprintf(size, sizeof size, " (%.2f x %.2f mm)", h.width * 25.4 / h.resolution, h.height * 25.4 / h.resolution);
  }
  out << "Form:     " << (h.form == lbm::Form::Short ? "short (LPS)" : "version 2 (LP2)") << '\n';
  out << "Image:    " << h.width << " x " << h.height << " pixels at " << h.resolution << " dpi" << size << '\n';
  out << "Preview:  " << h.previewWidth << " x " << h.previewHeight << " pixels\n";
  out << "Notes:    " << h.notes << '\n';
  out << "Body:     " << inspection.bodyBytes << " bytes, " << inspection.groupsPresent << " of "
      << inspection.groupsExpected << " row groups";
  if (inspection.Sound()) {
    out << ", all sound\n";
  } else {
    out << ", " << inspection.damagedGroups << " damaged or missing\n";
  }
  return out.str();
}

}  // namespace console
