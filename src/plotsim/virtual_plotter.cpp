/*
 * Simulates a plotter behind a Unix socket so that a console's uploads can be received, checked
 * and stored. Server listens, greets each accepted client and hands it to VirtualPlotter::Serve,
 * one connection at a time. Serve reads through Input, skips stray bytes, answers handshakes,
 * drops the 64-byte blocks after them and cuts frames at their trailer mark. It passes each frame
 * to Frame, which follows a session state and falls back to StartSession. Uploads go into an
 * AtomicFile that Keep commits before the last frame is answered, and counters read from other
 * threads sit under mutex_. Stop wakes the polls of Run and Serve through a pipe.
 */
#include "plotsim/virtual_plotter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "formats/pattern_job.h"
#include "formats/link_frame.h"
#include "formats/plot_job.h"
#include "platform/byte_order.h"

namespace plotsim {

namespace {

constexpr std::size_t kPreambleSize = formats::kFrameHeaderSize;
using formats::kTrailerMarkOffset;
using formats::TrailerMark;
// The trailer search gives up on a frame whose payload would exceed 1 MiB.
constexpr std::size_t kLargestPayload = 1048576;
// Store numbers at or above this are not continued from.
constexpr long long kLargestSequence = 1000000000;

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Printable ASCII is kept and any other byte is written as \xNN, for the signature message.
std::string Printable(const std::uint8_t* bytes, std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    char c[8];
    if (bytes[i] >= 32 && bytes[i] < 127) text += static_cast<char>(bytes[i]);
    else {
      std::snprintf(c, sizeof c, "\\x%02X", bytes[i]);
      text += c;
    }
  }
  return text;
}

// MSG_NOSIGNAL makes a closed peer an error instead of a SIGPIPE; any error or zero-byte send ends
// the loop without telling the caller.
void SendAll(int fd, const std::uint8_t* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t k = ::send(fd, bytes, n, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return;
    bytes += k;
    n -= static_cast<std::size_t>(k);
  }
}

}  // namespace

// The bytes of one connection, read ahead as far as needed.
class VirtualPlotter::Input {
 public:
  enum Status { kOk, kTimeout, kClosed, kStopped };

  // Input only holds the descriptors; it closes neither.
  Input(int fd, int stopFd) : fd_(fd), stopFd_(stopFd) {}

  // Makes at least n unread bytes available; waits at most `waitMs` for each arrival (-1: as
  // long as it takes).
  Status Need(std::size_t n, int waitMs) {
    while (tail_ - head_ < n) {
      // With under 64 KiB free at the end, the unread bytes move to the front; if that still
      // leaves too little room, the buffer grows by at least n bytes, and by no less than 4 MiB.
      if (buffer_.size() - tail_ < 65536) {
        std::memmove(buffer_.data(), buffer_.data() + head_, tail_ - head_);
        tail_ -= head_;
        head_ = 0;
        if (buffer_.size() - tail_ < std::max<std::size_t>(n, 65536)) buffer_.resize(tail_ + std::max<std::size_t>(n, 4 << 20));
      }
      pollfd p[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      // With a negative stop descriptor only the connection is polled.
      const int ready = ::poll(p, stopFd_ >= 0 ? 2 : 1, waitMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return kClosed;
      // A stop request is checked before the timeout and the read, so it wins even when data is
      // waiting too.
      if (stopFd_ >= 0 && (p[1].revents & POLLIN)) return kStopped;
      if (ready == 0) return kTimeout;
      const ssize_t k = ::recv(fd_, buffer_.data() + tail_, buffer_.size() - tail_, 0);
      if (k < 0 && errno == EINTR) continue;
      // recv returning 0 is the peer's orderly close.
      if (k <= 0) return kClosed;
      tail_ += static_cast<std::size_t>(k);
    }
    return kOk;
  }
  // Takes in what arrives during `ms` (or until stopped or closed).
  void Absorb(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0) return;
      // Asks for one byte beyond what is held, each time with the remaining time, so arrivals keep
      // landing in the buffer until the deadline, a stop or a close.
      if (Need(Available() + 1, static_cast<int>(left)) != kOk) return;
    }
  }
  std::size_t Available() const { return tail_ - head_; }
  const std::uint8_t* Data() const { return buffer_.data() + head_; }
  // Clamped, so consuming more than is held empties the buffer instead of moving head_ past tail_.
  void Consume(std::size_t n) { head_ += std::min(n, Available()); }

 private:
  int fd_, stopFd_;
  // Starts at 1 MiB; Need grows it when a frame needs more.
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(1 << 20);
  std::size_t head_ = 0, tail_ = 0;
};

VirtualPlotter::VirtualPlotter(PlotterOptions options, std::ostream& log, std::ostream& problems)
    : options_(std::move(options)), log_(log), problems_(problems) {
  // Numbering goes on from the files already in the store.
  std::error_code error;
  // The error_code overload leaves a missing or unreadable directory without throwing, and
  // numbering then starts from zero.
  for (const auto& entry : std::filesystem::directory_iterator(options_.storeDirectory, error)) {
    const std::string name = entry.path().filename().string();
    const auto dash = name.find('-');
    if (dash == std::string::npos) continue;
    // A number too large to go on from ("a-2147483647", "job-99999999999999") is no number of
    // ours: numbering goes on from the files it wrote.
    const long long number = std::strtoll(name.c_str() + dash + 1, nullptr, 10);
    if (number > 0 && number < kLargestSequence) sequence_ = std::max(sequence_, number);
  }
}

VirtualPlotter::~VirtualPlotter() = default;

// Returns a copy taken under mutex_, the lock Keep holds while it appends.
std::vector<StoredFile> VirtualPlotter::Stored() const {
  std::lock_guard lock(mutex_);
  return stored_;
}

int VirtualPlotter::ProblemCount() const {
  std::lock_guard lock(mutex_);
  return problemCount_;
}

int VirtualPlotter::FramesReceived() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

// The count is raised under mutex_, but the text is written outside it.
void VirtualPlotter::Problem(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    ++problemCount_;
  }
  problems_ << "plotsim: " << text << std::endl;
}

std::unique_ptr<platform::AtomicFile> VirtualPlotter::NewFile(const std::string& kind, const char* extension) {
  char name[64];
  // The number is used up even when the file cannot be created; after sequence 12 the next job is
  // named "job-0013.ljb".
  std::snprintf(name, sizeof name, "%s-%04lld%s", kind.c_str(), ++sequence_, extension);
  // A store that cannot take the file refuses the last frame, as a full one does (see Keep).
  storeError_.clear();
  try {
    // Returns nullptr on failure; callers check file_ before each Write, and Keep reports
    // storeError_.
    return std::make_unique<platform::AtomicFile>((std::filesystem::path(options_.storeDirectory) / name).string());
  } catch (const std::exception& e) {
    storeError_ = e.what();
    return nullptr;
  }
}

bool VirtualPlotter::Resent(const std::uint8_t* p, std::size_t length) {
  // Only a repeat after a missed answer counts, and only when its bytes equal the block stored
  // last.
  if (!lastAnswerMissed_ || lastBlock_.size() != length || std::memcmp(lastBlock_.data(), p, length) != 0) return false;
  log_ << "plotsim: job block " << receivedBlocks_ << " again (its answer was missed); not counted twice" << std::endl;
  return true;
}

void VirtualPlotter::Finished(const std::string& kind) {
  // The commit waits for Serve, which calls Keep after the frame is consumed and before it is
  // answered.
  pendingKeep_ = kind;
  session_ = Session::Idle;
}

bool VirtualPlotter::Keep(const std::string& kind) {
  bool kept = false;
  try {
    // A file that never opened is reported with the error NewFile saved for it.
    if (!file_) throw platform::FileError(storeError_);
    file_->Commit();
    StoredFile stored{kind, file_->Target(), file_->Size()};
    log_ << "plotsim: " << kind << " stored as " << stored.path << " (" << stored.bytes << " bytes)" << std::endl;
    {
      std::lock_guard lock(mutex_);
      stored_.push_back(stored);
    }
    kept = true;
    // Only jobs and patterns are inspected after the answer; firmware and encoder images are
    // stored without a check.
    if (kind == "job" || kind == "pattern") {
      inspectPath_ = stored.path;
      inspectKind_ = kind;
    }
  } catch (const std::exception& e) {
    Problem(std::string("cannot store the ") + kind + ", its last frame is refused: " + e.what());
    if (file_) file_->Abort();
    // A refused last block must not be taken for a resend of an accepted one.
    lastBlock_.clear();
  }
  file_.reset();
  return kept;
}

// Reports the abandoned upload by its kind; Idle and Handshaken end without a report.
void VirtualPlotter::Abandon(const std::string& why) {
  if (file_) file_->Abort();
  file_.reset();
  switch (session_) {
    case Session::Job:
      Problem("job abandoned after " + std::to_string(receivedBlocks_) + " of " + std::to_string(expectedBlocks_) + " blocks: " + why);
      break;
    case Session::Firmware: Problem("firmware upload abandoned after its probe: " + why); break;
    case Session::Encoder: Problem("encoder table upload abandoned after its probe: " + why); break;
    case Session::PatternAnnounced:
    case Session::Pattern: Problem("pattern job abandoned: " + why); break;
    default: break;
  }
  session_ = Session::Idle;
}

// Frames after the 4096-byte header: for r records, 2r frames of 4096 bytes, r of 2048, then
// upload blocks. Example r = 2: frames 0 to 3 carry 4096 bytes, 4 and 5 carry 2048, and from 6 on
// kPatternUploadBlock.
std::size_t VirtualPlotter::PatternExpected(std::uint32_t index) const {
  const std::uint32_t r = patternRecords_;
  if (index < r) return 4096;
  if (index < 2 * r) return 4096;
  if (index < 3 * r) return 2048;
  return formats::kPatternUploadBlock;
}

void VirtualPlotter::Answer(Input& in, int fd, int status, int frame) {
  // A plotter that fell silent still takes what comes; it only never answers.
  if (options_.silentAfter >= 0 && connectionAnswered_ >= options_.silentAfter) {
    if (connectionAnswered_++ == options_.silentAfter) log_ << "plotsim: silent from frame " << connectionFrames_ << " on (on purpose)" << std::endl;
    lastAnswerMissed_ = true;
    return;
  }
  // withholdAnswer picks one frame number of this connection to leave unanswered.
  if (frame == options_.withholdAnswer) {
    log_ << "plotsim: frame " << frame << " not answered (on purpose)" << std::endl;
    lastAnswerMissed_ = true;
    return;
  }
  ++connectionAnswered_;
  // A slow plotter goes on taking bytes while it makes the console wait.
  if (options_.answerDelayMs > 0) in.Absorb(options_.answerDelayMs);
  // At least one byte: the status, then zeros, or the echo's bytes as far as the answer holds
  // them.
  std::vector<std::uint8_t> answer(static_cast<std::size_t>(std::max(options_.answerBytes, 1)), 0);
  answer[0] = static_cast<std::uint8_t>(status);
  if (options_.echo) {
    const auto echo = formats::EchoAnswer(
        {static_cast<std::uint8_t>(status), static_cast<std::uint32_t>(frame + options_.echoFrameShift), answerBlock_});
    std::copy_n(echo.begin(), std::min(echo.size(), answer.size()), answer.begin());
  }
  // Bytes of a further frame before the answer went out: the console stopped waiting for it.
  const bool consoleGaveUp = in.Available() > 0;
  SendAll(fd, answer.data(), answer.size());
  // A short answer, or one the console stopped waiting for, counts as missed, so Resent may accept
  // the same block again.
  lastAnswerMissed_ = answer.size() < formats::kAnswerSize || consoleGaveUp;
}

int VirtualPlotter::StartSession(std::uint8_t command, const std::uint8_t* p, std::size_t length, bool sound) {
  // A frame without payload asks only for an answer (the console measures the answer time).
  if (command == 1 && length == 0) return sound ? 1 : 0;
  const bool refuse = options_.refuseAnnouncement;
  // 16 bytes: the block count little-endian in p[0] and p[1], and the start mode in p[4]. Example:
  // 0x10 0x02 gives 528 blocks.
  if (command == 1 && length == 16) {
    if (session_ != Session::Handshaken) Problem("a job announcement without the handshake before it");
    session_ = Session::Idle;
    // A refused or damaged announcement still leaves the session Idle.
    if (refuse) {
      log_ << "plotsim: refusing the job announcement" << std::endl;
      return 0;
    }
    if (!sound) return 0;
    expectedBlocks_ = p[0] + 256u * p[1];
    jobMode_ = p[4];
    receivedBlocks_ = 0;
    if (expectedBlocks_ == 0) {
      Problem("a job announcement of 0 blocks");
      return 0;
    }
    if (jobMode_ != 1 && jobMode_ != 2) Problem("a job announcement with start mode " + std::to_string(jobMode_));
    log_ << "plotsim: job announced: " << expectedBlocks_ << " blocks, "
         << (jobMode_ == 2 ? "start direct" : "start on device") << std::endl;
    file_ = NewFile("job", ".ljb");
    session_ = Session::Job;
    return 1;
  }
  // 64 bytes: command 0 probes the firmware, 1 the encoder table, and 0xFF and 0xFE announce a
  // pattern.
  if (length == 64 && (command == 0 || command == 1 || command == 0xFF || command == 0xFE)) {
    const char* what = command == 0 ? "firmware probe" : command == 1 ? "encoder table probe" : "pattern announcement";
    if (refuse || !sound) {
      if (refuse) log_ << "plotsim: refusing the " << what << std::endl;
      session_ = Session::Idle;
      return 0;
    }
    log_ << "plotsim: " << what << (command == 0xFE ? " (start direct)" : command == 0xFF ? " (start on device)" : "") << std::endl;
    session_ = command == 0 ? Session::Firmware : command == 1 ? Session::Encoder : Session::PatternAnnounced;
    return 1;
  }
  if (command == 1 && length == 4096) {
    // The block and record counts sit big-endian at bytes 13-14 and 15-16; the header is written
    // even from a damaged frame.
    patternBlocks_ = p[13] * 256u + p[14];
    patternRecords_ = p[15] * 256u + p[16];
    patternFrames_ = 0;
    log_ << "plotsim: pattern job: " << patternRecords_ << " lines, " << patternBlocks_ << " MiB of line data" << std::endl;
    file_ = NewFile("pattern", ".lpj");
    if (file_) file_->Write(p, length);
    session_ = Session::Pattern;
    // A pattern of no lines and no blocks is complete with its header alone.
    if (patternRecords_ == 0 && patternBlocks_ == 0) Finished("pattern");
    return sound ? 1 : 0;
  }
  Problem("an unexpected frame: command " + std::to_string(command) + ", " + std::to_string(length) + " payload bytes");
  session_ = Session::Idle;
  return 0;
}

int VirtualPlotter::Frame(std::uint8_t command, const std::uint8_t* p, std::size_t length, bool sound) {
  // Reset so that any answer that names no block carries 0.
  answerBlock_ = 0;
  switch (session_) {
    case Session::Job:
      if (command == 1 && length == formats::kJobUploadBlock) {
        if (!sound) return 0;
        // A resent block is answered with the number it had before, and is neither counted nor
        // written again.
        if (Resent(p, length)) {
          answerBlock_ = receivedBlocks_;
          return 1;
        }
        const std::uint32_t block = receivedBlocks_ + 1;
        answerBlock_ = block;
        // A refuseTimes below 0 refuses the chosen block every time; otherwise only that many
        // times.
        if (options_.refuseBlock == static_cast<int>(block) && (options_.refuseTimes < 0 || refusals_ < options_.refuseTimes)) {
          ++refusals_;
          log_ << "plotsim: refusing job block " << block << std::endl;
          return 0;
        }
        if (file_) file_->Write(p, length);
        receivedBlocks_ = block;
        // Kept so that this block is recognised if the console sends it again after a missed
        // answer.
        lastBlock_.assign(p, p + length);
        if (receivedBlocks_ == expectedBlocks_) Finished("job");
        return 1;
      }
      // The console repeats an announcement that it got no answer to.
      if (command == 1 && length == 16 && receivedBlocks_ == 0 && sound && p[0] + 256u * p[1] == expectedBlocks_) return 1;
      // After the break the same frame goes to StartSession below, so it may open a new session.
      Abandon("command " + std::to_string(command) + " with " + std::to_string(length) + " payload bytes came instead of block " +
              std::to_string(receivedBlocks_ + 1));
      break;
    case Session::Firmware:
    case Session::Encoder: {
      const bool firmware = session_ == Session::Firmware;
      // 256 KiB for firmware and 512 KiB for the encoder table, the same sizes Serve expects.
      const std::size_t size = firmware ? 262144 : 524288;
      if (command == (firmware ? 0 : 1) && length == size) {
        // A damaged image ends the session, unlike a damaged pattern frame, which is stored and
        // reported.
        if (!sound) {
          Abandon("the image's frame is damaged");
          return 0;
        }
        answerBlock_ = 1;
        file_ = NewFile(firmware ? "firmware" : "encoder", firmware ? ".bin" : ".err");
        if (file_) file_->Write(p, length);
        Finished(firmware ? "firmware" : "encoder");
        return 1;
      }
      Abandon("command " + std::to_string(command) + " with " + std::to_string(length) + " payload bytes came instead of the image");
      break;
    }
    case Session::Pattern:
      if (command == 1 && length == PatternExpected(patternFrames_)) {
        if (!sound) Problem("pattern frame " + std::to_string(patternFrames_ + 2) + " is damaged; the stored pattern job is not what was sent");
        if (file_) file_->Write(p, length);
        answerBlock_ = ++patternFrames_;
        // The pattern completes after 3 * records frames of record data plus one frame per block.
        if (patternFrames_ == 3 * patternRecords_ + patternBlocks_) Finished("pattern");
        return sound ? 1 : 0;
      }
      Abandon("command " + std::to_string(command) + " with " + std::to_string(length) + " payload bytes came instead of " +
              std::to_string(PatternExpected(patternFrames_)));
      break;
    default:
      // The job's last block once more: its answer did not reach the console in time.
      if (command == 1 && length == formats::kJobUploadBlock && sound && Resent(p, length)) {
        answerBlock_ = receivedBlocks_;
        return 1;
      }
      break;
  }
  // A frame no session took also ends resend recognition, so a later copy of the last block goes
  // to StartSession.
  lastBlock_.clear();
  return StartSession(command, p, length, sound);
}

void VirtualPlotter::Serve(int fd, int stopFd) {
  Input in(fd, stopFd);
  // Counters and the missed-answer flag start over for each connection; Serve leaves session_ Idle
  // when it ends.
  connectionFrames_ = connectionAnswered_ = 0;
  lastAnswerMissed_ = false;
  const std::string signature(options_.signature.begin(), options_.signature.end());
  const auto& mark = formats::TrailerMark();
  std::size_t stray = 0;
  auto reportStray = [&] {
    if (stray > 0) Problem(std::to_string(stray) + " stray bytes outside any frame were skipped");
    stray = 0;
  };
  for (;;) {
    // A client that holds the connection without sending keeps every other one out.
    const Input::Status waiting = in.Need(1, options_.idleTimeoutMs > 0 ? options_.idleTimeoutMs : -1);
    if (waiting == Input::kTimeout) {
      log_ << "plotsim: dropping a connection idle for " << options_.idleTimeoutMs << " ms" << std::endl;
      break;
    }
    if (waiting != Input::kOk) break;
    // Bytes before a handshake byte are skipped and reported together when the next handshake byte
    // arrives or the connection ends.
    if (in.Data()[0] != formats::kHandshakeByte) {
      in.Consume(1);
      ++stray;
      continue;
    }
    reportStray();
    // A lone 0x7B is the job handshake (so is one followed by another before a handshake);
    // 0x7B FF EA FF opens a frame; any other 0x7B opens the 64 bytes that follow a handshake.
    const Input::Status next = in.Need(2, options_.quietMs);
    if (next == Input::kStopped) break;
    // No second byte within quietMs also counts as a lone handshake; only one byte is consumed, so
    // in 0x7B 0x7B the second is examined again on the next pass.
    if (next != Input::kOk || (session_ != Session::Handshaken && in.Data()[1] == formats::kHandshakeByte)) {
      in.Consume(1);
      if (session_ != Session::Idle && session_ != Session::Handshaken) Abandon("a new job handshake began");
      session_ = Session::Handshaken;
      if (options_.noAcknowledge) {
        log_ << "plotsim: handshake not acknowledged (on purpose)" << std::endl;
        continue;
      }
      // The two configured acknowledge bytes, followed by two zeros.
      const std::uint8_t ack[4] = {options_.acknowledge[0], options_.acknowledge[1], 0, 0};
      SendAll(fd, ack, sizeof ack);
      // A client that sent a handshake and then closed still gets its acknowledgement before the
      // loop ends.
      if (next == Input::kClosed) break;
      continue;
    }
    if (in.Need(4, options_.stallMs) != Input::kOk) {
      Problem("the connection stalled after the start of a frame");
      break;
    }
    // Not a frame preamble: these are the 64 bytes after a handshake, consumed without being read.
    if (std::memcmp(in.Data(), formats::kFramePreamble, 4) != 0) {
      if (in.Need(formats::kHandshakeBlockSize, options_.stallMs) != Input::kOk) {
        Problem("the 64 bytes after the handshake did not all arrive");
        break;
      }
      if (session_ != Session::Handshaken) Problem("64 bytes of a job start without a handshake before them");
      in.Consume(formats::kHandshakeBlockSize);
      continue;
    }

    // A frame: preamble, payload, trailer. The payload's length is what the session expects
    // when the trailer is found there; otherwise the first trailer mark decides.
    if (in.Need(kPreambleSize, options_.stallMs) != Input::kOk) {
      Problem("the connection stalled inside a frame's preamble");
      break;
    }
    // connectionFrames_ numbers frames within this connection, while frames_ counts across every
    // connection.
    const int frame = ++connectionFrames_;
    {
      std::lock_guard lock(mutex_);
      ++frames_;
    }
    bool sound = true;
    // Bytes 4 to 7 of the preamble carry the signature; a mismatch marks the frame damaged, but it
    // is still parsed.
    if (std::memcmp(in.Data() + 4, options_.signature.data(), 4) != 0) {
      Problem("frame " + std::to_string(frame) + ": signature \"" + Printable(in.Data() + 4, 4) + "\" instead of \"" + signature + "\"");
      sound = false;
    }
    // Zero means no expected length, so any payload length is taken without complaint.
    std::size_t expected = 0;
    if (session_ == Session::Job) expected = formats::kJobUploadBlock;
    else if (session_ == Session::Firmware) expected = 262144;
    else if (session_ == Session::Encoder) expected = 524288;
    else if (session_ == Session::Pattern) expected = PatternExpected(patternFrames_);
    else if (session_ == Session::PatternAnnounced) expected = 4096;
    else if (session_ == Session::Handshaken) expected = 16;
    // True when the buffer holds a whole frame of that payload length and the trailer mark sits
    // where its trailer would.
    auto markAt = [&](std::size_t payload) {
      return in.Available() >= kPreambleSize + payload + formats::kFrameTrailerSize &&
             std::memcmp(in.Data() + kPreambleSize + payload + formats::kTrailerMarkOffset, mark.data(), mark.size()) == 0;
    };
    std::size_t length = SIZE_MAX;
    std::size_t searched = 0;  // payload lengths ruled out so far
    Input::Status status = Input::kOk;
    // Scans for the first trailer mark and waits up to stallMs for each new arrival; searched
    // moves past the lengths already checked, so each byte is scanned once.
    while (length == SIZE_MAX && searched <= kLargestPayload) {
      const std::size_t available = in.Available();
      if (available >= kPreambleSize + formats::kFrameTrailerSize + searched) {
        const std::size_t last = available - kPreambleSize - formats::kFrameTrailerSize;
        const std::uint8_t* from = in.Data() + kPreambleSize + formats::kTrailerMarkOffset + searched;
        // The haystack covers mark positions for payload lengths from searched to last, the
        // longest whose trailer fits in what has arrived.
        const void* found = ::memmem(from, last - searched + mark.size(), mark.data(), mark.size());
        if (found) {
          // The payload length is the mark's distance from where it would sit for an empty
          // payload.
          const std::size_t candidate = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - from) + searched;
          length = candidate;
          // A mark inside a longer expected payload: the expected length wins when its trailer
          // follows at once.
          // Between uploads the 64-byte frames (probes, pattern announcements) carry any bytes,
          // a pattern header's counting sequence among them.
          const std::size_t preferred = session_ == Session::Idle ? formats::kHandshakeBlockSize : expected;
          // Waits up to four quiet periods for the preferred frame's bytes before settling on the
          // shorter candidate.
          if (preferred > candidate &&
              in.Need(kPreambleSize + preferred + formats::kFrameTrailerSize, 4 * options_.quietMs) == Input::kOk &&
              markAt(preferred)) {
            length = preferred;
          }
          break;
        }
        // Every length up to last is ruled out; the next scan starts at the one after it.
        searched = last + 1;
      }
      status = in.Need(in.Available() + 1, options_.stallMs);
      if (status != Input::kOk) break;
    }
    // The console repeats an announcement whose answer it did not get in time.
    const bool repeatedAnnouncement = session_ == Session::Job && receivedBlocks_ == 0 && length == 16;
    if (length != SIZE_MAX && expected > 0 && length != expected && !repeatedAnnouncement) {
      Problem("frame " + std::to_string(frame) + ": " + std::to_string(length) + " payload bytes where " + std::to_string(expected) +
              " were expected");
    }
    if (status == Input::kStopped) break;
    if (length == SIZE_MAX) {
      // A status still Ok here means the search passed 1 MiB; skipping only the preamble lets the
      // next handshake byte be found.
      if (status == Input::kOk) {
        Problem("frame " + std::to_string(frame) + ": no trailer within 1 MiB; its preamble is skipped");
        in.Consume(kPreambleSize);
        continue;
      }
      Problem("frame " + std::to_string(frame) + " broke off after " + std::to_string(in.Available()) + " bytes");
      break;
    }
    const std::uint8_t* payload = in.Data() + kPreambleSize;
    const std::uint8_t* trailer = payload + length;
    const std::uint8_t command = trailer[0];
    // The trailer holds the command byte, then a big-endian 32-bit checksum of the payload.
    const std::uint32_t sent = static_cast<std::uint32_t>(platform::LoadBigEndian<4>(&trailer[1]));
    const std::uint32_t sum = formats::FrameChecksum(payload, length);
    if (sent != sum) {
      Problem("frame " + std::to_string(frame) + ": checksum " + Hex(sent) + " in the trailer, the payload sums to " + Hex(sum));
      sound = false;
    }
    // Hangs up before the frame is processed and abandons any upload; Server closes the
    // descriptor.
    if (options_.disconnectAfter >= 0 && frame >= options_.disconnectAfter) {
      log_ << "plotsim: hanging up at frame " << frame << " (on purpose)" << std::endl;
      Abandon("the plotter hung up");
      return;
    }
    int answer = 0;
    // An exception from the store abandons the session and answers the frame with 0; pendingKeep_
    // is cleared so that nothing is committed.
    try {
      answer = Frame(command, payload, length, sound);
    } catch (const std::exception& e) {
      Problem(std::string("cannot store what arrived: ") + e.what());
      Abandon("the store failed");
      pendingKeep_.clear();
    }
    // The whole frame is consumed before answering, so any bytes Answer still finds belong to a
    // later frame.
    in.Consume(kPreambleSize + length + formats::kFrameTrailerSize);
    // The file is in place before the last frame is answered: an accepted upload is one the
    // plotter holds, and one it could not store is refused.
    if (!pendingKeep_.empty()) {
      const std::string kind = std::move(pendingKeep_);
      pendingKeep_.clear();
      // A store that cannot commit turns the final answer into a refusal.
      if (!Keep(kind)) answer = 0;
    }
    Answer(in, fd, answer, frame);
    // The plotter would expose what it received: check that it is a sound job (after the
    // answer, which a large job would otherwise keep waiting).
    if (!inspectPath_.empty()) {
      if (inspectKind_ == "pattern") {
        const formats::PatternInspection pattern = formats::InspectPattern(inspectPath_);
        if (!pattern.readable) Problem("the pattern job received is damaged: " + pattern.error);
        for (const std::string& problem : pattern.problems) Problem("the pattern job received is damaged: " + problem);
      } else {
        for (const std::string& problem : formats::InspectJob(inspectPath_).problems) Problem("the job received is damaged: " + problem);
      }
      inspectPath_.clear();
    }
  }
  reportStray();
  // An unfinished upload is abandoned when the connection ends, so the next connection starts
  // Idle.
  if (session_ != Session::Idle && session_ != Session::Handshaken) Abandon("the connection ended");
  session_ = Session::Idle;
}

Server::Server(PlotterOptions options, std::ostream& log, std::ostream& problems)
    : plotter_(options, log, problems), serial_(options.serial) {
  // Non-blocking so that Stop's write does not block; close-on-exec keeps both ends out of child
  // processes.
  if (::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create a pipe");
}

Server::~Server() {
  // The socket file is removed only when Listen succeeded.
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(socketPath_.c_str());
  }
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

void Server::Listen(const std::string& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must fit in sun_path together with its terminating zero, and cannot be empty.
  if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
    throw std::runtime_error("the socket path must be 1 to " + std::to_string(sizeof address.sun_path - 1) + " characters");
  }
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
  struct stat info {};
  // An existing socket file that accepts a connection belongs to a running server; one that
  // refuses is stale and is removed before binding.
  if (::lstat(socketPath.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) throw std::runtime_error(socketPath + " exists and is not a socket");
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool taken = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0) ::close(probe);
    if (taken) throw std::runtime_error("another plotter already listens on " + socketPath);
    ::unlink(socketPath.c_str());
  }
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error(std::string("cannot create a socket: ") + std::strerror(errno));
  // Backlog of 4; the failing call's errno is saved before close can change it.
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 4) != 0) {
    const std::string why = std::strerror(errno);
    ::close(listenFd_);
    listenFd_ = -1;
    throw std::runtime_error("cannot listen on " + socketPath + ": " + why);
  }
  socketPath_ = socketPath;
}

void Server::Run() {
  for (;;) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A stop request ends Run before any pending connection is accepted.
    if (p[1].revents & POLLIN) return;
    if (!(p[0].revents & POLLIN)) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const std::string greeting = "PLOTSIM " + serial_ + "\n";
    SendAll(fd, reinterpret_cast<const std::uint8_t*>(greeting.data()), greeting.size());
    // Serve returns when the client closes, stalls or idles out, or when Stop is called; only then
    // is the next client accepted.
    plotter_.Serve(fd, stopPipe_[0]);
    ::close(fd);
  }
}

void Server::Stop() {
  // The byte is never read, so the pipe stays readable: Serve's poll returns kStopped, Run's next
  // poll sees it too, and any later Run returns at once.
  const char byte = 1;
  [[maybe_unused]] const ssize_t k = ::write(stopPipe_[1], &byte, 1);
}

}  // namespace plotsim
