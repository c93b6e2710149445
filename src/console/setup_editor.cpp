/*
 * Defines the setup table editor's fields as families with names, kinds and limits, and edits a
 * SetupTable through them by stable names such as "diameter[2]" or "profile[3].intensity". Resolve
 * turns a name into a family and index, and Number, SetNumber and Name reach the matching
 * SetupTable values, so every public function works through kFamilies. SetupTableEditor keeps two
 * copies: table cells go into work_ as they are entered, while single fields go into fields_, and
 * the active diameter is held in activeDiameter_. PrintedValues merges the three, and Accept
 * checks that merge with FindInvalidField before it replaces work_. The expected order is
 * LoadWorkingCopy, Show, any number of Enter calls, Accept, then StoreWorkingCopy.
 */
#include "console/setup_editor.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/setup_printout.h"

namespace console {

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageStyle;

// One value per family. Number and SetNumber both switch on it, so a new Id needs a case in each
// and a row in kFamilies.
enum class Id {
  DrumLinearity, ScrewLinearity, DiameterCheck, DiameterName, Diameter, ActiveDiameter,
  AngleError, ScrewError, RightSideDifference, GuideCurve,
  ProfileName, ProfileIntensity, ProfileIntensity2,
  LaserDisplacement, AlignHor, AlignVertA, AlignVertB, AlignVertC,
  CarriageError, LightCorrection, Overburn, UseLinearEncoder,
};

// A family of fields: "prefix[first..last]suffix", or a single field when first == last == 0.
// `single` fields are the editor's own controls (not table cells); they reach the working copy
// only on OK.
struct Family {
  Id id;
  const char* prefix;
  const char* suffix;
  // An inclusive index range. A last of 0 marks a field without brackets, because NameOf and
  // Resolve test last > 0.
  int first, last;
  FieldKind kind;
  // Inclusive limits used by Within. Text rows put 64 here, but Enter checks text length on its
  // own.
  double low, high;
  int decimals;
  // Enter refuses these until MakeEditable, and EditorFieldPatterns leaves them out when
  // withService is false.
  bool service;
  bool single;
};

constexpr FieldKind kReal = FieldKind::Real, kInt = FieldKind::Integer, kText = FieldKind::Text,
                    kCheck = FieldKind::Check;

// The editor's fields and their limits. Overburn and the third carriage value are hidden
// fields of the mechanical page; nobody types into them there, so here they count as service
// values.
constexpr Family kFamilies[] = {
    {Id::DrumLinearity, "drum-linearity", "", 1, 69, kReal, -1.0, 1.0, 4, false, false},
    {Id::ScrewLinearity, "screw-linearity", "", 1, 69, kReal, -1.0, 1.0, 4, false, false},
    {Id::DiameterCheck, "diameter", ".check", 1, 4, kCheck, 0, 1, 0, false, false},
    {Id::DiameterName, "diameter", ".name", 1, 4, kText, 0, 64, 0, false, false},
    {Id::Diameter, "diameter", "", 1, 4, kReal, 10.0, 159.99, 4, false, false},
    {Id::ActiveDiameter, "active-diameter", "", 0, 0, kInt, 1, 4, 0, false, true},
    {Id::AngleError, "angle-error", "", 0, 0, kReal, -2.0, 2.0, 4, false, true},
    {Id::ScrewError, "screw-error", "", 0, 0, kReal, -1.0, 1.0, 4, false, true},
    {Id::RightSideDifference, "right-side-difference", "", 0, 0, kReal, -1.0, 1.0, 4, false, true},
    {Id::GuideCurve, "guide-curve", "", 0, 0, kReal, -2.0, 2.0, 4, false, true},
    {Id::ProfileName, "profile", ".name", 1, 20, kText, 0, 64, 0, false, false},
    {Id::ProfileIntensity, "profile", ".intensity", 1, 20, kInt, 0, 255, 0, false, false},
    {Id::ProfileIntensity2, "profile", ".intensity2", 1, 20, kInt, 0, 255, 0, false, false},
    {Id::LaserDisplacement, "laser-displacement", "", 1, 8, kInt, -400, 400, 0, true, false},
    {Id::AlignHor, "align-hor", "", 1, 3, kInt, -500, 500, 0, true, false},
    {Id::AlignVertA, "align-vert-a", "", 1, 3, kInt, -500, 500, 0, true, false},
    {Id::AlignVertB, "align-vert-b", "", 1, 3, kInt, -500, 500, 0, true, false},
    {Id::AlignVertC, "align-vert-c", "", 1, 3, kInt, -500, 500, 0, true, false},
    {Id::CarriageError, "carriage-error", "", 1, 3, kInt, -100, 100, 0, true, true},
    {Id::LightCorrection, "light-correction", "", 2, 4, kInt, -30, 30, 0, true, true},
    {Id::Overburn, "overburn", "", 0, 0, kInt, 0, 32, 0, true, true},
    {Id::UseLinearEncoder, "use-linear-encoder", "", 0, 0, kCheck, 0, 1, 0, true, true},
};

// The laser-2 column of the intensity table exists only on a two-laser machine.
bool Present(const Family& f, int laserCount) { return f.id != Id::ProfileIntensity2 || laserCount == 2; }

// Joins text pieces (in place of chains of + on strings).
std::string Join(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text.append(part);
  return text;
}

// For example, DiameterName with index 2 gives "diameter[2].name", and AngleError gives
// "angle-error" with no brackets.
std::string NameOf(const Family& f, int index) {
  std::string name = f.prefix;
  if (f.last > 0) name += Join({"[", std::to_string(index), "]"});
  return name + f.suffix;
}

// family points into the static kFamilies array; index is the bracketed number, or 0 for a single
// field.
struct FieldRef {
  const Family* family = nullptr;
  int index = 0;
};

// Resolves a stable name. With `anyElement`, linearity names take every stored element 0..127
// (for naming what a plot refuses); the editor itself shows 1..69.
std::optional<FieldRef> Resolve(std::string_view name, int laserCount, bool anyElement = false) {
  // Families are tried in table order and the first full match wins. "diameter[2]" passes the
  // prefix and bracket tests of DiameterCheck, fails its ".check" suffix, and is taken by
  // Diameter, whose suffix is empty.
  for (const Family& f : kFamilies) {
    if (!Present(f, laserCount)) continue;
    const std::string_view prefix = f.prefix, suffix = f.suffix;
    if (name.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = name.substr(prefix.size());
    int index = 0;
    if (f.last > 0) {
      if (rest.empty() || rest[0] != '[') continue;
      const std::size_t close = rest.find(']');
      // Between the brackets there must be one to three characters: "[7]" closes at 2 and "[127]"
      // at 4, while "[]" is refused.
      if (close == std::string_view::npos || close < 2 || close > 4) continue;
      const std::string_view digits = rest.substr(1, close - 1);
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
      // The whole text between the brackets must convert. A leading '-' gives a negative index
      // that the range test then refuses, and leading zeros are allowed, so "[01]" is index 1.
      if (ec != std::errc() || end != digits.data() + digits.size() || digits[0] == '+') continue;
      const bool linearity = f.id == Id::DrumLinearity || f.id == Id::ScrewLinearity;
      // anyElement widens only the two linearity families, to 0..127; every other family keeps its
      // own range.
      const int first = anyElement && linearity ? 0 : f.first, last = anyElement && linearity ? 127 : f.last;
      if (index < first || index > last) continue;
      rest = rest.substr(close + 1);
    }
    // Whatever follows the bracket must equal the suffix exactly, so "diameter[2].nam" matches no
    // family.
    if (rest != suffix) continue;
    return FieldRef{&f, index};
  }
  return std::nullopt;
}

// The three align-vert families share one AlignVert array, offset by 0, 3 and 6; align-vert-b[2]
// reads AlignVert(5). Text families yield 0.
double Number(const SetupTable& t, const FieldRef& r) {
  const int i = r.index;
  switch (r.family->id) {
    case Id::DrumLinearity: return t.DrumLinearity(i);
    case Id::ScrewLinearity: return t.ScrewLinearity(i);
    case Id::DiameterCheck: return t.DiameterCheck(i) != 0 ? 1 : 0;
    case Id::Diameter: return t.Diameter(i);
    case Id::ActiveDiameter: return t.ActiveDiameter();
    case Id::AngleError: return t.AngleError();
    case Id::ScrewError: return t.ScrewErrorPer300mm();
    case Id::RightSideDifference: return t.RightSideDifference();
    case Id::GuideCurve: return t.GuideCurve();
    case Id::ProfileIntensity: return t.ProfileValue(1, i);
    case Id::ProfileIntensity2: return t.ProfileValue(2, i);
    case Id::LaserDisplacement: return t.LaserDisplacement(i);
    case Id::AlignHor: return t.AlignHor(i);
    case Id::AlignVertA: return t.AlignVert(i);
    case Id::AlignVertB: return t.AlignVert(3 + i);
    case Id::AlignVertC: return t.AlignVert(6 + i);
    case Id::CarriageError: return t.CarriageError(i);
    case Id::LightCorrection: return t.LightCorrection(i);
    case Id::Overburn: return t.Overburn();
    case Id::UseLinearEncoder: return t.UseLinearEncoder() ? 1 : 0;
    case Id::DiameterName:
    case Id::ProfileName: break;
  }
  return 0;
}

// The mirror of Number. Some families are written by raw offset: laser-displacement[3] passes
// offset 4440 + 4*2 = 4448 to SetInt.
void SetNumber(SetupTable& t, const FieldRef& r, double v) {
  const int i = r.index;
  // Only the integer fields take an integer, and a value a table may hold (NaN, beyond the
  // 32-bit range) never reaches the conversion: it is held at the range's ends (0 for NaN).
  auto integer = [v]() -> std::int32_t {
    // v == v is false only for NaN.
    if (!(v == v)) return 0;
    // Out-of-range values are pinned: 3e10 becomes 2147483647. A fraction truncates toward zero,
    // but parsed integer fields never contain a point.
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
  };
  switch (r.family->id) {
    case Id::DrumLinearity: t.SetDrumLinearity(i, v); break;
    case Id::ScrewLinearity: t.SetScrewLinearity(i, v); break;
    case Id::DiameterCheck: t.SetDiameterCheck(i, static_cast<std::uint8_t>(integer())); break;
    case Id::Diameter: t.SetDiameter(i, v); break;
    case Id::ActiveDiameter: t.SetActiveDiameter(integer()); break;
    case Id::AngleError: t.SetAngleError(v); break;
    case Id::ScrewError: t.SetScrewErrorPer300mm(v); break;
    case Id::RightSideDifference: t.SetRightSideDifference(v); break;
    case Id::GuideCurve: t.SetGuideCurve(v); break;
    case Id::ProfileIntensity: t.SetProfileValue(1, i, integer()); break;
    case Id::ProfileIntensity2: t.SetProfileValue(2, i, integer()); break;
    case Id::LaserDisplacement: t.SetInt(4440 + 4 * static_cast<std::size_t>(i - 1), integer()); break;
    case Id::AlignHor: t.SetAlignHor(i, integer()); break;
    case Id::AlignVertA: t.SetAlignVert(i, integer()); break;
    case Id::AlignVertB: t.SetAlignVert(3 + i, integer()); break;
    case Id::AlignVertC: t.SetAlignVert(6 + i, integer()); break;
    case Id::CarriageError: t.SetInt(4400 + 4 * static_cast<std::size_t>(i - 1), integer()); break;
    case Id::LightCorrection: t.SetLightCorrection(i, integer()); break;
    case Id::Overburn: t.SetInt(4396, integer()); break;
    // This single byte is also copied on its own by CopyEditableRanges, outside the main range.
    case Id::UseLinearEncoder: t.Bytes()[4532] = static_cast<std::uint8_t>(integer()); break;
    case Id::DiameterName:
    case Id::ProfileName: break;
  }
}

// Called only for Text fields; any family other than DiameterName is read as a profile name.
std::string Name(const SetupTable& t, const FieldRef& r) {
  return r.family->id == Id::DiameterName ? t.DiameterName(r.index) : t.ProfileName(r.index);
}

// A real as the editor's fields show it: fixed, with the field's decimals.
std::string RealText(double v, int decimals) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}

std::string Text(const SetupTable& t, const FieldRef& r) {
  switch (r.family->kind) {
    case FieldKind::Text: return Name(t, r);
    case FieldKind::Real: return RealText(Number(t, r), r.family->decimals);
    case FieldKind::Integer:
    // Integer and check values come back as doubles from Number and are printed as whole numbers.
    case FieldKind::Check: return std::to_string(static_cast<long long>(Number(t, r)));
  }
  return {};
}

// For diameter this gives "10.0000..159.9900", and for laser-displacement "-400..400".
std::string Limits(const Family& f) {
  if (f.kind == FieldKind::Real) return RealText(f.low, f.decimals) + ".." + RealText(f.high, f.decimals);
  return std::to_string(static_cast<long long>(f.low)) + ".." + std::to_string(static_cast<long long>(f.high));
}

// NaN fails both comparisons, so it is outside every range.
bool Within(const Family& f, double v) { return v >= f.low && v <= f.high; }

// The field value of `table` that the editor would refuse, if it would.
bool Acceptable(const SetupTable& t, const FieldRef& r) {
  const Family& f = *r.family;
  if (f.kind == FieldKind::Text || f.kind == FieldKind::Check) return true;
  const double v = Number(t, r);
  // Entries the defaults leave at 0 are unused, and fine as long as they are not in use.
  if (f.id == Id::Diameter && v == 0.0 && t.ActiveDiameter() != r.index) return true;
  return Within(f, v);
}

// Copies the values of the editor's single fields.
void CopySingleFields(const SetupTable& from, SetupTable& to) {
  for (const Family& f : kFamilies) {
    // The active entry is skipped because the editor holds it in activeDiameter_, and
    // PrintedValues sets it separately. Values pass through SetNumber, so integer fields go
    // through its clamp.
    if (!f.single || f.id == Id::ActiveDiameter) continue;
    for (int i = f.first; i <= f.last; ++i) SetNumber(to, FieldRef{&f, i}, Number(from, FieldRef{&f, i}));
  }
}

// Parses text as the field's kind; nothing when it is not a number of that form.
std::optional<double> ParseNumber(const Family& f, std::string_view text, std::string& why) {
  if (f.kind == FieldKind::Check) {
    if (text == "0" || text == "1") return text == "1" ? 1.0 : 0.0;
    why = Join({"\"", text, "\" is not 0 or 1"});
    return std::nullopt;
  }
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  std::size_t point = digits.find('.');
  const bool real = f.kind == FieldKind::Real;
  // Empty text, a lone sign, or a lone "." is refused.
  bool wellFormed = !digits.empty() && digits != ".";
  for (std::size_t k = 0; k < digits.size() && wellFormed; ++k) {
    const char c = digits[k];
    // point is the first '.', so a second '.' fails, and integer fields refuse any '.'.
    wellFormed = (c >= '0' && c <= '9') || (c == '.' && real && k == point);
  }
  if (!wellFormed) {
    why = Join({"\"", text, "\" is not ", real ? "a number" : "a whole number"});
    return std::nullopt;
  }
  if (point != std::string_view::npos) {
    std::string_view decimals = digits.substr(point + 1);
    while (!decimals.empty() && decimals.back() == '0') decimals.remove_suffix(1);
    if (static_cast<int>(decimals.size()) > f.decimals) {
      why = Join({"\"", text, "\" has more than ", std::to_string(f.decimals), " decimals"});
      return std::nullopt;
    }
  }
  // from_chars takes no leading '+', so it is stripped here; text is non-empty because the shape
  // test needs digits.
  const std::string plain(text[0] == '+' ? text.substr(1) : text);
  double v = 0;
  if (real) {
    auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    // Text that is well formed but too large to convert becomes HUGE_VAL, which Within then
    // refuses as outside the field's limits.
    if (ec != std::errc() || end != plain.data() + plain.size()) v = HUGE_VAL;
  } else {
    long long n = 0;
    auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), n);
    v = ec == std::errc() && end == plain.data() + plain.size() ? static_cast<double>(n) : HUGE_VAL;
  }
  return v;
}

}  // namespace

// One entry per index, in kFamilies order and then index order; the laser-2 intensity column
// appears only when laserCount is 2.
std::vector<EditorField> EditorFields(int laserCount) {
  std::vector<EditorField> fields;
  for (const Family& f : kFamilies) {
    if (!Present(f, laserCount)) continue;
    for (int i = f.first; i <= f.last; ++i) fields.push_back({NameOf(f, i), f.kind, f.low, f.high, f.decimals, f.service});
  }
  return fields;
}

// One line per family, for example "drum-linearity[1..69] (-1.0000..1.0000)" or "overburn (0..32)
// [service]".
std::vector<std::string> EditorFieldPatterns(int laserCount, bool withService) {
  std::vector<std::string> patterns;
  for (const Family& f : kFamilies) {
    if (!Present(f, laserCount) || (f.service && !withService)) continue;
    std::string p = f.prefix;
    if (f.last > 0) p += Join({"[", std::to_string(f.first), "..", std::to_string(f.last), "]"});
    p += f.suffix;
    if (f.kind == FieldKind::Text) p += " (text, up to 64 characters)";
    else if (f.kind == FieldKind::Check) p += " (0 or 1)";
    else p += " (" + Limits(f) + ")";
    if (f.service) p += " [service]";
    patterns.push_back(p);
  }
  return patterns;
}

std::string FieldText(const SetupTable& table, std::string_view name, int laserCount) {
  // anyElement is set, so linearity elements 0..127 can be read here as well, not only the 1..69
  // the editor shows.
  const auto r = Resolve(name, laserCount, true);
  return r ? Text(table, *r) : std::string();
}

std::optional<double> FieldNumber(const SetupTable& table, std::string_view name, int laserCount) {
  const auto r = Resolve(name, laserCount, true);
  if (!r || r->family->kind == FieldKind::Text) return std::nullopt;
  return Number(table, *r);
}

// Reports the first refused field in family order and then index order, so any earlier family is
// named before a later one.
std::optional<std::string> FindInvalidField(const SetupTable& table, int laserCount) {
  for (const Family& f : kFamilies) {
    if (!Present(f, laserCount)) continue;
    for (int i = f.first; i <= f.last; ++i) {
      if (!Acceptable(table, FieldRef{&f, i})) return NameOf(f, i);
    }
  }
  return std::nullopt;
}

std::optional<std::string> FindUnplottableField(const SetupTable& table, int laserCount) {
  if (auto bad = FindInvalidField(table, laserCount)) return bad;
  // Only elements 0 and 70..127 are tested here, since FindInvalidField has already range-checked
  // 1..69; at each index drum is reported before screw.
  for (int i = 0; i < 128; ++i) {
    if (i >= 1 && i <= 69) continue;
    if (!std::isfinite(table.DrumLinearity(i))) return "drum-linearity[" + std::to_string(i) + "]";
    if (!std::isfinite(table.ScrewLinearity(i))) return "screw-linearity[" + std::to_string(i) + "]";
  }
  return std::nullopt;
}

// For example, a NaN in angle-error gives "... angle-error = NAN is not a number", while 0 in an
// active diameter gives "... is outside 10.0000..159.9900".
std::string InvalidFieldMessage(const SetupTable& table, std::string_view name, int laserCount) {
  const auto r = Resolve(name, laserCount, true);
  if (!r) return "Unknown field " + std::string(name);
  std::string value = Text(table, *r);
  const double v = Number(table, *r);
  // A wild value is shown short: 1e+300, not three hundred digits.
  if (std::isfinite(v) && std::fabs(v) >= 1e9) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    value = text;
  }
  if (r->family->kind == FieldKind::Real && !std::isfinite(v)) {
    return "The setup table's value " + std::string(name) + " = " + value + " is not a number";
  }
  return "The setup table's value " + std::string(name) + " = " + value + " is outside " + Limits(*r->family);
}

void CopyEditableRanges(const SetupTable& from, SetupTable& to) {
  // 4..4491: linearity tables, profiles, diameters, errors, alignment and service values;
  // 4532: the encoder flag.
  std::memcpy(to.Bytes().data() + 4, from.Bytes().data() + 4, 4492 - 4);
  to.Bytes()[4532] = from.Bytes()[4532];
}

void SetupTableEditor::LoadWorkingCopy() { CopyEditableRanges(live_, work_); }

// fields_ is a full copy, but only the single fields are read from it. An active entry outside
// 1..4 becomes 0, which ActiveDiameterIndex reports as -1.
void SetupTableEditor::LoadFields() {
  fields_ = work_;
  const std::int32_t active = work_.ActiveDiameter();
  activeDiameter_ = active >= 1 && active <= 4 ? active : 0;
}

// The service fields are locked again on each Show, even if an earlier session unlocked them.
void SetupTableEditor::Show() {
  LoadFields();
  RebuildActiveDiameterNames();
  serviceEditable_ = false;
  accepted = false;
}

// Reads work_, because Enter stores names there directly. "" becomes "[]" and "D1" becomes "[D1]",
// while "Big" stays as it is.
void SetupTableEditor::RebuildActiveDiameterNames() {
  activeDiameterNames_.clear();
  for (int n = 1; n <= 4; ++n) {
    const std::string name = work_.DiameterName(n);
    activeDiameterNames_.push_back(name.size() < 3 ? "[" + name + "]" : name);
  }
}

void SetupTableEditor::DiameterCellChanged(int row, int column) {
  // Only a move into the Name column matters; row is not used.
  if (column == 2) RebuildActiveDiameterNames();
}

void SetupTableEditor::ChooseActiveDiameter(int item) {
  // An item outside 0..3 leaves the previous choice in place.
  if (item >= 0 && item < 4) activeDiameter_ = item + 1;
}

Entry SetupTableEditor::Enter(std::string_view name, std::string_view text) {
  // No anyElement here, so linearity names outside 1..69 count as unknown and are answered with
  // the list of patterns.
  const auto r = Resolve(name, laserCount_);
  if (!r) {
    std::string message = "Unknown field \"" + std::string(name) + "\"; the fields are:";
    for (const std::string& p : EditorFieldPatterns(laserCount_)) message += "\n  " + p;
    return {EntryResult::UnknownField, message};
  }
  const Family& f = *r->family;
  if (f.service && !serviceEditable_) {
    return {EntryResult::NotEditable, std::string(name) + " is a service value: it can be changed only after \"Make editable\""};
  }
  // Single fields go to fields_ and table cells to work_; text names below are written to work_
  // whatever this picks.
  SetupTable& target = f.single ? fields_ : work_;
  if (f.kind == FieldKind::Text) {
    // The limit counts bytes of the text, not characters.
    if (text.size() > 64) return {EntryResult::Refused, std::string(name) + ": longer than 64 characters"};
    if (f.id == Id::DiameterName) work_.SetDiameterName(r->index, std::string(text));
    else work_.SetProfileName(r->index, std::string(text));
    return {};
  }
  std::string why;
  const std::optional<double> v = ParseNumber(f, text, why);
  if (!v) return {EntryResult::Refused, std::string(name) + ": " + why};
  // Limits are checked before the active-entry branch, so "0" or "5" for active-diameter is
  // refused here.
  if (!Within(f, *v)) {
    return {EntryResult::Refused, std::string(name) + ": " + std::string(text) + " is outside " + Limits(f)};
  }
  if (f.id == Id::ActiveDiameter) {
    // "3" becomes item 2, which sets activeDiameter_ to 3.
    ChooseActiveDiameter(static_cast<int>(*v) - 1);
    return {};
  }
  SetNumber(target, *r, *v);
  return {};
}

// Reads the same store that Enter writes, so a stored entry shows at once.
std::string SetupTableEditor::Shown(std::string_view name) const {
  const auto r = Resolve(name, laserCount_);
  if (!r) return {};
  if (r->family->id == Id::ActiveDiameter) return std::to_string(activeDiameter_);
  return Text(r->family->single ? fields_ : work_, *r);
}

// Print and Accept both use this merge, so the printout matches what OK would keep.
SetupTable SetupTableEditor::PrintedValues() const {
  SetupTable t = work_;
  CopySingleFields(fields_, t);
  t.SetActiveDiameter(activeDiameter_);
  return t;
}

// On refusal work_ is left as it was and the warning names the first bad field; on success the
// merged copy replaces work_.
bool SetupTableEditor::Accept() {
  // Table cells are stored as they are entered, so there is no cell edit left to end here.
  const SetupTable candidate = PrintedValues();
  if (const auto bad = FindInvalidField(candidate, laserCount_)) {
    ui_.ShowMessage(InvalidFieldMessage(candidate, *bad, laserCount_), MessageStyle::Warning, MessageButtons::Ok);
    return false;
  }
  work_ = candidate;
  accepted = true;
  return true;
}

// Writes live_ at once, then reloads work_ and the fields, which throws away edits not yet
// accepted. accepted and serviceEditable_ are left as they are.
bool SetupTableEditor::ClearTables() {
  if (ui_.ShowMessage(kAreYouSure, MessageStyle::Information, MessageButtons::OkCancel) != MessageAnswer::Ok) return false;
  live_.ApplyClearDefaults();
  LoadWorkingCopy();
  LoadFields();
  RebuildActiveDiameterNames();
  return true;
}

bool SetupTableEditor::Print() {
  std::unique_ptr<platform::Printer> printer = ui_.ChoosePrinter();
  if (!printer) return false;
  printOptions.Show();
  // Both the dialog's result and its accepted flag must hold.
  if (!ui_.ShowModal(printOptions) || !printOptions.accepted) return false;
  try {
    // printTarget and printedPages change only when the printout completes; after a PrintError the
    // printer is aborted before the message is shown.
    PrintSetupTable(*printer, PrintedValues(), printOptions.serial, printOptions.diameterOption, printOptions.lightOption);
    printTarget = printer->Target();
    printedPages = printer->PageCount();
  } catch (const platform::PrintError& e) {
    printer->Abort();
    ui_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return false;
  }
  return true;
}

std::vector<std::string> SetupTableEditor::LightTableHeadings() const {
  std::vector<std::string> headings = {"", "Intensity profile", "Value"};
  // The "Laser 2" column matches the presence of profile[n].intensity2, which exists only for two
  // lasers.
  if (laserCount_ == 2) headings.emplace_back("Laser 2");
  return headings;
}

std::vector<std::string> SetupTableEditor::AlignmentRowNames() const {
  // With four lasers all three alignment rows are named; otherwise only the first row has a name.
  if (laserCount_ == 4) return {"Las_1 - Las_2", "Las_2 - Las_3", "Las_3 - Las_4"};
  return {"Las_1-Las_2", "", ""};
}

}  // namespace console
