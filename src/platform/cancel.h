#pragma once

#include "platform/error.h"

namespace platform {

// Process-wide request to stop: set by SIGINT and SIGTERM (once the handlers are installed) or
// by a front end's cancel button. Long loops poll CancelRequested() (one relaxed atomic load)
// about every 100 ms of work and unwind with CancelledError, so that temporary files are
// removed and targets stay as they were.

// Installs the SIGINT and SIGTERM handlers. A second signal of the same kind, when the first
// was not honoured, ends the process at once the default way.
void InstallCancelHandlers();

bool CancelRequested();
// The signal that asked to stop (SIGINT, SIGTERM), or 0 (none, or a cancel without a signal).
int CancelSignal();
// The exit status of a command that stopped on request: 128 + the signal (130 for SIGINT,
// 143 for SIGTERM), 130 for a cancel without a signal.
int CancelExitStatus();

// Asks to stop as if `signal` had arrived (0: a cancel without a signal).
void RequestCancel(int signal = 0);
// Forgets a request (tests; a window front end after it has shown the cancel).
void ResetCancel();

// Throws CancelledError when a stop was asked for.
inline void ThrowIfCancelled() {
  if (CancelRequested()) throw CancelledError();
}

}  // namespace platform
