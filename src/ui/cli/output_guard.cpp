/*
 * Decides whether a command may write its output path, in a fixed order. Standard output and an
 * empty path always pass. A path that is one of the inputs is refused outright. A file of another
 * kept kind is refused unless forced.
 */
#include "ui/cli/output_guard.h"

#include <iostream>

#include "composer/file_kinds.h"
#include "ui/cli/output_target.h"
#include "ui/cli/terminal.h"

namespace cli {

int CheckOutput(const std::string& path, const std::vector<std::string>& inputs, std::string_view own, bool force) {
  if (path.empty() || OutputTarget::Named(path)) return 0;
  for (const std::string& input : inputs) {
    // The parenthesis shows the input as typed when it reaches the same file by another name.
    if (!SameFile(path, input)) continue;
    std::cerr << path << " is one of the command's own inputs" << (path == input ? "" : " (" + input + ")")
              << "; choose another name for what it writes\n";
    return 2;
  }
  const std::string kind = composer::KindOfFile(path);
  // An unknown kind, or the kind the command itself writes, may be replaced silently.
  if (kind.empty() || kind == own) return 0;
  if (force) {
    std::cerr << "warning: " << path << " is " << kind << "; replacing it (--force)\n";
    return 0;
  }
  std::cerr << path << " is " << kind << "; it was left as it is (check the order of the arguments, or give --force to "
            << "replace it)\n";
  return 1;
}

}  // namespace cli
