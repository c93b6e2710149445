#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// A file-system failure; the message names the file and the reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "cannot VERB PATH: reason" from errno.
[[noreturn]] void ThrowFileError(const std::string& verb, const std::string& path);

// Writes a file through a temporary file beside the target, renamed over the target by
// Commit(). Until then the target is untouched; a writer destroyed without Commit() removes
// its temporary file, so a failed or abandoned command never leaves a damaged file behind.
class AtomicFile {
 public:
  explicit AtomicFile(std::string target);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  const std::string& Target() const { return target_; }

  // Appends bytes (buffered).
  void Write(const void* data, std::size_t size);
  void Write(std::span<const std::uint8_t> bytes) { Write(bytes.data(), bytes.size()); }
  // Overwrites bytes at an offset already written (for headers filled in afterwards).
  void WriteAt(std::uint64_t offset, const void* data, std::size_t size);
  // Bytes written so far.
  std::uint64_t Size() const { return written_ + buffer_.size(); }

  // Flushes, syncs and renames the temporary file over the target.
  void Commit();
  // Removes the temporary file; the target stays as it was.
  void Abort();

 private:
  void Flush();

  std::string target_;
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
  // Throws FileError when the file cannot be opened or read.
  explicit MappedFile(const std::string& path);
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }
  std::size_t Size() const { return size_; }

 private:
  void Reset();

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
  std::vector<std::uint8_t> owned_;
};

// Reads a whole file; throws FileError.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path, std::size_t limit = SIZE_MAX);

}  // namespace platform
