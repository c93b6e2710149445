#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Whether a command may write `path` (absolute; "-" is standard output and always may):
//   0  it may;
//   2  `path` names one of the command's `inputs` (the same file, through any link): never
//      replaced, whatever --force (a usage error);
//   1  a file there is of a kind the suite keeps (a job, a film, a plot or pattern job, a setup
//      table, a Gerber or Excellon file) other than `own`, the kind the command writes (empty for
//      pictures, documents and lists): refused unless `force`, which replaces it with a warning.
// Each refusal is said on standard error, naming the file and what to do.
int CheckOutput(const std::string& path, const std::vector<std::string>& inputs, std::string_view own, bool force);

}  // namespace cli
