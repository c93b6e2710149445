/*
 * Tests the console's plotter link end to end against a simulated plotter run by RunningPlotter:
 * frame checksums, trailers and echo answers, driver error texts, the link profile, device
 * discovery, and job, pattern, firmware and encoder-table uploads. Most tests build either a
 * ConsoleWindow or a DeviceDriver and PlotterLink on the simulator's device. They call FindPlotter
 * before OpenLink, upload, and then compare what the plotter stored, logged and reported as
 * problems with what was sent. The fault tests set PlotterOptions so that the plotter refuses,
 * withholds, delays or cuts its answers. They run their cases on parallel threads, each with its
 * own plotter, and check the operator's message and whether the transfer ended sent, failed or in
 * doubt.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "console/console_window.h"
#include "console/device_driver.h"
#include "formats/pattern_job.h"
#include "console/plotter_link.h"
#include "platform/files.h"
#include "platform/profile_file.h"
#include "plotter_fixture.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace console {
namespace {

using plotsim_test::QuickLink;
using plotsim_test::RandomBytes;
using plotsim_test::RunningPlotter;
using plotsim_test::WriteSmallJob;
using testing_support::ScriptedInteraction;
using testing_support::TempDir;

// FrameChecksum adds the payload bytes: 'a'+'b'+'c' = 97+98+99 = 294, and an empty payload sums to
// 0 even with a null pointer.
TEST(Frame, ChecksumAndTrailer) {
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(294u, formats::FrameChecksum(abc, 3));
  EXPECT_EQ(0u, formats::FrameChecksum(nullptr, 0));
  // Four 0xFF bytes give 4 x 255 = 1020.
  const std::uint8_t payload[] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(1020u, formats::FrameChecksum(payload, 4));  // bytes count as unsigned
  // The 25-byte trailer is the command byte, then the checksum big-endian in four bytes (294 =
  // 0x00000126), then the twenty fixed bytes 5 to 24.
  const auto trailer = formats::FrameTrailer(1, 294);
  const std::array<std::uint8_t, 25> expected = {1, 0x00, 0x00, 0x01, 0x26, 5,  6,  7,  8,  9,  10, 11, 12,
                                                 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  EXPECT_EQ(expected, trailer);

  // The 20-byte echo answer is the first field's byte, the frame and block numbers each big-endian
  // in four bytes (258 = 0x00000102), the mark 'ECHO' and seven zero bytes: 1 + 4 + 4 + 4 + 7 =
  // 20.
  const auto answer = formats::EchoAnswer({1, 0x01020304, 258});
  EXPECT_EQ((std::array<std::uint8_t, 20>{1, 1, 2, 3, 4, 0, 0, 1, 2, 'E', 'C', 'H', 'O', 0, 0, 0, 0, 0, 0, 0}), answer);
  const auto echo = formats::ReadEcho(answer.data(), answer.size());
  ASSERT_TRUE(echo);
  EXPECT_EQ(0x01020304u, echo->frame);
  EXPECT_EQ(258u, echo->block);
  // ReadEcho returns nothing for an answer one byte short of 20, and nothing for 20 bytes without
  // the mark.
  EXPECT_FALSE(formats::ReadEcho(answer.data(), 19));
  std::array<std::uint8_t, 20> plain{1};
  EXPECT_FALSE(formats::ReadEcho(plain.data(), plain.size()));
}

TEST(DriverLayer, ErrorTextsAndTheDisplayFlag) {
  struct Case {
    const char* operation;
    int status;
    const char* text;
  };
  // The expected texts are exact, separators included: statuses 1 and 17 put ' - ' after the
  // operation, 8 and 9 a single space, and status 18 yields an empty text.
  const Case cases[] = {
      {"FT_Read", 1, "FT_Read - Invalid handle..."},
      {"FT_Write", 8, "FT_Write Device not opened for erase..."},
      {"FT_SetUSBParameters ", 9, "FT_SetUSBParameters  Device not opened for write..."},
      {"GetFTDeviceCount", 17, "GetFTDeviceCount - Other error ..."},
      {"FT_Close", 18, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, DeviceDriver::FtErrorText(c.operation, c.status)) << c.status;

  // Failures are shown until the first link exists, and never after.
  ScriptedInteraction ui;
  // With no device, GetFTDeviceCount reports its failure as 'Device not found' through the
  // scripted UI, whose messages are counted below.
  DeviceDriver driver(nullptr, ui);
  driver.GetFTDeviceCount();
  ASSERT_EQ(1u, ui.messages.size());
  EXPECT_EQ("GetFTDeviceCount - Device not found...", ui.messages[0]);
  // Status 0 adds no message, so the count stays at one.
  driver.ShowFtError("FT_Read", 0);
  EXPECT_EQ(1u, ui.messages.size());
  // Once a PlotterLink exists, the failing count and FindPlotter add no message, and FindPlotter
  // leaves deviceIndex at -1 when it finds nothing.
  PlotterLink link(driver, QuickLink());
  driver.GetFTDeviceCount();
  link.FindPlotter();
  EXPECT_EQ(1u, ui.messages.size());
  EXPECT_EQ(-1, link.deviceIndex);
}

TEST(LinkConfiguration, ProfileOverridesTheDefaultsAndBadValuesKeepThem) {
  TempDir dir;
  // These default timings in milliseconds and attempt counts are what any missing or rejected
  // profile value falls back to.
  const formats::LinkConfig defaults;
  EXPECT_EQ(3000, defaults.answerWaitMs);
  EXPECT_EQ(5000, defaults.handshakeWaitMs);
  EXPECT_EQ(1000, defaults.openPauseMs);
  EXPECT_EQ(5, defaults.openAttempts);
  EXPECT_EQ(10, defaults.handshakeAttempts);

  std::vector<std::string> problems;
  // A profile file that does not exist is not a problem: every field keeps its default.
  const formats::LinkConfig missing = formats::LoadLinkConfig(dir.File("none.ini"), &problems);
  EXPECT_EQ(defaults.signature, missing.signature);
  EXPECT_TRUE(problems.empty());

  // Section and key names are written in mixed case and still read back, and Acknowledge is read
  // as hex without regard to case: 'a55A' gives 0xA5 0x5A.
  platform::ProfileFile file(dir.File("plotter.ini"));
  file.WriteString("link", "signature", "ABCD");
  file.WriteString("Link", "Acknowledge", "a55A");
  file.WriteInteger("Link", "AnswerWait", 250);
  // BlockAttempts=0 and HandshakeWait=soon are both rejected, keep their defaults and make the two
  // problems counted below.
  file.WriteInteger("Link", "BlockAttempts", 0);
  file.WriteString("Link", "HandshakeWait", "soon");
  file.WriteInteger("Link", "AnswerEcho", 1);
  const formats::LinkConfig read = formats::LoadLinkConfig(dir.File("plotter.ini"), &problems);
  EXPECT_EQ((std::array<std::uint8_t, 4>{'A', 'B', 'C', 'D'}), read.signature);
  EXPECT_EQ((std::array<std::uint8_t, 2>{0xA5, 0x5A}), read.acknowledge);
  EXPECT_EQ(250, read.answerWaitMs);
  EXPECT_EQ(defaults.blockAttempts, read.blockAttempts);
  EXPECT_EQ(defaults.handshakeWaitMs, read.handshakeWaitMs);
  EXPECT_FALSE(defaults.answerEcho);
  EXPECT_TRUE(read.answerEcho);
  EXPECT_EQ(2u, problems.size());

  // Seven characters do not fit the four-byte signature and 'G' is no hex digit, so both fall
  // back; the count is 4 because the two earlier bad values are still in the file.
  file.WriteString("Link", "Signature", "TOOLONG");
  file.WriteString("Link", "Acknowledge", "7G06");
  problems.clear();
  const formats::LinkConfig bad = formats::LoadLinkConfig(dir.File("plotter.ini"), &problems);
  EXPECT_EQ(defaults.signature, bad.signature);
  EXPECT_EQ(defaults.acknowledge, bad.acknowledge);
  EXPECT_EQ(4u, problems.size());
}

TEST(Connection, TheStatusWantsTheExactSerialTransfersTakeItsPrefix) {
  struct Case {
    const char* serial;
    bool connected;  // the main window's check
    bool found;      // FindPlotter
  };
  // The window's status check wants the exact serial, while FindPlotter also takes a serial that
  // starts with it: 'LP40950-B' is found but shows as not connected, and neither the shorter
  // 'LP4095' nor the lowercase 'lp40950' is found.
  for (const Case c : {Case{"LP40950", true, true}, Case{"LP40950-B", false, true}, Case{"LP4095", false, false},
                       Case{"lp40950", false, false}}) {
    plotsim::PlotterOptions options;
    options.serial = c.serial;
    RunningPlotter plotter(options);
    ScriptedInteraction ui;
    // Each case has its own simulator, window and link, so one serial's connection cannot affect
    // the next.
    ConsoleWindow root(ui, plotter.dir.Path());
    root.UseDevice(plotter.Device());
    root.Show();
    EXPECT_EQ(c.connected, root.statusText == kConnected) << c.serial;
    EXPECT_EQ(std::string(c.connected ? kConnected : kNotConnectedStatus), root.statusText);

    DeviceDriver driver(plotter.Device(), ui);
    PlotterLink link(driver, QuickLink());
    link.FindPlotter();
    EXPECT_EQ(c.found ? 0 : -1, link.deviceIndex) << c.serial;
    // OpenLink succeeds exactly when FindPlotter chose an index.
    EXPECT_EQ(c.found, link.OpenLink()) << c.serial;
  }
}

TEST(Connection, WithoutAPlotterTransfersSayItIsNotConnected) {
  TempDir dir;
  WriteSmallJob(dir.File("job.ljb"));
  ScriptedInteraction ui;
  ConsoleWindow root(ui, dir.Path());
  root.linkConfig = QuickLink();
  // No simulator listens on this socket path, so the device finds no plotter.
  root.UseDevice(platform::MakeSocketFtdiDevice(dir.File("nobody.sock")));
  root.Show();
  EXPECT_EQ(std::string(kNotConnectedStatus), root.statusText);
  EXPECT_FALSE(root.UploadJob(console::StartMode::OnDevice, dir.File("job.ljb")));
  EXPECT_EQ(std::string(kNotConnected), ui.LastMessage());
  // The window still creates its link, but the link is never opened.
  ASSERT_NE(nullptr, root.Link());
  EXPECT_FALSE(root.Link()->open);
}

TEST(JobUpload, TheJobArrivesWholeWithItsStartModeAndTheGaugeFollowsTheBlocks) {
  RunningPlotter plotter;
  const std::string job = plotter.dir.File("lastplot.ljb");
  WriteSmallJob(job);
  const auto sent = platform::ReadFileBytes(job);
  // WriteSmallJob writes five upload blocks of 262144 bytes each.
  ASSERT_EQ(5u * 262144, sent.size());

  ScriptedInteraction ui;
  std::vector<double> gauge;
  // Only changes of the gauge are kept, so a fraction reported several times counts once;
  // returning true lets the transfer go on.
  ui.onProgress = [&](double f) {
    if (gauge.empty() || gauge.back() != f) gauge.push_back(f);
    return true;
  };
  ConsoleWindow root(ui, plotter.dir.Path());
  root.linkConfig = QuickLink();
  root.UseDevice(plotter.Device());
  ui.files = {job};
  // The upload asks for its start mode through a modal dialog, and choosing StartDirect is what
  // the log's 'start direct' checks.
  ui.onModal = [&](platform::ModalDialog& d) {
    auto& out = dynamic_cast<UploadStartDialog&>(d);
    EXPECT_EQ("Transfer file : " + job, out.caption);
    return out.StartDirect();
  };
  EXPECT_TRUE(root.UploadJobFromDisk());
  EXPECT_EQ(std::string(kTransferred), ui.LastMessage());
  // With five blocks the gauge must pass through each k/5 fraction.
  for (double step : {0.2, 0.4, 0.6, 0.8, 1.0}) {
    EXPECT_NE(gauge.end(), std::find(gauge.begin(), gauge.end(), step)) << step;
  }
  const auto stored = plotter.Stored();
  ASSERT_EQ(1u, stored.size());
  EXPECT_EQ("job", stored[0].kind);
  // The plotter's stored copy must equal the file byte for byte.
  EXPECT_EQ(sent, platform::ReadFileBytes(stored[0].path));
  EXPECT_NE(std::string::npos, plotter.Log().find("5 blocks, start direct"));
  EXPECT_EQ("", plotter.Problems());

  // Cancelling the file dialog or the start-mode dialog sends nothing.
  ui.files.clear();
  // With no file offered, the upload returns false before any dialog.
  EXPECT_FALSE(root.UploadJobFromDisk());
  ui.files = {job};
  // A modal that returns false cancels at the start-mode step, and the plotter still holds only
  // the first job.
  ui.onModal = [](platform::ModalDialog&) { return false; };
  EXPECT_FALSE(root.UploadJobFromDisk());
  EXPECT_EQ(1u, plotter.Stored().size());
}

TEST(JobUpload, AnnouncementAndProgressFollowTheBlockCount) {
  RunningPlotter plotter;
  ScriptedInteraction ui;
  const auto one = RandomBytes(262144, 3);
  const auto eight = RandomBytes(8 * 262144, 4);
  platform::WriteFileAtomically(plotter.dir.File("one.ljb"), one);
  platform::WriteFileAtomically(plotter.dir.File("eight.ljb"), eight);
  platform::WriteFileAtomically(plotter.dir.File("empty.ljb"), std::vector<std::uint8_t>(1000, 0));
  DeviceDriver driver(plotter.Device(), ui);
  std::vector<int> progress;
  // The progress callback needs the link it is handed to, so it reaches that link through a
  // pointer set right after construction.
  PlotterLink* running = nullptr;
  PlotterLink link(driver, QuickLink(), [&] {
    const int p = running->GetProgress().first;
    if (progress.empty() || progress.back() != p) progress.push_back(p);
    return true;
  });
  running = &link;
  link.FindPlotter();
  ASSERT_TRUE(link.OpenLink());
  // A one-block job ends with both members of GetProgress at 100.
  EXPECT_TRUE(link.UploadJobFile(console::StartMode::OnDevice, plotter.dir.File("one.ljb")));
  EXPECT_EQ(100, link.GetProgress().first);
  EXPECT_EQ(100, link.GetProgress().second);
  progress.clear();
  // With eight blocks the odd steps give 12.5, 37.5, 62.5 and 87.5, which round to 12, 38, 62 and
  // 88.
  EXPECT_TRUE(link.UploadJobFile(console::StartMode::Direct, plotter.dir.File("eight.ljb")));
  // i / 8 x 100 rounded, halves to even.
  EXPECT_EQ((std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88, 100}), progress);
  // Less than a block is nothing to plot.
  EXPECT_FALSE(link.UploadJobFile(console::StartMode::OnDevice, plotter.dir.File("empty.ljb")));
  // Only the one-block and eight-block jobs were stored; the 1000-byte file, smaller than one
  // block, left nothing on the plotter.
  const auto stored = plotter.Stored();
  ASSERT_EQ(2u, stored.size());
  EXPECT_EQ(one, platform::ReadFileBytes(stored[0].path));
  EXPECT_EQ(eight, platform::ReadFileBytes(stored[1].path));
  const std::string log = plotter.Log();
  EXPECT_NE(std::string::npos, log.find("job announced: 1 blocks, start on device"));
  EXPECT_NE(std::string::npos, log.find("job announced: 8 blocks, start direct"));
}

// A transfer that failed leaves its link open; the next command still finds the plotter.
TEST(JobUpload, AFailedTransferDoesNotStandInTheWayOfTheNext) {
  plotsim::PlotterOptions options;
  // refuseBlock = 1 makes the plotter refuse the first block each time, so the job fails with 0 of
  // 5 blocks taken, as its problem report says.
  options.refuseBlock = 1;
  RunningPlotter plotter(options);
  WriteSmallJob(plotter.dir.File("job.ljb"));
  platform::WriteFileAtomically(plotter.dir.File("fw.bin"), RandomBytes(262144, 5));
  ScriptedInteraction ui;
  ConsoleWindow root(ui, plotter.dir.Path());
  root.linkConfig = QuickLink();
  root.UseDevice(plotter.Device());
  EXPECT_FALSE(root.UploadJob(console::StartMode::OnDevice, plotter.dir.File("job.ljb")));
  EXPECT_EQ(std::string(kCommunicationError), ui.LastMessage());
  // UploadServiceImage takes the file path directly, with no dialog, through the same window right
  // after the failure.
  EXPECT_TRUE(root.UploadServiceImage(ServiceImage::Firmware, plotter.dir.File("fw.bin")));
  EXPECT_EQ(std::string(kFirmwareTransferred), ui.LastMessage());
  ASSERT_EQ(1u, plotter.Stored().size());
  EXPECT_NE(std::string::npos, plotter.Problems().find("job abandoned after 0 of 5 blocks"));
}

TEST(PatternAndServiceUploads, PatternFirmwareAndEncoderTableArriveWhole) {
  RunningPlotter plotter;
  ScriptedInteraction ui;
  // A sound pattern job of R = 2 records and B = 1 MiB of line data (the plotter checks it).
  {
    formats::PatternLineStore store;
    formats::PatternHeader header{};
    // Thirty lines of 200 values, each (c + i) / 7 mod 16 and so always in 0..15, are coded and
    // added to the store.
    std::vector<std::uint8_t> values(200), coded;
    for (int i = 0; i < 30; ++i) {
      for (std::size_t c = 0; c < values.size(); ++c) values[c] = static_cast<std::uint8_t>((c + static_cast<std::size_t>(i)) / 7 % 16);
      coded.clear();
      store.AddLine(coded, formats::CodePatternLine(values.data(), 190, coded), 3);
    }
    // The header gets the width and line count, the marks, and the coded stream's size before the
    // file is written with 2 records.
    formats::PatternHeaderFields::SetSize(header, 200, store.Count());
    formats::PatternHeaderFields::SetMarks(header);
    formats::PatternHeaderFields::SetCounts(header, store.Stream().size(), store.Count());
    formats::WritePatternFile(plotter.dir.File("align.lpj"), header, store, 2, store.Count(), formats::LightCorrections{});
  }
  const std::vector<std::uint8_t> pattern = platform::ReadFileBytes(plotter.dir.File("align.lpj"));
  // One 4096-byte header, 2 records of 4096 + 4096 + 2048 bytes and 1 MiB of line data make 4096 +
  // 20480 + 1048576 = 1073152 bytes.
  ASSERT_EQ(4096u + 2 * (4096 + 4096 + 2048) + 1048576, pattern.size());
  const auto firmware = RandomBytes(262144, 8);
  // A firmware image is 262144 bytes and an encoder table 524288 bytes, the sizes the next test
  // requires.
  const auto encoder = RandomBytes(524288, 9);
  platform::WriteFileAtomically(plotter.dir.File("fw.bin"), firmware);
  platform::WriteFileAtomically(plotter.dir.File("enc.err"), encoder);

  ConsoleWindow root(ui, plotter.dir.Path());
  root.linkConfig = QuickLink();
  root.UseDevice(plotter.Device());
  {
    DeviceDriver driver(plotter.Device(), ui);
    // The pattern goes through a PlotterLink of its own, closed again before the window's service
    // uploads open theirs on the same plotter.
    PlotterLink link(driver, QuickLink());
    link.FindPlotter();
    ASSERT_TRUE(link.OpenLink());
    EXPECT_TRUE(link.UploadPatternFile(console::StartMode::OnDevice, plotter.dir.File("align.lpj")));
    // After a pattern upload, GetProgress reads (1, 1).
    EXPECT_EQ(std::make_pair(1, 1), link.GetProgress());
    link.CloseLink();
  }
  ui.files = {plotter.dir.File("fw.bin")};
  EXPECT_TRUE(root.UpdateFirmware());
  EXPECT_EQ(std::string(kFirmwareTransferred), ui.LastMessage());
  ui.files = {plotter.dir.File("enc.err")};
  EXPECT_TRUE(root.UploadEncoderTable());
  EXPECT_EQ(std::string(kEncoderTransferred), ui.LastMessage());

  const auto stored = plotter.Stored();
  // The plotter files the three uploads in order and tags each one with its kind.
  ASSERT_EQ(3u, stored.size());
  EXPECT_EQ("pattern", stored[0].kind);
  EXPECT_EQ(pattern, platform::ReadFileBytes(stored[0].path));
  EXPECT_EQ("firmware", stored[1].kind);
  EXPECT_EQ(firmware, platform::ReadFileBytes(stored[1].path));
  EXPECT_EQ("encoder", stored[2].kind);
  EXPECT_EQ(encoder, platform::ReadFileBytes(stored[2].path));
  EXPECT_EQ("", plotter.Problems());
}

TEST(PatternAndServiceUploads, ImagesOfTheWrongSizeAreRefusedBeforeAnythingIsSent) {
  RunningPlotter plotter;
  ScriptedInteraction ui;
  ConsoleWindow root(ui, plotter.dir.Path());
  root.linkConfig = QuickLink();
  root.UseDevice(plotter.Device());
  struct Case {
    std::size_t size;
    ServiceImage kind;
    std::string_view message;
  };
  // Firmware must be exactly 262144 bytes, so one byte more or less, or the encoder size, is
  // refused; an encoder table must be 524288 bytes, so neither 262144 nor 0 will do.
  for (const Case& c : {Case{262143, ServiceImage::Firmware, kBadFirmware}, Case{262145, ServiceImage::Firmware, kBadFirmware},
                        Case{524288, ServiceImage::Firmware, kBadFirmware}, Case{262144, ServiceImage::EncoderTable, kBadEncoderTable},
                        Case{0, ServiceImage::EncoderTable, kBadEncoderTable}}) {
    platform::WriteFileAtomically(plotter.dir.File("image"), std::vector<std::uint8_t>(c.size, 0x5A));
    EXPECT_FALSE(root.UploadServiceImage(c.kind, plotter.dir.File("image")));
    EXPECT_EQ(std::string(c.message), ui.LastMessage()) << c.size;
  }
  // A missing file is reported with its name in the message.
  EXPECT_FALSE(root.UploadServiceImage(ServiceImage::Firmware, plotter.dir.File("missing.bin")));
  EXPECT_NE(std::string::npos, ui.LastMessage().find("missing.bin"));
  // Frames() counts the frames the plotter received, so 0 means every refusal came before anything
  // was sent.
  EXPECT_EQ(0, plotter.Frames());
}

// How a transfer ended, as the operator sees it.
enum class Outcome { Sent, Failed, InDoubt };

// The link's wait in the fault table; the plotter's delays keep the proportions of answers 3.1 s,
// 5 s and 10 s late against the product's 3 s.
constexpr int kWait = 500;  // wide enough for a busy machine running the cases side by side

// Uses QuickLink's settings with the answer wait cut to kWait and the echo switched as asked.
formats::LinkConfig FaultLink(bool echo) {
  formats::LinkConfig config = QuickLink();
  config.answerWaitMs = kWait;
  config.answerEcho = echo;
  return config;
}

using Misbehave = void (*)(plotsim::PlotterOptions&);

// Misbehave is a plain function pointer, so the case tables pass captureless lambdas that set
// their faults on fresh options.
plotsim::PlotterOptions FaultPlotter(Misbehave set) {
  plotsim::PlotterOptions options;
  set(options);
  return options;
}

struct LateCase {
  const char* name;
  int delayMs;
};
// With kWait = 500 the integer delays are 500*31/30 = 516, 500*5/3 = 833 and 500*10/3 = 1666 ms.
constexpr LateCase kLate[] = {{"3.1 s late", kWait * 31 / 30}, {"5 s late", kWait * 5 / 3}, {"10 s late", kWait * 10 / 3}};

// Runs f(0) .. f(n-1) on threads of their own, so that slow plotters wait side by side.
template <typename F>
void SideBySide(std::size_t n, F f) {
  std::vector<std::thread> threads;
  // emplace_back copies f into each thread along with its index, and every thread is joined before
  // returning, so whatever f captures by reference stays alive while they run; a failing ASSERT
  // inside f ends only that thread's case.
  for (std::size_t i = 0; i < n; ++i) threads.emplace_back(f, i);
  for (std::thread& t : threads) t.join();
}

// The InDoubt text is the communication error, a newline, then AnsweredLateText for the kind of
// upload named by what.
void ExpectMessage(Outcome expected, const std::string& message, std::string_view success, std::string_view what) {
  switch (expected) {
    case Outcome::Sent: EXPECT_EQ(std::string(success), message); break;
    case Outcome::Failed: EXPECT_EQ(std::string(kCommunicationError), message); break;
    case Outcome::InDoubt: EXPECT_EQ(std::string(kCommunicationError) + "\n" + AnsweredLateText(what), message); break;
  }
}

// What the console makes of a plotter that misbehaves, with and without the echo: the Part's
// messages, the job file untouched, never a hang, and the success message only when the
// plotter holds exactly what was sent.
TEST(Faults, NoMisbehaviourPassesForATransferredJob) {
  struct Case {
    const char* name;
    Misbehave set;
    Outcome plain, echo;
  };
  // plain is the outcome with the echo off and echo the outcome with it on; late answers are in
  // doubt without the echo and sent with it, unless the plotter itself sends no echo.
  const Case cases[] = {
      {"no handshake acknowledgement", [](plotsim::PlotterOptions& o) { o.noAcknowledge = true; }, Outcome::Sent, Outcome::Sent},
      {"a block refused once", [](plotsim::PlotterOptions& o) { o.refuseBlock = 2; o.refuseTimes = 1; }, Outcome::Sent, Outcome::Sent},
      {"slow answers in time", [](plotsim::PlotterOptions& o) { o.answerDelayMs = 60; }, Outcome::Sent, Outcome::Sent},
      {"a block refused always", [](plotsim::PlotterOptions& o) { o.refuseBlock = 2; }, Outcome::Failed, Outcome::Failed},
      {"falls silent after the announcement", [](plotsim::PlotterOptions& o) { o.silentAfter = 1; }, Outcome::Failed, Outcome::Failed},
      {"answers too short", [](plotsim::PlotterOptions& o) { o.answerBytes = 19; }, Outcome::InDoubt, Outcome::InDoubt},
      {"hangs up", [](plotsim::PlotterOptions& o) { o.disconnectAfter = 3; }, Outcome::Failed, Outcome::Failed},
      {"refuses the announcement", [](plotsim::PlotterOptions& o) { o.refuseAnnouncement = true; }, Outcome::Failed, Outcome::Failed},
      {"answers 3.1 s late", [](plotsim::PlotterOptions& o) { o.answerDelayMs = kLate[0].delayMs; }, Outcome::InDoubt, Outcome::Sent},
      {"answers 5 s late", [](plotsim::PlotterOptions& o) { o.answerDelayMs = kLate[1].delayMs; }, Outcome::InDoubt, Outcome::Sent},
      {"answers 10 s late", [](plotsim::PlotterOptions& o) { o.answerDelayMs = kLate[2].delayMs; }, Outcome::InDoubt, Outcome::Sent},
      {"answers 5 s late without the echo",
       [](plotsim::PlotterOptions& o) {
         o.answerDelayMs = kLate[1].delayMs;
         o.echo = false;
       },
       Outcome::InDoubt, Outcome::InDoubt},
      // A console that waits for echoes takes no answer it cannot match: without the mark, cut
      // short, or for another frame.
      {"answers without the echo", [](plotsim::PlotterOptions& o) { o.echo = false; }, Outcome::Sent, Outcome::InDoubt},
      {"answers of 10 bytes", [](plotsim::PlotterOptions& o) { o.answerBytes = 10; }, Outcome::InDoubt, Outcome::InDoubt},
      {"answers for the wrong frame", [](plotsim::PlotterOptions& o) { o.echoFrameShift = 1; }, Outcome::Sent, Outcome::InDoubt},
      {"withholds the announcement's answer", [](plotsim::PlotterOptions& o) { o.withholdAnswer = 1; }, Outcome::Sent, Outcome::Sent},
  };
  constexpr std::size_t n = std::size(cases);
  // There are 2n threads: indices below n run each case with the echo off, and the rest run the
  // same cases with it on.
  SideBySide(2 * n, [&](std::size_t i) {
    const Case& c = cases[i % n];
    const bool echo = i >= n;
    SCOPED_TRACE(std::string(c.name) + (echo ? ", echo on" : ", echo off"));
    RunningPlotter plotter(FaultPlotter(c.set));
    const std::string job = plotter.dir.File("lastplot.ljb");
    // The slow plotters get a job of four blocks whose last two are equal, as the blank blocks
    // of a real job's head are (a plotter must not take the fourth for the third sent again);
    // the rest a whole small job.
    if (std::string_view(c.name).find("late") != std::string_view::npos) {
      std::vector<std::uint8_t> bytes = RandomBytes(4 * formats::kJobUploadBlock, static_cast<unsigned>(i));
      std::fill_n(bytes.begin(), 4, 0);
      bytes[0] = 100;
      std::fill(bytes.begin() + 2 * formats::kJobUploadBlock, bytes.end(), 0);
      platform::WriteFileAtomically(job, bytes);
    } else {
      WriteSmallJob(job);
    }
    // This copy is kept to check that the upload never changes the job file.
    const auto before = platform::ReadFileBytes(job);
    ScriptedInteraction ui;
    ConsoleWindow root(ui, plotter.dir.Path());
    root.linkConfig = FaultLink(echo);
    root.UseDevice(plotter.Device());
    Outcome expected = echo ? c.echo : c.plain;
    const bool ok = root.UploadJob(console::StartMode::OnDevice, job);
    // An answer less than twice the wait late may still come in time when the machine is busy
    // (the console's own wait starts late): then the transfer was whole, which is checked below.
    const bool nearTheWait = std::string_view(c.name).find("3.1 s") != std::string_view::npos ||
                             std::string_view(c.name).find("5 s") != std::string_view::npos;
    if (ok && expected == Outcome::InDoubt && nearTheWait) expected = Outcome::Sent;
    // ok must be true for Sent and false otherwise, and the message is checked against the outcome
    // after any relaxation above.
    EXPECT_EQ(expected == Outcome::Sent, ok);
    ExpectMessage(expected, ui.LastMessage(), kTransferred, "job");
    EXPECT_EQ(before, platform::ReadFileBytes(job));
    const auto stored = plotter.Stored();
    // A stored copy is compared only when the upload reported success.
    if (ok) {
      ASSERT_EQ(1u, stored.size());
      EXPECT_EQ(before, platform::ReadFileBytes(stored[0].path));
    }
  });
}

// Pattern jobs go frame by frame and are never sent again: late answers leave them in doubt all
// the same, and the echo matches the answers to their frames.
TEST(Faults, LateAnswersToAPatternUpload) {
  // A pattern job of its header and 1 MiB of line data (the line frames take the same road).
  std::vector<std::uint8_t> pattern = RandomBytes(4096 + formats::kPatternUploadBlock, 21);
  // Header bytes 13 to 16 are set to the fixed values shown, and the rest is random from seed 21.
  pattern[13] = 0;
  pattern[14] = 1;
  pattern[15] = 0;
  pattern[16] = 0;
  constexpr std::size_t n = std::size(kLate);
  // Indices below n run the three delays with the echo off and the rest with it on; each thread
  // has its own plotter and file.
  SideBySide(2 * n, [&](std::size_t i) {
    const LateCase& c = kLate[i % n];
    const bool echo = i >= n;
    SCOPED_TRACE(std::string(c.name) + (echo ? ", echo on" : ", echo off"));
    plotsim::PlotterOptions options;
    options.answerDelayMs = c.delayMs;
    RunningPlotter plotter(options);
    platform::WriteFileAtomically(plotter.dir.File("lastplot.ljb"), pattern);
    ScriptedInteraction ui;
    DeviceDriver driver(plotter.Device(), ui);
    PlotterLink link(driver, FaultLink(echo));
    link.FindPlotter();
    ASSERT_TRUE(link.OpenLink());
    const bool ok = link.UploadPatternFile(console::StartMode::OnDevice, plotter.dir.File("lastplot.ljb"));
    // Without the echo every late case fails and leaves the link in doubt; with the echo every
    // case succeeds and none is in doubt.
    EXPECT_EQ(echo, ok);
    EXPECT_EQ(!echo, link.InDoubt());
    const auto stored = plotter.Stored();
    if (ok) {
      ASSERT_EQ(1u, stored.size());
      EXPECT_EQ(pattern, platform::ReadFileBytes(stored[0].path));
    }
    // The source file is unchanged whatever the outcome.
    EXPECT_EQ(pattern, platform::ReadFileBytes(plotter.dir.File("lastplot.ljb")));
  });
}

TEST(Faults, LateAnswersToFirmwareAndEncoderUploads) {
  const auto firmware = RandomBytes(262144, 31);
  const auto encoder = RandomBytes(524288, 32);
  constexpr std::size_t n = std::size(kLate);
  // With 4n threads, i / n gives 0 for firmware without the echo, 1 for firmware with it, 2 for
  // the encoder table without it and 3 for the table with it; for example, i = 4 with n = 3 is
  // firmware, echo on, delay kLate[1].
  SideBySide(4 * n, [&](std::size_t i) {
    const LateCase& c = kLate[i % n];
    const bool echo = (i / n) % 2 == 1;
    const bool isFirmware = i < 2 * n;
    SCOPED_TRACE(std::string(c.name) + (echo ? ", echo on, " : ", echo off, ") + (isFirmware ? "firmware" : "encoder table"));
    plotsim::PlotterOptions options;
    options.answerDelayMs = c.delayMs;
    RunningPlotter plotter(options);
    const auto& image = isFirmware ? firmware : encoder;
    platform::WriteFileAtomically(plotter.dir.File("image"), image);
    ScriptedInteraction ui;
    ConsoleWindow root(ui, plotter.dir.Path());
    root.linkConfig = FaultLink(echo);
    root.UseDevice(plotter.Device());
    const bool ok = root.UploadServiceImage(isFirmware ? ServiceImage::Firmware : ServiceImage::EncoderTable, plotter.dir.File("image"));
    // The echo alone decides it: with the echo the image counts as sent, and without it the late
    // answers leave it in doubt.
    EXPECT_EQ(echo, ok);
    ExpectMessage(echo ? Outcome::Sent : Outcome::InDoubt, ui.LastMessage(), isFirmware ? kFirmwareTransferred : kEncoderTransferred,
                  isFirmware ? "firmware" : "encoder table");
    const auto stored = plotter.Stored();
    if (ok) {
      ASSERT_EQ(1u, stored.size());
      EXPECT_EQ(image, platform::ReadFileBytes(stored[0].path));
    }
  });
}

// The plotter holds the job before it accepts the last block, and refuses that block when it
// cannot store the job.
TEST(Faults, ThePlotterAcceptsTheLastBlockOnlyOnceTheJobIsStored) {
  RunningPlotter plotter;
  const std::string job = plotter.dir.File("lastplot.ljb");
  WriteSmallJob(job);
  ScriptedInteraction ui;
  ConsoleWindow root(ui, plotter.dir.Path());
  root.linkConfig = QuickLink();
  root.UseDevice(plotter.Device());
  ASSERT_TRUE(root.UploadJob(console::StartMode::OnDevice, job));
  // StoredNow reads the store at once, so the job is already held when UploadJob returns.
  EXPECT_EQ(1u, plotter.StoredNow().size());  // without waiting for the plotter to stop

  // A directory where the next job would go keeps it from being stored.
  std::filesystem::create_directories(plotter.dir.File("store/job-0002.ljb/in-the-way"));
  // The second job would be stored as job-0002.ljb; with a directory in that place the plotter
  // refuses the last frame, and the upload fails with the communication error.
  EXPECT_FALSE(root.UploadJob(console::StartMode::OnDevice, job));
  EXPECT_EQ(std::string(kCommunicationError), ui.LastMessage());
  EXPECT_EQ(1u, plotter.Stored().size());
  EXPECT_NE(std::string::npos, plotter.Problems().find("cannot store the job, its last frame is refused"));
}

// A client that connects and then sends nothing is dropped after the idle time, so the next
// one gets through.
TEST(Faults, AnIdleConnectionDoesNotLockOthersOut) {
  plotsim::PlotterOptions options;
  options.idleTimeoutMs = 300;
  RunningPlotter plotter(options);
  // This second device opens the plotter and then stays silent, holding a connection.
  auto idle = plotter.Device();
  ASSERT_EQ(0, idle->OpenBySerial(std::string(formats::kPlotterSerial)));
  WriteSmallJob(plotter.dir.File("job.ljb"));
  ScriptedInteraction ui;
  ConsoleWindow root(ui, plotter.dir.Path());
  root.linkConfig = QuickLink();
  root.UseDevice(plotter.Device());
  // The window's upload gets through only once the simulator has dropped the idle client after 300
  // ms, as the log confirms.
  EXPECT_TRUE(root.UploadJob(console::StartMode::Direct, plotter.dir.File("job.ljb")));
  EXPECT_EQ(1u, plotter.Stored().size());
  EXPECT_NE(std::string::npos, plotter.Log().find("dropping a connection idle for 300 ms"));
}

// Status queries measure how long the plotter takes to answer, and the advice follows.
TEST(AnswerTime, MeasuredAndTurnedIntoAdvice) {
  plotsim::PlotterOptions options;
  // Answers take 150 ms against a 200 ms wait, close enough that the advice suggests a new
  // AnswerWait.
  options.answerDelayMs = 150;
  RunningPlotter plotter(options);
  ScriptedInteraction ui;
  DeviceDriver driver(plotter.Device(), ui);
  formats::LinkConfig config = QuickLink();
  config.answerWaitMs = 200;
  PlotterLink link(driver, config);
  link.FindPlotter();
  ASSERT_TRUE(link.OpenLink());
  // Sends three status queries and returns each answer's time together with the number left
  // unanswered.
  const AnswerTiming timing = link.MeasureAnswers(3, 1000);
  ASSERT_EQ(3u, timing.answerMs.size());
  for (const double ms : timing.answerMs) EXPECT_GE(ms, 140);  // the plotter sleeps in whole milliseconds
  EXPECT_EQ(0, timing.unanswered);
  EXPECT_NE(std::string::npos, AnswerWaitAdvice(timing, 200, "plotter.ini").find("Set AnswerWait="));
  link.CloseLink();
  EXPECT_EQ("", plotter.Problems());

  struct Case {
    AnswerTiming timing;
    int wait;
    const char* advice;
  };
  // The advice quotes the fastest and slowest answer and the frame count: 12 to 40 ms against 3000
  // is ample, 1600 ms gives 3500, 2900 to 3100 ms gives 6500, and one unanswered query after 20 ms
  // also gives 3500; with no answer at all it offers no number.
  const Case cases[] = {
      {{{12, 40, 35}, 0}, 3000, "Answers took 12 to 40 ms over 3 frames; the link waits 3000 ms. That is ample."},
      {{{2900, 3100}, 0}, 3000, "Answers took 2900 to 3100 ms over 2 frames; the link waits 3000 ms. Set AnswerWait=6500 in the [Link] section of p.ini."},
      {{{1600}, 0}, 3000, "Answers took 1600 to 1600 ms over 1 frames; the link waits 3000 ms. Set AnswerWait=3500 in the [Link] section of p.ini."},
      {{{20}, 1}, 3000, "Answers took 20 to 20 ms over 1 frames (then one went unanswered); the link waits 3000 ms. Set AnswerWait=3500 in the [Link] section of p.ini."},
      {{{}, 1}, 3000, "The plotter answered none of the status queries; the link waits 3000 ms for an answer."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.advice, AnswerWaitAdvice(c.timing, c.wait, "p.ini"));
}

// The probe may go unanswered, the image may not: only a plotter that accepted the image holds
// it. A refused probe sends nothing more.
TEST(Faults, ServiceUploadsNeedTheImageAccepted) {
  const auto firmware = RandomBytes(262144, 11);
  struct Case {
    const char* name;
    Misbehave set;
    bool sent;
    int frames;  // frames the plotter received
  };
  // The probe may go unanswered and the image still counts as sent; an unanswered image, or a
  // plotter silent from the start, fails after both frames went out; a refused probe stops the
  // upload after one frame.
  const Case cases[] = {
      {"probe unanswered", [](plotsim::PlotterOptions& o) { o.withholdAnswer = 1; }, true, 2},
      {"image unanswered", [](plotsim::PlotterOptions& o) { o.withholdAnswer = 2; }, false, 2},
      {"silent from the start", [](plotsim::PlotterOptions& o) { o.silentAfter = 0; }, false, 2},
      {"probe refused", [](plotsim::PlotterOptions& o) { o.refuseAnnouncement = true; }, false, 1},
  };
  // Each case is run with the echo off, then on, one after another.
  for (const bool echo : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (echo ? ", echo on" : ", echo off"));
      plotsim::PlotterOptions options;
      c.set(options);
      RunningPlotter plotter(options);
      platform::WriteFileAtomically(plotter.dir.File("fw.bin"), firmware);
      ScriptedInteraction ui;
      ConsoleWindow root(ui, plotter.dir.Path());
      root.linkConfig = QuickLink();
      root.linkConfig.answerEcho = echo;
      root.UseDevice(plotter.Device());
      EXPECT_EQ(c.sent, root.UploadServiceImage(ServiceImage::Firmware, plotter.dir.File("fw.bin")));
      EXPECT_EQ(std::string(c.sent ? kFirmwareTransferred : kCommunicationError), ui.LastMessage());
      EXPECT_EQ(c.frames, plotter.Frames());
      if (c.sent) {
        const auto stored = plotter.Stored();
        ASSERT_EQ(1u, stored.size());
        EXPECT_EQ(firmware, platform::ReadFileBytes(stored[0].path));
      }
    }
  }
}

// The plotter side checks every frame and says what is wrong.
TEST(VirtualPlotter, ChecksEveryFrameAndReportsWhatIsWrong) {
  RunningPlotter plotter;
  ScriptedInteraction ui;
  auto device = plotter.Device();
  int count = 0;
  ASSERT_EQ(0, device->CountDevices(count));
  ASSERT_EQ(1, count);
  std::string serial;
  ASSERT_EQ(0, device->SerialNumber(0, serial));
  ASSERT_EQ(0, device->OpenBySerial(serial));
  device->SetTimeouts(2000, 2000);

  // Writes raw bytes, reads one 20-byte answer and returns its first byte: 1 for the accepted
  // frame below, 0 for the refused ones.
  auto send = [&](std::vector<std::uint8_t> bytes) {
    std::uint32_t written = 0;
    EXPECT_EQ(0, device->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), written));
    std::uint8_t answer[20] = {};
    std::uint32_t got = 0;
    device->Read(answer, 20, got);
    EXPECT_EQ(20u, got);
    return answer[0];
  };
  // Builds a frame by hand, so that a wrong checksum or signature can be sent: the four fixed
  // start bytes, a four-character signature, the payload, then the trailer with the given command
  // and checksum.
  auto frame = [](const char* signature, std::uint8_t command, const std::vector<std::uint8_t>& payload, std::uint32_t checksum) {
    std::vector<std::uint8_t> bytes = {0x7B, 0xFF, 0xEA, 0xFF};
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(signature[i]));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    const auto trailer = formats::FrameTrailer(command, checksum);
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    return bytes;
  };
  // 64 bytes of 1 sum to 64, so a trailer saying 63 is refused and reported as 0x3F against 0x40.
  const std::vector<std::uint8_t> probe(64, 1);
  EXPECT_EQ(0, send(frame("MX7L", 1, probe, 63)));
  EXPECT_EQ(0, send(frame("XXXX", 1, probe, 64)));
  // Three bytes ahead of a good frame are reported as stray, and the frame after them is still
  // accepted.
  std::vector<std::uint8_t> stray = {1, 2, 3};
  const auto good = frame("MX7L", 1, probe, 64);
  stray.insert(stray.end(), good.begin(), good.end());
  EXPECT_EQ(1, send(stray));
  // A frame that breaks off.
  std::vector<std::uint8_t> cut = {0x7B, 0xFF, 0xEA, 0xFF, 'M', 'X', '7', 'L'};
  // The eight-byte head padded with filler to 108 bytes never reaches a trailer before Close, so
  // the plotter reports frame 4 as broken off.
  cut.resize(108, 0x11);
  std::uint32_t written = 0;
  device->Write(cut.data(), static_cast<std::uint32_t>(cut.size()), written);
  device->Close();
  // Waits for the plotter's problem reports before they are searched.
  plotter.WaitForProblems(5);
  const std::string problems = plotter.Problems();
  EXPECT_NE(std::string::npos, problems.find("frame 4 broke off")) << problems;
  EXPECT_NE(std::string::npos, problems.find("frame 1: checksum 0x0000003F in the trailer, the payload sums to 0x00000040")) << problems;
  EXPECT_NE(std::string::npos, problems.find("frame 2: signature \"XXXX\" instead of \"MX7L\"")) << problems;
  EXPECT_NE(std::string::npos, problems.find("3 stray bytes")) << problems;
  // Closing the device with an upload under way is reported as an abandoned encoder table upload.
  EXPECT_NE(std::string::npos, problems.find("encoder table upload abandoned")) << problems;
}

// A link whose signature is not the plotter's gets every frame refused.
TEST(VirtualPlotter, AForeignSignatureIsRefused) {
  RunningPlotter plotter;
  ScriptedInteraction ui;
  DeviceDriver driver(plotter.Device(), ui);
  formats::LinkConfig config = QuickLink();
  // The plotter expects 'MX7L', as the report above shows, so 'ABCD' gets each frame refused.
  config.signature = {'A', 'B', 'C', 'D'};
  PlotterLink link(driver, config);
  link.FindPlotter();
  ASSERT_TRUE(link.OpenLink());
  const std::vector<std::uint8_t> probe(64, 0);
  // Both frames, one with a 64-byte payload and one with command 7 and no payload, get 0 back.
  EXPECT_EQ(0, link.SendFrame(0, probe.data(), 64));
  const std::vector<std::uint8_t> empty;
  EXPECT_EQ(0, link.SendFrame(7, empty.data(), 0));
  EXPECT_NE(std::string::npos, plotter.Problems().find("signature \"ABCD\""));
}

}  // namespace
}  // namespace console
