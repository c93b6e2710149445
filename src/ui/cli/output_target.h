#pragma once

#include <streambuf>
#include <string>

namespace cli {

// Where a command writes a picture or file that the user named: the path itself, or for "-"
// standard output. A writer always writes a whole file (atomically, as everywhere), so for "-"
// it writes into a private temporary file whose bytes go to standard output once the file is
// complete: standard output then carries exactly the bytes the file form would hold, or nothing
// when the command failed. While "-" is in use every message goes to standard error.
class OutputTarget {
 public:
  // `extension` (".png", ".lbm", ...) names the temporary file for writers that look at it.
  OutputTarget(std::string path, const std::string& extension);
  ~OutputTarget();
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  // The name that means standard output.
  static bool Named(const std::string& typed) { return typed == "-"; }
  bool ToStdout() const { return toStdout_; }
  // Where the writer writes.
  const std::string& Path() const { return path_; }
  // The target in messages: the path as typed, or "standard output".
  std::string Name() const { return toStdout_ ? "standard output" : typed_; }
  // For "-": copies the finished file to standard output. False after a message on stderr.
  [[nodiscard]] bool Finish();

 private:
  std::string typed_, path_, directory_;
  bool toStdout_ = false;
  std::streambuf* savedCout_ = nullptr;
};

// A typed output name made absolute, "-" kept as it is.
std::string OutputPath(const std::string& typed);

}  // namespace cli
