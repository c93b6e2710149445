// Any bytes as an Excellon drill file: read in the format it states (a fallback from the first
// bytes), panelized for two boards and a mark, and read back: a clear refusal or a file that
// holds what was meant, never a fault or a hang.

#include <cstdint>

#include "composer/drill.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> lines = composer::SplitDrillLines({data, size});
  composer::Job job;
  job.boards.resize(3);
  job.boards[1].posX = 2.5;
  job.boards[2].isMark = true;
  job.boards[2].markName = "m";
  const composer::MarkDrillTable marks = composer::DrillMarkTable(job);
  composer::DataFormat f;
  f.intDigits = size > 0 ? static_cast<std::uint8_t>(1 + data[0] % 5) : 2;
  f.decDigits = size > 1 ? static_cast<std::uint8_t>(data[1] % 6) : 4;
  f.zeroSuppression = size > 2 ? static_cast<std::uint8_t>(data[2] % 3) : 0;
  f.inchUnits = size > 3 ? (data[3] & 1) != 0 : true;
  try {
    const composer::ExcellonProgram program = composer::ReadExcellon(lines, composer::ExcellonFormat::FromDataFormat(f));
    const composer::PanelizedDrill d = composer::PanelizeDrill(program, job, program.format, 0.1, -0.1, marks);
    if (d.lines.empty()) __builtin_trap();
    composer::VerifyPanelizedDrill(d, program.format);
  } catch (const composer::DrillError&) {
  }
  return 0;
}
