// Any bytes as a job file (.WPR): read without a fault, and a job that was read is saved and read
// back to the same boards, then moved about as the window moves it.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "composer/job.h"
#include "composer/job_file.h"
#include "fuzz_file.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Whole boards only: more than a few records add nothing but time.
  if (size > 4 * composer::kBoardRecordSize + 100) return -1;
  const std::string path = fuzz::WriteFile("job.WPR", data, size);
  std::vector<composer::Board> boards;
  try {
    boards = composer::LoadJobFile(path);
  } catch (const composer::JobFileError&) {
    return 0;  // refused: values no board can have
  }
  const std::string copy = fuzz::Directory() + "/copy.WPR";
  composer::SaveJobFile(copy, boards);
  const std::vector<composer::Board> again = composer::LoadJobFile(copy);
  if (again.size() != boards.size()) std::abort();
  for (std::size_t i = 0; i < boards.size(); ++i) {
    const composer::Board &a = boards[i], &b = again[i];
    if (a.gerberFile != b.gerberFile || a.apertureFile != b.apertureFile || a.posX != b.posX || a.posY != b.posY ||
        a.sizeX != b.sizeX || a.sizeY != b.sizeY || a.originX != b.originX || a.originY != b.originY ||
        !(a.format == b.format) || a.isMark != b.isMark || a.markName != b.markName || a.caption != b.caption) {
      std::abort();
    }
  }
  composer::Job job;
  job.boards = boards;
  for (int i = 0; i < static_cast<int>(job.boards.size()); ++i) {
    job.Select(i);
    job.SetLocked(i, i % 2 == 0);
    job.MoveTo(i, units::Length::FromInch(job.boards[static_cast<std::size_t>(i)].posX + 1), units::Length::FromInch(2));
  }
  job.RelativeMove(units::Length::FromMm(-3), units::Length::FromMm(4));
  if (!job.boards.empty()) {
    job.Select(0);
    job.Panelize(1, 1, units::Length::FromMm(5), units::Length::FromMm(5), 13.4, 14.6);
    job.DeleteActive();
  }
  return 0;
}
