/*
 * Exercises the file helpers against real files in a TempDir: non-regular paths are refused, with
 * their kind, before any read; size and line caps are enforced; an oversized profile falls back to
 * defaults and refuses writes; the atomic writer removes stale temporaries; a mapped file that
 * shrinks is marked damaged; and control characters are escaped for display. Two tests touch
 * process-wide state, the stale-file reporter and the cancel flag, and each restores it before
 * returning so later tests start clean.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/cancel.h"
#include "platform/files.h"
#include "platform/printable.h"
#include "platform/profile_file.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

using testing_support::TempDir;

// Runs f and returns the FileError's text, or "(no error)" if f returns; other exception types
// propagate out of the test.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const FileError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(RegularFiles, DevicesFifosAndDirectoriesAreRefusedAtOnceWithTheirKind) {
  TempDir dir;
  ASSERT_EQ(0, ::mkfifo(dir.File("fifo").c_str(), 0600));
  const struct {
    std::string path, kind;
  } cases[] = {{"/dev/zero", "a character device"}, {dir.File("fifo"), "a FIFO"}, {dir.Path(), "a directory"}};
  for (const auto& c : cases) {
    // None of these may block (a FIFO without a writer) or read without end (a device).
    EXPECT_NE(std::string::npos, MessageOf([&] { ReadRegularFile(c.path, 1000, "job file"); }).find("job file " + c.path + ": it is " + c.kind)) << c.path;
    EXPECT_NE(std::string::npos, MessageOf([&] { MappedFile m(c.path); }).find(c.kind)) << c.path;
    EXPECT_NE(std::string::npos, MessageOf([&] { ReadFileBytes(c.path, 10); }).find(c.kind)) << c.path;
  }
}

TEST(RegularFiles, CapsNameTheFileItsSizeAndTheCap) {
  TempDir dir;
  // Byte count: "first\r\n" is 7, "second\n" 7, the x line with its newline 101, "last" 4, which
  // makes 119. ReadTextLines drops both line endings and keeps the unterminated last line.
  std::ofstream(dir.File("a.txt")) << "first\r\nsecond\n" << std::string(100, 'x') << "\nlast";
  EXPECT_EQ(std::vector<std::string>({"first", "second", std::string(100, 'x'), "last"}),
            ReadTextLines(dir.File("a.txt"), 1000, "list"));
  EXPECT_NE(std::string::npos, MessageOf([&] { ReadRegularFile(dir.File("a.txt"), 20, "list"); })
                                   .find("list " + dir.File("a.txt") + ": it is 119 bytes, more than the 20 bytes"));
  EXPECT_NE(std::string::npos, MessageOf([&] { ReadTextLines(dir.File("a.txt"), 1000, "list", 50); }).find("line 3 is 100 bytes"));
  // The prefix read returns 5 bytes even though the whole file exceeds the cap of 20.
  EXPECT_EQ(5u, ReadRegularFilePrefix(dir.File("a.txt"), 5, "list").size());
}

TEST(RegularFiles, AProfileThatCannotBeReadGivesDefaultsAndRefusesWrites) {
  TempDir dir;
  {
    std::ofstream f(dir.File("p.ini"));
    f << "[Setup]\nmemory=32\n";
    // Header plus kMaxProfileFileBytes more bytes pushes the file past the limit, so memory=32 is
    // never read and the default 64 is returned.
    f << std::string(kMaxProfileFileBytes, 'x');
  }
  ProfileFile profile(dir.File("p.ini"));
  EXPECT_NE(std::string::npos, profile.Error().find("p.ini"));
  EXPECT_EQ(64, profile.ReadInteger("Setup", "memory", 64));
  const auto before = std::filesystem::file_size(dir.File("p.ini"));
  EXPECT_THROW(profile.WriteInteger("Setup", "memory", 10), FileError);
  // The failed write leaves the file's size unchanged, so the defaults are never written over the
  // unread file.
  EXPECT_EQ(before, std::filesystem::file_size(dir.File("p.ini")));
  // A missing profile is no error.
  EXPECT_TRUE(ProfileFile(dir.File("missing.ini")).Error().empty());
}

TEST(AtomicWriter, RemovesOnlyItsOwnOldUnlockedTemporariesAndSaysSo) {
  TempDir dir;
  const std::string target = dir.File("film.lbm");
  auto make = [&](const std::string& name, bool old) {
    std::ofstream(dir.File(name)) << "left";
    if (old) {
      const std::filesystem::file_time_type then = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
      std::filesystem::last_write_time(dir.File(name), then);
    }
  };
  // Only a name of the form target.<eight hex digits>.part that is an hour old and not flocked is
  // removed; the rest differ in exactly one of those respects.
  make("film.lbm.0123abcd.part", true);   // killed run: removed
  make("film.lbm.89abcdef.part", false);  // fresh: perhaps still being written
  make("film.lbm.01234567.part", true);   // locked below: a writer is alive
  make("other.lbm.0123abcd.part", true);  // another target's
  make("film.lbm.notmine.part", true);    // not the writer's pattern
  const int locked = ::open(dir.File("film.lbm.01234567.part").c_str(), O_RDONLY);
  // The lock is held on this descriptor until after the write, so the writer sees the temporary as
  // in use.
  ASSERT_EQ(0, ::flock(locked, LOCK_EX));
  std::vector<std::string> said;
  SetStaleFileReporter([&](const std::string& text) { said.push_back(text); });
  WriteFileAtomically(target, std::vector<std::uint8_t>{1, 2, 3});
  // Cleared because the reporter captures the local vector `said` by reference.
  SetStaleFileReporter(nullptr);
  ::close(locked);
  EXPECT_FALSE(std::filesystem::exists(dir.File("film.lbm.0123abcd.part")));
  for (const char* kept : {"film.lbm.89abcdef.part", "film.lbm.01234567.part", "other.lbm.0123abcd.part", "film.lbm.notmine.part"}) {
    EXPECT_TRUE(std::filesystem::exists(dir.File(kept))) << kept;
  }
  ASSERT_EQ(1u, said.size());
  EXPECT_NE(std::string::npos, said[0].find("film.lbm.0123abcd.part"));
}

// A mapped file cut short while it is read gives zeros past its new end and says it is
// damaged: the reader reports an input/output error instead of dying of a bus error.
TEST(MappedFiles, AFileCutShortWhileMappedIsDamagedNotABusError) {
  TempDir dir;
  const std::string path = dir.File("film.lbm");
  const long page = ::sysconf(_SC_PAGESIZE);
  {
    std::ofstream out(path, std::ios::binary);
    const std::string bytes(static_cast<std::size_t>(8 * page), 'x');
    out << bytes;
  }
  MappedFile file(path);
  EXPECT_FALSE(file.Damaged());
  // Cuts the file from eight pages to one while the mapping still spans eight, so reads past the
  // first page must yield zeros and set Damaged.
  ASSERT_EQ(0, ::truncate(path.c_str(), page));
  std::size_t ones = 0;
  for (const std::uint8_t b : file.Bytes()) ones += b == 'x';
  EXPECT_EQ(static_cast<std::size_t>(page), ones);
  EXPECT_TRUE(file.Damaged());
  EXPECT_NE(std::string::npos, MessageOf([&] { file.ThrowIfDamaged(); }).find("cannot read " + path + ": input/output error"));
  // A new mapping of the same (now short) file is sound.
  MappedFile again(path);
  EXPECT_FALSE(again.Damaged());
  EXPECT_EQ(static_cast<std::size_t>(page), again.Size());
}

// Text from files is shown, never obeyed: control characters are escaped, the rest is kept.
TEST(Printable, EscapesControlCharactersOnly) {
  const struct {
    std::string in, out;
    bool keepLines;
  } cases[] = {
      {"plain text, ÄÖ and …", "plain text, ÄÖ and …", false},
      {"\x1b[2Jcleared", "\\x1B[2Jcleared", false},
      {"a\rb\x7f", "a\\x0Db\\x7F", false},
      {"two\nlines\tand a tab", "two\\x0Alines\\x09and a tab", false},
      {"two\nlines\tand a tab", "two\nlines\tand a tab", true},
      {"C1 \xc2\x9b in UTF-8", "C1 \\xC2\\x9B in UTF-8", false},
      {"<b>bold</b>", "<b>bold</b>", false},
  };
  // keepLines spares only newline and tab; bytes are escaped as \xHH in upper case, so both bytes
  // of the UTF-8 C1 control are escaped while other UTF-8 is kept.
  for (const auto& c : cases) EXPECT_EQ(c.out, Printable(c.in, c.keepLines)) << c.in;
}

TEST(Cancel, TheFirstRequestDecidesTheSignalAndTheExitStatus) {
  // The cancel state is process-wide, so it is reset before and after the test.
  ResetCancel();
  EXPECT_FALSE(CancelRequested());
  EXPECT_NO_THROW(ThrowIfCancelled());
  InstallCancelHandlers();
  std::raise(SIGTERM);
  EXPECT_TRUE(CancelRequested());
  EXPECT_EQ(SIGTERM, CancelSignal());
  RequestCancel(SIGINT);  // a later request does not change what stopped the work
  // 143 is 128 plus SIGTERM's number: the first signal fixes the status. A request without a
  // signal records 0 and gives 130.
  EXPECT_EQ(143, CancelExitStatus());
  EXPECT_THROW(ThrowIfCancelled(), CancelledError);
  ResetCancel();
  RequestCancel();
  EXPECT_EQ(0, CancelSignal());
  EXPECT_EQ(130, CancelExitStatus());
  ResetCancel();
}

}  // namespace
}  // namespace platform
