#pragma once

#include <cstdint>
#include <functional>

namespace engine {

// Bands rendered on worker threads and handed on in order.
//
// For each band 0 .. count-1, in order: `prepare(band)` runs on the calling thread (it may
// record drawings, which is not thread-safe), then `work(band, slot)` runs on a worker, and
// `deliver(band, slot)` runs on the calling thread once the band and every band before it are
// done. At most `jobs` bands are in work at once; `slot` (0 .. jobs-1) names the buffers a band
// may use, and a slot is not given to a new band before its last band has been delivered. So
// the output is the same, byte for byte, for any number of jobs.
//
// `deliver` returning false stops the pipeline: the bands in work are finished and dropped,
// and the function returns false. A stop asked for (platform::CancelRequested) ends it before
// the next band with platform::CancelledError, as does a stop within a band's drawing. An exception from any of the three is passed on after every
// worker has stopped. With jobs <= 1 everything runs on the calling thread.
bool RunBandPipeline(std::uint32_t count, int jobs, const std::function<void(std::uint32_t band, int slot)>& prepare,
                     const std::function<void(std::uint32_t band, int slot)>& work,
                     const std::function<bool(std::uint32_t band, int slot)>& deliver);

// The worker count for `--jobs 0` (all cores).
int DefaultJobs();

}  // namespace engine
