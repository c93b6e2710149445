#pragma once

#include <stdexcept>
#include <string>
#include <vector>
#include "platform/error.h"

namespace platform {

// A program that cannot be started; the message names it and says why.
class ProcessError : public platform::Error {
 public:
  using platform::Error::Error;
};

// The executable a command names, as an absolute path: a name with a "/" from the current
// directory, a bare name looked up in PATH. Empty when there is no such executable file. The path
// found is the program that runs: nothing is looked up again in another directory.
std::string FindProgram(const std::string& name);

// A program started from an argument vector, never through a shell, so that no part of a file
// name or setting can change what runs.
class ChildProcess {
 public:
  // Starts argv[0] (found as FindProgram does, before the change of directory) with the
  // arguments, in `workingDirectory` (empty: the current one), in a process group of its own with
  // the default handling of every signal. Throws ProcessError when it cannot be started.
  ChildProcess(const std::vector<std::string>& argv, const std::string& workingDirectory = {});
  // A program still running when its object goes is left running and reaped in the background.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits for the program to end: its exit status, or 128 + the signal that ended it.
  int Wait();
  // Waits at most `seconds` (0: without end), watching for a stop (platform::CancelRequested).
  // A stop or the time running out ends the program and everything it started (SIGTERM to its
  // group, SIGKILL a few seconds later); then it throws CancelledError or ProcessError.
  int Wait(int seconds);

 private:
  int pid_ = -1;
};

}  // namespace platform
