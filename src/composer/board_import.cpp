/*
 * Works out which layer each Gerber file of a board is, and which of the 18 slots it takes, from a
 * folder, a Gerber job file or a list of files, then places the board in a job. A file's layer
 * comes from its file function (given by the job file, else read from the file's own attributes);
 * when there is none, it comes from naming schemes of common CAD tools. AddFile or the job listing
 * fills a BoardPlan, TellLayer names each file's layer, and AssignSlots gives slots through the
 * slot map and picks the master. PlaceBoard then inserts the master into the job and fills the
 * board's slots from the plan.
 */
#include "composer/board_import.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "composer/file_kinds.h"
#include "composer/job.h"
#include "platform/files.h"
#include "platform/printable.h"

namespace composer {

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string_view text) {
  std::string out(text);
  // Lowers byte by byte; bytes with no lower case stay as they are.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool SameText(std::string_view a, std::string_view b) { return Lower(a) == Lower(b); }

// Splits at every comma and keeps empty fields: "a,,b" gives {"a", "", "b"}. Empty text gives one
// empty field, so the result always has a first element.
std::vector<std::string> Fields(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    fields.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  for (std::string& f : fields) {
    while (!f.empty() && std::isspace(static_cast<unsigned char>(f.back()))) f.pop_back();
    while (!f.empty() && std::isspace(static_cast<unsigned char>(f.front()))) f.erase(f.begin());
  }
  return fields;
}

// "Top", "Bot" or "Inr" as a word of the layer name.
std::string Side(std::string_view side) {
  // Only "Top" and "Bot" (in any case) give a word; any other text gives an empty string.
  if (SameText(side, "Top")) return "Top";
  if (SameText(side, "Bot")) return "Bottom";
  return {};
}

std::string InnerCopper(int n) { return "Inner copper " + std::to_string(n); }

// A whole number of 1 to 99 spelled by `text`, or 0.
int SmallNumber(std::string_view text) {
  // "7" and "07" give 7. "0", "123" and "1a" give 0, the same as no number.
  if (text.empty() || text.size() > 2) return 0;
  int n = 0;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    n = 10 * n + (c - '0');
  }
  return n;
}

std::string Shown(const std::string& path) { return platform::Printable(path); }

}  // namespace

SlotMap DefaultSlotMap() {
  // Slot 1 is top copper, slots 2..5 are inner copper 1..4, slot 6 is bottom copper, and slots
  // 7..13 are masks, paste, legends and profile. Slots 14..18 are left empty.
  return {"Top copper",         InnerCopper(1),       InnerCopper(2), InnerCopper(3), InnerCopper(4),
          "Bottom copper",      "Top solder mask",    "Bottom solder mask",
          "Top paste",          "Bottom paste",       "Top legend",   "Bottom legend",
          "Profile",            "",                   "",             "",             "",
          ""};
}

std::vector<std::string> KnownLayerNames() {
  std::vector<std::string> names;
  for (const std::string& n : DefaultSlotMap()) {
    if (!n.empty()) names.push_back(n);
  }
  // Inner copper layers beyond the default map's four are still known names, up to 30.
  for (int n = 5; n <= 30; ++n) names.push_back(InnerCopper(n));
  return names;
}

// Returns the canonical spelling of a name matched in any case, or empty when none matches.
std::string KnownLayerName(std::string_view text) {
  for (const std::string& name : KnownLayerNames()) {
    if (SameText(name, text)) return name;
  }
  return {};
}

int SlotOfLayer(const SlotMap& slots, std::string_view layer) {
  // An empty layer is refused first, because the empty names of the map's spare slots would
  // otherwise match it. The result is 1-based; 0 means no slot.
  if (layer.empty()) return 0;
  const auto slot = std::find_if(slots.begin(), slots.end(), [layer](const std::string& s) { return SameText(s, layer); });
  return slot == slots.end() ? 0 : static_cast<int>(slot - slots.begin()) + 1;
}

bool IsGerberJobFileName(const std::string& path) { return SameText(fs::path(path).extension().string(), ".gbrjob"); }

FileAttributes ReadFileAttributes(std::string_view head) {
  FileAttributes a;
  // The value of an attribute: after "TF.<name>," up to the block's "*".
  auto value = [head](std::string_view name, std::string& out) {
    for (std::size_t at = head.find(name); at != std::string_view::npos; at = head.find(name, at + 1)) {
      // %TF.FileFunction,...*% or G04 #@! TF.FileFunction,...*
      const bool attribute = at >= 1 && (head[at - 1] == '%' || (at >= 4 && head.substr(at - 4, 4) == "#@! "));
      if (!attribute) continue;
      const std::size_t begin = at + name.size();
      if (begin >= head.size() || head[begin] != ',') continue;
      const std::size_t end = head.find('*', begin);
      // A value with no "*" or one longer than 200 characters is skipped, and the next occurrence
      // is tried. "%TF.FileFunction,Copper,L1,Top*%" gives "Copper,L1,Top".
      if (end == std::string_view::npos || end - begin > 200) continue;
      out = std::string(head.substr(begin + 1, end - begin - 1));
      return;
    }
  };
  value("TF.FileFunction", a.fileFunction);
  value("TF.FilePolarity", a.polarity);
  return a;
}

std::string LayerOfFunction(std::string_view fileFunction, int copperLayers) {
  const std::vector<std::string> f = Fields(fileFunction);
  // `Fields` always returns at least one field, so f[0] exists even for an empty function.
  const std::string kind = Lower(f[0]);
  const std::string side = f.size() > 1 ? Side(f[1]) : std::string();
  if (kind == "copper" && f.size() >= 2) {
    // Copper,L<n>,Top|Inr|Bot[,type]
    const int n = (f[1].size() >= 2 && (f[1][0] == 'L' || f[1][0] == 'l')) ? SmallNumber(std::string_view(f[1]).substr(1)) : 0;
    const std::string where = f.size() > 2 ? Lower(f[2]) : std::string();
    if (where == "top") return "Top copper";
    if (where == "bot") return "Bottom copper";
    // Inner layers count from the second copper layer: "Copper,L2,Inr" gives Inner copper 1.
    if (where == "inr" && n >= 2) return InnerCopper(n - 1);
    // With no side, the number alone decides. L1 is top copper. With copperLayers 4, L4 is bottom
    // copper and L2 is Inner copper 1. With copperLayers 0 only L1 can be named.
    if (where.empty() && n >= 1) {
      if (n == 1) return "Top copper";
      if (copperLayers > 0 && n == copperLayers) return "Bottom copper";
      if (copperLayers > 0 && n < copperLayers) return InnerCopper(n - 1);
    }
    return {};
  }
  // Profile is named only when the second field is not Top or Bot, e.g. "Profile,NP".
  if (side.empty()) return kind == "profile" ? "Profile" : std::string();
  if (kind == "soldermask") return side + " solder mask";
  if (kind == "paste") return side + " paste";
  if (kind == "legend") return side + " legend";
  return {};
}

std::string LayerOfFileName(std::string_view fileName) {
  const std::string name = Lower(fileName);
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);

  // KiCad: "board-F_Cu.gbr" (or with a Protel extension, "board-F_Cu.gtl"), older ones
  // "board-F.Cu.gbr" and "board-F.Cu" (the layer's dot then ends the stem).
  static const std::pair<const char*, const char*> kKicad[] = {
      {"f_cu", "Top copper"},        {"b_cu", "Bottom copper"},      {"f_mask", "Top solder mask"},
      {"b_mask", "Bottom solder mask"}, {"f_paste", "Top paste"},    {"b_paste", "Bottom paste"},
      {"f_silks", "Top legend"},     {"b_silks", "Bottom legend"},   {"f_silkscreen", "Top legend"},
      {"b_silkscreen", "Bottom legend"}, {"edge_cuts", "Profile"}};
  // The stem is tried first, then the whole name. For "board-f.cu" the stem's part "f" matches
  // nothing, but the whole name gives "f.cu", which becomes "f_cu", Top copper.
  for (const std::string& candidate : {stem, name}) {
    const std::size_t dash = candidate.rfind('-');
    if (dash == std::string::npos) continue;
    std::string layer = candidate.substr(dash + 1);
    std::replace(layer.begin(), layer.end(), '.', '_');
    for (const auto& [suffix, named] : kKicad) {
      if (layer == suffix) return named;
    }
    // KiCad inner layers: "in3_cu" gives Inner copper 3 and "in12_cu" gives Inner copper 12.
    if (layer.size() > 5 && layer.starts_with("in") && layer.ends_with("_cu")) {
      if (const int n = SmallNumber(std::string_view(layer).substr(2, layer.size() - 5)); n > 0) return InnerCopper(n);
    }
  }

  // Protel's extensions.
  static const std::pair<const char*, const char*> kExtensions[] = {
      {"gtl", "Top copper"},      {"gbl", "Bottom copper"},      {"gts", "Top solder mask"}, {"gbs", "Bottom solder mask"},
      {"gtp", "Top paste"},       {"gbp", "Bottom paste"},       {"gto", "Top legend"},      {"gbo", "Bottom legend"},
      {"gko", "Profile"},         {"gm1", "Profile"},            {"gml", "Profile"}};
  for (const auto& [ext, layer] : kExtensions) {
    if (extension == ext) return layer;
  }
  // Extensions "g1" to "g9" give Inner copper 1 to 9.
  if (extension.size() == 2 && extension[0] == 'g' && extension[1] >= '1' && extension[1] <= '9') {
    return InnerCopper(extension[1] - '0');
  }

  // Eagle's and Fusion's CAM names.
  static const std::pair<const char*, const char*> kEagle[] = {
      {"copper_top", "Top copper"},          {"copper_bottom", "Bottom copper"},   {"soldermask_top", "Top solder mask"},
      {"soldermask_bottom", "Bottom solder mask"}, {"solderpaste_top", "Top paste"}, {"solderpaste_bottom", "Bottom paste"},
      {"silkscreen_top", "Top legend"},      {"silkscreen_bottom", "Bottom legend"}, {"profile", "Profile"}};
  for (const auto& [base, layer] : kEagle) {
    // Eagle names are compared with the whole stem, so "copper_top.gbr" matches but
    // "board_copper_top.gbr" does not.
    if (stem == base) return layer;
  }
  return {};
}

GerberJobFile ParseGerberJobFile(std::string_view text) {
  GerberJobFile job;
  if (text.size() > kMaxJobFileBytes) {
    throw BoardImportError("is " + std::to_string(text.size()) + " bytes long; a Gerber job file is never larger than " +
                           std::to_string(kMaxJobFileBytes / 1024 / 1024) + " MB");
  }
  std::size_t first = 0;
  while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  // The older job files are written in Gerber's own syntax and list no files.
  if (text.find("TF.FileFunction,JobInfo") != std::string_view::npos && first < text.size() && text[first] != '{') {
    return job;
  }
  // Parses without exceptions; a malformed text becomes a discarded value, which is refused on the
  // next line.
  const nlohmann::json root = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded() || !root.is_object()) throw BoardImportError("is not a Gerber job file (it is not JSON)");

  // Both sections are read, so when each gives a valid LayerNumber (1..99) the one from "Overall"
  // wins.
  for (const char* section : {"GeneralSpecs", "Overall"}) {
    const auto s = root.find(section);
    if (s == root.end() || !s->is_object()) continue;
    const auto n = s->find("LayerNumber");
    if (n != s->end() && n->is_number_integer() && n->get<long long>() > 0 && n->get<long long>() <= 99) {
      job.copperLayers = static_cast<int>(n->get<long long>());
    }
  }
  const auto files = root.find("FilesAttributes");
  // A JSON job file without "FilesAttributes" is taken as listing no files.
  if (files == root.end()) return job;
  if (!files->is_array()) throw BoardImportError("is not a Gerber job file (its \"FilesAttributes\" is not a list)");
  if (files->size() > kMaxBoardFiles) {
    throw BoardImportError("lists " + std::to_string(files->size()) + " files; a board takes at most " +
                           std::to_string(kMaxBoardFiles));
  }
  for (const nlohmann::json& entry : *files) {
    auto text = [&entry](const char* key) {
      // An entry that is not an object, or a key that is not a string, reads as empty. A missing
      // "Path" then refuses the whole job file.
      const auto v = entry.is_object() ? entry.find(key) : entry.end();
      return v != entry.end() && v->is_string() ? v->get<std::string>() : std::string();
    };
    JobFileEntry e{text("Path"), text("FileFunction"), text("FilePolarity")};
    if (e.path.empty()) throw BoardImportError("lists a file without a \"Path\"");
    // Backslashes become slashes before the checks, so "..\\x" is seen as climbing out.
    std::replace(e.path.begin(), e.path.end(), '\\', '/');
    const fs::path p(e.path);
    const bool drive = e.path.size() >= 2 && e.path[1] == ':';
    bool climbs = false;
    for (const fs::path& part : p) climbs = climbs || part == "..";
    // Only relative paths inside the job file's folder are taken: absolute paths, drive-letter
    // paths, any ".." part and embedded NUL bytes are refused.
    if (p.is_absolute() || drive || climbs || e.path.find('\0') != std::string::npos) {
      throw BoardImportError("names the file \"" + Shown(e.path) +
                             "\", which is not in the job file's folder; only files beside the job file are read");
    }
    job.files.push_back(std::move(e));
  }
  return job;
}

int BoardPlan::Placed() const {
  return static_cast<int>(std::count_if(files.begin(), files.end(), [](const BoardFile& f) { return f.slot > 0; }));
}

namespace {

// Only the first 64 KiB of a file is read to recognise it and find its attributes; attributes
// placed later are not seen.
constexpr std::size_t kHeadBytes = 64 * 1024;
// A folder holds a board's files; more entries than this is not a board's folder.
constexpr std::size_t kMaxFolderEntries = 2000;

std::string Head(const std::string& path) {
  const std::vector<std::uint8_t> bytes = platform::ReadRegularFilePrefix(path, kHeadBytes, "Gerber file");
  return {bytes.begin(), bytes.end()};
}

// Files in slot order, those not placed last; the master is the profile, else the first placed.
void SortAndChooseMaster(BoardPlan& plan) {
  // Stable sort keeps the given order among equal slots; unplaced files (slot 0) count as 99 and
  // so go after every slot.
  std::stable_sort(plan.files.begin(), plan.files.end(), [](const BoardFile& a, const BoardFile& b) {
    return (a.slot == 0 ? 99 : a.slot) < (b.slot == 0 ? 99 : b.slot);
  });
  plan.master = -1;
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    const BoardFile& f = plan.files[i];
    if (f.slot == 0) continue;
    // The first placed file is the master unless a Profile file is placed; the first Profile then
    // wins and ends the search. With slots 6, 13 (Profile) and 0, the master is index 1. It stays
    // -1 when nothing is placed.
    if (plan.master < 0 || f.layer == "Profile") plan.master = static_cast<int>(i);
    if (f.layer == "Profile") break;
  }
}

// Tells each file's layer and gives it its slot.
void AssignSlots(BoardPlan& plan, const SlotMap& slots) {
  for (BoardFile& f : plan.files) {
    if (f.layer.empty()) {
      // A reason already set by TellLayer, such as an unmapped file function, is kept.
      if (f.reason.empty()) f.reason = "neither its attributes nor its name tell its layer";
      continue;
    }
    const int n = SlotOfLayer(slots, f.layer);
    if (n == 0) {
      f.reason = "the slot map has no slot for " + f.layer;
      continue;
    }
    // The first file to claim a slot keeps it; a later file of the same layer stays unplaced with
    // a reason naming the holder.
    const auto taken = std::find_if(plan.files.begin(), plan.files.end(), [n](const BoardFile& g) { return g.slot == n; });
    if (taken != plan.files.end()) {
      f.reason = f.layer + " is already given by " + Shown(fs::path(taken->path).filename().string());
      continue;
    }
    f.slot = n;
  }
  SortAndChooseMaster(plan);
  for (const BoardFile& f : plan.files) {
    // Each negative file gets a warning, whether it was placed or not.
    if (f.negative) {
      plan.warnings.push_back(Shown(fs::path(f.path).filename().string()) +
                              " says its polarity is negative (the layer is where it does not draw); it is drawn as "
                              "written: plot its film negative if the film must show the layer itself");
    }
  }
}

// The file's layer from what it says, else from its name.
void TellLayer(BoardFile& f, const std::string& head, std::string fileFunction, std::string polarity, int copperLayers) {
  const FileAttributes own = ReadFileAttributes(head);
  // Values from the job file come first; the file's own attributes fill only what the job file
  // left empty.
  if (fileFunction.empty()) fileFunction = own.fileFunction;
  if (polarity.empty()) polarity = own.polarity;
  f.negative = SameText(polarity, "Negative");
  // Once a file function is known, the file name is not consulted, even when the function names no
  // known layer.
  if (!fileFunction.empty()) {
    f.layer = LayerOfFunction(fileFunction, copperLayers);
    f.told = "file function " + Shown(fileFunction);
    if (f.layer.empty()) f.reason = "no slot map takes a file of function " + Shown(fileFunction);
    return;
  }
  f.layer = LayerOfFileName(fs::path(f.path).filename().string());
  if (!f.layer.empty()) f.told = "file name";
}

// Takes a file of the board when it is Gerber artwork (or Excellon, as a drill file); passes
// over anything else. `check` refuses a file that is not where it may be read.
template <typename Check>
void AddFile(BoardPlan& plan, const fs::path& file, const Check& check) {
  // The check runs before any read, so a path refused by it is never opened.
  check(file);  // before a byte of it is read
  std::string head;
  try {
    head = Head(file.string());
  } catch (const std::exception&) {
    return;  // unreadable files are not the board's artwork
  }
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
  // Excellon is tested before Gerber; a match goes to the drill list and never takes a slot.
  if (LooksLikeExcellon(bytes)) {
    plan.drillFiles.push_back(file.string());
    return;
  }
  // Gerber-syntax job files are passed over here, not placed as artwork.
  if (!LooksLikeGerber(bytes) || ReadFileAttributes(head).fileFunction.starts_with("JobInfo")) return;
  // The limit is checked before adding, so the file beyond kMaxBoardFiles refuses the whole plan.
  if (plan.files.size() == kMaxBoardFiles) {
    throw BoardImportError("More than " + std::to_string(kMaxBoardFiles) +
                           " Gerber files were given for one board; a board has far fewer; nothing was placed");
  }
  BoardFile f;
  f.path = file.string();
  // No copper count is known here, so "Copper,L<n>" without a side names only L1.
  TellLayer(f, head, {}, {}, 0);
  plan.files.push_back(std::move(f));
}

}  // namespace

BoardPlan PlanBoardImportOfFiles(const std::vector<std::string>& paths, const SlotMap& slots) {
  BoardPlan plan;
  // Given files are not checked against any folder.
  for (const std::string& p : paths) AddFile(plan, fs::path(p), [](const fs::path&) {});
  AssignSlots(plan, slots);
  // What nothing tells takes the free slots in the order given.
  int next = 1;
  for (BoardFile& f : plan.files) {
    // Only files with nothing telling their layer are filled in. A file whose function or name was
    // read but could not be placed keeps its reason and stays unplaced.
    if (f.slot != 0 || !f.layer.empty() || !f.told.empty()) continue;
    auto taken = [&plan](int n) {
      return std::any_of(plan.files.begin(), plan.files.end(), [n](const BoardFile& g) { return g.slot == n; });
    };
    while (next <= kLayerSlots && taken(next)) ++next;
    // When no free slot is left, the remaining files stay unplaced.
    if (next > kLayerSlots) break;
    f.slot = next;
    f.told = "the order given (nothing tells its layer)";
    f.reason.clear();
  }
  // Sorted again because slots changed, which may also change the master.
  SortAndChooseMaster(plan);
  if (plan.master < 0) throw BoardImportError("None of the files given is Gerber artwork; nothing was placed");
  return plan;
}

BoardPlan PlanBoardImport(const std::string& folderOrJobFile, const SlotMap& slots) {
  BoardPlan plan;
  plan.source = folderOrJobFile;
  std::error_code error;
  const fs::path given(folderOrJobFile);
  const bool isFolder = fs::is_directory(given, error);
  if (!isFolder && !fs::is_regular_file(given, error)) {
    throw BoardImportError("There is no folder or Gerber job file " + Shown(folderOrJobFile) + "; nothing was placed");
  }
  // A bare job file name has an empty parent, so the current folder is used.
  const fs::path folder = isFolder ? given : given.parent_path().empty() ? fs::path(".") : given.parent_path();

  GerberJobFile job;
  if (!isFolder) {
    // One byte past the limit is read, so an oversized file still exceeds kMaxJobFileBytes and is
    // refused by the parser's size check, not silently cut.
    const std::vector<std::uint8_t> bytes = platform::ReadRegularFilePrefix(folderOrJobFile, kMaxJobFileBytes + 1, "Gerber job file");
    try {
      job = ParseGerberJobFile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const BoardImportError& e) {
      // The parser's messages read on from the path ("... is not a Gerber job file ..."), so the
      // path is put in front of them.
      throw BoardImportError(Shown(folderOrJobFile) + " " + e.what() + "; nothing was placed");
    }
  }

  // Files only inside the folder, symbolic links included: a link out of it is named and refused.
  fs::path inside = fs::weakly_canonical(folder, error);
  // A trailing separator leaves an empty last component, which would make every file fail the
  // prefix test below.
  if (inside.filename().empty()) inside = inside.parent_path();
  auto checkInside = [&](const fs::path& file) {
    const fs::path real = fs::weakly_canonical(file, error);
    // The file's resolved path must start with every component of the folder's resolved path, so a
    // link that points out of the folder fails.
    const auto [end, _] = std::mismatch(inside.begin(), inside.end(), real.begin(), real.end());
    // A failure to resolve either path also refuses the file, with the same message.
    if (error || end != inside.end()) {
      throw BoardImportError(Shown(file.string()) + " lies outside the folder " + Shown(folder.string()) +
                             " (a link); nothing was placed");
    }
  };

  if (!job.files.empty()) {
    for (const JobFileEntry& e : job.files) {
      const fs::path file = folder / e.path;
      // Each listed file must exist as a regular file; one missing file refuses the whole import.
      if (!fs::is_regular_file(file, error)) {
        throw BoardImportError(Shown(folderOrJobFile) + " lists " + Shown(e.path) + ", which is not in " +
                               Shown(folder.string()) + "; nothing was placed");
      }
      checkInside(file);
      BoardFile f;
      f.path = file.lexically_normal().string();
      // Listed files are not screened as Gerber or Excellon; their layer comes from the job file's
      // attributes and copper count.
      TellLayer(f, Head(f.path), e.fileFunction, e.polarity, job.copperLayers);
      plan.files.push_back(std::move(f));
    }
  } else {
    if (!isFolder) plan.notes.push_back("The job file lists no files: the Gerber files of its folder are placed");
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      // The count is checked before each entry is added, so the folder is refused as soon as it
      // holds one entry more than the limit.
      if (entries.size() == kMaxFolderEntries) {
        throw BoardImportError(Shown(folder.string()) + " holds more than " + std::to_string(kMaxFolderEntries) +
                               " files; it is not the folder of one board; nothing was placed");
      }
      entries.push_back(it->path());
    }
    if (error) throw platform::FileError("The folder " + Shown(folder.string()) + " cannot be read (" + error.message() + ")");
    // Directory order is unspecified; sorting by path makes the order of files, and so the first
    // claim on a slot, the same on every run.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& file : entries) {
      // Job files and anything that is not a regular file, such as subfolders, are skipped.
      if (IsGerberJobFileName(file.string()) || !fs::is_regular_file(file, error)) continue;
      AddFile(plan, file, checkInside);
    }
  }
  AssignSlots(plan, slots);
  // Without a placed master there is nothing to insert, so the import is refused.
  if (plan.master < 0) {
    throw BoardImportError("No Gerber file of " + Shown(folderOrJobFile) +
                           " could be given a slot (" + std::to_string(plan.files.size()) +
                           " found); nothing was placed");
  }
  return plan;
}

int PlaceBoard(Job& job, const BoardPlan& plan, std::array<std::string, kLayerSlots>& layerNames, units::Length x,
               units::Length y) {
  for (const BoardFile& f : plan.files) {
    // Each placed file's path goes through CheckStoredPath before the job is changed.
    if (f.slot > 0) CheckStoredPath(f.path, "Gerber file");
  }
  // at() relies on the planners having thrown when no master was found.
  const BoardFile& master = plan.files.at(static_cast<std::size_t>(plan.master));
  const int activeLayer = job.activeLayer;
  // The active layer is set to the master's slot only while the master is inserted, and it is put
  // back whether InsertBoard returns or throws.
  job.activeLayer = master.slot;
  int index = 0;
  try {
    index = job.InsertBoard(master.path);
  } catch (...) {
    job.activeLayer = activeLayer;
    throw;
  }
  job.activeLayer = activeLayer;
  Board& board = job.boards[static_cast<std::size_t>(index)];
  for (const BoardFile& f : plan.files) {
    if (f.slot == 0) continue;
    board.gerberFile[static_cast<std::size_t>(f.slot - 1)] = f.path;
    // Layer names are changed only for slots whose layer was told. Slots filled in by order keep
    // the names they had.
    if (!f.layer.empty()) layerNames[static_cast<std::size_t>(f.slot - 1)] = f.layer;
  }
  job.MoveTo(index, x, y);
  return index;
}

}  // namespace composer
