/*
 * Checks how a board's Gerber files are found and placed. PlanBoardImport reads a folder or a job
 * file and gives each file a slot and layer from its X2 attributes, its name or the job file's
 * list. PlaceBoard turns that plan into a Board in a Job. MainWindow::ImportBoard shows the plan
 * and places it once the dialog is accepted. Each case builds its files in a fresh TempDir with
 * Write and compares the plan through Placement. Every refusal is checked for its message and for
 * leaving the job unchanged, and the corpus test runs only when its folder exists.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "composer/board_import.h"
#include "composer/job.h"
#include "composer/main_window.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace composer {
namespace {

namespace fs = std::filesystem;
using testing_support::ScriptedInteraction;
using testing_support::TempDir;

// A small Gerber file: a header with the given attribute lines and one 0.1-inch square of strokes.
std::string Gerber(const std::string& attributes = {}) {
  // Under the 2.4 inch format set by %FSLAX24Y24*%, X1000 is 0.1 inch. The attribute lines go
  // between the G04 comment and the format line.
  return "G04 test*\n" + attributes + "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\nX0Y0D02*\nX1000Y0D01*\nX1000Y1000D01*\nM02*\n";
}
// Builds the X2 file-function attribute line, which the planner prefers over a file's name.
std::string Function(const std::string& f) { return "%TF.FileFunction," + f + "*%\n"; }
// A drill file with one tool and one hit; the planner reports such files in drillFiles rather than
// placing them.
const std::string kExcellon = "M48\nINCH\nT1C0.035\n%\nT1\nX0100Y0100\nM30\n";

void Write(const std::string& path, const std::string& text) {
  // Parent folders are created so that a name with a folder, such as sub/e.gbr, can be written.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// file name -> (slot, layer) of every Gerber file the plan lists; slot 0: not placed.
std::map<std::string, std::pair<int, std::string>> Placement(const BoardPlan& plan) {
  std::map<std::string, std::pair<int, std::string>> out;
  // Only the file name is kept, so sub/e.gbr is expected as e.gbr. Files the plan does not list,
  // such as drill files or README, never appear.
  for (const BoardFile& f : plan.files) out[fs::path(f.path).filename().string()] = {f.slot, f.layer};
  return out;
}

using Files = std::vector<std::pair<std::string, std::string>>;  // name, content
using Expected = std::map<std::string, std::pair<int, std::string>>;

struct BoardCase {
  const char* what;
  Files files;
  const char* source;  // "" for the folder, else the job file's name
  Expected expected;
};

TEST(BoardImport, PlacesEachFileInTheSlotOfItsLayer) {
  // With LayerNumber 4, the list's L2 becomes Inner copper 1 in slot 2 and L4 becomes Bottom
  // copper in slot 6. The Other function is listed but placed nowhere.
  const std::string kicadJob = R"({
    "Header": {"GenerationSoftware": {"Vendor": "KiCad", "Application": "Pcbnew", "Version": "7.0"}},
    "GeneralSpecs": {"LayerNumber": 4},
    "FilesAttributes": [
      {"Path": "a.gbr", "FileFunction": "Copper,L1,Top", "FilePolarity": "Positive"},
      {"Path": "b.gbr", "FileFunction": "Copper,L2,Inr", "FilePolarity": "Positive"},
      {"Path": "c.gbr", "FileFunction": "Copper,L4,Bot", "FilePolarity": "Positive"},
      {"Path": "d.gbr", "FileFunction": "SolderMask,Bot", "FilePolarity": "Negative"},
      {"Path": "sub/e.gbr", "FileFunction": "Profile,NP", "FilePolarity": "Positive"},
      {"Path": "f.gbr", "FileFunction": "Other,Comment", "FilePolarity": "Positive"}]})";
  // Slot 0 with an empty layer means no layer was recognized. copper_bottom.gbr goes to slot 1
  // because its attribute says Top. The old dot spelling, an odd extension or no extension is
  // still read. The second file for a layer keeps its layer name but gets slot 0. With a job file,
  // unlisted-B_Cu.gbr is not in the plan at all. A job file in Gerber syntax makes the planner
  // read its folder instead.
  const BoardCase cases[] = {
      {"X2 attributes win over names",
       {{"copper_bottom.gbr", Gerber(Function("Copper,L1,Top,Signal"))},
        {"x.gbr", Gerber(Function("Copper,L2,Bot,Mixed"))},
        {"m.gbr", Gerber(Function("Soldermask,Top,1") + "%TF.FilePolarity,Negative*%\n")},
        {"p.gbr", Gerber(Function("Paste,Bot"))},
        {"l.gbr", Gerber(Function("Legend,Top,1"))},
        {"o.gbr", Gerber(Function("Profile,NP"))},
        {"map.gbr", Gerber(Function("Drillmap"))},
        {"drills.xln", kExcellon},
        {"README", "not artwork\n"}},
       "",
       {{"copper_bottom.gbr", {1, "Top copper"}},
        {"x.gbr", {6, "Bottom copper"}},
        {"m.gbr", {7, "Top solder mask"}},
        {"p.gbr", {10, "Bottom paste"}},
        {"l.gbr", {11, "Top legend"}},
        {"o.gbr", {13, "Profile"}},
        {"map.gbr", {0, ""}}}},
      {"KiCad's comment form of the attributes",
       {{"k1.gbr", Gerber("G04 #@! TF.FileFunction,Copper,L1,Top,Signal*\n")},
        {"k2.gbr", Gerber("G04 #@! TF.FileFunction,Copper,L2,Bot,Signal*\n")}},
       "",
       {{"k1.gbr", {1, "Top copper"}}, {"k2.gbr", {6, "Bottom copper"}}}},
      {"KiCad names without attributes (new and old spelling)",
       {{"b-F_Cu.gbr", Gerber()},
        {"b-In1_Cu.gbr", Gerber()},
        {"b-B.Cu.gbr", Gerber()},
        {"b-In2_Cu.g3", Gerber()},
        {"b-B.Mask", Gerber()},
        {"b-F_Mask.gbr", Gerber()},
        {"b-B_Paste.gbr", Gerber()},
        {"b-F_Silkscreen.gbr", Gerber()},
        {"b-Edge_Cuts.gbr", Gerber()},
        {"b-User_Drawings.gbr", Gerber()},
        {"b.drl", kExcellon}},
       "",
       {{"b-F_Cu.gbr", {1, "Top copper"}},
        {"b-In1_Cu.gbr", {2, "Inner copper 1"}},
        {"b-B.Cu.gbr", {6, "Bottom copper"}},
        {"b-In2_Cu.g3", {3, "Inner copper 2"}},
        {"b-B.Mask", {8, "Bottom solder mask"}},
        {"b-F_Mask.gbr", {7, "Top solder mask"}},
        {"b-B_Paste.gbr", {10, "Bottom paste"}},
        {"b-F_Silkscreen.gbr", {11, "Top legend"}},
        {"b-Edge_Cuts.gbr", {13, "Profile"}},
        {"b-User_Drawings.gbr", {0, ""}}}},
      {"Protel extensions and Eagle names",
       {{"board.GTL", Gerber()},
        {"board.G2", Gerber()},
        {"board.GBS", Gerber()},
        {"board.GKO", Gerber()},
        {"silkscreen_bottom.gbr", Gerber()},
        {"solderpaste_top.gbr", Gerber()},
        {"top.gbr", Gerber()}},
       "",
       {{"board.GTL", {1, "Top copper"}},
        {"board.G2", {3, "Inner copper 2"}},
        {"board.GBS", {8, "Bottom solder mask"}},
        {"board.GKO", {13, "Profile"}},
        {"silkscreen_bottom.gbr", {12, "Bottom legend"}},
        {"solderpaste_top.gbr", {9, "Top paste"}},
        {"top.gbr", {0, ""}}}},
      {"a layer given twice: the second is not placed",
       {{"a-F_Cu.gbr", Gerber()}, {"b-F_Cu.gbr", Gerber()}},
       "",
       {{"a-F_Cu.gbr", {1, "Top copper"}}, {"b-F_Cu.gbr", {0, "Top copper"}}}},
      {"a KiCad job file lists the files and their functions",
       {{"board.gbrjob", kicadJob},
        {"a.gbr", Gerber()},
        {"b.gbr", Gerber()},
        {"c.gbr", Gerber()},
        {"d.gbr", Gerber()},
        {"sub/e.gbr", Gerber()},
        {"f.gbr", Gerber()},
        {"unlisted-B_Cu.gbr", Gerber()}},
       "board.gbrjob",
       {{"a.gbr", {1, "Top copper"}},
        {"b.gbr", {2, "Inner copper 1"}},
        {"c.gbr", {6, "Bottom copper"}},
        {"d.gbr", {8, "Bottom solder mask"}},
        {"e.gbr", {13, "Profile"}},
        {"f.gbr", {0, ""}}}},
      {"a Gerber-syntax job file lists nothing: its folder is read",
       {{"job.gbrjob", "G04 Gerber job file.*\n%TF.FileFunction,JobInfo*%\n%MOMM*%\nM02*"},
        {"copper_top.gbr", Gerber()}},
       "job.gbrjob",
       {{"copper_top.gbr", {1, "Top copper"}}}},
  };
  for (const BoardCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const auto& [name, text] : c.files) Write(dir.File(name), text);
    // An empty source string plans the folder itself; otherwise the named job file is planned.
    const BoardPlan plan = PlanBoardImport(*c.source ? dir.File(c.source) : dir.Path(), DefaultSlotMap());
    EXPECT_EQ(c.expected, Placement(plan));
    // The master is the profile when there is one, else the first slot placed.
    const BoardFile& master = plan.files.at(static_cast<std::size_t>(plan.master));
    const bool hasProfile = std::any_of(plan.files.begin(), plan.files.end(),
                                        [](const BoardFile& f) { return f.slot > 0 && f.layer == "Profile"; });
    // A placed Profile file must be the master; without one, the master carries the layer of the
    // plan's first file.
    EXPECT_EQ(hasProfile ? "Profile" : plan.files.front().layer, master.layer);
    // Every unplaced file must carry a reason, and every placed file none.
    for (const BoardFile& f : plan.files) EXPECT_EQ(f.slot == 0, !f.reason.empty()) << f.path;
  }
}

TEST(BoardImport, ReportsDrillFilesAndNegativeFiles) {
  TempDir dir;
  Write(dir.File("top-F_Cu.gbr"), Gerber());
  Write(dir.File("mask-F_Mask.gbr"), Gerber("%TF.FilePolarity,Negative*%\n"));
  Write(dir.File("top.drl"), kExcellon);
  const BoardPlan plan = PlanBoardImport(dir.Path(), DefaultSlotMap());
  // Drill files are listed by full path in drillFiles.
  EXPECT_EQ(std::vector<std::string>{dir.File("top.drl")}, plan.drillFiles);
  // Only the mask that declares negative polarity gives a warning; the copper file without the
  // attribute gives none.
  ASSERT_EQ(1u, plan.warnings.size());
  EXPECT_NE(std::string::npos, plan.warnings[0].find("mask-F_Mask.gbr says its polarity is negative"));
}

TEST(BoardImport, RefusesJobFilesThatAreNotOrReachOutside) {
  std::string many = R"({"FilesAttributes": [)";
  // Ten thousand entries, each after the first preceded by a comma, to exceed the 200-file limit.
  for (int i = 0; i < 10000; ++i) many += std::string(i ? "," : "") + R"({"Path": "f.gbr"})";
  many += "]}";
  struct Case {
    const char* what;
    std::string job;
    const char* message;
  } cases[] = {
      {"not JSON", "this is { not json", "is not a Gerber job file (it is not JSON)"},
      {"JSON but no object", "[1, 2]", "is not a Gerber job file"},
      {"a missing file", R"({"FilesAttributes": [{"Path": "gone.gbr", "FileFunction": "Copper,L1,Top"}]})",
       "lists gone.gbr, which is not in"},
      {"climbs out", R"({"FilesAttributes": [{"Path": "../secret.gbr"}]})", "which is not in the job file's folder"},
      {"climbs out with backslashes", R"({"FilesAttributes": [{"Path": "sub\\..\\..\\secret.gbr"}]})",
       "which is not in the job file's folder"},
      {"absolute", R"({"FilesAttributes": [{"Path": "/etc/passwd"}]})", "which is not in the job file's folder"},
      {"drive letter", R"({"FilesAttributes": [{"Path": "C:/boards/top.gbr"}]})", "which is not in the job file's folder"},
      {"10,000 files", many, "lists 10000 files; a board takes at most 200"},
      {"a link out of the folder", R"({"FilesAttributes": [{"Path": "link.gbr"}]})", "lies outside the folder"},
  };
  TempDir outside;
  Write(outside.File("secret.gbr"), Gerber(Function("Copper,L1,Top")));
  // Backslashes count as path separators, absolute paths and drive letters are refused, and so is
  // a link that resolves outside the folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Write(dir.File("f.gbr"), Gerber());
    // Every case's folder also gets link.gbr pointing at a file in another temp folder, used by
    // the last case.
    fs::create_symlink(outside.File("secret.gbr"), dir.File("link.gbr"));
    Write(dir.File("board.gbrjob"), c.job);
    Job job;
    std::array<std::string, kLayerSlots> names;
    try {
      // Planning or placing may refuse. Either way the error must carry the case's text and say
      // nothing was placed, and the job must stay without boards.
      PlaceBoard(job, PlanBoardImport(dir.File("board.gbrjob"), DefaultSlotMap()), names, {}, {});
      ADD_FAILURE() << "accepted";
    } catch (const BoardImportError& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
      EXPECT_NE(std::string::npos, std::string(e.what()).find("nothing was placed")) << e.what();
    }
    EXPECT_TRUE(job.boards.empty());
  }
}

// In a folder, a link to a file elsewhere is refused before it is read.
TEST(BoardImport, AFolderLinkOutOfTheFolderIsRefused) {
  TempDir dir, outside;
  Write(dir.File("b-F_Cu.gbr"), Gerber());
  Write(outside.File("secret.drl"), kExcellon);
  // The link is named as a drill file, so even files that are never placed are checked before
  // being read.
  fs::create_symlink(outside.File("secret.drl"), dir.File("b.drl"));
  try {
    PlanBoardImport(dir.Path(), DefaultSlotMap());
    ADD_FAILURE() << "accepted";
  } catch (const BoardImportError& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("lies outside the folder")) << e.what();
  }
}

TEST(BoardImport, NothingToPlaceIsRefused) {
  TempDir dir;
  // notes.gbr is Gerber but its name gives no layer, and README is not artwork, so there is
  // nothing to place.
  Write(dir.File("notes.gbr"), Gerber());
  Write(dir.File("README"), "text\n");
  EXPECT_THROW(PlanBoardImport(dir.Path(), DefaultSlotMap()), BoardImportError);
  // A path that does not exist is refused the same way.
  EXPECT_THROW(PlanBoardImport(dir.File("missing"), DefaultSlotMap()), BoardImportError);
}

TEST(BoardImport, ASlotMapSettingMovesLayers) {
  TempDir dir;
  Write(dir.File("b-F_Cu.gbr"), Gerber());
  Write(dir.File("b-B_Cu.gbr"), Gerber());
  // Entry i names the layer that slot i + 1 takes: Bottom copper in slot 1 and top copper in slot
  // 5, matched without regard to case.
  SlotMap slots{};
  slots[0] = "Bottom copper";
  slots[4] = "top copper";  // any case
  const auto placed = Placement(PlanBoardImport(dir.Path(), slots));
  EXPECT_EQ(5, placed.at("b-F_Cu.gbr").first);
  EXPECT_EQ(1, placed.at("b-B_Cu.gbr").first);
}

TEST(BoardImport, PlacesOneBoardNamesItsSlotsAndKeepsTheJobOnFailure) {
  TempDir dir;
  Write(dir.File("b-F_Cu.gbr"), Gerber());
  // Under the 2.4 format the edge file runs to X20000 Y10000, which is 2.0 by 1.0 inch. As the
  // profile, it gives the board its size and caption.
  Write(dir.File("b-Edge_Cuts.gbr"), "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\nX0Y0D02*\nX20000Y0D01*\nX20000Y10000D01*\nM02*\n");
  Job job;
  job.activeLayer = 4;
  std::array<std::string, kLayerSlots> names;
  // names is indexed by slot minus one. Slot 3 gets no file here, so its name must survive the
  // import.
  names[2] = "kept";
  // PlaceBoard returns the new board's index in job.boards.
  const int index = PlaceBoard(job, PlanBoardImport(dir.Path(), DefaultSlotMap()), names, units::Length::FromInch(1),
                               units::Length::FromInch(2));
  ASSERT_EQ(0, index);
  const Board& b = job.boards[0];
  EXPECT_EQ(dir.File("b-F_Cu.gbr"), b.File(1));
  EXPECT_EQ(dir.File("b-Edge_Cuts.gbr"), b.File(13));
  EXPECT_EQ(dir.File("b-Edge_Cuts.gbr"), b.caption);  // the profile gives the board's size
  // The 0.02 tolerance covers the 0.010 pen width whether or not it is counted in the size.
  EXPECT_NEAR(2.0, b.sizeX, 0.02);
  EXPECT_NEAR(1.0, b.sizeY, 0.02);
  // Placing a board does not move the job's active layer.
  EXPECT_EQ(4, job.activeLayer);
  EXPECT_EQ("Top copper", names[0]);
  EXPECT_EQ("Profile", names[12]);
  EXPECT_EQ("kept", names[2]);

  // A path a job file cannot keep: nothing is added.
  TempDir deep;
  // 240 characters of folder name make the path too long for PlaceBoard. After the throw,
  // job.boards still holds only the first board.
  const std::string longDir = deep.File(std::string(240, 'd'));
  Write(longDir + "/b-F_Cu.gbr", Gerber());
  EXPECT_THROW(PlaceBoard(job, PlanBoardImport(longDir, DefaultSlotMap()), names, {}, {}), std::exception);
  EXPECT_EQ(1u, job.boards.size());
}

TEST(BoardImport, TheWindowShowsThePlanAndPlacesOnOk) {
  TempDir dir, home;
  Write(dir.File("b-F_Cu.gbr"), Gerber());
  Write(dir.File("b-B_Cu.gbr"), Gerber());
  ScriptedInteraction ui;
  bool accept = false;
  std::vector<ImportBoardDialog::Row> shown;
  // onModal records the import dialog's rows and answers with accept, so the first import is
  // cancelled only after the plan was shown.
  ui.onModal = [&](platform::ModalDialog& d) {
    if (auto* dialog = dynamic_cast<ImportBoardDialog*>(&d)) shown = dialog->Rows();
    return accept;
  };
  MainWindow w(ui, home.File("derevov.ini"), home.Path());
  w.Show();
  EXPECT_EQ(-1, w.ImportBoard(dir.Path()));  // cancelled: nothing placed, names kept
  EXPECT_TRUE(w.job.boards.empty());
  // The cancelled import leaves the default slot name in place.
  EXPECT_EQ("Lay_1", w.settings.layerNames[0]);
  ASSERT_EQ(2u, shown.size());
  EXPECT_EQ("b-F_Cu.gbr", shown[0].file);
  // Rows are text: the file's name alone, the slot number as a string, and the layer.
  EXPECT_EQ("1", shown[0].slot);
  EXPECT_EQ("Top copper", shown[0].layer);

  accept = true;
  // ImportBoard with no path takes the next queued file from ui.files.
  ui.files = {dir.File("b-B_Cu.gbr")};  // any file of the folder stands for the folder
  EXPECT_EQ(0, w.ImportBoard());
  EXPECT_EQ(dir.File("b-B_Cu.gbr"), w.job.boards.at(0).File(6));
  // The names are kept in the settings file.
  MainWindow again(ui, home.File("derevov.ini"), home.Path());
  again.Show();
  EXPECT_EQ("Bottom copper", again.settings.layerNames[5]);

  // A refusal is said, nothing placed.
  EXPECT_EQ(-1, w.ImportBoard(home.File("nothing-here")));
  // The refusal leaves the board from the accepted import as the only one.
  EXPECT_NE(std::string::npos, ui.LastMessage().find("There is no folder or Gerber job file"));
  EXPECT_EQ(1u, w.job.boards.size());
}

// The corpus's boards, when the corpus is there (DRUMPLOT_CORPUS, default /work/shared/corpus).
TEST(BoardImport, CorpusBoards) {
  const char* env = std::getenv("DRUMPLOT_CORPUS");
  // The environment variable, when set, replaces the default corpus path.
  const fs::path corpus = env ? env : "/work/shared/corpus";
  // Without the corpus, the test is skipped rather than failed.
  if (!fs::is_directory(corpus / "eagle-newer")) GTEST_SKIP() << "no corpus at " << corpus;
  const Expected eagleNames = {{"copper_top.gbr", {1, "Top copper"}},         {"copper_bottom.gbr", {6, "Bottom copper"}},
                               {"soldermask_top.gbr", {7, "Top solder mask"}}, {"soldermask_bottom.gbr", {8, "Bottom solder mask"}},
                               {"solderpaste_top.gbr", {9, "Top paste"}},      {"solderpaste_bottom.gbr", {10, "Bottom paste"}},
                               {"silkscreen_top.gbr", {11, "Top legend"}},     {"silkscreen_bottom.gbr", {12, "Bottom legend"}},
                               {"profile.gbr", {13, "Profile"}}};
  // Each folder and its job file must give the same nine placements.
  for (const char* source : {"eagle-newer", "eagle-newer/gerber_job.gbrjob", "fusion360", "fusion360/gerber_job.gbrjob"}) {
    SCOPED_TRACE(source);
    EXPECT_EQ(eagleNames, Placement(PlanBoardImport((corpus / source).string(), DefaultSlotMap())));
  }
  const Expected kicad = {{"chibi_2024-F.Cu.gbr", {1, "Top copper"}},         {"chibi_2024-B.Cu.gbr", {6, "Bottom copper"}},
                          {"chibi_2024-F.Mask.gbr", {7, "Top solder mask"}},  {"chibi_2024-B.Mask.gbr", {8, "Bottom solder mask"}},
                          {"chibi_2024-F.Paste.gbr", {9, "Top paste"}},       {"chibi_2024-B.Paste.gbr", {10, "Bottom paste"}},
                          {"chibi_2024-F.SilkS.gbr", {11, "Top legend"}},     {"chibi_2024-B.SilkS.gbr", {12, "Bottom legend"}},
                          {"chibi_2024-Edge.Cuts.gbr", {13, "Profile"}}};
  // The older naming, with dots and SilkS, still maps to the same nine slots.
  EXPECT_EQ(kicad, Placement(PlanBoardImport((corpus / "kicad-older").string(), DefaultSlotMap())));
}

}  // namespace
}  // namespace composer
