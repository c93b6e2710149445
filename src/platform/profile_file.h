#pragma once

#include <string>
#include <vector>

namespace platform {

// A profile file of sections and keys ("[Section]" lines and "Key=Value" lines), read and
// written the way the classic profile functions do: section and key names match without
// regard to case, a missing file or key gives the caller's default, and every write updates
// the file at once (atomically), keeping everything else in it, comments included.
class ProfileFile {
 public:
  explicit ProfileFile(std::string path);

  const std::string& Path() const { return path_; }

  // True when the key is present.
  bool HasKey(const std::string& section, const std::string& key) const;
  std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) const;
  // The value as a decimal integer; the default when the key is missing or not a number.
  long ReadInteger(const std::string& section, const std::string& key, long fallback) const;

  // Writes one key (creating the section or key as needed). Throws FileError.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, long value);

  // Reads the file again (another program may have changed it). A file that cannot be read
  // (a device, a directory, larger than a profile file can be) reads as empty, with the reason
  // in Error(); writes are refused then, so that the file is never replaced by defaults.
  void Reload();
  // Why the file could not be read; empty when it was read or is missing.
  const std::string& Error() const { return error_; }

 private:
  bool Find(const std::string& section, const std::string& key, std::size_t& line, std::string& value) const;
  void Save();

  std::string path_;
  std::vector<std::string> lines_;
  std::string error_;
};

}  // namespace platform
