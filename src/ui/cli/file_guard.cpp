/*
 * Decides whether a command may write over a path by testing what is already there against a
 * FileKind's signature, and registers the --force flag that turns a refusal into a warning.
 */
#include "ui/cli/file_guard.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "platform/files.h"

namespace cli {

bool MayReplace(const std::string& path, const FileKind& kind, bool force) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // A failed status query counts as nothing being there, so the writer later reports its own
  // error.
  if (error || !std::filesystem::exists(status)) return true;
  std::string reason;
  if (!std::filesystem::is_regular_file(status)) {
    reason = "is not a regular file";
  } else {
    try {
      std::uint64_t size = std::filesystem::file_size(path);
      // An empty file is never refused.
      if (size == 0) return true;
      const std::vector<std::uint8_t> head = platform::ReadRegularFilePrefix(path, kind.headBytes, kind.name);
      if (kind.matches(head, size)) return true;
      reason = std::string("is not a ") + kind.name;
    } catch (const std::exception&) {
      // A size or read failure also lets the write go ahead, leaving the error to the writer.
      return true;
    }
  }
  if (force) {
    std::cerr << "warning: " << path << ' ' << reason << "; replacing it (--force)\n";
    return true;
  }
  std::cerr << path << ' ' << reason << "; it was left as it is (check the order of the arguments, or give --force "
            << "to replace it)\n";
  return false;
}

CLI::Option* AddForceFlag(CLI::App* command, bool& force, const std::string& what) {
  return command->add_flag("--force", force, what);
}

}  // namespace cli
