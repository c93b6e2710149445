#include "platform/cancel.h"

#include <atomic>
#include <csignal>

namespace platform {

namespace {

// Lock-free atomics are safe to touch from a signal handler.
std::atomic<int> requested{-1};  // -1 none, 0 without a signal, else the signal

static_assert(std::atomic<int>::is_always_lock_free);

void OnSignal(int signal) {
  int expected = -1;
  if (!requested.compare_exchange_strong(expected, signal) && expected == signal) {
    // Asked twice: the work did not stop in time, so the operator gets the default action.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
}

}  // namespace

void InstallCancelHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool CancelRequested() { return requested.load(std::memory_order_relaxed) >= 0; }

int CancelSignal() {
  const int s = requested.load(std::memory_order_relaxed);
  return s > 0 ? s : 0;
}

int CancelExitStatus() {
  const int s = CancelSignal();
  return 128 + (s > 0 ? s : SIGINT);
}

void RequestCancel(int signal) {
  int expected = -1;
  requested.compare_exchange_strong(expected, signal < 0 ? 0 : signal);
}

void ResetCancel() { requested.store(-1); }

}  // namespace platform
