#include "platform/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

namespace platform {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;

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

}  // namespace

void ThrowFileError(const std::string& verb, const std::string& path) {
  throw FileError("cannot " + verb + " " + path + ": " + std::strerror(errno));
}

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {
  std::random_device random;
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
    temp_ = target_ + suffix;
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0 && errno != EEXIST) ThrowFileError("create", target_);
  }
  if (fd_ < 0) ThrowFileError("create", target_);
  buffer_.reserve(kBufferSize);
}

AtomicFile::~AtomicFile() { Abort(); }

void AtomicFile::Flush() {
  if (buffer_.empty()) return;
  WriteAll(fd_, buffer_.data(), buffer_.size(), target_);
  written_ += buffer_.size();
  buffer_.clear();
}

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

void AtomicFile::Commit() {
  if (fd_ < 0) throw FileError("cannot write " + target_ + ": the file is closed");
  Flush();
  if (::fsync(fd_) != 0) ThrowFileError("write", target_);
  if (::close(fd_) != 0) {
    fd_ = -1;
    ThrowFileError("write", target_);
  }
  fd_ = -1;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) ThrowFileError("replace", target_);
  temp_.clear();
}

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

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  AtomicFile file(path);
  file.Write(bytes);
  file.Commit();
}

MappedFile::MappedFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowFileError("open", path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    ThrowFileError("read", path);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw FileError("cannot read " + path + ": not a regular file");
  }
  size_ = static_cast<std::size_t>(st.st_size);
  if (size_ > 0) {
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      data_ = static_cast<const std::uint8_t*>(p);
      mapped_ = true;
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

void MappedFile::Reset() {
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
  owned_ = std::move(other.owned_);
  data_ = mapped_ ? other.data_ : owned_.data();
  if (!mapped_ && size_ == 0) data_ = nullptr;
  other.data_ = nullptr;
  other.size_ = 0;
  other.mapped_ = false;
  return *this;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowFileError("open", path);
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  while (bytes.size() < limit) {
    const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, limit - bytes.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      errno = saved;
      ThrowFileError("read", path);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace platform
