#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"

namespace formats {

// A header value rounded to a whole number that its 32-bit field holds.
inline std::int32_t RoundToField(double v) { return static_cast<std::int32_t>(std::nearbyint(std::clamp(v, -2e9, 2e9))); }

// A plot time as the header's texts show it: "H:MM:SS".
inline std::string JobTimeText(std::int32_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
  return text;
}

// The drum encoder's steps per revolution: the unit of a job's runs around the drum.
inline constexpr double kStepsPerRevolution = 400000;
// Drum steps per inch for drum diameter d mm, at axis position x inches with the right-side
// difference (mm per 8 inches of axis).
double DrumStepsPerInch(double diameterMm, double rightSideDifference = 0, double axisInches = 0);

// The plot job (".ljb"): a 1 MiB head (348-byte header, line offset table, per-line flags) and
// the exposure lines, padded to a multiple of 256 KiB; little-endian.
inline constexpr std::size_t kJobHeadSize = 1048576;
inline constexpr std::size_t kJobHeaderSize = 348;
inline constexpr std::size_t kLineTableOffset = 0x40000;
inline constexpr std::size_t kJobBlockSize = 262144;
inline constexpr std::size_t kShortTableEntries = 65536;
inline constexpr std::size_t kLongTableEntries = 131072;
inline constexpr std::uint16_t kLineTerminator = 0xFFFF;
inline constexpr int kTerminatorWords = 26;

// The header as the console fills it.
struct JobHeader {
  std::int32_t mark = 100;
  std::int32_t totalSize = 0;
  std::int32_t speedCode = 0;
  std::int32_t speedParameter = 0;
  std::int32_t widthMm = 0;
  std::int32_t heightMm = 0;
  std::int32_t rowCount = 0;
  std::int32_t drumSteps = 0;
  std::int32_t resolution = 0;
  std::int32_t reserved40 = 0;   // the lightbar writes 1
  std::int32_t intensity = 0;
  std::int32_t reserved52 = 0;   // the lightbar writes its step
  std::int32_t reserved56 = 0;   // the Fast variant writes 1
  std::uint32_t pattern = 0;
  std::int32_t mirror = 0;
  std::int32_t negative = 0;
  std::string text1, text2, text3, text4;  // at most 31 characters each are stored
  std::int32_t plotTime = 0;
  std::int32_t leftBorder = 0;
  // Extra words of the Fast variant (offset -> value) in the reserved area 72..203.
  std::vector<std::pair<std::size_t, std::int32_t>> extras;

  std::vector<std::uint8_t> Encode() const;
  static JobHeader Decode(const std::uint8_t* bytes);
};

// Appends the 16-bit run words of `steps` drum steps of `value`: 0xFF00 + v for every 16256
// steps, then (0x80 + k) x 256 + v for k x 128, then n x 256 + v for the rest.
void AppendJobRun(std::vector<std::uint8_t>& line, std::uint64_t steps, std::uint8_t value);

// Builds a job file line by line in a temporary file beside the target; Finish writes the table
// and the header and puts the file in place.
class PlotJobWriter {
 public:
  explicit PlotJobWriter(const std::string& path);

  // Appends one line (its run words; the terminator is added here) with its flag byte.
  void AddLine(const std::vector<std::uint8_t>& runs, std::uint8_t flag = 0);
  void AddBlankLines(int count, std::uint8_t flag = 0);
  std::size_t Lines() const { return offsets_.size(); }
  // Size the file will have (data padded to 256 KiB).
  std::uint64_t PaddedSize() const;

  // Pads, writes the offset table (short or long split) with the flags, then the header with
  // the total size filled in, and puts the file in place. The file stays open in the handle
  // returned: an upload sends exactly the job written.
  // `check`, when given, reads the finished job before it is put in place and throws to keep it
  // out (the caller then aborts).
  platform::FileHandle Finish(JobHeader header, bool longTable,
                              const std::function<void(std::span<const std::uint8_t>)>& check = {});
  void Abort() { file_.Abort(); }

 private:
  platform::AtomicFile file_;
  std::uint64_t dataBytes_ = 0;
  std::vector<std::uint32_t> offsets_;
  std::vector<std::uint8_t> flags_;
  std::vector<std::uint8_t> line_;
};

// What a check of a job file found.
struct JobInspection {
  bool readable = false;
  std::string error;
  std::uint64_t fileSize = 0;
  JobHeader header;
  std::uint64_t lines = 0;            // lines found by walking the data from line to line
  bool longTable = false;             // the offsets match the long split
  std::vector<std::string> problems;  // structure faults found
};

// The line offsets (from the start of the line data) that a job's table lists: increasing from
// 0, inside the data. Each line runs to the next one and ends with its 26 terminator words.
std::vector<std::uint32_t> ListJobLines(const std::uint8_t* bytes, std::size_t size);

// True when a file of `fileSize` bytes beginning with `head` is a plot job by its head: at least
// the 1 MiB head, whole 256 KiB blocks and the header mark 100. (Its lines may still be faulty;
// InspectJob says.)
bool LooksLikePlotJob(std::span<const std::uint8_t> head, std::uint64_t fileSize);

// Reads a job file and checks its structure: size a multiple of 256 KiB and as the header
// says, every line offset in order and ending with its 26 terminator words, the row count.
JobInspection InspectJob(const std::string& path);
JobInspection InspectJobBytes(std::span<const std::uint8_t> bytes);

}  // namespace formats
