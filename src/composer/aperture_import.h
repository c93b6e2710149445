#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/interaction.h"
#include "platform/error.h"

namespace composer {

inline constexpr std::string_view kConverterWait = "Use OK to continue after aperture conversion is done";
inline constexpr const char* kConverterProgram = "dcodefix";
inline constexpr const char* kConverterInput = "apert.txt";
inline constexpr const char* kConverterOutput = "apert.env";
// The settings key (section "Setup") that names another converter command.
inline constexpr const char* kConverterKey = "ApertureConverter";
// [Setup] ConverterTimeout=: how long the converter may run, seconds (0: no limit).
inline constexpr const char* kConverterTimeoutKey = "ConverterTimeout";
inline constexpr int kDefaultConverterTimeout = 120;
// The largest aperture file read; CAM aperture reports are a few kilobytes.
inline constexpr std::size_t kMaxApertureFile = 16u << 20;

// The CAM formats of "Import aperture", by the index of its type filter.
enum class ApertureFormat { List = 0, IsoCam = 1, Ecam = 2, GcCam = 3, Polski = 4, Converter = 5 };

// An aperture file that cannot be converted; the message gives the line.
class ApertureImportError : public platform::Error {
 public:
  using platform::Error::Error;
};

// The aperture lines a CAM file gives, and the D-codes it defines as CUSTOM (not converted).
// Lines that are not aperture lines (headers, comments, a D-code outside 10..9999, a missing
// number, an unknown shape or unit, lines over 1,000 characters) are skipped. A Polski size
// that is not a number stops the conversion with ApertureImportError.
struct ApertureConversion {
  std::vector<std::string> lines;
  std::vector<int> custom;
};
ApertureConversion ConvertApertureText(std::span<const std::uint8_t> bytes, ApertureFormat format);

// The aperture list file of a conversion: the fixed lines around the aperture lines.
std::string ApertureListText(const ApertureConversion& conversion);

// "Aperture : 15,17, is defined as CUSTOM" for the collected D-codes (empty when none).
std::string CustomMessage(const std::vector<int>& custom);

// "Import aperture": the chosen file, the type filter and the converter option (set by the
// last filter, "All apert").
class ImportApertureDialog : public platform::ModalDialog {
 public:
  static constexpr const char* kFilter =
      "Lavenir aperture(*.env)|*.env|IsoCam(*.apl)|*.apl|ECAM apertures(*.gap)|*.gap|GC-CAM(*.lst)|*.lst|Polski apert "
      "(*.apt)|*.apt|All apert|*.*";
  std::string_view Caption() const override { return "Import aperture"; }
  std::string file;
  int filterIndex = 0;  // 0..5
  bool useConverter = false;
  // Choosing a filter: the last sets the converter option, any other clears it.
  void ChooseFilter(int index);
};

// Converts a CAM aperture file: for the aperture list itself nothing is written and the file is
// the result; the other formats write FILE + ".Env" (atomically) and that is the result. The
// CUSTOM message goes to the interaction. Throws ApertureImportError and platform::FileError.
std::string ImportApertureFile(const std::string& path, ApertureFormat format, platform::Interaction& interaction);

// The external converter's command: the settings' command split at blanks, or `dcodefix` in the
// program directory.
std::vector<std::string> ConverterCommand(const std::string& setting, const std::string& programDirectory);

// The hand-off to the external converter: the file copied to "apert.txt" in `workDirectory`,
// "apert.env" removed, the converter started there with "apert.txt" as its argument, the
// operator told to wait, the converter awaited, and "apert.env" copied to FILE + ".Env". Throws
// ApertureImportError when the converter is missing, fails, writes no "apert.env" or runs longer
// than `timeoutSeconds` (0: no limit; it is then ended with everything it started); a stop
// (Ctrl-C) ends it the same way and throws platform::CancelledError.
std::string RunApertureConverter(const std::string& path, const std::vector<std::string>& command,
                                 const std::string& workDirectory, platform::Interaction& interaction,
                                 int timeoutSeconds = kDefaultConverterTimeout);

}  // namespace composer
