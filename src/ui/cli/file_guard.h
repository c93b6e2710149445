#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <span>
#include <string>

namespace cli {

// A kind of file a command writes, known by its signature: the name used in messages, how many
// leading bytes the test needs, and the test on those bytes and the file's size.
struct FileKind {
  const char* name;
  std::size_t headBytes;
  bool (*matches)(std::span<const std::uint8_t> head, std::uint64_t fileSize);
};

// Whether a command may write `path` as a file of `kind`: yes when nothing is there, when the
// file there is empty or of that kind. Anything else (a Gerber file named where a job belongs,
// a picture where a film belongs, a directory) is refused with a message on stderr, unless
// `force`, which replaces it with a warning. A missing or unreadable file is no reason to refuse
// here: the writer says why it cannot write.
[[nodiscard]] bool MayReplace(const std::string& path, const FileKind& kind, bool force);

// The --force flag of a command that would otherwise refuse.
CLI::Option* AddForceFlag(CLI::App* command, bool& force, const std::string& what);

}  // namespace cli
