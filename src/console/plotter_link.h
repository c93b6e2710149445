#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "console/device_driver.h"
#include "formats/link_config.h"
#include "formats/link_frame.h"
#include "console/plot_action.h"

namespace console {

// What a few status queries found out about the plotter's answer time.
struct AnswerTiming {
  std::vector<double> answerMs;  // one per query answered, in order
  int unanswered = 0;            // queries without an answer within the measuring wait
};
// The advice for `plotter.ini` from a measurement against the link's wait: one line.
std::string AnswerWaitAdvice(const AnswerTiming& timing, int answerWaitMs, const std::string& configPath);

// The link to the plotter: finds it among the FTDI devices, opens it, sends framed commands and
// waits for the plotter's answer, and uploads whole files in blocks while publishing progress.
// Waiting loops call `pump` (the front end's chance to show progress); when it returns false
// the transfer stops.
class PlotterLink {
 public:
  PlotterLink(DeviceDriver& driver, formats::LinkConfig config = {}, std::function<bool()> pump = {});

  void FindPlotter();
  bool OpenLink();
  void CloseLink();
  // Sends one frame and waits for the answer: the plotter's status byte, or -1 when no full
  // answer came in time (or the device is gone).
  std::int32_t SendFrame(std::uint8_t command, const std::uint8_t* payload, std::uint32_t length);
  // Sends the plot job held open in `fd` (`size` bytes, read from offset 0 whatever the
  // descriptor's position), to start in `mode`: the bytes sent are the bytes of that open file,
  // whatever happens to its name meanwhile. False when the file cannot be read, is no whole
  // number of blocks, the plotter refuses a block time after time, the device is lost, or the
  // transfer is in doubt.
  [[nodiscard]] bool UploadJob(StartMode mode, int fd, std::uint64_t size);
  // Sends the pattern job held open in `fd`: the announcement (0xFF to start on the device,
  // 0xFE to start directly) with the header's first 64 bytes, then the header, the three
  // tables and the line blocks, each in one frame. An unanswered frame is tolerated only while
  // a later frame's answer shows the plotter is there: the last frame must be accepted. False
  // when the file is not a whole pattern job, the plotter refuses a frame, answers nothing at
  // the end, the device is lost, or the transfer is in doubt.
  [[nodiscard]] bool UploadPattern(StartMode mode, int fd, std::uint64_t size);
  // Sends a firmware image (command 0) or an encoder table (command 1): a probe frame with the
  // first 64 bytes, then the whole image in one frame. The probe may go unanswered; the image
  // must be accepted (in time, or with the echo late). False when the plotter refuses a frame,
  // never accepts the image, the device is lost, or the transfer is in doubt.
  [[nodiscard]] bool UploadImage(std::uint8_t command, std::span<const std::uint8_t> image);
  // The same for a file named by its path (opened once, as a regular file).
  [[nodiscard]] bool UploadJobFile(StartMode mode, const std::string& path);
  [[nodiscard]] bool UploadPatternFile(StartMode mode, const std::string& path);
  // Ends the transfers of this link: waits for answers the plotter still owes and settles
  // whether what it answered can be trusted. False when the transfer is in doubt, the device
  // was lost or the plotter refused a block in a late answer. The uploads call it themselves;
  // callers that send frames of their own call it before CloseLink.
  bool Finish();
  // Sends `count` status queries (frames without payload, which the plotter answers without
  // acting on them) one after another and measures how long each answer takes, waiting up to
  // `measureWaitMs` for each.
  AnswerTiming MeasureAnswers(int count, int measureWaitMs);
  std::pair<std::int32_t, std::int32_t> GetProgress() const { return {progress, progressTotal}; }
  // How far the last upload came: its blocks (job blocks, or the frames of a pattern job) that
  // the plotter accepted, out of how many; `whole` once the last one was accepted.
  struct UploadCount {
    std::int64_t accepted = 0, total = 0;
    bool whole = false;
  };
  UploadCount Uploaded() const { return uploaded_; }

  // The device stopped taking bytes or answering queries (unplugged, or the peer hung up).
  bool DeviceLost() const { return deviceLost_; }
  // The front end asked the transfer to stop.
  bool Cancelled() const { return cancelled_; }
  // After a frame had to be given up for want of an answer, an answer turned up that the link
  // did not wait for (or an echo did not fit): what the plotter took cannot be known.
  bool InDoubt() const { return doubt_; }

  std::int32_t deviceIndex = -1;
  std::string serial;
  std::int32_t lastResult = 0;
  bool open = false;
  std::int32_t progress = 0;
  std::int32_t progressTotal = 100;

 private:
  // After the last frame: with no answer to it in time only the echo can still credit it late;
  // records the upload whole or not and returns which.
  bool FinishUpload(std::int32_t lastAnswer);
  // Opens the file of a `kind` ("plot job") and sends it with `upload`.
  bool UploadFile(StartMode mode, const std::string& path, const char* kind,
                  bool (PlotterLink::*upload)(StartMode, int, std::uint64_t));
  using Clock = std::chrono::steady_clock;
  // A frame whose answer has not come yet.
  struct Outstanding {
    std::uint32_t frame;
    std::int32_t block;  // -1: a frame sent through SendFrame, whose block is not checked
    Clock::time_point sent;
  };

  bool Pump();
  // Sends one frame of block `block` and waits for its answer. With the echo, an earlier copy of
  // the same block that the plotter accepted late counts as this one's acceptance.
  std::int32_t Exchange(std::uint8_t command, const std::uint8_t* payload, std::uint32_t length, std::int32_t block);
  // Takes what waits in the receive queue before a send: answers to earlier frames.
  void Drain();
  // Sorts answer bytes that arrived; the status for `frame` (block `block`) when they answer it.
  std::optional<std::int32_t> Take(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t frame, std::int32_t block);
  void Answered(std::deque<Outstanding>::iterator which);
  // How long to wait for an answer: the configured wait, or longer once the echo showed that
  // the plotter answers later than that.
  Clock::duration AnswerWait() const;
  // A block sent again and again until the plotter accepts it; false when it never did.
  bool SendBlock(std::uint8_t command, const std::uint8_t* payload, std::uint32_t length, std::int32_t block);
  void ResetTransfer();
  // Writes the first n bytes of the transmit buffer; false (and the device lost) when the
  // device refused them.
  bool WriteRaw(std::uint32_t n);
  // Waits until the receive queue holds `bytes` or `waitMs` passed; false when cancelled or lost.
  bool WaitForQueue(std::uint32_t bytes, int waitMs, std::chrono::steady_clock::duration& waited);
  void Pause(int ms);

  DeviceDriver& driver_;
  formats::LinkConfig config_;
  std::function<bool()> pump_;
  bool deviceLost_ = false;
  bool cancelled_ = false;

  // The state of the answers since the link was opened.
  std::uint32_t frameNumber_ = 0;       // frames sent
  std::deque<Outstanding> unanswered_;  // oldest first
  std::vector<std::uint8_t> inbox_;     // echoed answer bytes short of a whole answer
  bool behind_ = false;                 // an answer did not come in time
  bool doubt_ = false;
  Clock::duration answerTime_{};        // the longest the plotter took to answer
  Clock::time_point lastAnswer_{};      // when the last answer came (or the link opened)
  std::set<std::int32_t> acceptedBlocks_, refusedLate_;  // as the echo told
  UploadCount uploaded_;
  std::int32_t lastKey_ = 0;                // the key of the last frame sent
  std::optional<std::int32_t> finalKey_;    // a frame Finish must see accepted (echo)
};

}  // namespace console
