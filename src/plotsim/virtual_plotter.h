#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "console/plotter_link.h"
#include "platform/files.h"

namespace plotsim {

// What the virtual plotter is and how it misbehaves on purpose.
struct PlotterOptions {
  std::string serial{formats::kPlotterSerial};
  std::string storeDirectory = ".";
  std::array<std::uint8_t, 4> signature = formats::LinkConfig{}.signature;
  std::array<std::uint8_t, 2> acknowledge = formats::LinkConfig{}.acknowledge;
  bool noAcknowledge = false;       // never acknowledge the job handshake
  int silentAfter = -1;             // answer this many frames of a connection, then none (-1: always)
  int refuseBlock = 0;              // refuse this job block (1-based; 0: none)
  int refuseTimes = -1;             // ... this many times (-1: every time)
  bool refuseAnnouncement = false;  // refuse job announcements and upload probes
  int answerDelayMs = 0;            // wait this long before every answer
  int withholdAnswer = -1;          // never answer this frame of a connection (1-based; -1: none)
  int echoFrameShift = 0;           // echo this much added to the frame number (answers for the wrong frame)
  int disconnectAfter = -1;         // hang up on receiving this frame of a connection (-1: never)
  int answerBytes = 20;             // length of an answer
  int quietMs = 50;                 // a lone handshake byte is one that nothing follows for this long
  int stallMs = 5000;               // a frame that stops arriving for this long is abandoned
  bool echo = true;                 // answers echo the frame number and block index
  int idleTimeoutMs = 60000;        // drop a connection that sends nothing for this long (0: never)
};

// A file the plotter received whole.
struct StoredFile {
  std::string kind;  // "job", "pattern", "firmware", "encoder"
  std::string path;
  std::uint64_t bytes = 0;
};

// The plotter's side of the USB link: reads the byte stream of one connection, checks every
// frame (preamble, signature, checksum, trailer) and reports what is wrong, answers as the
// console expects, and stores each job, pattern job, firmware image and encoder table it
// receives whole, byte for byte, in the store directory.
class VirtualPlotter {
 public:
  VirtualPlotter(PlotterOptions options, std::ostream& log, std::ostream& problems);
  ~VirtualPlotter();

  // Serves one connection (a connected stream socket) until the peer hangs up, the plotter
  // hangs up on purpose, or `stopFd` becomes readable.
  void Serve(int fd, int stopFd);

  std::vector<StoredFile> Stored() const;
  int ProblemCount() const;
  int FramesReceived() const;

 private:
  class Input;
  enum class Session { Idle, Handshaken, Job, Firmware, Encoder, PatternAnnounced, Pattern };

  // Handles one whole frame; the status to answer.
  int Frame(std::uint8_t command, const std::uint8_t* payload, std::size_t length, bool sound);
  int StartSession(std::uint8_t command, const std::uint8_t* payload, std::size_t length, bool sound);
  void Abandon(const std::string& why);
  std::unique_ptr<platform::AtomicFile> NewFile(const std::string& kind, const char* extension);
  // The upload of `kind` is complete: the file is kept before the answer goes out.
  void Finished(const std::string& kind);
  // False when the file could not be stored (the last frame is then refused).
  bool Keep(const std::string& kind);
  // A job block sent again after its answer was missed (withheld, cut short or too late).
  bool Resent(const std::uint8_t* payload, std::size_t length);
  void Answer(Input& in, int fd, int status, int frame);
  void Problem(const std::string& text);
  std::size_t PatternExpected(std::uint32_t index) const;

  PlotterOptions options_;
  std::ostream& log_;
  std::ostream& problems_;
  mutable std::mutex mutex_;
  std::vector<StoredFile> stored_;
  int problemCount_ = 0;
  int frames_ = 0;
  int connectionFrames_ = 0, connectionAnswered_ = 0;
  // The console cannot have taken the last answer: none went out, it was too short, or the
  // console had begun its next frame before it went out (it gave up waiting). Its next frame is
  // then a re-send of the same block; any other frame is new, whatever its bytes.
  bool lastAnswerMissed_ = false;
  std::vector<std::uint8_t> lastBlock_;
  std::string pendingKeep_;
  std::string inspectPath_;  // a job or pattern job just stored, checked once it is answered
  std::string inspectKind_;  // "job" or "pattern"
  int refusals_ = 0;
  long long sequence_ = 0;
  std::uint32_t answerBlock_ = 0;  // the block index the answer echoes

  Session session_ = Session::Idle;
  std::unique_ptr<platform::AtomicFile> file_;
  std::string storeError_;  // why the current file could not be made
  std::uint32_t expectedBlocks_ = 0, receivedBlocks_ = 0;
  int jobMode_ = 0;
  std::uint32_t patternBlocks_ = 0, patternRecords_ = 0, patternFrames_ = 0;
};

// Listens on a Unix socket and serves one connection after another, greeting each with
// "PLOTSIM <serial>".
class Server {
 public:
  Server(PlotterOptions options, std::ostream& log, std::ostream& problems);
  ~Server();

  // Binds the socket (replacing a stale socket file; refusing when another plotter listens
  // there). Throws std::runtime_error.
  void Listen(const std::string& socketPath);
  // Serves until Stop.
  void Run();
  // Asks Run to return; safe from other threads and from signal handlers.
  void Stop();

  VirtualPlotter& Plotter() { return plotter_; }

 private:
  VirtualPlotter plotter_;
  std::string serial_;
  std::string socketPath_;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
};

}  // namespace plotsim
