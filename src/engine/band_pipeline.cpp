/*
 * Runs a per-band job for `count` bands, with up to `jobs` bands in work on other threads, while
 * prepare and deliver run on the calling thread in band order. A band's slot is its number modulo
 * `jobs`, so callers can keep one buffer per slot. Cancellation is checked before each band is
 * prepared. The run stops when deliver returns false, and any exception is rethrown only after the
 * running work has finished.
 */
#include "engine/band_pipeline.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <future>
#include <thread>
#include <utility>

#include "platform/cancel.h"

namespace engine {

int DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may report 0 when unknown; the count is capped at 64.
  return cores == 0 ? 1 : static_cast<int>(std::min(cores, 64u));
}

bool RunBandPipeline(std::uint32_t count, int jobs, const std::function<void(std::uint32_t, int)>& prepare,
                     const std::function<void(std::uint32_t, int)>& work,
                     const std::function<bool(std::uint32_t, int)>& deliver) {
  // With one job or fewer, each band is prepared, worked and delivered inline in slot 0.
  if (jobs <= 1) {
    for (std::uint32_t band = 0; band < count; ++band) {
      platform::ThrowIfCancelled();
      prepare(band, 0);
      work(band, 0);
      if (!deliver(band, 0)) return false;
    }
    return true;
  }
  // Holds at most `jobs` bands, oldest first, so a slot is reused only after its previous band was
  // delivered: with 3 jobs, band 3 takes slot 0 once band 0 is out.
  std::deque<std::pair<std::uint32_t, std::future<void>>> inWork;
  // Waits for every band still in work (their results are dropped), so that nothing runs on
  // after the caller's buffers are gone.
  auto drain = [&] {
    for (auto& [band, done] : inWork) {
      if (done.valid()) done.wait();
    }
    inWork.clear();
  };
  try {
    auto deliverFirst = [&] {
      auto [band, done] = std::move(inWork.front());
      inWork.pop_front();
      // get() rethrows an exception from the worker before anything is delivered.
      done.get();
      return deliver(band, static_cast<int>(band % static_cast<std::uint32_t>(jobs)));
    };
    for (std::uint32_t band = 0; band < count; ++band) {
      if (inWork.size() == static_cast<std::size_t>(jobs) && !deliverFirst()) {
        drain();
        return false;
      }
      const int slot = static_cast<int>(band % static_cast<std::uint32_t>(jobs));
      platform::ThrowIfCancelled();
      prepare(band, slot);
      // `work` is captured by reference, so every task must finish before this function returns,
      // which drain ensures on each early exit.
      inWork.emplace_back(band, std::async(std::launch::async, [&work, band, slot] { work(band, slot); }));
    }
    while (!inWork.empty()) {
      if (!deliverFirst()) {
        drain();
        return false;
      }
    }
  } catch (...) {
    drain();
    throw;
  }
  return true;
}

}  // namespace engine
