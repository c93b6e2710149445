// Any bytes as a plot job (laid out as plot_job_fuzz lays them out) verified against a small
// film: a verdict or a clear refusal, never a fault.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/correction_maps.h"
#include "console/plot_verify.h"
#include "formats/plot_job.h"
#include "fuzz_file.h"
#include "fuzz_job.h"
#include "lbm/header.h"
#include "lbm/lbm_writer.h"

namespace {

// A 128 x 64 film of diagonal stripes at 1,000 dpi, written once.
const std::string& Film() {
  static const std::string path = [] {
    std::string p = fuzz::Directory() + "/film.lbm";
    lbm::LbmWriter writer(p);
    std::vector<std::vector<std::uint8_t>> rows(4, std::vector<std::uint8_t>(16));
    for (std::uint32_t g = 0; g < 16; ++g) {
      for (int k = 0; k < 4; ++k) {
        for (std::uint32_t x = 0; x < 128; ++x) {
          const bool white = ((x + 4 * g + static_cast<std::uint32_t>(k)) / 5) % 3 != 0;
          if (white) rows[static_cast<std::size_t>(k)][x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
          else rows[static_cast<std::size_t>(k)][x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
        }
      }
      const std::uint8_t* four[4] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()};
      writer.AppendGroup(four, 128);
    }
    lbm::Header header;
    header.form = lbm::FormFor(128, 64);
    header.width = 128;
    header.height = 64;
    header.resolution = 1000;
    writer.Finish(header);
    return p;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> job = fuzz::JobOfBytes(data, size);
  console::SetupTable table_;
  table_.ApplyStartupDefaults();
  table_.SetDiameter(1, 127.324);
  console::VerifyOptions options;
  options.pictureSize = 64;
  try {
    const console::VerifyResult r = console::VerifyPlotJob(job, Film(), table_, options);
    if (r.Exact() && r.differingPixels != 0) __builtin_trap();
  } catch (const console::VerifyError&) {
  } catch (const console::PlotGeometryError&) {
  }
  return 0;
}
