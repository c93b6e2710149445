#pragma once

// The kinds of file the command lines write, by the signatures their formats define.

#include "composer/job_file.h"
#include "formats/pattern_job.h"
#include "formats/plot_job.h"
#include "console/setup_table.h"
#include "lbm/header.h"
#include "ui/cli/file_guard.h"

namespace cli {

inline constexpr FileKind kJobFileKind{"job file", composer::kBoardRecordSize, &composer::LooksLikeJobFile};
inline constexpr FileKind kFilmKind{"photoplotter film (LBM)", 3, &lbm::LooksLikeLbm};
inline constexpr FileKind kPlotJobKind{"plot job (LJB)", 4, &formats::LooksLikePlotJob};
inline constexpr FileKind kPatternJobKind{"pattern job", formats::kPatternHeaderSize, &formats::LooksLikePatternJob};
// What a USB-stick reader takes: a plot job or a pattern job.
inline constexpr FileKind kStickJobKind{"plot job or pattern job", formats::kPatternHeaderSize,
                                        [](std::span<const std::uint8_t> head, std::uint64_t size) {
                                          return formats::LooksLikePlotJob(head, size) ||
                                                 formats::LooksLikePatternJob(head, size);
                                        }};
inline constexpr FileKind kSetupTableKind{
    "setup table (.phs)", 0, [](std::span<const std::uint8_t>, std::uint64_t size) { return console::LooksLikeSetupTable(size); }};

}  // namespace cli
