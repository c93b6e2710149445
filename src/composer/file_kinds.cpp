/*
 * Names what a file holds by its size and its first bytes, so that a writer can tell whether it is
 * about to replace something the suite reads. The suite's binary formats are tried first, then the
 * text forms of Gerber and Excellon, and last the setup table, which is known only by its size.
 * Gerber and Excellon are recognised by text heuristics over the prefix; nothing is parsed.
 */
#include "composer/file_kinds.h"

#include <string_view>
#include <vector>

#include "composer/job_file.h"
#include "formats/pattern_job.h"
#include "formats/plot_job.h"
#include "formats/setup_record.h"
#include "lbm/header.h"
#include "platform/files.h"

namespace composer {

namespace {

std::string_view Text(std::span<const std::uint8_t> head) { return {reinterpret_cast<const char*>(head.data()), head.size()}; }

// Looks for the word at the very start of the text or straight after a CR or LF, so "XG04" does
// not count but "\nG04" does.
bool StartsLine(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r') return true;
  }
  return false;
}

// A draw statement such as "X1200Y-300D01*" or "D03*".
bool DrawsWithDCodes(std::string_view text) {
  for (const std::string_view code : {"D01*", "D02*", "D03*", "D1*", "D2*", "D3*"}) {
    if (text.find(code) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

bool LooksLikeGerber(std::span<const std::uint8_t> head) {
  const std::string_view text = Text(head);
  // The extended parameters %FS and %MO mark Gerber on their own. Without them, the text needs a
  // '*' statement end together with a G04 comment line or a D01/D02/D03 draw.
  if (text.find("%FS") != std::string_view::npos || text.find("%MO") != std::string_view::npos) return true;
  return text.find('*') != std::string_view::npos && (StartsLine(text, "G04") || DrawsWithDCodes(text));
}

bool LooksLikeExcellon(std::span<const std::uint8_t> head) {
  const std::string_view text = Text(head);
  if (StartsLine(text, "M48")) return true;
  const bool statements = text.find('*') != std::string_view::npos;
  // Without an M48 header, the text must have no '*', a line starting with T, a C somewhere (a
  // tool size), and a line starting with X or Y (a hole).
  return !statements && StartsLine(text, "T") && text.find('C') != std::string_view::npos &&
         (StartsLine(text, "X") || StartsLine(text, "Y"));
}

std::string KindOfFile(const std::string& path) {
  std::vector<std::uint8_t> head;
  std::uint64_t size = 0;
  try {
    const int fd = platform::OpenRegularFile(path, "", &size);
    platform::FileHandle file(fd);
    // The prefix is long enough for whichever of the two headers is larger. Any failure to open or
    // read, of any exception type, yields an empty kind.
    head = platform::ReadRegularFilePrefix(path, std::max<std::size_t>(kBoardRecordSize, formats::kPatternHeaderSize), "");
  } catch (const std::exception&) {
    return {};
  }
  // An empty file is never given a kind.
  if (size == 0) return {};
  if (lbm::LooksLikeLbm(head, size)) return "a photoplotter film (LBM)";
  if (formats::LooksLikePatternJob(head, size)) return "a pattern job";
  if (formats::LooksLikePlotJob(head, size)) return "a plot job";
  if (LooksLikeJobFile(head, size)) return "a job file";
  if (LooksLikeGerber(head)) return "a Gerber file";
  if (LooksLikeExcellon(head)) return "an Excellon drill file";
  if (formats::LooksLikeSetupTable(size)) return "a setup table";
  return {};
}

}  // namespace composer
