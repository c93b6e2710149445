// Any bytes as the composer's settings file (derevov.ini) and as the link's plotter.ini: read
// without a fault; a key written is read back, and the settings written by the preference
// dialogs read back as written.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "composer/settings.h"
#include "console/plotter_link.h"
#include "fuzz_file.h"
#include "platform/profile_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return -1;
  const std::string link = fuzz::WriteFile("plotter.ini", data, size);
  std::vector<std::string> problems;
  (void)formats::LoadLinkConfig(link, &problems);

  const std::string path = fuzz::WriteFile("derevov.ini", data, size);
  platform::ProfileFile file(path);
  const composer::Settings settings = composer::ReadSettings(file);
  // One dialog's writes per input (the first byte chooses): each key is a whole atomic file
  // write, and all of them for every input would leave little time for reading.
  switch (size == 0 ? 0 : data[0] % 6) {
    case 0: composer::WriteUnit(file, settings); break;
    case 1: composer::WriteMemory(file, settings); break;
    case 2: composer::WriteArea(file, settings); break;
    case 3: composer::WriteTechArea(file, settings); break;
    case 4: composer::WriteMarks(file, settings); break;
    case 5: composer::WriteLayers(file, settings); break;
  }
  file.WriteString("Fuzz", "Key", "written value");
  platform::ProfileFile reread(path);
  if (reread.ReadString("Fuzz", "Key", "") != "written value") std::abort();
  const composer::Settings back = composer::ReadSettings(reread);
  // Any unit text but "Inch" is millimetres, and is written back as "mm".
  if (back.InchMode() != settings.InchMode() || back.memoryMB != settings.memoryMB || back.layerNames != settings.layerNames ||
      back.layerColours != settings.layerColours) {
    std::abort();
  }
  for (std::size_t i = 0; i < settings.marks.size(); ++i) {
    if (back.marks[i].name != settings.marks[i].name || back.marks[i].path != settings.marks[i].path) std::abort();
  }
  return 0;
}
