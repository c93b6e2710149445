/*
 * Finds executables and runs programs as child processes. FindProgram resolves a command to an
 * absolute path, and the ChildProcess constructor hands that path to posix_spawn with the argument
 * vector, the caller's environment and a new process group. The object keeps only the child's pid.
 * Either Wait reaps the child and sets the pid to -1. A destructor that still holds a pid leaves a
 * detached thread to reap the child.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/cancel.h"

extern char** environ;

namespace platform {

namespace {

bool Executable(const std::string& path) {
  struct stat st {};
  // Only regular files with execute permission count, so a directory with the command's name is
  // skipped.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string Absolute(const std::string& path) {
  // A relative path is joined to the current directory; if that directory cannot be read, the path
  // stays relative.
  if (path.empty() || path[0] == '/') return path;
  char here[4096];
  if (!::getcwd(here, sizeof here)) return path;
  return std::string(here) + "/" + path;
}

}  // namespace

std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return Executable(name) ? Absolute(name) : std::string();
  const char* path = std::getenv("PATH");
  // Without PATH, a fixed list of system directories is searched.
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // An empty PATH entry, as in "a::b" or a leading colon, stands for the current directory.
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    // The first match in PATH order wins: for "ls" with PATH "/usr/local/bin:/bin",
    // /usr/local/bin/ls is tried before /bin/ls.
    if (Executable(candidate)) return Absolute(candidate);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& workingDirectory) {
  if (argv.empty()) throw ProcessError("no program to start");
  const std::string program = FindProgram(argv[0]);
  if (program.empty()) throw ProcessError("the program " + argv[0] + " was not found or is not executable");
  std::vector<char*> args;
  // posix_spawn takes a null-terminated char* array; these pointers point into argv, which
  // outlives the call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The directory change happens in the child, after the program path was already resolved against
  // the caller's directory.
  if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  // Its own process group (a stop ends it and what it starts, see Wait), the default handling
  // of the stop signals and no blocked signals, whatever the caller had.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (const int s : {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGQUIT}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // A process group of 0 makes the child the leader of a new group whose id is its own pid, which
  // lets Wait signal the whole group through -pid.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw ProcessError("cannot start " + program + ": " + std::strerror(error));
  pid_ = pid;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    const int pid = pid_;
    std::thread([pid] {
      int status = 0;
      // Reaping in the background keeps a finished child from lingering as a zombie; an
      // interrupted wait is restarted.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
}

// Polls every 20 ms with WNOHANG, so that cancellation and the time limit are checked between
// polls.
int ChildProcess::Wait(int seconds) {
  if (pid_ <= 0) return -1;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // A child ended by signal 9 gives 137, the way shells report it.
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      return -1;
    }
    // Any waitpid error other than an interruption gives up on the child and returns -1.
    if (r < 0 && errno != EINTR) {
      pid_ = -1;
      return -1;
    }
    const bool stop = CancelRequested();
    // A value of 0 or below for seconds never times out.
    const bool late = seconds > 0 && std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds);
    if (stop || late) {
      // The program and everything it started; a program that ignores SIGTERM gets SIGKILL.
      ::kill(-pid_, SIGTERM);
      const auto asked = std::chrono::steady_clock::now();
      // The group has up to three seconds to end on SIGTERM, checked every 20 ms. SIGKILL follows
      // in every case, so that it also reaches processes the child started.
      while (::waitpid(pid_, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() - asked < std::chrono::seconds(3)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ::kill(-pid_, SIGKILL);
      // This blocking wait reaps the child whether it ended on SIGTERM or on SIGKILL.
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
      if (stop) throw CancelledError();
      throw ProcessError("it did not finish within " + std::to_string(seconds) + " s and was stopped");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  pid_ = -1;
  // A wait that failed for any reason other than an interruption returns -1.
  if (r < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace platform
