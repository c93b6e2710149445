/*
 * Wraps POSIX file access for the rest of the program: reading regular files under a size cap,
 * writing a file through a locked temporary beside it that is renamed over it on commit, advisory
 * locks, memory-mapped input guarded against bus errors, and nameless scratch files. Every failure
 * is thrown as FileError, usually through ThrowFileError, which reads errno, so paths that close a
 * descriptor before throwing save and restore errno first. An AtomicFile is filled with Write and
 * WriteAt and ends with Commit or CommitAndKeep; otherwise its destructor's Abort deletes the
 * temporary and the target stays as it was. PartStem, IsPartOf and the AtomicFile constructor
 * share the "STEM.xxxxxxxx.part" naming, and each constructor first deletes such files that are
 * old and unlocked. MappedFile records its range in a fixed table of slots read by a SIGBUS
 * handler, so a file cut short reads as zeros and ThrowIfDamaged reports it.
 */
#include "platform/files.h"

#include "platform/cancel.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>

namespace platform {

namespace {

// The AtomicFile buffer size (1 MiB): smaller writes are gathered up to this size, and a single
// write of at least this size skips the buffer.
constexpr std::size_t kBufferSize = 1 << 20;

// Loops because write may take only part of the data; EINTR retries, and any other failure throws
// with errno intact.
void WriteAll(int fd, const std::uint8_t* data, std::size_t size, const std::string& path) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError("write", path);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// A temporary file older than this and not locked belongs to a run that was killed (a
// running writer holds its lock; the age guards file systems that do not honour locks).
constexpr std::time_t kStaleAgeSeconds = 60;

// Guards staleReporter, which SetStaleFileReporter may replace while RemoveStaleParts, run by any
// AtomicFile constructor, calls it.
std::mutex reporterMutex;
std::function<void(const std::string&)> staleReporter;

// Completes messages such as "it is a directory, not a file"; a mode matching none of these tests
// gives "not a regular file".
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// An empty `what` gives the bare path; otherwise the path follows it after one space.
std::string Named(const std::string& what, const std::string& path) { return what.empty() ? path : what + " " + path; }

// The longest file name the writer makes: the common limit of Linux file systems.
constexpr std::size_t kNameMax = 255;

// The stem of a target's temporary names: the name itself, or, when ".xxxxxxxx.part" would make
// it too long, its beginning with a hash of the whole name.
std::string PartStem(const std::string& name) {
  // 14 is the length of ".xxxxxxxx.part". Example: a 250-byte name gives 264 > 255, so the stem is
  // its first 232 bytes plus "~" and eight hex digits (241 bytes), and the full temporary name is
  // exactly 255.
  if (name.size() + 14 <= kNameMax) return name;
  // A 32-bit FNV-1a hash of the whole name, so two long names sharing their first 232 bytes still
  // get different stems.
  std::uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
  char tail[16];
  std::snprintf(tail, sizeof tail, "~%08x", hash);
  return name.substr(0, kNameMax - 14 - 9) + tail;
}

// The file a write to `target` replaces: the target, or where its chain of symbolic links ends
// (a new file there when the chain ends in nothing). A chain that ends in anything but a regular
// file, or passes through /proc, is refused.
std::string ResolveWriteTarget(const std::string& target) {
  // Follows at most 40 links, each found with lstat so the link itself is examined rather than
  // what it points to.
  std::string path = target;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      // A missing file ends the chain: the write creates it at this path.
      if (errno == ENOENT) return path;
      ThrowFileError("write", target);
    }
    if (!S_ISLNK(st.st_mode)) {
      if (!S_ISREG(st.st_mode)) {
        throw FileError("cannot write " + target + ": it is " + (path == target ? "" : "a link to ") + KindOf(st.st_mode) +
                        ", not a file");
      }
      return path;
    }
    // readlink does not terminate the string; the result is cut to the length it returns.
    std::string next(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), next.data(), next.size());
    if (n < 0) ThrowFileError("write", target);
    next.resize(static_cast<std::size_t>(n));
    // A relative link target is taken from the link's own directory: "out/a.bin" linking to
    // "b.bin" continues at "out/b.bin".
    if (next.empty() || next[0] != '/') {
      const auto slash = path.rfind('/');
      next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
    }
    // Checked before the next hop because paths under /proc and /dev/fd can lead to open
    // descriptors rather than files.
    if (next.rfind("/proc/", 0) == 0 || next.rfind("/dev/fd/", 0) == 0) {
      throw FileError("cannot write " + target + ": it is a link to " + next + ", not a file (- writes to standard output)");
    }
    path = next;
  }
  throw FileError("cannot write " + target + ": too many levels of symbolic links");
}

// True for "STEM.xxxxxxxx.part" (eight hexadecimal digits), the writer's own temporary names.
bool IsPartOf(const std::string& entry, const std::string& target) {
  // The entry has to be exactly stem + 14 bytes: '.', eight hex digits, then ".part".
  const std::string name = PartStem(target);
  if (entry.size() != name.size() + 14 || entry.compare(0, name.size(), name) != 0) return false;
  if (entry[name.size()] != '.' || entry.compare(name.size() + 9, 5, ".part") != 0) return false;
  for (std::size_t i = name.size() + 1; i < name.size() + 9; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(entry[i]))) return false;
  }
  return true;
}

// Only the directory holding the resolved target is scanned, and only for its own temporary names;
// a directory that cannot be opened is skipped without error.
void RemoveStaleParts(const std::string& target) {
  const auto slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return;
  // Paths are gathered first and the directory closed before anything is removed, so removing
  // entries does not disturb readdir.
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    if (IsPartOf(entry->d_name, name)) stale.push_back((slash == std::string::npos ? "" : directory + "/") + entry->d_name);
  }
  ::closedir(dir);
  const std::time_t now = std::time(nullptr);
  for (const std::string& path : stale) {
    // O_NOFOLLOW keeps a link with a temporary file's name from being followed; O_NONBLOCK keeps
    // the open from waiting on a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat st {};
    const bool old = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > kStaleAgeSeconds;
    // A live writer holds LOCK_EX on its temporary, so this lock fails for it; the lock is
    // released when fd is closed below.
    const bool unlocked = old && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // The message is sent only when unlink succeeded, and under the mutex so the reporter cannot
    // be swapped while it runs.
    if (unlocked && ::unlink(path.c_str()) == 0) {
      std::lock_guard lock(reporterMutex);
      if (staleReporter) {
        staleReporter("Removed " + path + " (" + std::to_string(st.st_size) +
                      " bytes), a temporary file left by an earlier run that did not finish");
      }
    }
    ::close(fd);
  }
}

}  // namespace

// An empty function turns the messages off.
void SetStaleFileReporter(std::function<void(const std::string&)> reporter) {
  std::lock_guard lock(reporterMutex);
  staleReporter = std::move(reporter);
}

// Returns an open descriptor the caller must close, and stores the size from fstat into `size`
// when it is not null.
int OpenRegularFile(const std::string& path, const std::string& what, std::uint64_t* size) {
  // Non-blocking, so that opening a FIFO does not wait for a writer; cleared again below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // `what` names the file in messages, for example "cannot open the settings file /x: ...".
  if (fd < 0) ThrowFileError("open", Named(what, path));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    ThrowFileError("read", Named(what, path));
  }
  // FIFOs, devices and directories are refused here, after open, so the check and the later reads
  // concern the same file.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw FileError("cannot read " + Named(what, path) + ": it is " + KindOf(st.st_mode) + ", not a file");
  }
  // Blocking mode is restored so the reads that follow wait for data normally.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

namespace {

// Reads up to `count` bytes from fd; closes it. Room for `expected` bytes is made at once, so
// that a large file is not copied from buffer to ever larger buffer.
std::vector<std::uint8_t> ReadUpTo(int fd, std::uint64_t count, const std::string& name, std::uint64_t expected = 0) {
  // The reservation is no larger than `count`, so a stat size larger than the cap does not reserve
  // more than will be read.
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(std::min(expected, count)));
  std::uint8_t chunk[65536];
  // Stops at `count` bytes or at end of file, whichever comes first; fd is closed on both the
  // success and the error paths.
  while (bytes.size() < count) {
    const ssize_t n = ::read(fd, chunk, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, count - bytes.size())));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      errno = saved;
      ThrowFileError("read", name);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return bytes;
}

// UINT64_MAX stands for "size unknown, bigger than the cap", giving "it is larger than the N
// bytes"; a known size gives "it is S bytes, more than the N bytes".
std::string TooLarge(const std::string& name, std::uint64_t size, std::uint64_t cap) {
  return "cannot read " + name + ": it is " + (size == UINT64_MAX ? std::string("larger") : std::to_string(size) + " bytes,") +
         (size == UINT64_MAX ? " than " : " more than the ") + std::to_string(cap) + " bytes such a file can hold";
}

}  // namespace

// The file is checked against `cap` twice: by its size when opened, and by what is actually read.
std::vector<std::uint8_t> ReadRegularFile(const std::string& path, std::uint64_t cap, const std::string& what) {
  std::uint64_t size = 0;
  const int fd = OpenRegularFile(path, what, &size);
  const std::string name = Named(what, path);
  if (size > cap) {
    ::close(fd);
    throw FileError(TooLarge(name, size, cap));
  }
  // Reading one byte past the cap is how growth during the read shows up: cap 100 and a stat size
  // of 100, but 101 bytes read, means the file grew.
  std::vector<std::uint8_t> bytes = ReadUpTo(fd, cap + 1, name, size);
  if (bytes.size() > cap) throw FileError(TooLarge(name, UINT64_MAX, cap));  // it grew while read
  return bytes;
}

// Hands `take` the file in full pieces of `piece` bytes, the last possibly shorter; `take` is
// never given an empty span.
void ReadRegularFileInPieces(const std::string& path, std::uint64_t cap, const std::string& what, std::size_t piece,
                             const std::function<void(std::span<const std::uint8_t>)>& take) {
  std::uint64_t size = 0;
  const int fd = OpenRegularFile(path, what, &size);
  const std::string name = Named(what, path);
  // Closes fd on every way out, including exceptions thrown by `take`.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (size > cap) throw FileError(TooLarge(name, size, cap));
  // A piece of 0 is treated as 1 so the loop always makes progress.
  std::vector<std::uint8_t> buffer(std::max<std::size_t>(piece, 1));
  std::uint64_t total = 0;
  for (;;) {
    std::size_t filled = 0;
    // Fills the buffer completely unless end of file comes first, so every piece before the last
    // is exactly piece bytes.
    while (filled < buffer.size()) {
      const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ThrowFileError("read", name);
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    total += filled;
    if (total > cap) throw FileError(TooLarge(name, UINT64_MAX, cap));  // it grew while read
    if (filled > 0) take(std::span<const std::uint8_t>(buffer.data(), filled));
    // A short piece means end of file. When the size is an exact multiple of the piece, one more
    // pass reads 0 bytes and returns without calling take.
    if (filled < buffer.size()) return;
  }
}

// No size cap: at most `count` bytes from the start, fewer when the file is shorter.
std::vector<std::uint8_t> ReadRegularFilePrefix(const std::string& path, std::size_t count, const std::string& what) {
  const int fd = OpenRegularFile(path, what);
  return ReadUpTo(fd, count, Named(what, path));
}

// Splits on '\n' and removes one trailing '\r', so LF and CRLF files give the same lines.
// "a\r\nb\n" gives ["a", "b"], "a\n\nb" gives ["a", "", "b"], and an empty file gives none.
std::vector<std::string> ReadTextLines(const std::string& path, std::uint64_t cap, const std::string& what,
                                       std::size_t maxLine) {
  const std::vector<std::uint8_t> bytes = ReadRegularFile(path, cap, what);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const auto* begin = bytes.data() + start;
    const auto* nl = static_cast<const std::uint8_t*>(std::memchr(begin, '\n', bytes.size() - start));
    std::size_t length = nl ? static_cast<std::size_t>(nl - begin) : bytes.size() - start;
    // The limit is checked before the '\r' is removed, so a CRLF line may hold one byte less text.
    if (length > maxLine) {
      throw FileError("cannot read " + Named(what, path) + ": line " + std::to_string(lines.size() + 1) + " is " +
                      std::to_string(length) + " bytes long, more than the " + std::to_string(maxLine) +
                      " bytes a line of such a file holds");
    }
    std::string line(reinterpret_cast<const char*>(begin), length);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // Skips the newline; on the last line without one, start goes one past the end and the loop
    // ends, so a final newline adds no empty line.
    start += length + 1;
  }
  return lines;
}

// Uses errno as it stands when called, so nothing that changes errno may run between the failing
// call and this one.
void ThrowFileError(const std::string& verb, const std::string& path) {
  throw FileError("cannot " + verb + " " + path + ": " + std::strerror(errno));
}

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {
  // The new file is renamed over the target: a device, a FIFO or a directory of that name
  // would be replaced by it (run as root, "-o /dev/null" would replace the system's null device),
  // and a link by a file.
  real_ = ResolveWriteTarget(target_);
  // Runs before the new temporary is made, so that it cannot remove this object's own file.
  RemoveStaleParts(real_);
  // The temporary goes in the resolved target's directory so the later rename stays on one file
  // system.
  const auto slash = real_.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string() : real_.substr(0, slash + 1);
  const std::string stem = PartStem(slash == std::string::npos ? real_ : real_.substr(slash + 1));
  std::random_device random;
  // O_EXCL with random suffixes: a collision (EEXIST) tries another name, up to 16 times, while
  // any other error throws at once.
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
    temp_ = directory + stem + suffix;
    fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) ThrowFileError("create", target_);
  }
  if (fd_ < 0) ThrowFileError("create", target_);
  ::flock(fd_, LOCK_EX | LOCK_NB);  // tells other writers that this file is alive
  buffer_.reserve(kBufferSize);
}

// An uncommitted file is thrown away; after a commit Abort finds nothing left to remove.
AtomicFile::~AtomicFile() { Abort(); }

void AtomicFile::Flush() {
  if (buffer_.empty()) return;
  WriteAll(fd_, buffer_.data(), buffer_.size(), target_);
  written_ += buffer_.size();
  buffer_.clear();
}

// Buffered bytes are written before a large block, so the file's bytes stay in call order.
void AtomicFile::Write(const void* data, std::size_t size) {
  if (fd_ < 0) throw FileError("cannot write " + target_ + ": the file is closed");
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (size >= kBufferSize) {
    Flush();
    WriteAll(fd_, bytes, size, target_);
    written_ += size;
    return;
  }
  if (buffer_.size() + size > kBufferSize) Flush();
  buffer_.insert(buffer_.end(), bytes, bytes + size);
}

// Flushes first so earlier buffered bytes are on disk before this positioned write. written_ keeps
// the furthest byte reached, and pwrite leaves the descriptor's offset where it was.
void AtomicFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
  if (fd_ < 0) throw FileError("cannot write " + target_ + ": the file is closed");
  Flush();
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError("write", target_);
    }
    bytes += n;
    offset += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  if (offset > written_) written_ = offset;
}

void AtomicFile::Commit() { CommitAndKeep(); }

// Returns the descriptor of the committed file, still open, so the caller can go on reading it.
FileHandle AtomicFile::CommitAndKeep() {
  if (fd_ < 0) throw FileError("cannot write " + target_ + ": the file is closed");
  Flush();
  // The new file takes the place of the old one as the user set it up: its permissions, and
  // (for root, who may) its owner.
  struct stat old {};
  // When the target does not exist yet, the temporary keeps the mode it was created with (0666
  // less the umask).
  if (::stat(real_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (::geteuid() == 0 && ::fchown(fd_, old.st_uid, old.st_gid) != 0) ThrowFileError("keep the owner of", target_);
    if (::fchmod(fd_, old.st_mode & 07777) != 0) ThrowFileError("keep the permissions of", target_);
  }
  // The data reaches the disk before the rename, so the target's name never points at a partial
  // file.
  if (::fsync(fd_) != 0) ThrowFileError("write", target_);
  // fd_ passes to the handle before the rename; if rename then throws, temp_ is still set and the
  // destructor's Abort removes the temporary.
  FileHandle kept(fd_);
  fd_ = -1;
  if (::rename(temp_.c_str(), real_.c_str()) != 0) ThrowFileError("replace", target_);
  temp_.clear();
  return kept;
}

// The lock file is created when missing; O_NOFOLLOW refuses a symbolic link in its place.
FileLock::FileLock(const std::string& path) : path_(path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) ThrowFileError("open the lock file", path);
  file_ = FileHandle(fd);
}

// Returns false, without waiting, when another descriptor holds the lock; calling again while it
// is held returns true.
bool FileLock::TryLock() {
  if (locked_) return true;
  while (::flock(file_.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    ThrowFileError("lock", path_);
  }
  locked_ = true;
  return true;
}

void FileLock::Lock() {
  if (locked_) return;
  while (::flock(file_.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) ThrowFileError("lock", path_);
  }
  locked_ = true;
}

// The lock also ends when the handle is closed; Unlock only makes that happen sooner.
void FileLock::Unlock() {
  if (!locked_) return;
  ::flock(file_.Get(), LOCK_UN);
  locked_ = false;
}

// Locks the file at `path` itself and returns its handle; an empty handle means the file does not
// exist. `waiting` is called once, the first time the lock is busy.
FileHandle LockFileInPlace(const std::string& path, const std::function<void()>& waiting) {
  bool said = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) return {};
      ThrowFileError("lock", path);
    }
    FileHandle file(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) ThrowFileError("lock", path);
      if (!said && waiting) waiting();
      said = true;
      // Waits for the lock; the cancel check runs only when a signal has interrupted the wait.
      while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) ThrowFileError("lock", path);
        if (CancelRequested()) throw CancelledError();
      }
    }
    // The file may have been replaced, for example by an AtomicFile rename, while this waited; the
    // lock then holds the old inode, so the path is opened again, up to 100 times.
    struct stat held {}, now {};
    if (::fstat(fd, &held) != 0) ThrowFileError("lock", path);
    if (::stat(path.c_str(), &now) != 0) {
      if (errno == ENOENT) return {};
      ThrowFileError("lock", path);
    }
    if (held.st_dev == now.st_dev && held.st_ino == now.st_ino) return file;
  }
  throw FileError("cannot lock " + path + ": it is replaced again and again");
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

// Closes the descriptor this handle held before taking over the other's; the other is left holding
// -1.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

// Throws for a closed handle as well, with whatever errno holds at that point.
std::uint64_t FileHandle::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) throw FileError(std::string("cannot read an open file: ") + std::strerror(errno));
  return static_cast<std::uint64_t>(st.st_size);
}

// Can be called again: each step checks whether anything is still left to release.
void AtomicFile::Abort() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  buffer_.clear();
}

// When Write or Commit throws, the destructor removes the temporary and the old content at `path`
// stays.
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  AtomicFile file(path);
  file.Write(bytes);
  file.Commit();
}

namespace {

// The bus-error guard: the mapped ranges of files, and a SIGBUS handler that puts a page of
// zeros over a page of one of them that can no longer be read (the file was cut short or its
// medium went away), marks the range damaged and lets the reader go on. A fault anywhere else
// is a bus error as ever.
constexpr int kGuardSlots = 256;
// begin is the slot's published flag: 0 means free or being filled, so the handler looks only at
// slots whose begin is set.
struct GuardSlot {
  std::atomic<bool> used{false};
  std::atomic<std::uintptr_t> begin{0}, end{0};  // begin 0: nothing guarded
  std::atomic<bool> damaged{false};
};
GuardSlot guardSlots[kGuardSlots];

// Runs as a signal handler and so touches only atomics and calls mmap and signal. A fixed
// anonymous page over the faulting page makes the retried access read zeros.
void OnBusError(int signal, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (GuardSlot& slot : guardSlots) {
    const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= slot.end.load(std::memory_order_acquire)) continue;
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    void* at = reinterpret_cast<void*>(address / page * page);
    if (::mmap(at, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      slot.damaged.store(true, std::memory_order_release);
      return;
    }
    break;
  }
  ::signal(signal, SIG_DFL);  // the fault comes again and ends the process
}

// Returns the slot index for UnguardMapping, or -1. The handler is installed once; SA_NODEFER lets
// SIGBUS be delivered again while a handler is running.
int GuardMapping(const void* data, std::size_t size) {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
  });
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  for (int i = 0; i < kGuardSlots; ++i) {
    bool free = false;
    // compare_exchange claims a free slot, so two threads never take the same one.
    if (!guardSlots[i].used.compare_exchange_strong(free, true)) continue;
    guardSlots[i].damaged.store(false, std::memory_order_release);
    guardSlots[i].end.store(begin + size, std::memory_order_release);
    // begin is stored last with release, so a handler that reads it non-zero with acquire also
    // sees the matching end.
    guardSlots[i].begin.store(begin, std::memory_order_release);
    return i;
  }
  return -1;  // more mappings than slots: this one is read unguarded
}

void UnguardMapping(int slot) {
  if (slot < 0) return;
  // begin is cleared first, so the handler stops matching the range before end is cleared.
  guardSlots[slot].begin.store(0, std::memory_order_release);
  guardSlots[slot].end.store(0, std::memory_order_release);
  guardSlots[slot].used.store(false, std::memory_order_release);
}

}  // namespace

// An empty file is not mapped: data_ stays null and size_ 0.
MappedFile::MappedFile(const std::string& path) : path_(path) {
  std::uint64_t size = 0;
  const int fd = OpenRegularFile(path, "", &size);
  size_ = static_cast<std::size_t>(size);
  if (size_ > 0) {
    // The descriptor is closed at the end of the constructor; the mapping stays valid without it.
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      data_ = static_cast<const std::uint8_t*>(p);
      mapped_ = true;
      guard_ = GuardMapping(data_, size_);
    } else {
      owned_.resize(size_);
      std::size_t done = 0;
      while (done < size_) {
        const ssize_t n = ::read(fd, owned_.data() + done, size_ - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          const int saved = errno;
          ::close(fd);
          errno = saved;
          ThrowFileError("read", path);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
      }
      owned_.resize(done);
      size_ = done;
      data_ = owned_.data();
    }
  }
  ::close(fd);
}

MappedFile::~MappedFile() { Reset(); }

// Gives back pages of a private read-only mapping; reading them again loads them from the file
// once more.
void MappedFile::Release(std::size_t from, std::size_t to) const {
  if (!mapped_ || !data_) return;
  static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  to = std::min(to, size_);
  // The mapping starts on a page; only pages wholly inside the range are given back.
  const std::size_t first = (from + page - 1) / page * page;
  const std::size_t last = to / page * page;
  if (last > first) ::madvise(const_cast<std::uint8_t*>(data_) + first, last - first, MADV_DONTNEED);
}

namespace {

// TMPDIR when set and not empty, otherwise /tmp.
std::string TemporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

}  // namespace

ScratchFile::ScratchFile(std::string what) : what_(std::move(what)) {
  const std::string dir = TemporaryDirectory();
#ifdef O_TMPFILE
  // O_TMPFILE makes a file with no name; when the flag is missing or refused, fd_ stays below 0
  // and a named file is made below.
  fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
  if (fd_ < 0) {
    // mkstemp fills in the X's; the name is unlinked at once, so the file goes away when fd_ is
    // closed, and close-on-exec is set here because mkstemp does not set it.
    std::string name = dir + "/drumplot-XXXXXX";
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) ThrowFileError("create a scratch file for " + what_ + " in", dir);
    ::unlink(name.c_str());
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
  }
}

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Writes at the current end (size_) with pwrite, so appends do not depend on the descriptor's
// offset.
void ScratchFile::Append(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd_, data, size, static_cast<off_t>(size_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes would loop forever; it is reported as a full disk.
      if (n == 0) errno = ENOSPC;
      ThrowFileError("write the scratch file for " + what_ + " in", TemporaryDirectory());
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    size_ += static_cast<std::uint64_t>(n);
  }
}

// Returns how many bytes were read: fewer than `size` when the range passes size_, and 0 when
// offset is at or past it.
std::size_t ScratchFile::ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t size) const {
  std::size_t done = 0;
  while (done < size && offset + done < size_) {
    const ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowFileError("read the scratch file for " + what_ + " in", TemporaryDirectory());
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Stays false for a mapping that got no guard slot and for data read into memory.
bool MappedFile::Damaged() const { return guard_ >= 0 && guardSlots[guard_].damaged.load(std::memory_order_acquire); }

void MappedFile::ThrowIfDamaged() const {
  if (Damaged()) {
    throw FileError("cannot read " + path_ +
                    ": input/output error (the file was cut short, or its medium went away, while it was read)");
  }
}

// Releases the guard slot before unmapping, so a fault in a later mapping at the same address is
// not blamed on this one.
void MappedFile::Reset() {
  UnguardMapping(guard_);
  guard_ = -1;
  if (mapped_ && data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
  owned_.clear();
}

MappedFile::MappedFile(MappedFile&& other) noexcept { *this = std::move(other); }

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this == &other) return *this;
  Reset();
  mapped_ = other.mapped_;
  size_ = other.size_;
  path_ = std::move(other.path_);
  guard_ = other.guard_;
  other.guard_ = -1;
  owned_ = std::move(other.owned_);
  // Moving the vector keeps its storage, so data_ points into the moved owned_; an empty file that
  // was read gets a null data_.
  data_ = mapped_ ? other.data_ : owned_.data();
  if (!mapped_ && size_ == 0) data_ = nullptr;
  other.data_ = nullptr;
  other.size_ = 0;
  other.mapped_ = false;
  return *this;
}

// No cap, only a limit: at most `limit` bytes from the start of the file.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path, std::size_t limit) {
  return ReadRegularFilePrefix(path, limit, "");
}

}  // namespace platform
