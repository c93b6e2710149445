#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "formats/pattern_job.h"
#include "formats/plot_job.h"
#include "console/plot_settings.h"
#include "console/setup_table.h"
#include "platform/files.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace console {
namespace {

using testing_support::ScriptedInteraction;
using testing_support::TempDir;

TEST(SetupTable, StartupAndClearDefaults) {
  SetupTable t;
  t.SetAlignVert(8, 77);
  t.SetAlignVert(9, 78);
  t.SetScrewLinearity(100, 1.5);
  t.ApplyStartupDefaults();
  EXPECT_EQ(120.0, t.Diameter(1));
  EXPECT_EQ(1, t.ActiveDiameter());
  EXPECT_EQ("Film 0.1 mm (4mils)", t.DiameterName(1));
  EXPECT_EQ("By user defined text 2", t.DiameterName(2));
  EXPECT_EQ("2032 dpi, fast speed", t.ProfileName(2));
  EXPECT_EQ("16384 dpi, fast speed", t.ProfileName(7));
  EXPECT_EQ("By user defined text 8", t.ProfileName(8));
  for (int p = 1; p <= kProfiles; ++p) EXPECT_EQ(0, t.ProfileValue(1, p));
  EXPECT_EQ(1, t.InitialResolution());
  EXPECT_EQ(1, t.Overburn());
  EXPECT_TRUE(t.UseLinearEncoder());
  EXPECT_EQ(1, t.Bytes()[0]);
  EXPECT_EQ(77, t.AlignVert(8));  // entries 8 and 9 survive both default sets
  EXPECT_EQ(78, t.AlignVert(9));
  EXPECT_EQ(1.5, t.ScrewLinearity(100));  // elements past 80 keep their values
  t.ApplyClearDefaults();
  EXPECT_EQ(128.0, t.Diameter(1));
  const std::int32_t laser1[] = {170, 155, 150, 125, 110, 90, 65};
  for (int p = 1; p <= 7; ++p) EXPECT_EQ(laser1[p - 1], t.ProfileValue(1, p));
  EXPECT_EQ(0, t.ProfileValue(1, 8));
  EXPECT_EQ(77, t.AlignVert(8));
}

TEST(SetupTable, FieldOffsetsAreTheFileLayout) {
  SetupTable t;
  t.SetProfileValue(2, 3, 0x01020304);  // 3352 + 80 + 8
  EXPECT_EQ(0x04, t.Bytes()[3440]);
  EXPECT_EQ(0x01, t.Bytes()[3443]);
  t.SetActiveDiameter(3);
  EXPECT_EQ(3, t.Bytes()[4288]);
  t.SetProfileName(1, "abc");
  EXPECT_EQ(3, t.Bytes()[2052]);
  EXPECT_EQ('a', t.Bytes()[2053]);
  t.SetDiameter(2, 130.5);
  EXPECT_EQ(130.5, t.Double(4264));
}

TEST(SetupTable, LoadingSavingImportingAndDamage) {
  TempDir dir;
  ScriptedInteraction ui;
  const std::string path = dir.File("MX700.phs");
  SetupTable t;
  EXPECT_EQ(TableLoad::Created, LoadSetupTable(path, t, ui));  // a missing file is created silently
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(kSetupTableSize, std::filesystem::file_size(path));

  // Export and import reproduce the table byte for byte.
  t.SetAngleError(0.125);
  t.SetProfileValue(1, 5, 142);
  ASSERT_TRUE(ExportSetupTable(dir.File("copy.phs"), t, ui));
  SetupTable imported;
  EXPECT_EQ(TableLoad::Loaded, ImportSetupTable(dir.File("copy.phs"), imported, ui));
  EXPECT_EQ(t.Bytes(), imported.Bytes());

  // A file of another size than one record is damaged: the live table gets the defaults, the
  // file stays as it is, and the message says why.
  for (const std::size_t size : {std::size_t{5043}, std::size_t{6000}}) {
    std::vector<std::uint8_t> bytes(t.Bytes().begin(), t.Bytes().end());
    bytes.resize(size, 0xEE);
    platform::WriteFileAtomically(path, bytes);
    SetupTable loaded;
    EXPECT_EQ(TableLoad::Damaged, LoadSetupTable(path, loaded, ui));
    EXPECT_EQ(0u, ui.LastMessage().rfind(std::string(kTableDamagedAtStart) + "\nThe setup table " + path + " could not be read", 0));
    EXPECT_EQ(120.0, loaded.Diameter(1));
    EXPECT_EQ(bytes, platform::ReadFileBytes(path));
  }
  // A directory where the table belongs cannot be read; it is not replaced.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  SetupTable loaded;
  EXPECT_EQ(TableLoad::Unreadable, LoadSetupTable(path, loaded, ui));
  EXPECT_TRUE(std::filesystem::is_directory(path));
  std::filesystem::remove(path);

  // A damaged import leaves the live table as it was.
  platform::WriteFileAtomically(dir.File("short.phs"), std::vector<std::uint8_t>(100, 1));
  EXPECT_EQ(TableLoad::Damaged, ImportSetupTable(dir.File("short.phs"), imported, ui));
  EXPECT_EQ(0u, ui.LastMessage().rfind(std::string(kTableDamaged), 0));
  EXPECT_EQ(t.Bytes(), imported.Bytes());

  // A failed save keeps the previous table.
  EXPECT_FALSE(SaveSetupTable(dir.File("no/such/dir/MX700.phs"), t, ui));
}

// A command writes back only the fields it changed, over the table as the file holds it then:
// another command's change made meanwhile stays. A damaged file is kept aside before the write,
// one that cannot be read is never replaced.
TEST(SetupTable, WritesMergeChangesKeepDamagedFilesAndNeverReplaceUnreadableOnes) {
  TempDir dir;
  ScriptedInteraction ui;
  const std::string path = dir.File("MX700.phs");
  SetupTable baseline;
  baseline.ApplyStartupDefaults();
  ASSERT_TRUE(SaveSetupTable(path, baseline, ui));
  // Meanwhile another command set the angle error and a profile name.
  SetupTable other = baseline;
  other.SetAngleError(0.5);
  other.SetProfileName(3, "changed elsewhere");
  ASSERT_TRUE(SaveSetupTable(path, other, ui));
  // This one changed the first diameter and profile 3's value.
  SetupTable mine = baseline;
  mine.SetDiameter(1, 120.02);
  mine.SetProfileValue(1, 3, 140);
  const std::optional<SetupTable> written = WriteSetupTableChanges(path, baseline, mine, false, ui);
  ASSERT_TRUE(written);
  const TableFile file = ReadSetupTableFile(path);
  ASSERT_EQ(TableFileState::Whole, file.state);
  EXPECT_EQ(written->Bytes(), file.table.Bytes());
  EXPECT_EQ(0.5, file.table.AngleError());
  EXPECT_EQ("changed elsewhere", file.table.ProfileName(3));
  EXPECT_EQ(120.02, file.table.Diameter(1));
  EXPECT_EQ(140, file.table.ProfileValue(1, 3));

  // A damaged file is kept beside the table before it is written.
  platform::WriteFileAtomically(path, std::vector<std::uint8_t>(5043, 7));
  ASSERT_TRUE(WriteSetupTableChanges(path, baseline, mine, false, ui));
  EXPECT_NE(std::string::npos, ui.LastMessage().find("was kept as " + path + ".damaged-"));
  int kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    if (entry.path().filename().string().rfind("MX700.phs.damaged-", 0) == 0) {
      ++kept;
      EXPECT_EQ(std::vector<std::uint8_t>(5043, 7), platform::ReadFileBytes(entry.path().string()));
    }
  }
  EXPECT_EQ(1, kept);
  EXPECT_EQ(mine.Bytes(), ReadSetupTableFile(path).table.Bytes());

  // What cannot be read is not written.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_FALSE(WriteSetupTableChanges(path, baseline, mine, false, ui));
  EXPECT_NE(std::string::npos, ui.LastMessage().find("nothing was written"));
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(PlotJobFile, RunCodes) {
  struct Case { std::uint64_t steps; std::vector<std::uint8_t> bytes; };
  const std::vector<Case> cases = {
      {300, {0xFF, 0x82, 0xFF, 0x2C}},
      {16256, {0xFF, 0xFF}},
      {16384, {0xFF, 0xFF, 0xFF, 0x81}},
      {128, {0xFF, 0x81}},
      {127, {0xFF, 0x7F}},
      {129, {0xFF, 0x81, 0xFF, 0x01}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> line;
    formats::AppendJobRun(line, c.steps, 0xFF);
    EXPECT_EQ(c.bytes, line) << c.steps;
  }
  std::vector<std::uint8_t> line;
  formats::AppendJobRun(line, 5, 0x0A);
  EXPECT_EQ((std::vector<std::uint8_t>{0x0A, 0x05}), line);
}

TEST(PlotJobFile, NinetyLinesTableHeaderAndPadding) {
  TempDir dir;
  formats::PlotJobWriter writer(dir.File("j.ljb"));
  writer.AddBlankLines(11);
  std::vector<std::uint8_t> runs;
  formats::AppendJobRun(runs, 300, 0xFF);
  formats::AppendJobRun(runs, 1000, 0x0F);
  for (int i = 0; i < 64; ++i) writer.AddLine(runs);
  writer.AddBlankLines(15);
  EXPECT_EQ(90u, writer.Lines());
  formats::JobHeader header;
  header.rowCount = static_cast<std::int32_t>(writer.Lines() / 4 * 32);
  header.text1 = "film.lbm";
  header.text4 = std::string(40, 'x');  // cut to 31 characters
  writer.Finish(header, false);
  const auto bytes = platform::ReadFileBytes(dir.File("j.ljb"));
  ASSERT_EQ(0u, bytes.size() % formats::kJobBlockSize);
  EXPECT_EQ(formats::kJobHeadSize + formats::kJobBlockSize, bytes.size());
  const formats::JobHeader back = formats::JobHeader::Decode(bytes.data());
  EXPECT_EQ(100, back.mark);
  EXPECT_EQ(static_cast<std::int32_t>(bytes.size()), back.totalSize);
  EXPECT_EQ(704, back.rowCount);
  EXPECT_EQ(std::string(31, 'x'), back.text4);
  // Offsets: 11 blank lines of 52 bytes, then lines of 56 bytes.
  auto offset = [&](std::size_t i) {
    const std::uint8_t* p = &bytes[formats::kLineTableOffset + 4 * i];
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
  };
  EXPECT_EQ(0u, offset(0));
  EXPECT_EQ(52u * 11, offset(11));
  EXPECT_EQ(52u * 11 + 60, offset(12));
  EXPECT_EQ(0xFF, bytes.back());  // padding
  const formats::JobInspection inspection = formats::InspectJob(dir.File("j.ljb"));
  EXPECT_TRUE(inspection.problems.empty()) << inspection.problems.front();
  EXPECT_EQ(90u, inspection.lines);

  // A job whose data ends exactly on a block boundary gets no padding.
  formats::PlotJobWriter exact(dir.File("exact.ljb"));
  std::vector<std::uint8_t> filler(formats::kJobBlockSize - 52, 0x10);
  exact.AddLine(filler);
  EXPECT_EQ(formats::kJobHeadSize + formats::kJobBlockSize, exact.PaddedSize());
  exact.Finish(formats::JobHeader{}, false);
  EXPECT_EQ(formats::kJobHeadSize + formats::kJobBlockSize, std::filesystem::file_size(dir.File("exact.ljb")));
}

TEST(PlotJobFile, InspectionFindsBrokenStructure) {
  TempDir dir;
  formats::PlotJobWriter writer(dir.File("j.ljb"));
  writer.AddBlankLines(30);
  writer.Finish(formats::JobHeader{}, false);
  auto bytes = platform::ReadFileBytes(dir.File("j.ljb"));
  bytes[formats::kJobHeadSize + 52 * 3 - 1] = 0x00;  // the terminator of line 2
  platform::WriteFileAtomically(dir.File("broken.ljb"), bytes);
  EXPECT_FALSE(formats::InspectJob(dir.File("broken.ljb")).problems.empty());
  bytes.resize(bytes.size() - 1000);
  platform::WriteFileAtomically(dir.File("short.ljb"), bytes);
  EXPECT_FALSE(formats::InspectJob(dir.File("short.ljb")).problems.empty());
}

TEST(PatternJob, LineCodesTablesAndBlocks) {
  std::vector<std::uint8_t> values(300, 5);
  std::vector<std::uint8_t> out;
  const std::uint32_t n = formats::CodePatternLine(values.data(), 299, out);
  ASSERT_EQ(1u + 4 + 32, n);
  EXPECT_EQ(0x30, out[0]);
  EXPECT_EQ((std::vector<std::uint8_t>{0x05, 0x00, 0x05, 0x2C}), std::vector<std::uint8_t>(out.begin() + 1, out.begin() + 5));
  for (int t = 0; t < 16; ++t) {
    EXPECT_EQ(0x00, out[5 + 2 * t]);
    EXPECT_EQ(0x08, out[6 + 2 * t]);
  }
  out.clear();
  std::vector<std::uint8_t> fifteen(15, 0x15);  // only the low four bits count
  formats::CodePatternLine(fifteen.data(), 14, out);
  EXPECT_EQ(0xF5, out[1]);
  out.clear();
  std::vector<std::uint8_t> sixteen(16, 5);
  formats::CodePatternLine(sixteen.data(), 15, out);
  EXPECT_EQ(0x05, out[1]);
  EXPECT_EQ(0x10, out[2]);

  TempDir dir;
  SetupTable table;
  table.ApplyStartupDefaults();
  table.SetLightCorrection(2, 10);
  table.SetLightCorrection(3, -300);
  formats::PatternLineStore store;
  store.InitStore();
  for (int i = 0; i < 100; ++i) {
    std::vector<std::uint8_t> line;
    const std::uint32_t a = formats::CodePatternLine(values.data(), 299, line);
    store.AddLine(line, a, static_cast<std::uint8_t>(i & 1));
  }
  formats::PatternHeader header{};
  formats::PatternHeaderFields::SetSize(header, 1234, 100);
  formats::PatternHeaderFields::SetMarks(header);
  formats::PatternHeaderFields::SetCounts(header, store.Stream().size(), 100);
  header[276] = 250;
  header[277] = 100;
  header[278] = 7;
  formats::WritePatternFile(dir.File("p.job"), header, store, 2, 100, table.LightCorrections());
  const auto bytes = platform::ReadFileBytes(dir.File("p.job"));
  // Header 4096, tables 8192 + 8192 + 4096, one MiB of line data.
  ASSERT_EQ(4096u + 8192 + 8192 + 4096 + formats::kPatternBlock, bytes.size());
  EXPECT_EQ(1, bytes[0]);
  EXPECT_EQ(5, bytes[1]);
  EXPECT_EQ(100, bytes[6]);
  EXPECT_EQ(0x04, bytes[9]);
  EXPECT_EQ(0xD2, bytes[10]);
  EXPECT_EQ(1, bytes[14]);  // B
  EXPECT_EQ(2, bytes[16]);  // R
  EXPECT_EQ(0x09, bytes[17]);
  EXPECT_EQ(0xC4, bytes[18]);
  EXPECT_EQ(255, bytes[276]);  // 250 + 10, held at 255
  EXPECT_EQ(0, bytes[277]);    // 100 - 300, held at 0
  EXPECT_EQ(7, bytes[278]);
  EXPECT_EQ(0xFC, bytes[3655]);
  EXPECT_EQ(0xFE, bytes[3702]);
  EXPECT_EQ(9, bytes[4096 + 1]);                    // line 0: 37 bytes -> 36 stored, 9 words
  EXPECT_EQ(8, bytes[4096 + 8192 + 1]);             // step table entry 0
  EXPECT_EQ(8, bytes[4096 + 8192 + 2 * 88 + 1]);    // entry n - 12
  EXPECT_EQ(0, bytes[4096 + 8192 + 2 * 89 + 1]);
  EXPECT_EQ(1, bytes[4096 + 16384 + 1]);            // flag of line 1
  EXPECT_EQ(100u * (36 + 32), store.Stream().size());
}

TEST(PlotDialog, EstimateSpeedsLightValueAndExportNames) {
  SetupTable table;
  table.ApplyClearDefaults();
  PlotSettings settings;
  ScriptedInteraction ui;
  settings.bitmapResolution = 1000;
  settings.bitmapWidth = 6400;
  settings.bitmapHeight = 100;
  PlotDialog dialog(table, settings, ui);
  dialog.Show();
  dialog.resolutionItem = 0;
  dialog.speedItem = 0;
  dialog.ResolutionChanged();
  EXPECT_EQ("Plot time : 31:05    [mm:ss]", dialog.timeText);
  EXPECT_EQ(1865, settings.estimatedTime);
  // Resolution item 3 selects profile 4 and its laser-1 value.
  dialog.resolutionItem = 3;
  dialog.ResolutionChanged();
  EXPECT_EQ(3, dialog.profileItem);
  EXPECT_EQ(125, dialog.intensity[0]);
  // The light value must be 30 to 255 for every action; the refusal says how to set it.
  for (const PlotAction action : {PlotAction::StartOnDevice, PlotAction::StartDirect, PlotAction::UsbStick}) {
    for (const int bad : {29, 256}) {
      dialog.intensity[0] = bad;
      EXPECT_FALSE(dialog.Accept(action));
      EXPECT_EQ(0u, ui.LastMessage().rfind(std::string(kIncorrectLight) + "\nThe intensity " + std::to_string(bad) + " is outside the 30-255", 0));
      EXPECT_NE(std::string::npos, ui.LastMessage().find("'profile[4].intensity=150'"));
    }
    dialog.intensity[0] = 30;
    EXPECT_TRUE(dialog.Accept(action));
    EXPECT_EQ(action, settings.action);
  }
  // A value read from a profile names the profile.
  table.SetProfileValue(1, 4, 12);
  dialog.ResolutionChanged();
  EXPECT_FALSE(dialog.Accept(PlotAction::StartOnDevice));
  EXPECT_NE(std::string::npos, ui.LastMessage().find("The intensity 12, read from profile 4 (\""));
  table.SetProfileValue(1, 4, 125);
  dialog.ResolutionChanged();
  // Fast speed: 108 up to a 130.0 mm drum, 104 above.
  dialog.speedItem = 2;
  table.SetDiameter(1, 130.0);
  ASSERT_TRUE(dialog.Accept(PlotAction::StartOnDevice));
  EXPECT_EQ(108, settings.speedCode);
  table.SetDiameter(1, 130.1);
  ASSERT_TRUE(dialog.Accept(PlotAction::StartOnDevice));
  EXPECT_EQ(104, settings.speedCode);
  EXPECT_EQ(80, settings.speedParameter);
  // "Update selected profile" writes the fields into the live table.
  dialog.ChooseProfile(9);
  dialog.intensity = {61, 62, 63, 64};
  dialog.UpdateSelectedProfile();
  EXPECT_EQ(64, table.ProfileValue(4, 10));

  StickFileDialog exter(ui);
  exter.Show();
  EXPECT_FALSE(exter.Accept());
  EXPECT_EQ(std::string(kNoExportName), ui.LastMessage());
  exter.FileChosen("/media/stick/film.top.ljb");
  EXPECT_EQ("film", exter.description1);
  EXPECT_EQ("Lay: top", exter.description2);
  EXPECT_TRUE(exter.Accept());
  EXPECT_TRUE(exter.confirmed);
}

// The intensity asked for is the one plotted: speed and Rotation redo only the estimate, so a
// chosen profile keeps its value. The film's own resolution is preset when an item plots it at
// that resolution, matched by the items' axis resolutions, not their labels.
TEST(PlotDialog, TheChosenProfileKeepsItsIntensityAndTheFilmItsResolution) {
  SetupTable table;
  PlotSettings settings;
  ScriptedInteraction ui;
  for (int p = 1; p <= 4; ++p) table.SetProfileValue(1, p, 100 + p);
  settings.bitmapResolution = 8128;
  settings.bitmapWidth = 6400;
  settings.bitmapHeight = 100;
  PlotDialog dialog(table, settings, ui);
  dialog.Show();
  EXPECT_EQ(5, dialog.resolutionItem);
  EXPECT_EQ("", dialog.resolutionNote);
  dialog.ChooseProfile(2);  // profile 3
  for (const int speed : {0, 1, 2}) {
    dialog.speedItem = speed;
    dialog.UpdateEstimate();
    EXPECT_EQ(103, dialog.intensity[0]);
  }
  dialog.rotation = true;
  dialog.UpdateEstimate();
  EXPECT_EQ(103, dialog.intensity[0]);
  ASSERT_TRUE(dialog.Accept(PlotAction::UsbStick));
  EXPECT_EQ(103, settings.intensity[0]);
  // Another resolution than the film's is said in one line.
  dialog.resolutionItem = 1;
  dialog.ResolutionChanged();
  EXPECT_EQ("The film is 8128 dpi; it will be plotted at 2032 dpi, 4 film rows to a line", dialog.resolutionNote);

  struct Case {
    int dpi;
    std::optional<int> item;
    const char* note;  // at item 1 (2032 dpi)
  };
  const Case cases[] = {
      {1625, 0, "The film is 1625 dpi; it will be plotted at 2032 dpi, each film row on 1.3 lines"},
      {2032, 1, ""},
      {3251, std::nullopt, "The film is 3251 dpi; it will be plotted at 2032 dpi, 1.6 film rows to a line"},
      {5419, 4, "The film is 5419 dpi; it will be plotted at 2032 dpi, 2.7 film rows to a line"},
      {6502, std::nullopt, "The film is 6502 dpi; it will be plotted at 2032 dpi, 3.2 film rows to a line"},
      {16256, 6, "The film is 16256 dpi; it will be plotted at 2032 dpi, 8 film rows to a line"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.item, ResolutionItemFor(c.dpi)) << c.dpi;
    EXPECT_EQ(c.note, ResolutionChangeText(c.dpi, 1)) << c.dpi;
  }
  EXPECT_EQ("The film is 3251 dpi; the plotter plots at 1625.6, 2032, 2709.3, 4064, 5418.7, 8128 or 16256 dpi along the "
            "drum axis (the items 1625, 2032, 3251, 4064, 6502, 8128 or 16256)",
            NoResolutionForText(3251));
}

}  // namespace
}  // namespace console
