// Any bytes as a Gerber job file, and as a Gerber file's header: a list of files that stay in the
// job file's folder or a clear refusal, the attributes and the layer they tell, never a fault.

#include <cstdint>
#include <string_view>

#include "composer/board_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const composer::GerberJobFile job = composer::ParseGerberJobFile(text);
    if (job.files.size() > composer::kMaxBoardFiles) __builtin_trap();
    for (const composer::JobFileEntry& e : job.files) {
      if (e.path.empty() || e.path.front() == '/' || e.path.find("..") == 0) __builtin_trap();
      composer::LayerOfFunction(e.fileFunction, job.copperLayers);
    }
  } catch (const composer::BoardImportError&) {
  }
  const composer::FileAttributes a = composer::ReadFileAttributes(text);
  composer::LayerOfFunction(a.fileFunction);
  composer::LayerOfFileName(text.substr(0, 64));
  return 0;
}
