#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "composer/aperture_import.h"
#include "composer/aperture_table.h"
#include "composer/clip_bitmap.h"
#include "composer/drill.h"
#include "composer/export.h"
#include "composer/preview.h"
#include "composer/job.h"
#include "composer/job_file.h"
#include "composer/settings.h"
#include "platform/interaction.h"
#include "platform/profile_file.h"

namespace composer {

// Message texts of the composer.
inline constexpr std::string_view kNotSaved = "File not saved !\nSave it";
inline constexpr std::string_view kLocked = "This board is locked";
inline constexpr std::string_view kNoMark = "No mark defined";
inline constexpr std::string_view kMemoryHint =
    "Please set memory usage for rasterizing (Preference->MemorySettings) in menu";

// "Data Format": the format of files that do not state their own.
class DataFormatDialog : public platform::ModalDialog {
 public:
  std::string_view Caption() const override { return "Data Format"; }
  DataFormat format;
  // What is wrong with a digit count (1-5 integer, 0-5 decimal digits), or nothing.
  static std::string CheckDigits(int integer, int decimal);
};

// "Panelize": repeat counts 0..100 and distances in the display unit.
class PanelizeDialog : public platform::ModalDialog {
 public:
  std::string_view Caption() const override { return "Panelize"; }
  static constexpr int kMaxRepeat = 100;
  int repeatX = 0, repeatY = 0;
  double distanceX = 5.0, distanceY = 5.0;
  // What is wrong with the repeat counts, or nothing (the window's spin fields allow no other).
  std::string Check() const;
};

// " New board location coordinates": the target's position in the display unit.
class MoveToDialog : public platform::ModalDialog {
 public:
  std::string_view Caption() const override { return " New board location coordinates"; }
  double x = 0, y = 0;
};

// "Relative move of locked boards": dX and dY in the display unit.
class RelativeMoveDialog : public platform::ModalDialog {
 public:
  std::string_view Caption() const override { return "Relative move of locked boards"; }
  double dx = 0, dy = 0;
};

// "Select mark": the defined marks; `selected` is the chosen entry (-1: none).
class SelectMarkDialog : public platform::ModalDialog {
 public:
  std::string_view Caption() const override { return "Select mark"; }
  std::vector<MarkEntry> marks;
  int selected = -1;
};

// The preference dialogs: each edits a copy that OK takes.
class UnitsDialog : public platform::ModalDialog {
 public:
  std::string_view Caption() const override { return "Select unit"; }
  bool inch = true;
};
class MemoryDialog : public platform::ModalDialog {
 public:
  std::string_view Caption() const override { return "Memory setting"; }
  long memoryMB = 64;  // 10..768
};
class AreaDialog : public platform::ModalDialog {
 public:
  std::string_view Caption() const override { return "Plotting area size"; }
  double circumference = 0, axis = 0;  // display unit: mm 100..650 / 100..520, inch 4..25
  static double MinLength(bool inch) { return inch ? 4.0 : 100.0; }
  static double MaxCircumference(bool inch) { return inch ? 25.0 : 650.0; }
  static double MaxAxis(bool inch) { return inch ? 25.0 : 520.0; }
  // What is wrong with the two sizes in the given display unit, or nothing.
  std::string Check(bool inch) const;
};
class TechAreaDialog : public platform::ModalDialog {
 public:
  std::string_view Caption() const override { return "Setting  for technological area"; }
  double distance = 0, top = 0, left = 0, right = 0, bottom = 0;  // display unit
  static constexpr double kMaxLength = 999.999;  // each field, display unit
  // What is wrong with the five lengths in the given display unit, or nothing.
  std::string Check(bool inch) const;
};
class MarkTableDialog : public platform::ModalDialog {
 public:
  std::string_view Caption() const override { return "Specification of mark"; }
  std::array<MarkEntry, kMarks> marks;
};
class ColoursDialog : public platform::ModalDialog {
 public:
  std::string_view Caption() const override { return "Edit color & name layer"; }
  std::array<std::string, kLayerSlots> names;
  std::array<platform::Colour, kLayerSlots> colours{};
  static constexpr platform::Colour kMaxColour = 0xFFFFFF;
};

// "Import board": a whole board's Gerber files, each with the layer it is, what told it and the
// slot it goes to (or why it is not placed), the Excellon files beside them, and the slot map
// that chose the slots. OK places the board.
class ImportBoardDialog : public platform::ModalDialog {
 public:
  std::string_view Caption() const override { return "Import board"; }
  BoardPlan plan;
  SlotMap slotMap;
  // The report's rows: file name, layer (or "?"), slot ("-" when not placed), what told it or
  // why it is not placed.
  struct Row {
    std::string file, layer, slot, note;
  };
  std::vector<Row> Rows() const;
};

// The composer's main window: the job, the settings, the status bar and every command
// of the menus, as a model the front ends bind to.
class MainWindow {
 public:
  MainWindow(platform::Interaction& interaction, std::string settingsPath, std::string programDirectory);

  Job job;
  Settings settings;

  DataFormatDialog dataFormatDialog;
  PanelizeDialog panelizeDialog;
  MoveToDialog moveToDialog;
  RelativeMoveDialog relativeMoveDialog;
  SelectMarkDialog selectMarkDialog;
  UnitsDialog unitsDialog;
  MemoryDialog memoryDialog;
  AreaDialog areaDialog;
  TechAreaDialog techAreaDialog;
  MarkTableDialog markTableDialog;
  ColoursDialog coloursDialog;
  // Open locks every board (the window); the command line keeps the lock as saved.
  LockOnLoad lockOnOpen = LockOnLoad::All;
  ExportDialog exportDialog;
  ApertureTableDialog apertureTableDialog;
  ImportApertureDialog importApertureDialog;
  PanelizeDrillDialog panelizeDrillDialog;
  AssignDrillDialog assignDrillDialog;
  ImportBoardDialog importBoardDialog;

  // Reads the settings; shows the memory hint when the memory setting is below 64 MB.
  void Show();

  // Texts of the window.
  const std::string& Caption() const { return job.name; }
  std::string AreaCaption() const;                        // "Plotting area (340.00mm x 370.00mm)"
  std::string StatusPosition(double xInch, double yInch) const;  // panel 0
  std::string StatusUnit() const { return settings.unit; }       // panel 1
  std::string StatusFormat() const;                        // panel 2: "F: RS274 X,D 2:3,Abs Inch Leading"
  // Screen pixels per inch for a screen of the given size.
  double DisplayScale(int screenWidth, int screenHeight) const;

  // Job menu. Each returns false when the command was abandoned.
  bool NewJob();
  bool CloseJob();
  // Opens a job file; a file that is not a job is refused with a message and the job stays as
  // it was.
  bool OpenJob(const std::string& path);
  // Saves the job under its name. A file there that is not a job is replaced only after a
  // question that names what it is ("top.gbr is a Gerber file, not a job. Replace it?").
  bool SaveJob();
  bool SaveJobAs(const std::string& path);
  // The job changed since it was opened, saved or started (which board is selected is no
  // change).
  bool Modified() const;
  // A path the front end has already been told may be replaced by the job (the command line's
  // --force); no question is asked for it.
  std::string replaceConfirmedFor;
  // Where a changed job is kept when the program is stopped without a question: beside the job
  // ("job.WPR.recovered"), or in the program directory for a job without a name.
  std::string RecoveryPath() const;
  // Writes the job there when it changed since it was saved; the path written, or empty.
  std::string SaveRecovery();
  // Says so when a recovery file of the current job is there (after opening it, at start).
  void RecoveryNotice();
  bool Exit();
  bool ImportMaster();      // file chosen through the interaction
  // A whole board from a folder or a Gerber job file (chosen through the interaction when
  // `source` is empty: a job file, or any file of the board's folder), shown in "Import board"
  // and placed on OK with its origin corner at (x, y) inches; the slots it fills take their
  // layers' names. The index of the new board, or -1.
  int ImportBoard(std::string source = {}, double x = 0, double y = 0);
  // The same for Gerber files given one by one (dropped on the window).
  int ImportBoardFiles(const std::vector<std::string>& files, double x, double y);
  // The slot the slot map gives a Gerber file that states its function (%TF.FileFunction), and
  // that layer's name; {0, ""} when it states none or no slot takes it.
  std::pair<int, std::string> SlotOfFile(const std::string& path) const;
  // Keeps a new slot map in the settings.
  void SetSlotMap(const SlotMap& slots);
  // Names a layer slot (1..18) and keeps the name in the settings.
  void NameLayer(int slot, const std::string& name);
  bool ImportAssociated();  // into the active layer of the active boards
  bool Export(ExportResult* result = nullptr);
  // The export dialog's check step: when it is ticked, the job is checked at the dialog's
  // resolution and layers, and what was found is shown with the question whether to export
  // anyway. True to go on.
  bool CheckBeforeExport();

  // Edit and tools.
  void DeleteBoard();
  void EditDataFormat();
  int Panelize();
  void MoveBoardTo(int board);
  void LockBoard(int board, bool locked);  // -1: all boards
  void MoveLockedBoards();
  int InsertMark();
  // Dragging a board: refused with "This board is locked" for locked boards.
  bool DragBoard(int board, double x, double y);

  // Apertures, drill, preview, print and the clipboard bitmap (main_window_tools.cpp).
  bool EditApertureTable();     // true when the table was saved
  bool ImportApertures();   // true when the active layer got an aperture file
  void StartApertureConverter();   // starts the converter on a chosen file, without waiting
  DrillPanelizeResult PanelizeDrillFile();
  // The two halves of PanelizeDrillFile, for front ends that draw on a worker thread: the
  // dialogs (false when abandoned), then the work on copies of the job and settings.
  bool PanelizeDrillForms(PreviewOptions& options);
  static DrillPanelizeResult RunDrillPanelization(const Job& job, const Settings& settings, const PanelizeDrillDialog& dialog,
                                                  const PreviewOptions& options, platform::Interaction& ui);
  // The preview form of "Select export layer" alone: the options, or nothing when cancelled.
  std::optional<PreviewOptions> ChoosePreviewOptions();
  void AssignDrillToMarks();       // from "Panelize drill"
  bool DrawPreview(int clientWidth, int clientHeight, platform::Bitmap& picture, std::string* label = nullptr);
  bool Print(PrintPlan* plan = nullptr);
  bool SaveClipBitmap(ClipLayout* layout = nullptr);

  // Preference menu.
  void EditUnits();
  void EditMemory();
  void EditArea();
  void EditTechArea();
  void EditMarkTable();
  void EditColours();

 private:
  bool AskToSave(bool withCancel);
  // Shows the plan in "Import board" and places it on OK.
  int PlaceBoardPlan(const std::function<BoardPlan()>& plan, double x, double y);
  // Remembers the job as it is now as the saved state.
  void MarkSaved();
  std::uint64_t savedFingerprint_ = 0;
  bool ShowPreviewForm();
  // A length typed in the display unit, and a length shown in it.
  units::Length FromDisplay(double value) const { return units::Of(value, settings.DisplayUnit()); }
  double ToDisplay(units::Length length) const { return units::In(length, settings.DisplayUnit()); }

  platform::Interaction& ui_;
  platform::ProfileFile profile_;
  std::string programDirectory_;
};

}  // namespace composer
