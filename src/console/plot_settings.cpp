/*
 * Supplies the plot and USB-stick export dialogs: a table of resolution items with their axis
 * resolution, label and pattern word, a lookup of the item matching a film's dpi, message texts,
 * and the plot-time estimate. PlotDialog keeps its own fields, which Show presets from the live
 * SetupTable and from the film data already in the shared PlotSettings. ResolutionChanged and
 * UpdateEstimate keep intensity, note and estimate in step with the choices. Accept checks the
 * intensity and only then copies the fields into PlotSettings and sets the action. StickFileDialog
 * derives the first description from the chosen file name and warns, without refusing, when the
 * target is not on removable media.
 */
#include "console/plot_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/canvas.h"
#include "platform/paths.h"
#include "platform/removable_media.h"

namespace console {

namespace {

using platform::MessageButtons;
using platform::MessageStyle;

// Indexed by resolution item 0..6 and used only by the time estimate; kDivisors is indexed by
// speed item 0..2, and its last value is the dialog's default divisor.
constexpr double kEstimateResolution[] = {1625.6, 2032, 3251.2, 4064, 6192.761904761905, 8128, 16256};
constexpr double kDivisors[] = {5.5777, 6.1566, 8.119};

}  // namespace

ResolutionItem ResolutionOf(int item) {
  // Items 2 and 4 are computed as 32512 / 12 and 32512 / 6, about 2709.3 and 5418.7; item 7 exists
  // here, but the lookups, texts and estimate below use only 0..6.
  static constexpr ResolutionItem kItems[] = {
      {1625.6, "1625 Dpi", 0x6E6EAEAE},        {2032, "2032 Dpi", 0x2E2E2E2E},
      {32512.0 / 12, "3251 Dpi", 0x6262A292},  {4064, "4064 Dpi", 0x42122222},
      {32512.0 / 6, "6502 Dpi", 0x42108420},   {8128, "8128 Dpi", 0x10204080},
      {16256, "16256 Dpi", 0x01001000},        {32512, "32512 Dpi", 0x00040000},
  };
  if (item < 0 || item > 7) return {};
  return kItems[item];
}

namespace {
// The whole dpi an item is known by: its label's number ("3251 Dpi").
int LabelDpi(int item) { return std::atoi(ResolutionOf(item).label); }

// A number with at most one decimal, without a trailing ".0".
std::string OneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string s = text;
  // "2.0" becomes "2" and "0.0" becomes "0"; "2.5" is kept.
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}
}  // namespace

// 2032 gives item 1 and 8128 gives item 5; 3251 matches nothing, since item 2 plots at about
// 2709.3.
std::optional<int> ResolutionItemFor(int dpi) {
  for (int item = 0; item <= 6; ++item) {
    if (std::abs(ResolutionOf(item).axisResolution - dpi) < 1.0) return item;
  }
  return std::nullopt;
}

std::string NoResolutionForText(int dpi) {
  std::string text = "The film is " + std::to_string(dpi) + " dpi; the plotter plots at ", labels;
  for (int item = 0; item <= 6; ++item) {
    // Items 0–4 are followed by ", ", item 5 by " or ", and item 6 by nothing.
    const char* separator = item < 5 ? ", " : item == 5 ? " or " : "";
    text += OneDecimal(ResolutionOf(item).axisResolution) + separator;
    labels += std::to_string(LabelDpi(item)) + separator;
  }
  return text + " dpi along the drum axis (the items " + labels + ")";
}

std::string ResolutionChangeText(int dpi, int item) {
  const double axis = ResolutionOf(item).axisResolution;
  // Empty for an unknown film dpi, for an item outside the table (axis 0), and for an item within
  // 1 dpi of the film.
  if (dpi <= 0 || !(axis > 0) || std::abs(axis - dpi) < 1.0) return {};
  const double ratio = dpi / axis;
  std::string text = "The film is " + std::to_string(dpi) + " dpi; it will be plotted at " + OneDecimal(axis) + " dpi, ";
  // 8128 dpi at item 1 gives a ratio of 4 and "4 film rows to a line"; 1000 dpi at item 1 gives 1
  // / 0.492 = 2.032, shown as "each film row on 2 lines".
  if (ratio >= 1) {
    const std::string rows = OneDecimal(ratio);
    return text + rows + (rows == "1" ? " film row" : " film rows") + " to a line";
  }
  return text + "each film row on " + OneDecimal(1 / ratio) + " lines";
}

std::int32_t EstimatePlotSeconds(const PlotSettings& s, int resolutionItem, double divisor) {
  // −1 marks an estimate that cannot be made; PlotTimeText shows it as "-".
  if (resolutionItem < 0 || resolutionItem > 6 || s.bitmapResolution <= 0 || !(divisor > 0)) return -1;
  const double n = (s.testGrid || s.rotation) ? s.bitmapHeight : s.bitmapWidth;
  // A film 10000 pixels wide at 2032 dpi, item 1, divisor 8.119: 10000 · 2032 / 2032 / 8.119 ≈
  // 1231.7, rounded to 1232 seconds.
  return static_cast<std::int32_t>(std::nearbyint(n * kEstimateResolution[resolutionItem] / s.bitmapResolution / divisor));
}

std::string PlotTimeText(std::int32_t seconds) {
  if (seconds < 0) return "Plot time : -";
  // 1865 seconds gives "31:05".
  const std::int32_t s = seconds % 60;
  return "Plot time : " + std::to_string(seconds / 60) + ":" + (s < 10 ? "0" : "") + std::to_string(s) + "    [mm:ss]";
}

void PlotDialog::Show() {
  // Reset so that a dialog closed without Accept leaves the action None.
  settings_.action = PlotAction::None;
  profileNames.clear();
  for (int p = 1; p <= kProfiles; ++p) {
    const std::string name = table_.ProfileName(p);
    // A name of one character or none is shown in parentheses, so an empty name appears as "()".
    profileNames.push_back(name.size() <= 1 ? "(" + name + ")" : name);
  }
  profileItem = table_.InitialProfile();
  // An initial profile out of range leaves no profile selected and the intensities unchanged.
  if (profileItem < 0 || profileItem >= kProfiles) profileItem = -1;
  mirror = table_.InitialMirror() == 1;
  negative = table_.InitialNegative() == 1;
  leftBorder = table_.InitialLeftBorder();
  resolutionItem = table_.InitialResolution();
  if (profileItem >= 0) {
    for (int c = 1; c <= 4; ++c) intensity[static_cast<std::size_t>(c - 1)] = table_.ProfileValue(c, profileItem + 1);
  }
  // A film plotted at another resolution than its own loses detail (or takes longer for
  // nothing): its own is the one to start from. The test grid has its own convention.
  if (!settings_.testGrid) {
    // Film resolutions the plotter lacks keep the table's initial item.
    if (const auto own = ResolutionItemFor(settings_.bitmapResolution)) resolutionItem = *own;
  }
  // Can replace intensity[0] and the selected profile with those of the chosen resolution item.
  ResolutionChanged();
}

void PlotDialog::ChooseProfile(int item) {
  if (item < 0 || item >= kProfiles) return;
  profileItem = item;
  for (int c = 1; c <= 4; ++c) intensity[static_cast<std::size_t>(c - 1)] = table_.ProfileValue(c, item + 1);
}

void PlotDialog::ResolutionChanged() {
  if (resolutionItem >= 0 && resolutionItem < static_cast<int>(kResolutionCaptions.size())) {
    // The profile of the same number as the resolution item.
    if (resolutionItem < kProfiles) {
      intensity[0] = table_.ProfileValue(1, resolutionItem + 1);
      profileItem = resolutionItem;
    }
  }
  UpdateEstimate();
}

void PlotDialog::UpdateEstimate() {
  // The test grid gets no resolution note.
  resolutionNote = settings_.testGrid ? std::string() : ResolutionChangeText(settings_.bitmapResolution, resolutionItem);
  // A speed item of −1 keeps the previous divisor.
  if (speedItem >= 0 && speedItem <= 2) divisor_ = kDivisors[speedItem];
  settings_.timeDivisor = divisor_;
  // The estimate uses the dialog's Rotation, which reaches the shared settings only when
  // StoreSettings runs.
  PlotSettings probe = settings_;
  probe.rotation = rotation;
  const std::int32_t seconds = EstimatePlotSeconds(probe, resolutionItem, divisor_);
  // A failed estimate (−1) keeps the last good one in the settings, though the text shows "-".
  if (seconds >= 0) settings_.estimatedTime = seconds;
  timeText = PlotTimeText(seconds);
}

void PlotDialog::UpdateSelectedProfile() {
  if (profileItem < 0 || profileItem >= kProfiles) return;
  // Writes into the live table, so the change is seen by later dialogs reading the same table.
  for (int c = 1; c <= 4; ++c) table_.SetProfileValue(c, profileItem + 1, intensity[static_cast<std::size_t>(c - 1)]);
}

void PlotDialog::StoreSettings() {
  settings_.resolutionItem = resolutionItem;
  settings_.intensity = intensity;
  settings_.mirror = mirror;
  settings_.negative = negative;
  settings_.rotation = rotation;
  settings_.leftBorder = leftBorder;
  switch (speedItem) {
    case 1:
      settings_.speedCode = 96;
      settings_.speedParameter = 50;
      break;
    case 2:
      // The fast speed code depends on whether the active drum is over 130 mm in diameter.
      settings_.speedCode = table_.ActiveDiameterMm() > 130.0 ? 104 : 108;
      settings_.speedParameter = 80;
      break;
    default:
      settings_.speedCode = 92;
      settings_.speedParameter = 40;
      break;
  }
  if (speedItem >= 0 && speedItem <= 2) divisor_ = kDivisors[speedItem];
  settings_.timeDivisor = divisor_;
  const std::int32_t seconds = EstimatePlotSeconds(settings_, resolutionItem, divisor_);
  if (seconds >= 0) settings_.estimatedTime = seconds;
}

std::string PlotDialog::LightProblem() const {
  const std::int32_t value = intensity[0];
  if (value >= kMinIntensity && value <= kMaxIntensity) return {};
  std::string from = "The intensity " + std::to_string(value);
  // The message names the profile only when the profile's first value equals the refused one; with
  // no profile selected the hint uses profile 1.
  const bool fromProfile = profileItem >= 0 && profileItem < kProfiles && table_.ProfileValue(1, profileItem + 1) == value;
  const int profile = (profileItem >= 0 && profileItem < kProfiles ? profileItem : 0) + 1;
  if (fromProfile) from += ", read from profile " + std::to_string(profile) + " (\"" + table_.ProfileName(profile) + "\"),";
  return from + " is outside the " + std::to_string(kMinIntensity) + "-" + std::to_string(kMaxIntensity) +
         " the plotter takes. Set the profile with plotdeck setup set 'profile[" + std::to_string(profile) +
         "].intensity=150' (or in the setup table), or give another intensity here (--intensity).";
}

bool PlotDialog::Accept(PlotAction action) {
  if (const std::string problem = LightProblem(); !problem.empty()) {
    ui_.ShowMessage(std::string(kIncorrectLight) + "\n" + problem, MessageStyle::Warning, MessageButtons::Ok);
    return false;
  }
  StoreSettings();
  // Set only after StoreSettings succeeds, so a refused Accept leaves the action None from Show.
  settings_.action = action;
  return true;
}

platform::Bitmap PlotDialog::Preview(const std::vector<std::uint8_t>& preview, int pw, int ph, const std::string& gridSizeText) const {
  platform::Bitmap picture(800, 800, platform::PixelFormat::Rgb32, platform::MakeColour(0xFF, 0xFF, 0xBB));
  if (settings_.testGrid) {
    platform::Canvas canvas(picture);
    canvas.textBackground = platform::TextBackground::Transparent;
    canvas.font.name = "Arial";
    canvas.font.height = 128;
    canvas.TextOut(400 - canvas.TextWidth("Test grid") / 2, 300, "Test grid");
    canvas.font.height = 96;
    canvas.TextOut(400 - canvas.TextWidth(gridSizeText) / 2, 600, gridSizeText);
    return picture;
  }
  // `a` is the preview's extent across the picture and `c` its rows; Rotation swaps them, and
  // Mirror flips the row index.
  const int a = rotation ? ph : pw, c = rotation ? pw : ph;
  for (int i = 0; i < std::min(c, 800); ++i) {
    const int flipped = mirror ? c - 1 - i : i;
    for (int j = 0; j < std::min(a, 800); ++j) {
      const int x = std::min(rotation ? flipped : j, 799), y = std::min(rotation ? j : flipped, 799);
      if (x < 0 || y < 0) continue;
      // One byte holds eight pixels, most significant bit first: x = 10, y = 2 reads byte 201,
      // shifted right by 5.
      const std::size_t byte = static_cast<std::size_t>(y) * 100 + static_cast<std::size_t>(x) / 8;
      const bool set = byte < preview.size() && ((preview[byte] >> (7 - x % 8)) & 1);
      // Negative inverts the preview's set bit; a byte beyond the block counts as unset.
      const bool white = negative ? !set : set;
      picture.SetPixel(j, i, white ? platform::kWhite : platform::kBlack);
    }
  }
  return picture;
}

void StickFileDialog::Show() {
  buttonCaption = "Press here to specify file name";
  path.clear();
  description1.clear();
  confirmed = false;
}

void StickFileDialog::FileChosen(const std::string& chosen) {
  path = chosen;
  buttonCaption = chosen;
  std::string name = platform::FileNameOf(chosen);
  const auto dot = name.find('.');
  // Cut at the first dot, so "a.b.lbm" gives "a", and then to 29 characters.
  if (dot != std::string::npos) name.resize(dot);
  description1 = name.substr(0, 29);
}

bool StickFileDialog::Accept() {
  // A path of four characters or fewer is refused as no file name.
  if (path.size() <= 4) {
    ui_.ShowMessage(kNoExportName, MessageStyle::Warning, MessageButtons::Ok);
    return false;
  }
  description1 = description1.substr(0, 29);
  description2 = description2.substr(0, 29);
  confirmed = true;
  // The removable-media check only warns; the dialog still closes confirmed.
  if (!platform::IsOnRemovableMedia(path)) ui_.ShowMessage(kNotRemovable, MessageStyle::Warning, MessageButtons::Ok);
  return true;
}

}  // namespace console
