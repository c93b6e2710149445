#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>
#include "platform/error.h"

namespace platform {

// A file-system failure; the message names the file and the reason.
class FileError : public platform::Error {
 public:
  using platform::Error::Error;
};

// "cannot VERB PATH: reason" from errno.
[[noreturn]] void ThrowFileError(const std::string& verb, const std::string& path);

// Upper bounds on what a reader takes from a file that a person or another file names. Each is
// far beyond any real file of its kind, so it never refuses real work, yet it keeps a device,
// a FIFO or a planted giant file from eating the machine.
// Profile files (derevov.ini, plotter.ini): some hundred short keys, a few kilobytes.
inline constexpr std::uint64_t kMaxProfileFileBytes = 1u << 20;
// One line of a text file: a path is at most 250 characters, a profile value or an aperture
// list line well under a hundred.
inline constexpr std::size_t kMaxTextLineBytes = 64u << 10;
// An aperture list: at most 999 D-codes of one short line each (about 100 kB).
inline constexpr std::uint64_t kMaxApertureListBytes = 4u << 20;
// A job file: 9,168 bytes per board; 65,536 boards are six full panels of 101 x 101 copies
// (about 600 MB).
inline constexpr std::uint64_t kMaxJobFileBytes = 65536ull * 9168;

// Opens a file for reading only when it is a regular file: a device, a FIFO, a socket or a
// directory is refused at once (opening never waits for a FIFO's writer). `what` names the
// kind of file in the message ("job file"). Returns the descriptor, which the caller closes;
// `size` receives the file's size. Throws FileError.
int OpenRegularFile(const std::string& path, const std::string& what, std::uint64_t* size = nullptr);

// Reads a whole regular file of at most `cap` bytes; a larger file is refused with a message
// naming the file, its size and the cap. Throws FileError.
std::vector<std::uint8_t> ReadRegularFile(const std::string& path, std::uint64_t cap, const std::string& what);

// Reads a regular file of at most `cap` bytes in pieces of `piece` bytes (the last may be
// shorter), handing each to `take`: a large file never needs to be in memory whole. Throws
// FileError (and what `take` throws).
void ReadRegularFileInPieces(const std::string& path, std::uint64_t cap, const std::string& what, std::size_t piece,
                             const std::function<void(std::span<const std::uint8_t>)>& take);

// Reads the first `count` bytes of a regular file (fewer when it is shorter). Throws FileError.
std::vector<std::uint8_t> ReadRegularFilePrefix(const std::string& path, std::size_t count, const std::string& what);

// The lines of a regular text file of at most `cap` bytes (line ends LF or CR LF, the ends
// removed); a line longer than `maxLine` bytes is refused with its number. Throws FileError.
std::vector<std::string> ReadTextLines(const std::string& path, std::uint64_t cap, const std::string& what,
                                       std::size_t maxLine = kMaxTextLineBytes);

// Called with a message when a writer removes a temporary file that an earlier, killed run
// left beside its target; the front end shows it (the command line prints it on stderr).
void SetStaleFileReporter(std::function<void(const std::string&)> reporter);

// An open file descriptor, closed when the handle goes.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // The file's size now; throws FileError when it cannot be asked.
  std::uint64_t Size() const;

 private:
  int fd_ = -1;
};

// An advisory lock (flock) on a lock file, held until Unlock or the object goes. Programs that
// take the same lock file take turns; a lock of a killed process is released with it.
class FileLock {
 public:
  // Opens (creating) the lock file; throws FileError when it cannot.
  explicit FileLock(const std::string& path);
  // Takes the exclusive lock without waiting; false when another holder has it.
  bool TryLock();
  // Takes the exclusive lock, waiting as long as it takes.
  void Lock();
  void Unlock();
  bool Locked() const { return locked_; }

 private:
  std::string path_;
  FileHandle file_;
  bool locked_ = false;
};

// Takes an exclusive lock (flock) on the file at `path` itself, for as long as the handle lives,
// so that commands that change the file take turns. Waits while another holder has it (`waiting`
// is called once then); the file locked is the one at the path once the lock is held (a writer
// that renamed a new file into place meanwhile leaves the old one locked in vain, and the new
// one is locked instead). An empty handle when there is no file at `path`. Throws FileError.
FileHandle LockFileInPlace(const std::string& path, const std::function<void()>& waiting = {});

// Writes a file through a temporary file beside the target, renamed over the target by
// Commit(). Until then the target is untouched; a writer destroyed without Commit() removes
// its temporary file, so a failed or abandoned command never leaves a damaged file behind.
// The temporary file ("TARGET.xxxxxxxx.part", the name shortened when that would be too long
// for the file system) is locked while it is written; a writer removes the unlocked ones of its
// target that are older than a minute, left by a run that was killed.
// What the user set up is kept: a target that is a symbolic link has the file it points to
// replaced (the link stays a link), and the new file keeps the old one's permission bits (and
// its owner, for a writer running as root). A target that is, or leads to, a device, a FIFO, a
// directory or something in /proc is refused.
class AtomicFile {
 public:
  explicit AtomicFile(std::string target);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  const std::string& Target() const { return target_; }
  // The file being written, before Commit puts it in place (what WriteAt wrote is in it).
  const std::string& TemporaryPath() const { return temp_; }

  // Appends bytes (buffered).
  void Write(const void* data, std::size_t size);
  void Write(std::span<const std::uint8_t> bytes) { Write(bytes.data(), bytes.size()); }
  // Overwrites bytes at an offset already written (for headers filled in afterwards).
  void WriteAt(std::uint64_t offset, const void* data, std::size_t size);
  // Bytes written so far.
  std::uint64_t Size() const { return written_ + buffer_.size(); }

  // Flushes, syncs and renames the temporary file over the target.
  void Commit();
  // Commits and keeps the file open for reading: what the handle reads is the file just
  // written, whatever later happens to its name.
  FileHandle CommitAndKeep();
  // Removes the temporary file; the target stays as it was.
  void Abort();

 private:
  void Flush();

  std::string target_;
  std::string real_;  // the file replaced: the target, or where its links lead
  std::string temp_;
  int fd_ = -1;
  std::uint64_t written_ = 0;
  std::vector<std::uint8_t> buffer_;
};

// Writes a whole file atomically.
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

// A file's bytes, mapped read-only into memory (or held in memory), valid while the object lives.
class MappedFile {
 public:
  MappedFile() = default;
  // Throws FileError when the file cannot be opened or read, or is not a regular file.
  explicit MappedFile(const std::string& path);
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }
  std::size_t Size() const { return size_; }

  // Gives back the memory of the mapped pages lying wholly inside bytes [from, to): they are
  // read from the file again if touched later. A reader that walks a film larger than memory
  // keeps only the part it works on. Nothing happens for a file held in memory.
  void Release(std::size_t from, std::size_t to) const;

  // A file cut short, removed from a medium that went away, or unreadable while it is mapped
  // would end the process with a bus error when its pages are touched. Instead those pages read
  // as zeros and the mapping is marked damaged: a reader checks it before it trusts what it
  // read.
  bool Damaged() const;
  // Throws FileError ("cannot read PATH: input/output error ...") when Damaged().
  void ThrowIfDamaged() const;

 private:
  void Reset();

  std::string path_;
  int guard_ = -1;  // the slot of the bus-error guard that covers the mapping

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
  std::vector<std::uint8_t> owned_;
};

// A scratch file for data too large for memory, in the temporary directory (TMPDIR, else
// /tmp). It has no name from the start (or loses it at once), so it vanishes when closed, even
// when the process is killed. Throws FileError (with `what` in the message) when it cannot be
// made, written (a full disk) or read.
class ScratchFile {
 public:
  explicit ScratchFile(std::string what);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  void Append(const std::uint8_t* data, std::size_t size);
  std::uint64_t Size() const { return size_; }
  // Reads up to `size` bytes at `offset`; returns how many were read (0 at the end).
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t size) const;

 private:
  std::string what_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Maps the file and hands its bytes to `inspect`; a file that cannot be mapped gives a Result
// with only its `error` set (the reason).
template <class Result, class Inspect>
Result InspectMappedFile(const std::string& path, Inspect&& inspect) {
  MappedFile file;
  try {
    file = MappedFile(path);
  } catch (const std::exception& e) {
    Result result;
    result.error = e.what();
    return result;
  }
  return inspect(file.Bytes());
}

// Reads a whole regular file, at most `limit` bytes of it; throws FileError.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path, std::size_t limit = SIZE_MAX);

}  // namespace platform
