#include "console/plotter_link.h"

#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <thread>

#include "formats/pattern_job.h"
#include "platform/files.h"
#include "platform/profile_file.h"

namespace console {

namespace {

using Clock = std::chrono::steady_clock;


}  // namespace

std::string AnswerWaitAdvice(const AnswerTiming& timing, int answerWaitMs, const std::string& configPath) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(0);
  if (timing.answerMs.empty()) {
    text << "The plotter answered none of the status queries; the link waits " << answerWaitMs << " ms for an answer.";
    return text.str();
  }
  const auto [shortest, longest] = std::minmax_element(timing.answerMs.begin(), timing.answerMs.end());
  text << "Answers took " << *shortest << " to " << *longest << " ms over " << timing.answerMs.size() << " frames";
  if (timing.unanswered > 0) text << " (then one went unanswered)";
  text << "; the link waits " << answerWaitMs << " ms. ";
  // Answers past half the wait leave no room for a busy moment of the plotter: a block whose
  // answer misses the wait is sent again, and the transfer may end in doubt.
  if (timing.unanswered == 0 && *longest <= answerWaitMs / 2.0) {
    text << "That is ample.";
    return text.str();
  }
  const int suggested = std::max(answerWaitMs + 500, static_cast<int>(std::ceil(2 * *longest / 500.0)) * 500);
  text << "Set AnswerWait=" << suggested << " in the [Link] section of " << configPath << ".";
  return text.str();
}

PlotterLink::PlotterLink(DeviceDriver& driver, formats::LinkConfig config, std::function<bool()> pump)
    : driver_(driver), config_(config), pump_(std::move(pump)) {
  // Driver failures are shown only until the first link exists; from then on the link reports
  // through its results.
  driver_.errorDisplay = false;
}

bool PlotterLink::Pump() {
  if (cancelled_) return false;
  if (pump_ && !pump_()) cancelled_ = true;
  return !cancelled_;
}

void PlotterLink::Pause(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (!Pump()) return;
    std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(10), end - Clock::now()));
  }
}

void PlotterLink::FindPlotter() {
  deviceIndex = -1;
  driver_.GetFTDeviceCount();
  for (int index = 0; index < driver_.deviceCount; ++index) {
    if (driver_.GetFTDeviceSerialNo(index) != 0) continue;
    if (driver_.serial.compare(0, formats::kPlotterSerial.size(), formats::kPlotterSerial) == 0 && driver_.serial.size() >= formats::kPlotterSerial.size()) {
      deviceIndex = index;
      serial = driver_.serial;
      return;
    }
  }
}

bool PlotterLink::OpenLink() {
  open = false;
  for (int attempt = 0; attempt < config_.openAttempts && !cancelled_; ++attempt) {
    if (deviceIndex >= 0) {
      lastResult = driver_.OpenBySerialNumber(serial);
      if (lastResult == 0) {
        open = true;
        break;
      }
    }
    Pause(config_.openPauseMs);
  }
  if (open) {
    driver_.SetDeviceUSBParameters(32768, 1048576);
    driver_.SetDeviceTimeouts(120000, 120000);
    driver_.SetDeviceResetPipeRetryCount(32000);
    deviceLost_ = false;
    ResetTransfer();
  }
  return open;
}

void PlotterLink::ResetTransfer() {
  frameNumber_ = 0;
  unanswered_.clear();
  inbox_.clear();
  behind_ = doubt_ = false;
  answerTime_ = {};
  lastAnswer_ = Clock::now();
  acceptedBlocks_.clear();
  refusedLate_.clear();
}

void PlotterLink::CloseLink() {
  if (deviceIndex >= 0) driver_.CloseDevice();
  open = false;
}

bool PlotterLink::WriteRaw(std::uint32_t n) {
  const std::uint32_t written = driver_.WriteDevice(n);
  lastResult = static_cast<std::int32_t>(written);
  if (driver_.lastStatus != 0 || written != n) deviceLost_ = true;
  return !deviceLost_;
}

bool PlotterLink::WaitForQueue(std::uint32_t bytes, int waitMs, Clock::duration& waited) {
  const auto start = Clock::now();
  const auto limit = std::chrono::milliseconds(waitMs);
  for (;;) {
    if (!Pump()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (driver_.GetDeviceQueueStatus() != 0 && driver_.queueCount == 0) {
      // A device that cannot even be asked for its queue has gone away.
      deviceLost_ = true;
      return false;
    }
    waited = Clock::now() - start;
    if (driver_.queueCount >= bytes || waited > limit) return true;
  }
}

PlotterLink::Clock::duration PlotterLink::AnswerWait() const {
  const Clock::duration wait = std::chrono::milliseconds(config_.answerWaitMs);
  // With the echo a late answer is known for what it is; waiting as long as the plotter was
  // seen to take spares it blocks sent again, each of which it would answer late as well.
  if (config_.answerEcho && answerTime_ > wait) return answerTime_ + wait;
  return wait;
}

void PlotterLink::Answered(std::deque<Outstanding>::iterator which) {
  const auto now = Clock::now();
  // The plotter answers one frame after the other: its time for this one began when it had
  // answered the one before, or when this one was sent.
  answerTime_ = std::max(answerTime_, now - std::max(which->sent, lastAnswer_));
  lastAnswer_ = now;
  unanswered_.erase(which);
}

std::optional<std::int32_t> PlotterLink::Take(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t frame, std::int32_t block) {
  if (config_.answerEcho) {
    inbox_.insert(inbox_.end(), bytes, bytes + n);
    bool current = false, copyAccepted = false;
    std::int32_t status = -1;
    std::size_t at = 0;
    while (inbox_.size() - at >= formats::kAnswerSize) {
      const std::optional<formats::EchoedAnswer> echo = formats::ReadEcho(inbox_.data() + at, inbox_.size() - at);
      if (!echo) {
        // Bytes before an echoed answer are no answer of a frame (a late handshake
        // acknowledgement, say). Bytes with no echo after them stay until more arrive or the
        // wait ends: an answer the link cannot match is never taken for one (see Exchange).
        const std::uint8_t* found = static_cast<const std::uint8_t*>(
            ::memmem(inbox_.data() + at + formats::kEchoMarkOffset, inbox_.size() - at - formats::kEchoMarkOffset, formats::kEchoMark, sizeof formats::kEchoMark));
        if (!found) break;
        at = static_cast<std::size_t>(found - inbox_.data()) - formats::kEchoMarkOffset;
        continue;
      }
      at += formats::kAnswerSize;
      const auto it = std::find_if(unanswered_.begin(), unanswered_.end(), [&](const Outstanding& o) { return o.frame == echo->frame; });
      if (it == unanswered_.end()) {
        // An answer to a frame never sent, or answered before.
        doubt_ = true;
        continue;
      }
      const std::int32_t owner = it->block;
      // The plotter took the payload for another block than the one sent.
      if (owner >= 0 && echo->status == 1 && echo->block != static_cast<std::uint32_t>(owner)) doubt_ = true;
      Answered(it);
      if (echo->status == 1) acceptedBlocks_.insert(owner);
      if (echo->frame == frame) {
        current = true;
        status = echo->status;
      } else {
        if (echo->status != 1) refusedLate_.insert(owner);
        if (frame != 0 && block >= 0 && owner == block && echo->status == 1) copyAccepted = true;
      }
    }
    inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(at));
    if (copyAccepted) return 1;
    if (current) return status;
    return std::nullopt;
  }
  // Answers without the echo: the plotter answers in order, so the oldest frame still waiting
  // is the one this answer belongs to, whichever frame the link waits for.
  if (!unanswered_.empty()) Answered(unanswered_.begin());
  if (frame == 0) {
    // Found before a send: once a frame was given up on, this is an answer the link did not
    // wait for, and every answer taken since may have belonged to the frame before.
    if (behind_) doubt_ = true;
    return std::nullopt;
  }
  return n > 0 ? std::optional<std::int32_t>(bytes[0]) : std::nullopt;
}

void PlotterLink::Drain() {
  for (int k = 0; k < 16 && driver_.GetDeviceQueueStatus() == 0 && driver_.queueCount > 0; ++k) {
    const std::uint32_t got = driver_.ReadDevice(driver_.queueCount);
    Take(driver_.receive.data(), got, 0, -1);
  }
}

std::int32_t PlotterLink::SendFrame(std::uint8_t command, const std::uint8_t* payload, std::uint32_t length) {
  return Exchange(command, payload, length, -1);
}

std::int32_t PlotterLink::Exchange(std::uint8_t command, const std::uint8_t* payload, std::uint32_t length, std::int32_t block) {
  if (length > DeviceDriver::kTransmitSize || deviceLost_) return -1;
  // What still waits in the queue answered an earlier frame (too late or too short); it must
  // not pass for the answer to this one. A transfer in doubt sends nothing more.
  Drain();
  if (doubt_) return -1;
  std::uint8_t* transmit = driver_.transmit.data();
  std::memcpy(transmit, formats::kFramePreamble, 4);
  std::memcpy(transmit + 4, config_.signature.data(), 4);
  if (!WriteRaw(8)) return -1;
  if (length > 0) std::memmove(transmit, payload, length);
  const std::uint32_t checksum = formats::FrameChecksum(transmit, length);
  if (!WriteRaw(length)) return -1;
  const auto trailer = formats::FrameTrailer(command, checksum);
  std::memcpy(transmit, trailer.data(), trailer.size());
  if (!WriteRaw(static_cast<std::uint32_t>(trailer.size()))) return -1;

  const std::uint32_t frame = ++frameNumber_;
  // Frames outside an upload's blocks get a key of their own, so that a late refusal of one is
  // still known.
  if (block < 0) block = -static_cast<std::int32_t>(std::min<std::uint32_t>(frame, 0x7FFFFFFF));
  lastKey_ = block;
  const auto sent = Clock::now();
  unanswered_.push_back({frame, block, sent});
  for (;;) {
    if (!Pump()) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (driver_.GetDeviceQueueStatus() != 0 && driver_.queueCount == 0) {
      // A device that cannot even be asked for its queue has gone away.
      deviceLost_ = true;
      return -1;
    }
    // With the echo every answer shows that the plotter is working through what it was sent.
    const auto from = config_.answerEcho ? std::max(sent, lastAnswer_) : sent;
    const bool late = Clock::now() - from > AnswerWait();
    if (!late && config_.answerEcho && driver_.queueCount > 0) {
      const std::uint32_t got = driver_.ReadDevice(driver_.queueCount);
      if (const auto status = Take(driver_.receive.data(), got, frame, block)) return *status;
      continue;
    }
    if (!late && !config_.answerEcho && driver_.queueCount >= formats::kAnswerSize) {
      const std::uint32_t got = driver_.ReadDevice(driver_.queueCount);
      return Take(driver_.receive.data(), got, frame, block).value_or(-1);
    }
    if (late) {
      if (config_.answerEcho) {
        if (driver_.queueCount > 0) {
          const std::uint32_t got = driver_.ReadDevice(driver_.queueCount);
          if (const auto status = Take(driver_.receive.data(), got, frame, block)) return *status;
        }
        // Bytes came, but no echoed answer: too short to carry the echo, or without its mark.
        // Nothing the plotter sends can be matched to its frames any more.
        if (!inbox_.empty()) doubt_ = true;
      }
      behind_ = true;
      return -1;
    }
  }
}

bool PlotterLink::SendBlock(std::uint8_t command, const std::uint8_t* payload, std::uint32_t length, std::int32_t block) {
  for (int attempt = 0; attempt < config_.blockAttempts; ++attempt) {
    if (attempt > 0) {
      // A late answer may have accepted an earlier copy meanwhile.
      Drain();
      if (config_.answerEcho && acceptedBlocks_.count(block)) return true;
    }
    if (doubt_) return false;
    const std::int32_t result = Exchange(command, payload, length, block);
    if (deviceLost_ || cancelled_ || doubt_) return false;
    if (result == 1 || (config_.answerEcho && acceptedBlocks_.count(block))) return true;
  }
  return false;
}

bool PlotterLink::Finish() {
  bool refused = false;
  if (!deviceLost_ && !cancelled_) {
    if (config_.answerEcho) {
      // Wait for what the plotter still owes, for as long as it keeps answering.
      // An answer that must come (the last frame of a pattern or an image) gets four waits from
      // its sending at least, as a plotter that has not answered yet may be only slow.
      const auto finalSent = finalKey_ && !unanswered_.empty() ? unanswered_.back().sent : Clock::time_point{};
      while (!unanswered_.empty() && !doubt_) {
        const auto now = Clock::now();
        if (now - std::max(lastAnswer_, unanswered_.back().sent) > AnswerWait() &&
            (!finalKey_ || now - finalSent > 4 * AnswerWait())) {
          break;
        }
        if (!Pump()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (driver_.GetDeviceQueueStatus() != 0 && driver_.queueCount == 0) {
          deviceLost_ = true;
          break;
        }
        if (driver_.queueCount > 0) Take(driver_.receive.data(), driver_.ReadDevice(driver_.queueCount), 0, -1);
      }
      if (inbox_.size() >= formats::kAnswerSize) doubt_ = true;
      for (const std::int32_t block : refusedLate_) refused = refused || acceptedBlocks_.count(block) == 0;
      if (finalKey_ && !acceptedBlocks_.count(*finalKey_)) refused = true;
    } else if (behind_ && !doubt_) {
      // A frame was given up on. A plotter that answered it late still owes that answer: if it
      // comes within twice as long as the plotter took for any answer (storing what it received
      // may hold up the last one), and the wait on top, the answers taken since were a frame
      // behind.
      // A plotter that has not answered the oldest such frame at all gets four waits from its
      // sending; answers later than that are taken for lost.
      auto end = Clock::now() + 2 * answerTime_ + AnswerWait();
      if (!unanswered_.empty()) end = std::max(end, unanswered_.front().sent + 4 * AnswerWait());
      while (Clock::now() < end && !doubt_) {
        if (!Pump()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (driver_.GetDeviceQueueStatus() != 0 && driver_.queueCount == 0) {
          deviceLost_ = true;
          break;
        }
        if (driver_.queueCount > 0) doubt_ = true;
      }
    }
  }
  // Answers still owed now belong to nothing the link will send: one turning up later puts a
  // further upload on this link in doubt.
  unanswered_.clear();
  acceptedBlocks_.clear();
  refusedLate_.clear();
  finalKey_.reset();
  return !doubt_ && !deviceLost_ && !cancelled_ && !refused;
}

AnswerTiming PlotterLink::MeasureAnswers(int count, int measureWaitMs) {
  AnswerTiming timing;
  const int configured = config_.answerWaitMs;
  config_.answerWaitMs = measureWaitMs;
  for (int i = 0; i < count && !deviceLost_ && !cancelled_; ++i) {
    const auto start = Clock::now();
    const std::int32_t status = Exchange(1, nullptr, 0, -1);
    if (status < 0) {
      ++timing.unanswered;
      break;
    }
    timing.answerMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  config_.answerWaitMs = configured;
  unanswered_.clear();
  return timing;
}

namespace {

// Reads `size` bytes at `offset` of an open file; false when it has fewer (a file cut short).
bool ReadAt(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// Opens a regular file for an upload; -1 when it cannot be.
int OpenForUpload(const std::string& path, const char* what, std::uint64_t& size) {
  try {
    return platform::OpenRegularFile(path, what, &size);
  } catch (const platform::FileError&) {
    return -1;
  }
}

}  // namespace

bool PlotterLink::UploadFile(StartMode mode, const std::string& path, const char* kind,
                             bool (PlotterLink::*upload)(StartMode, int, std::uint64_t)) {
  std::uint64_t size = 0;
  const int fd = OpenForUpload(path, kind, size);
  if (fd < 0) return false;
  const bool ok = (this->*upload)(mode, fd, size);
  ::close(fd);
  return ok;
}

bool PlotterLink::UploadJobFile(StartMode mode, const std::string& path) {
  return UploadFile(mode, path, "plot job", &PlotterLink::UploadJob);
}

bool PlotterLink::UploadPatternFile(StartMode mode, const std::string& path) {
  return UploadFile(mode, path, "pattern job", &PlotterLink::UploadPattern);
}

bool PlotterLink::UploadJob(StartMode mode, int fd, std::uint64_t size) {
  progress = 0;
  progressTotal = 100;
  uploaded_ = {};
  // A job is a whole number of blocks: a remainder would never reach the plotter.
  const std::uint64_t blocks = size / formats::kJobUploadBlock;
  // The announcement carries the block count in two bytes; an empty job has nothing to plot.
  if (size % formats::kJobUploadBlock != 0 || blocks == 0 || blocks > 65535) return false;
  uploaded_.total = static_cast<std::int64_t>(blocks);

  // Handshake: the plotter acknowledges a single byte; after the last attempt the upload goes
  // on all the same.
  for (int attempt = 0; attempt < config_.handshakeAttempts; ++attempt) {
    driver_.GetDeviceQueueStatus();
    driver_.transmit[0] = formats::kHandshakeByte;
    if (!WriteRaw(1)) return false;
    Clock::duration waited{};
    if (!WaitForQueue(4, config_.handshakeWaitMs, waited)) return false;
    if (driver_.queueCount >= 4) {
      driver_.ReadDevice(4);
      if (driver_.receive[0] == config_.acknowledge[0] && driver_.receive[1] == config_.acknowledge[1]) break;
    }
  }
  std::fill_n(driver_.receive.begin(), 101, 0);
  std::fill_n(driver_.transmit.begin() + 1, formats::kHandshakeBlockSize - 1, 0);
  driver_.transmit[0] = formats::kHandshakeByte;
  if (!WriteRaw(formats::kHandshakeBlockSize)) return false;

  std::uint8_t announcement[16] = {};
  announcement[0] = static_cast<std::uint8_t>(blocks % 256);
  announcement[1] = static_cast<std::uint8_t>(blocks / 256);
  announcement[4] = static_cast<std::uint8_t>(mode);
  if (Exchange(1, announcement, sizeof announcement, 0) == -1) {
    if (deviceLost_ || cancelled_ || doubt_) return false;
    Drain();
    // Once more; the second result is not checked (with the echo, not at all when a late answer
    // accepted the first).
    if (!doubt_ && !(config_.answerEcho && acceptedBlocks_.count(0))) Exchange(1, announcement, sizeof announcement, 0);
  }
  if (deviceLost_ || cancelled_ || doubt_) return false;

  std::vector<std::uint8_t> block(formats::kJobUploadBlock);
  for (std::uint64_t i = 1; i <= blocks; ++i) {
    if (!ReadAt(fd, (i - 1) * formats::kJobUploadBlock, block.data(), formats::kJobUploadBlock)) return false;
    if (!SendBlock(1, block.data(), formats::kJobUploadBlock, static_cast<std::int32_t>(i))) return false;
    uploaded_.accepted = static_cast<std::int64_t>(i);
    progress = static_cast<std::int32_t>(std::nearbyint(static_cast<double>(i) * 100 / static_cast<double>(blocks)));
    if (!Pump()) return false;
  }
  uploaded_.whole = true;
  // The last block's answer may yet show that the answers were a frame behind.
  return Finish();
}

bool PlotterLink::UploadPattern(StartMode mode, int fd, std::uint64_t size) {
  progress = 0;
  uploaded_ = {};
  std::vector<std::uint8_t> buffer(formats::kPatternUploadBlock);
  if (size < 4096 || !ReadAt(fd, 0, buffer.data(), 4096)) return false;
  const std::int32_t blocks = buffer[13] * 256 + buffer[14];
  const std::int32_t records = buffer[15] * 256 + buffer[16];
  // Only a whole pattern job goes: the plotter reads as many frames as its header says.
  if (!formats::PatternJobIsWhole(std::span<const std::uint8_t>(buffer.data(), 4096), size)) return false;
  progressTotal = blocks;
  uploaded_.total = 2 + 3 * static_cast<std::int64_t>(records) + blocks;
  // Frames go once each. A refusal ends the upload: the plotter does not hold what was sent.
  // No answer in time lets it go on, as long as a later answer shows the plotter is there.
  // The frames after the announcement are the plotter's blocks 0, 1, ... (as its echo counts).
  std::int32_t index = -1, last = -1;
  auto send = [&](std::uint8_t command, std::uint32_t length) {
    last = Exchange(command, buffer.data(), length, index < 0 ? -1 : index);
    ++index;
    if (last > 0) ++uploaded_.accepted;
    return last != 0 && !deviceLost_ && !cancelled_ && !doubt_;
  };
  if (!send(mode == StartMode::OnDevice ? 0xFF : 0xFE, 64)) return false;
  if (!send(1, 4096)) return false;
  std::uint64_t offset = 4096;
  for (const std::uint32_t length : {4096u, 4096u, 2048u}) {
    for (std::int32_t r = 0; r < records; ++r, offset += length) {
      if (!ReadAt(fd, offset, buffer.data(), length)) return false;
      if (!send(1, length)) return false;
    }
  }
  for (std::int32_t b = 1; b <= blocks; ++b, offset += formats::kPatternUploadBlock) {
    if (!ReadAt(fd, offset, buffer.data(), formats::kPatternUploadBlock)) return false;
    if (!send(1, formats::kPatternUploadBlock)) return false;
    progress = b;
    if (!Pump()) return false;
  }
  // The last frame must be accepted, in time or (with the echo) late: a plotter that answered
  // none of the later frames may not be there at all.
  return FinishUpload(last);
}

bool PlotterLink::FinishUpload(std::int32_t lastAnswer) {
  if (lastAnswer < 1) {
    if (!config_.answerEcho) {
      Finish();
      return false;
    }
    finalKey_ = lastKey_;
  }
  uploaded_.whole = Finish();
  if (uploaded_.whole) uploaded_.accepted = uploaded_.total;
  return uploaded_.whole;
}

bool PlotterLink::UploadImage(std::uint8_t command, std::span<const std::uint8_t> image) {
  progress = 0;
  uploaded_ = {};
  uploaded_.total = 2;
  if (image.size() < 64 || image.size() > DeviceDriver::kTransmitSize) return false;
  // The probe: only an outright refusal stops the upload; no answer at all lets it go on, as
  // the image's own answer shows whether the plotter is there.
  const std::int32_t probe = Exchange(command, image.data(), 64, -1);
  if (probe == 0 || deviceLost_ || cancelled_ || doubt_) return false;
  if (probe > 0) ++uploaded_.accepted;
  const std::int32_t result = Exchange(command, image.data(), static_cast<std::uint32_t>(image.size()), -1);
  if (result == 0 || deviceLost_ || cancelled_ || doubt_) return false;
  return FinishUpload(result);
}

}  // namespace console
