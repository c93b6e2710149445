/*
 * Turns aperture reports from several CAM formats into one aperture list text, or has an external
 * converter do it. ImportApertureFile reads the report with a size limit. ConvertApertureText
 * upper-cases the text, splits it into lines and hands each line to the parser for its format.
 * Each parser appends "D-code shape size size" entries to an ApertureConversion, or collects
 * CUSTOM D-codes there. ApertureListText puts a fixed header and trailer around the entries, and
 * the result is written beside the report as its path plus ".Env". RunApertureConverter copies the
 * report into a work directory, runs the converter there and copies the converter's output to that
 * same ".Env" name.
 */
#include "composer/aperture_import.h"

#include "platform/printable.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "units/length.h"

namespace composer {

namespace {

// Lines longer than this are skipped whole in ConvertApertureText.
constexpr std::size_t kMaxLine = 1000;

bool Digit(char c) { return c >= '0' && c <= '9'; }
bool Letter(char c) { return c >= 'A' && c <= 'Z'; }

// Every CR or LF ends a line, and each byte is upper-cased, so the parsers match words such as
// ROUND case-insensitively. A last line with no terminator is kept only when it is not empty.
std::vector<std::string> UpperLines(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (const std::uint8_t b : bytes) {
    if (b == '\n' || b == '\r') {
      lines.push_back(std::move(line));
      line.clear();
      if (b == '\r') continue;
    } else {
      line.push_back(static_cast<char>(std::toupper(b)));
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  // A "\r\n" pair leaves an empty line behind; empty lines carry nothing anyway.
  return lines;
}

// A D-code text of digits: its value when it is 10..9999.
std::optional<int> DCode(std::string_view digits) {
  // More than four digits is rejected before the value could grow large. Leading zeros are
  // allowed: "0012" gives 12.
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  int v = 0;
  for (const char c : digits) {
    if (!Digit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  // One-digit codes are rejected: "7" gives nothing, "10" gives 10.
  if (v < 10 || v > 9999) return std::nullopt;
  return v;
}

// A plain decimal number: digits with at most one point, an optional sign in front.
std::optional<double> Number(std::string_view text) {
  // No exponent is accepted. A lone sign or point fails the digit check; "+.5" and "5." are
  // accepted.
  if (text.empty() || text.size() > 30) return std::nullopt;
  std::size_t i = 0;
  if (text[0] == '-' || text[0] == '+') ++i;
  bool digit = false, point = false;
  for (std::size_t j = i; j < text.size(); ++j) {
    if (Digit(text[j])) digit = true;
    else if (text[j] == '.' && !point) point = true;
    else return std::nullopt;
  }
  if (!digit) return std::nullopt;
  // The text is copied because a string_view need not end in a NUL. The grammar checked above lets
  // strtod read all of it.
  return std::strtod(std::string(text).c_str(), nullptr);
}

// A size right-aligned in 7 characters; a blank keeps it apart from what comes before when the
// number fills the width.
std::string Size7(double inches, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%7.*f", decimals, inches);
  std::string s = buffer;
  // Example: 0.0625 at 4 decimals prints as " 0.0625", which already starts with a blank. 12.5
  // prints as "12.5000", which fills all 7 characters and so gets a blank in front.
  return s.front() == ' ' ? s : " " + s;
}

// What the IsoCam and ECAM lines give: the D-code (first run of digits, a "D" before it
// dropped), the shape word (the next run of letters) and the next two numbers as written.
struct CamFields {
  int dcode = 0;
  std::string shape;
  std::vector<std::string> numbers;
};
// Example: "D12 ROUND 0.010 0.005" gives D-code 12, shape ROUND and numbers "0.010" and "0.005".
// Number runs may be malformed, such as "1-2"; the callers check them with Number. A bad D-code or
// a missing shape word rejects the line.
std::optional<CamFields> ReadCamFields(const std::string& line) {
  CamFields f;
  std::size_t i = 0;
  while (i < line.size() && !Digit(line[i])) ++i;
  const std::size_t start = i;
  while (i < line.size() && Digit(line[i])) ++i;
  const auto d = DCode(std::string_view(line).substr(start, i - start));
  if (!d) return std::nullopt;
  f.dcode = *d;
  while (i < line.size() && !Letter(line[i])) ++i;
  const std::size_t word = i;
  while (i < line.size() && Letter(line[i])) ++i;
  f.shape = line.substr(word, i - word);
  if (f.shape.empty()) return std::nullopt;
  // Each pass either reaches the end of the line or takes at least one character, so the loop
  // ends. Fewer than two numbers are returned when the line runs out.
  while (f.numbers.size() < 2 && i < line.size()) {
    while (i < line.size() && !Digit(line[i]) && line[i] != '.' && line[i] != '-') ++i;
    const std::size_t n = i;
    while (i < line.size() && (Digit(line[i]) || line[i] == '.' || line[i] == '-')) ++i;
    if (i > n) f.numbers.push_back(line.substr(n, i - n));
  }
  return f;
}

// Blanks and tabs separate fields; runs of them never give an empty field.
std::vector<std::string> SplitBlanks(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t s = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > s) fields.push_back(line.substr(s, i - s));
  }
  return fields;
}

// IsoCam sizes are copied as written, not rescaled, and both must be valid numbers. Example: "D10
// ROUND 0.012 0" becomes "10 0 0.012 0". Other shape words drop the line silently.
void IsoCamLine(const std::string& line, ApertureConversion& out) {
  const auto f = ReadCamFields(line);
  if (!f || f->numbers.size() < 2 || !Number(f->numbers[0]) || !Number(f->numbers[1])) return;
  const std::string& s1 = f->numbers[0];
  const std::string& s2 = f->numbers[1];
  std::string rest;
  if (f->shape == "ROUND" || f->shape == "ANNULUS") rest = "0 " + s1 + " " + s2;
  else if (f->shape == "SQUARE") rest = "2 " + s1 + " " + s1;
  else if (f->shape == "RECTANGLE") rest = "2 " + s1 + " " + s2;
  else if (f->shape == "OBLONG") rest = "3 " + s1 + " " + s2;
  else return;
  out.lines.push_back(std::to_string(f->dcode) + " " + rest);
}

// The shapes of ECAM and GC-CAM with their X and Y (inches, Y absent when not given).
void CamShapeLine(int dcode, const std::string& shape, std::optional<double> x, std::optional<double> y,
                  bool gcCam, ApertureConversion& out) {
  // A CUSTOM D-code is kept whether or not sizes follow, for the message ImportApertureFile shows.
  if (shape == "CUSTOM") {
    out.custom.push_back(dcode);
    return;
  }
  // GC-CAM writes a size without a unit as "0.00"; ECAM needs its numbers.
  auto text = [&](std::optional<double> v) { return v ? Size7(*v, 4) : std::string(" 0.00"); };
  // ECAM lines without X are dropped, while GC-CAM goes on with " 0.00" in its place.
  if (!gcCam && !x) return;
  std::string rest;
  // Shapes with one size repeat X as both sizes; OCTAGON writes X and then " 0.00".
  if (shape == "ROUND" || (gcCam && shape == "DRAW")) rest = "0 " + text(x) + text(x);
  else if (shape == "SQUARE") rest = "1 " + text(x) + text(x);
  else if (shape == "TARGET") rest = "6 " + text(x) + text(x);
  else if (shape == "OCTAGON") rest = "16 " + text(x) + " 0.00";
  else {
    // Two-size shapes need Y in ECAM; in GC-CAM a missing Y becomes " 0.00".
    if (!gcCam && !y) return;
    if (shape == "RECTANGLE") rest = "2 " + text(x) + text(y);
    else if (shape == "OBLONG") rest = "3 " + text(x) + text(y);
    else if (shape == (gcCam ? "ANNULUS" : "DONUT")) rest = "0 " + text(x) + text(y);
    else if (shape == "THERMAL") rest = "5 " + text(x) + text(y);
    else return;
  }
  out.lines.push_back(std::to_string(dcode) + " " + rest);
}

void EcamLine(const std::string& line, ApertureConversion& out) {
  const auto f = ReadCamFields(line);
  if (!f) return;
  std::optional<double> x, y;
  if (f->numbers.size() > 0) x = Number(f->numbers[0]);
  if (f->numbers.size() > 1) y = Number(f->numbers[1]);
  // ECAM sizes are in thousandths of an inch. Example: "D11 ROUND 12" gives x = 0.012 and the line
  // "11 0  0.0120 0.0120".
  if (x) *x /= 1000;
  if (y) *y /= 1000;
  CamShapeLine(f->dcode, f->shape, x, y, false, out);
}

// The unit field must exist, and it must be '"', MIL or MM. Any other unit, or a bad value, gives
// no size, which CamShapeLine writes as " 0.00".
std::optional<double> GcSize(const std::vector<std::string>& fields, std::size_t value, std::size_t unit) {
  if (fields.size() <= unit) return std::nullopt;
  const auto v = Number(fields[value]);
  if (!v) return std::nullopt;
  const std::string& u = fields[unit];
  if (u == "\"") return *v;
  if (u == "MIL") return *v / 1000;
  if (u == "MM") return units::MmToInches(*v);
  return std::nullopt;
}

// Control characters other than tab are removed first. Field 4 is then the D-code with an optional
// leading D, field 5 the shape, fields 6–7 X with its unit and fields 9–10 Y with its unit.
void GcCamLine(std::string line, ApertureConversion& out) {
  line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 32 && c != '\t'; }),
             line.end());
  const std::vector<std::string> fields = SplitBlanks(line);
  if (fields.size() < 6) return;
  std::string_view code = fields[4];
  if (!code.empty() && code.front() == 'D') code.remove_prefix(1);
  const auto d = DCode(code);
  if (!d) return;
  CamShapeLine(*d, fields[5], GcSize(fields, 6, 7), GcSize(fields, 9, 10), true, out);
}

// The first of ROUND and SQUARE decides the shape. The D-code is the digits after the first " D".
// The size is the text between the first two '!' after the shape word, trimmed of blanks.
void PolskiLine(const std::string& line, std::size_t number, ApertureConversion& out) {
  const std::size_t round = line.find("ROUND"), square = line.find("SQUARE");
  const std::size_t d = line.find(" D");
  if ((round == std::string::npos && square == std::string::npos) || d == std::string::npos) return;
  std::size_t i = d + 2;
  const std::size_t start = i;
  while (i < line.size() && Digit(line[i])) ++i;
  const auto dcode = DCode(std::string_view(line).substr(start, i - start));
  if (!dcode) return;
  const bool isRound = round != std::string::npos && (square == std::string::npos || round < square);
  const std::size_t word = isRound ? round + 5 : square + 6;
  const std::size_t bang1 = line.find('!', word);
  const std::size_t bang2 = bang1 == std::string::npos ? std::string::npos : line.find('!', bang1 + 1);
  std::string text = bang2 == std::string::npos ? std::string() : line.substr(bang1 + 1, bang2 - bang1 - 1);
  const std::size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
  text = a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
  const auto size = Number(text);
  // Unlike the other formats, a bad or missing size aborts the whole import, naming the 1-based
  // line. This includes a line with no '!' pair.
  if (!size) {
    throw ApertureImportError("line " + std::to_string(number) + ": '" + platform::Printable(text.substr(0, 40)) +
                              "' is not a valid floating point value");
  }
  // Example: 120 gives 0.012 inch, and the buffer reads "0.01200  0.0120".
  const double inches = *size / 10000;  // tenths of a mil
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%7.5f %7.4f", inches, inches);
  out.lines.push_back(std::to_string(*dcode) + " " + (isRound ? "0 " : "1 ") + buffer);
}

}  // namespace

ApertureConversion ConvertApertureText(std::span<const std::uint8_t> bytes, ApertureFormat format) {
  ApertureConversion out;
  const std::vector<std::string> lines = UpperLines(bytes);
  bool afterCode = false;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    if (line.size() > kMaxLine) continue;
    switch (format) {
      case ApertureFormat::IsoCam: IsoCamLine(line, out); break;
      case ApertureFormat::Ecam: EcamLine(line, out); break;
      case ApertureFormat::GcCam:
        // Every line up to and including the first one containing CODE is treated as heading and
        // not parsed. The flag is never reset.
        if (!afterCode) {
          afterCode = line.find("CODE") != std::string::npos;
          break;
        }
        GcCamLine(line, out);
        break;
      case ApertureFormat::Polski: PolskiLine(line, n + 1, out); break;
      // Neither format is converted from text; ImportApertureFile deals with both before it gets
      // here.
      case ApertureFormat::List:
      case ApertureFormat::Converter: return out;
    }
  }
  return out;
}

// The entries sit between a fixed header and trailer, each line ending in CRLF.
std::string ApertureListText(const ApertureConversion& conversion) {
  std::string text = "[<4\r\nin.pho\r\n2 3 11\r\n";
  for (const std::string& line : conversion.lines) text += line + "\r\n";
  text += "0\r\n0\r\n18688 20736 20224\r\n1.0 1.0 0.0005\r\n0 0\r\n]\r\n";
  return text;
}

// Example: {12, 15} gives "Aperture : 12,15, is defined as CUSTOM", trailing comma included.
std::string CustomMessage(const std::vector<int>& custom) {
  if (custom.empty()) return {};
  std::string text = "Aperture : ";
  for (const int d : custom) text += std::to_string(d) + ",";
  return text + " is defined as CUSTOM";
}

void ImportApertureDialog::ChooseFilter(int index) {
  // Out-of-range indexes are pulled into 0..5; only index 5 selects the external converter.
  filterIndex = std::clamp(index, 0, 5);
  useConverter = filterIndex == 5;
}

namespace {

std::vector<std::uint8_t> ReadAperturesFile(const std::string& path) {
  // One byte beyond the limit is read so that an oversized file is detected without reading all of
  // it.
  std::vector<std::uint8_t> bytes = platform::ReadFileBytes(path, kMaxApertureFile + 1);
  if (bytes.size() > kMaxApertureFile) {
    throw ApertureImportError(path + " is larger than " + std::to_string(kMaxApertureFile >> 20) +
                              " MB; it is not an aperture file");
  }
  return bytes;
}

}  // namespace

std::string ImportApertureFile(const std::string& path, ApertureFormat format, platform::Interaction& interaction) {
  // A ready aperture list is used in place, with nothing written.
  if (format == ApertureFormat::List) return path;
  if (format == ApertureFormat::Converter) throw ApertureImportError("the external converter is run with RunApertureConverter");
  const std::vector<std::uint8_t> bytes = ReadAperturesFile(path);
  ApertureConversion conversion;
  try {
    conversion = ConvertApertureText(bytes, format);
  } catch (const ApertureImportError& e) {
    // Polski errors carry only a line number, so the file's path is put in front.
    throw ApertureImportError(path + ", " + e.what());
  }
  // A file that gives no aperture in this format is another kind of report, or no report at all
  // (a job, a film, a Gerber file): a list without apertures would draw nothing.
  if (conversion.lines.empty() && conversion.custom.empty()) {
    // The names are indexed by the ApertureFormat value, so their order must follow that enum.
    static constexpr const char* kNames[] = {"aperture list", "IsoCam report", "ECAM report", "GC-CAM report",
                                             "Polski report", "converter report"};
    throw ApertureImportError(path + " gives no aperture read as " + kNames[static_cast<int>(format)] +
                              "; check the file and its type. Nothing was imported.");
  }
  const std::string text = ApertureListText(conversion);
  const std::string target = path + ".Env";
  // The list goes beside the report as its path plus ".Env", written with WriteFileAtomically.
  platform::WriteFileAtomically(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // The CUSTOM notice comes after the list is written; only the ECAM and GC-CAM parsers record
  // CUSTOM codes.
  if ((format == ApertureFormat::Ecam || format == ApertureFormat::GcCam) && !conversion.custom.empty()) {
    interaction.ShowMessage(CustomMessage(conversion.custom), platform::MessageStyle::Information,
                            platform::MessageButtons::Ok);
  }
  return target;
}

std::vector<std::string> ConverterCommand(const std::string& setting, const std::string& programDirectory) {
  // There is no quoting: every blank starts a new argument. An empty setting means the default
  // program in the program directory.
  std::vector<std::string> argv = SplitBlanks(setting);
  if (argv.empty()) argv.push_back(platform::JoinPath(programDirectory, kConverterProgram));
  return argv;
}

std::string RunApertureConverter(const std::string& path, const std::vector<std::string>& command,
                                 const std::string& workDirectory, platform::Interaction& interaction, int timeoutSeconds) {
  // The program is found once, here; what runs is exactly what was found (the converter starts
  // in the work directory, where a relative name would find another program, or none).
  const std::string program = command.empty() ? std::string() : platform::FindProgram(command[0]);
  if (program.empty()) {
    throw ApertureImportError("The aperture converter " + (command.empty() ? std::string(kConverterProgram) : command[0]) +
                              " was not found or cannot be run; put " + kConverterProgram +
                              " into the program directory or name the converter under " + kConverterKey +
                              " in section [Setup] of the settings file. Nothing was imported.");
  }
  // The size limit applies before the report is copied into the work directory under the fixed
  // input name.
  const std::vector<std::uint8_t> bytes = ReadAperturesFile(path);
  const std::string input = platform::JoinPath(workDirectory, kConverterInput);
  const std::string output = platform::JoinPath(workDirectory, kConverterOutput);
  platform::WriteFileAtomically(input, bytes);
  ::unlink(output.c_str());
  std::vector<std::string> argv = command;
  // The program found above replaces the name given. The input is passed by its relative name,
  // because the converter runs in the work directory.
  argv[0] = program;
  argv.emplace_back(kConverterInput);
  int status = 0;
  try {
    platform::ChildProcess converter(argv, workDirectory);
    // The message is shown once the child has started. Failures to start or wait become import
    // errors.
    interaction.ShowMessage(kConverterWait, platform::MessageStyle::Information, platform::MessageButtons::Ok);
    status = converter.Wait(timeoutSeconds);
  } catch (const platform::ProcessError& e) {
    throw ApertureImportError("The aperture converter " + program + ": " + e.what() + "; nothing was imported");
  }
  if (status != 0) {
    throw ApertureImportError("The aperture converter " + command[0] + " failed (exit status " + std::to_string(status) +
                              "); nothing was imported");
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(output, ec)) {
    throw ApertureImportError("The aperture converter " + command[0] + " wrote no " + kConverterOutput + " in " +
                              workDirectory + "; nothing was imported");
  }
  const std::string target = path + ".Env";
  // The converter's output is copied with the same size limit but is not parsed or checked.
  platform::WriteFileAtomically(target, ReadAperturesFile(output));
  return target;
}

}  // namespace composer
