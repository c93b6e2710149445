#pragma once

#include <iosfwd>
#include <string>

namespace cli {

// An output named "-": the writers write a file in a private temporary directory (so that
// their atomic rename still works), and Deliver copies it to standard output. While one is
// open, what the program prints for the user goes to standard error, so that standard output
// carries the data alone. Any other name is used as it is.
class StdoutFile {
 public:
  // `typed` is the name on the command line; `fileName` names the temporary file ("film.lbm"),
  // which progress lines may show.
  StdoutFile(const std::string& typed, const std::string& fileName);
  ~StdoutFile();
  StdoutFile(const StdoutFile&) = delete;
  StdoutFile& operator=(const StdoutFile&) = delete;

  static bool Named(const std::string& typed) { return typed == "-"; }
  bool ToStdout() const { return !directory_.empty(); }
  // Where the writer writes: the temporary file, or the absolute form of the typed name.
  const std::string& Path() const { return path_; }
  // The name for messages: "standard output" or the path.
  std::string Shown() const { return ToStdout() ? "standard output" : path_; }
  // Copies the written file to standard output (nothing to do for a named file). False, with
  // the reason on standard error, when it could not.
  [[nodiscard]] bool Deliver();

 private:
  std::string directory_, path_;
  std::streambuf* savedCout_ = nullptr;
};

}  // namespace cli
