/*
 * Maps an LBM file, decodes its header and walks the body once to count row groups and check that
 * each one codes exactly the header width. DescribeLbm turns the result into text for the
 * operator. Read and header failures come back in loadResult and error rather than as exceptions,
 * while a cancel request is raised by ThrowIfCancelled inside the scan.
 */
#include "console/lbm_inspection.h"

#include "platform/printable.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "lbm/group_coder.h"
#include "lbm/lbm_reader.h"
#include "platform/cancel.h"
#include "platform/files.h"
#include "units/length.h"

namespace console {

LbmInspection InspectLbm(const std::string& path) {
  LbmInspection result;
  platform::MappedFile file;
  try {
    file = platform::MappedFile(path);
  } catch (const platform::FileError& e) {
    result.loadResult = lbm::LoadResult::Unreadable;
    result.error = e.what();
    return result;
  }
  const lbm::ParsedHeader parsed = lbm::DecodeHeader(file.Bytes());
  if (parsed.status == lbm::HeaderStatus::Empty) {
    result.loadResult = lbm::LoadResult::EmptyFile;
    result.error = "the file is empty";
    return result;
  }
  if (parsed.status == lbm::HeaderStatus::NotLbm) {
    result.loadResult = lbm::LoadResult::NotLbm;
    result.error = "This is not valid LBM file";
    return result;
  }
  result.header = parsed.header;
  const std::span<const std::uint8_t> body =
      file.Size() > lbm::kHeaderSize ? file.Bytes().subspan(lbm::kHeaderSize) : std::span<const std::uint8_t>();
  result.bodyBytes = body.size();
  // Each group codes 4 rows; rows beyond the last multiple of 4 are not expected.
  result.groupsExpected = result.header.height / 4;
  const std::uint64_t width = result.header.width;

  // One pass over the body, each byte read once, counting the columns every group codes. The
  // cost follows the file, never the W x H a header may claim; a stop request is honoured
  // between megabytes.
  constexpr std::size_t kCheckEvery = 1u << 20;
  std::uint64_t columns = 0;
  bool invalid = false;
  std::uint64_t sound = 0;
  std::size_t i = 0;
  // The scan ends at the end of the body or once the expected groups are found, so trailing bytes
  // are not read.
  for (std::size_t next = 0; i < body.size() && result.groupsPresent < result.groupsExpected; ++i) {
    if (i == next) {
      platform::ThrowIfCancelled();
      next += kCheckEvery;
    }
    const std::uint8_t b = body[i];
    // A terminator closes the group. The group is sound only when no byte was invalid and its
    // columns add up to exactly the width.
    if (b == lbm::kGroupTerminator) {
      ++result.groupsPresent;
      if (!invalid && columns == width) ++sound;
      columns = 0;
      invalid = false;
      continue;
    }
    // The high nibble gives the columns a byte codes; a nibble that codes none marks the group
    // invalid.
    const unsigned n = lbm::kColumnsOfNibble[b >> 4];
    if (n == 0) invalid = true;
    columns += n;
  }
  // Groups that are not there, or that the body ends inside, are damaged.
  result.damagedGroups = result.groupsExpected - sound;
  return result;
}

std::string DescribeLbm(const std::string& path, const LbmInspection& inspection) {
  std::ostringstream out;
  out << "File:     " << path << '\n';
  if (inspection.loadResult != lbm::LoadResult::Loaded) {
    out << "Error:    " << inspection.error << '\n';
    return out.str();
  }
  const lbm::Header& h = inspection.header;
  char size[128] = "";
  // The size in mm is added only for a positive resolution, which keeps the division well defined.
  if (h.resolution > 0) {
    std::snprintf(size, sizeof size, " (%.2f x %.2f mm)", units::InchesToMm(h.width) / h.resolution,
                  units::InchesToMm(h.height) / h.resolution);
  }
  out << "Form:     " << (h.form == lbm::Form::Short ? "short (LPS)" : "version 2 (LP2)") << '\n';
  out << "Image:    " << h.width << " x " << h.height << " pixels at " << h.resolution << " dpi" << size << '\n';
  out << "Preview:  " << h.previewWidth << " x " << h.previewHeight << " pixels\n";
  out << "Notes:    " << platform::Printable(h.notes) << '\n';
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
