// plotdeck's calibration films: the test grid, the lightbars and the laser alignment patterns.
// Each subcommand answers its dialog from the options and runs the console's command; ranges
// and messages are the dialog model's.

#include "ui/cli/plotdeck_calibration.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console_window.h"
#include "platform/paths.h"
#include "ui/cli/file_kinds.h"
#include "ui/cli/lengths.h"
#include "ui/cli/plotdeck_transfer.h"
#include "ui/cli/terminal.h"

namespace cli {

namespace {

// Exit status for options that cannot be used, including a value that a dialog refused.
constexpr int kUsage = 2;

// How a calibration job leaves the console: uploaded and started through --start, or written as a
// file through --stick.
struct Delivery {
  std::string start;  // "device" or "direct"
  std::string stick;  // USB-stick file
  std::string description1, description2;
  // These flags distinguish an explicitly empty --desc1/--desc2 from an omitted one, so only given
  // lines overwrite the dialog's defaults.
  bool description1Given = false, description2Given = false;
  bool force = false;  // replace a --stick file that is not a job
  // --start takes precedence over --stick. For example, an empty start with stick "job.ljb" gives
  // UsbStick, and both empty give None. AddDelivery makes the two options exclusive.
  console::PlotAction Action() const {
    using console::PlotAction;
    return start == "device" ? PlotAction::StartOnDevice : start == "direct" ? PlotAction::StartDirect
           : stick.empty()   ? PlotAction::None
                             : PlotAction::UsbStick;
  }
  bool ToStick() const { return Action() == console::PlotAction::UsbStick; }
};

// Each empty optional leaves the test-grid dialog's own value in place.
struct GridArgs {
  std::optional<int> axis, circumference, lineWidth;
  std::optional<std::string> serial;
  bool noTable = false;
};

struct LightbarArgs {
  std::string resolution;
  std::optional<int> firstLight, increment;
  std::string speed;
  Delivery delivery;
};

// Each vector is either empty or holds exactly four entries, one per block; RunMultiLightbar
// enforces this before any dialog runs.
struct MultiLightbarArgs {
  std::vector<std::string> resolutions;
  std::vector<int> firstLights;
  std::optional<int> increment;
  std::string speed;
  Delivery delivery;
};

struct AlignArgs {
  std::string pattern;
  // profile counts from 1 as typed on the command line and is range-checked in RunAlign.
  std::optional<int> profile, lineWidth;
  std::vector<int> intensity;
  Delivery delivery;
};

// Answers the calibration dialogs from the options.
class CalibrationTerminal : public Terminal {
 public:
  // Each Run function sets only the pointer for its own command, and that command's dialog handler
  // dereferences it without a check.
  const GridArgs* grid = nullptr;
  const LightbarArgs* lightbar = nullptr;
  const MultiLightbarArgs* multi = nullptr;
  const AlignArgs* align = nullptr;
  // Dialog item indices 0-6 produced by ResolutionItem; lightbar uses the first one, multilightbar
  // uses four.
  std::vector<int> resolutionItems;  // parsed from the options
  int speedItem = -2;                // -2: keep the dialog's
  // Once set by any refused Accept, it stays set, and Failed then reports kUsage instead of the
  // console's status.
  bool refused = false;              // a dialog refused a value

  bool ShowModal(platform::ModalDialog& dialog) override {
    // A dialog with no handler in the table yields an empty optional and falls through to the base
    // terminal.
    if (const std::optional<bool> answered = Answers().Ask(dialog, *this)) return *answered;
    return Terminal::ShowModal(dialog);
  }

 private:
  // Records a refusal and passes ok through unchanged, so a handler can return its result
  // directly.
  bool NoteRefusal(bool ok) {
    refused = refused || !ok;
    return ok;
  }
  static const platform::DialogTable<CalibrationTerminal&>& Answers();
};

// The table is built once, on first use, as a function-local static. Its handlers take the
// terminal as an argument instead of capturing it, so one table serves every CalibrationTerminal.
const platform::DialogTable<CalibrationTerminal&>& CalibrationTerminal::Answers() {
  using Self = CalibrationTerminal;
  static const platform::DialogTable<Self&> table = [] {
    platform::DialogTable<Self&> t;
    t.On<console::TestGridDialog>([](console::TestGridDialog& d, Self& self) {
      const GridArgs& grid = *self.grid;
      if (grid.axis) d.axisCm = *grid.axis;
      if (grid.circumference) d.circumferenceCm = *grid.circumference;
      if (grid.lineWidth) d.lineWidthItem = *grid.lineWidth;
      if (grid.serial) d.serial = *grid.serial;
      // includeTable is always overwritten, so the dialog's own setting never survives; it is true
      // unless --no-table is given.
      d.includeTable = !grid.noTable;
      return self.NoteRefusal(d.Accept());
    });
    t.On<console::LightbarDialog>([](console::LightbarDialog& d, Self& self) {
      const LightbarArgs& lightbar = *self.lightbar;
      // The single-lightbar dialog uses only the first parsed resolution.
      if (!self.resolutionItems.empty()) d.resolutionItem = self.resolutionItems[0];
      if (lightbar.firstLight) d.firstLight = *lightbar.firstLight;
      if (lightbar.increment) d.increment = *lightbar.increment;
      if (self.speedItem != -2) d.speedItem = self.speedItem;
      return self.NoteRefusal(d.Accept(lightbar.delivery.Action()));
    });
    t.On<console::MultiLightbarDialog>([](console::MultiLightbarDialog& d, Self& self) {
      const MultiLightbarArgs& multi = *self.multi;
      // The i < 4 bound guards the dialog's four slots; the arguments hold either none or exactly
      // four values.
      for (std::size_t i = 0; i < self.resolutionItems.size() && i < 4; ++i) d.resolutionItems[i] = self.resolutionItems[i];
      for (std::size_t i = 0; i < multi.firstLights.size() && i < 4; ++i) d.firstLights[i] = multi.firstLights[i];
      if (multi.increment) d.increment = *multi.increment;
      if (self.speedItem != -2) d.speedItem = self.speedItem;
      return self.NoteRefusal(d.Accept(multi.delivery.Action()));
    });
    t.On<console::AlignmentLightDialog>([](console::AlignmentLightDialog& d, Self& self) {
      const AlignArgs& align = *self.align;
      // ChooseProfile takes an index counted from 0, so --profile 3 selects index 2.
      if (align.profile) d.ChooseProfile(*align.profile - 1);
      for (std::size_t i = 0; i < align.intensity.size() && i < 4; ++i) d.intensity[i] = align.intensity[i];
      if (align.lineWidth) d.lineWidth = *align.lineWidth;
      return self.NoteRefusal(d.Accept(align.delivery.Action()));
    });
    t.On<console::StickFileDialog>([](console::StickFileDialog& d, Self& self) {
      // The delivery is taken from whichever command is running, checking lightbar, then multi,
      // then align. The grid command never offers a stick, so it needs no entry here. The result
      // is not passed through NoteRefusal.
      const Delivery& delivery = self.lightbar ? self.lightbar->delivery : self.multi ? self.multi->delivery : self.align->delivery;
      d.FileChosen(delivery.stick);
      if (delivery.description1Given) d.description1 = delivery.description1;
      if (delivery.description2Given) d.description2 = delivery.description2;
      return d.Accept();
    });
    return t;
  }();
  return table;
}

// "1625", "2032", ... or the item 0..6; -1 for anything else.
int ResolutionItem(const std::string& text) {
  // A resolution is recognised by its short name or by its item number as text; for example, "7"
  // matches nothing and gives -1.
  for (int i = 0; i < 7; ++i) {
    if (text == console::kLightbarResolutions[static_cast<std::size_t>(i)].shortName || text == std::to_string(i)) return i;
  }
  return -1;
}

constexpr const char* kLightbarOrientation =
    "Orientation: the copies of the test image follow each other around the drum, the first from the drum's first "
    "step; plotsim render draws the job as it will be plotted\n";

// Empty gives -2, meaning keep the dialog's speed; slow gives 0, medium gives 1, and anything else
// gives 2. --speed only admits slow, medium or fast, so fast gives 2.
int SpeedItem(const std::string& speed) { return speed.empty() ? -2 : speed == "slow" ? 0 : speed == "medium" ? 1 : 2; }

// The console as a command finds it: program directory, setup table, and the plotter link for
// uploads.
struct Console {
  // Null when the program directory could not be found; status then holds the exit status.
  std::unique_ptr<console::ConsoleWindow> root;
  int status = 0;
};

// The setup table is loaded whether or not a link is wanted. Link-configuration problems,
// including a thrown error, are only printed as warnings, and the device is opened anyway.
Console OpenConsole(CalibrationTerminal& terminal, bool link) {
  Console c;
  std::string directory;
  try {
    directory = platform::ProgramDirectory();
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    c.status = 1;
    return c;
  }
  c.root = std::make_unique<console::ConsoleWindow>(terminal, directory);
  c.root->waitForPlotter = WaitForPlotter();
  c.root->LoadTable();
  if (link) {
    std::vector<std::string> problems;
    try {
      c.root->linkConfig = formats::LoadLinkConfig(platform::JoinPath(platform::SettingsDirectory(), formats::kLinkConfigName), &problems);
    } catch (const std::exception& e) {
      problems.push_back(e.what());
    }
    for (const std::string& p : problems) std::cerr << "warning: " << p << '\n';
    c.root->UseDevice(platform::OpenFtdiDevice());
  }
  return c;
}

// A refused option value takes precedence and is reported as a usage error; otherwise the console
// decides between stopped and failed.
int Failed(const CalibrationTerminal& terminal, const console::ConsoleWindow& root) {
  if (terminal.refused) return kUsage;
  return StoppedOrFailed(root);
}

bool NeedsDelivery(const Delivery& d, const char* command) {
  if (d.Action() != console::PlotAction::None) return true;
  std::cerr << command << " needs --start device|direct (upload to the plotter) or --stick FILE (write for its USB-stick reader)\n";
  return false;
}

// The USB-stick file replaces only a plot or pattern job (or nothing), unless --force.
bool StickReplaceable(const Delivery& d) {
  // Always true when the job is not being written to a stick.
  return !d.ToStick() || MayReplace(AbsolutePath(d.stick), kStickJobKind, d.force);
}

int RunGrid(const GridArgs& args) {
  CalibrationTerminal terminal;
  terminal.grid = &args;
  Console c = OpenConsole(terminal, false);
  if (!c.root) return c.status;
  // No delivery is involved: the grid is written as a file, so the console is opened without the
  // plotter link.
  const bool ok = console::InConsoleSession(*c.root, [&] { return c.root->GenerateTestGrid(); });
  if (!ok) return Failed(terminal, *c.root);
  const console::GridRequest& r = c.root->testGridDialog.result;
  // The geometry is recomputed from the values the dialog accepted, so the printed pixel size
  // matches what was written.
  const console::GridGeometry g = console::GridGeometry::For(r.axisCm, r.circumferenceCm, r.includeTable);
  std::cout << "Wrote the test grid " << c.root->GridPath() << " (" << c.root->gridSizeText << ", " << g.width << " x "
            << g.height << " pixels at 5080 dpi); plot it with: plotdeck plot " << c.root->GridPath() << " --resolution 4064 --start device\n"
            << "Orientation: the grid is plotted as it is stored, its rows along the drum axis: its first row on "
               "the first line, its left column at the drum's first step\n";
  return 0;
}

int RunLightbar(const LightbarArgs& args) {
  if (!NeedsDelivery(args.delivery, "lightbar")) return kUsage;
  if (!StickReplaceable(args.delivery)) return 1;
  CalibrationTerminal terminal;
  terminal.lightbar = &args;
  // Without --resolution the item list stays empty and the dialog keeps its own resolution.
  if (!args.resolution.empty()) {
    const int item = ResolutionItem(args.resolution);
    if (item < 0) {
      std::cerr << "--resolution takes an item 0-6 or one of 1625, 2032, 3251, 4064, 6502, 8128, 16256\n";
      return kUsage;
    }
    terminal.resolutionItems = {item};
  }
  terminal.speedItem = SpeedItem(args.speed);
  // The plotter link is opened only for --start, because a stick job needs no device.
  Console c = OpenConsole(terminal, !args.delivery.ToStick());
  if (!c.root) return c.status;
  const bool ok = console::InConsoleSession(*c.root, [&] { return c.root->PlotLightbar(); });
  if (!ok) return Failed(terminal, *c.root);
  if (args.delivery.ToStick()) std::cout << "Lightbar job written to " << args.delivery.stick << "\n";
  std::cout << kLightbarOrientation;
  return 0;
}

int RunMultiLightbar(const MultiLightbarArgs& args) {
  if (!NeedsDelivery(args.delivery, "multilightbar")) return kUsage;
  if (!StickReplaceable(args.delivery)) return 1;
  CalibrationTerminal terminal;
  terminal.multi = &args;
  if (!args.resolutions.empty()) {
    // Either all four blocks are given or none are; three values would leave one block unaccounted
    // for.
    if (args.resolutions.size() != 4) {
      std::cerr << "--resolutions takes four resolutions, one for each block\n";
      return kUsage;
    }
    for (const std::string& r : args.resolutions) {
      const int item = ResolutionItem(r);
      if (item < 0) {
        std::cerr << "--resolutions takes items 0-6 or 1625, 2032, 3251, 4064, 6502, 8128, 16256, not " << r << "\n";
        return kUsage;
      }
      terminal.resolutionItems.push_back(item);
    }
  }
  if (!args.firstLights.empty() && args.firstLights.size() != 4) {
    std::cerr << "--first-lights takes four intensities, one for each block\n";
    return kUsage;
  }
  terminal.speedItem = SpeedItem(args.speed);
  Console c = OpenConsole(terminal, !args.delivery.ToStick());
  if (!c.root) return c.status;
  const bool ok = console::InConsoleSession(*c.root, [&] { return c.root->PlotMultiLightbar(); });
  if (!ok) return Failed(terminal, *c.root);
  if (args.delivery.ToStick()) std::cout << "Multi-resolution lightbar job written to " << args.delivery.stick << "\n";
  std::cout << kLightbarOrientation;
  return 0;
}

int RunAlign(const AlignArgs& args) {
  if (!NeedsDelivery(args.delivery, "align")) return kUsage;
  if (!StickReplaceable(args.delivery)) return 1;
  const console::AlignPatternInfo* info = nullptr;
  // The loop has no break, so if two entries shared a short name, the later one would win.
  for (const auto& p : console::kAlignPatterns) {
    if (args.pattern == p.shortName) info = &p;
  }
  if (!info) {
    std::cerr << "unknown pattern " << args.pattern << "; see plotdeck align --help\n";
    return kUsage;
  }
  if (!args.intensity.empty() && args.intensity.size() != 4) {
    std::cerr << "--intensity takes four values, lasers 1 to 4\n";
    return kUsage;
  }
  // Checked here, before the console opens, because the dialog receives profile - 1 and an
  // out-of-range index would reach it otherwise.
  if (args.profile && (*args.profile < 1 || *args.profile > console::kProfiles)) {
    std::cerr << "--profile must be 1 to " << console::kProfiles << ", not " << *args.profile << "\n";
    return kUsage;
  }
  CalibrationTerminal terminal;
  terminal.align = &args;
  Console c = OpenConsole(terminal, !args.delivery.ToStick());
  if (!c.root) return c.status;
  const bool ok = console::InConsoleSession(*c.root, [&] { return c.root->PlotAlignPattern(info->pattern); });
  if (!ok) return Failed(terminal, *c.root);
  if (args.delivery.ToStick()) std::cout << "Pattern \"" << info->caption << "\" written to " << args.delivery.stick << "\n";
  std::cout << "Orientation: the pattern is drawn line by line from the first line along the drum axis; it has no "
               "mirrored form\n";
  return 0;
}

// Description lines are added only for align, where the pattern header carries them.
void AddDelivery(CLI::App* command, Delivery& d, bool descriptions) {
  auto* stick = command->add_option("--stick", d.stick, "write the job for the plotter's USB-stick reader");
  auto* start = command->add_option("--start", d.start, "upload the job (kept as lastplot.ljb) and start it on the device or directly")
                    ->check(CLI::IsMember({"device", "direct"}));
  // excludes prevents giving both options, so Action's precedence is never tested from the command
  // line.
  stick->excludes(start);
  AddForceFlag(command, d.force, "replace the --stick file even when it is not a plot or pattern job");
  if (descriptions) {
    // The pattern header keeps 15 characters of each line.
    command->add_option("--desc1", d.description1, "description line 1 of a USB-stick file, at most 15 characters")
        ->check(AtMostCharacters(15))
        ->each([&d](const std::string&) { d.description1Given = true; });
    command->add_option("--desc2", d.description2, "description line 2 of a USB-stick file, at most 15 characters")
        ->check(AtMostCharacters(15))
        ->each([&d](const std::string&) { d.description2Given = true; });
  }
}

}  // namespace

// Holds the subcommands and the argument structs their options write into; both must outlive
// parsing.
class CalibrationCommands {
 public:
  CLI::App *grid = nullptr, *lightbar = nullptr, *multi = nullptr, *align = nullptr;
  GridArgs gridArgs;
  LightbarArgs lightbarArgs;
  MultiLightbarArgs multiArgs;
  AlignArgs alignArgs;
};

// The options bind to fields inside *c, so the caller must keep the returned pointer alive until
// RunCalibrationCommand.
std::shared_ptr<CalibrationCommands> AddCalibrationCommands(CLI::App& app) {
  auto c = std::make_shared<CalibrationCommands>();

  c->grid = app.add_subcommand("grid", "draw the test grid (grid.lbm in the program directory) for plotting and measuring");
  GridArgs& g = c->gridArgs;
  c->grid->add_option("--axis", g.axis, "extent along the drum axis, cm (1-40; default 2)");
  c->grid->add_option("--circumference", g.circumference, "extent around the drum, cm (1-45; default 30)");
  std::ostringstream widths;
  widths << "line width item (default 2):";
  for (std::size_t i = 0; i < console::kGridLineWidthCaptions.size(); ++i) widths << "\n" << i << " " << console::kGridLineWidthCaptions[i];
  c->grid->add_option("--line-width", g.lineWidth, widths.str());
  c->grid->add_option("--serial", g.serial, "the machine's serial number printed with the setup table (default xxx/xx)")
      ->check(AtMostCharacters(console::kGridSerialMax));
  c->grid->add_flag("--no-table", g.noTable, "leave out the setup-table block under the grid");

  c->lightbar = app.add_subcommand("lightbar", "plot the lightbar: the test image eight times, each with more light");
  LightbarArgs& l = c->lightbarArgs;
  c->lightbar->add_option("--resolution", l.resolution, "1625, 2032, 3251, 4064, 6502, 8128, 16256 or item 0-6 (default 2032)");
  c->lightbar->add_option("--first-light", l.firstLight, "intensity of the first stripe (10-210; default 160)");
  c->lightbar->add_option("--increment", l.increment, "intensity step from stripe to stripe (1-25; default 4)");
  c->lightbar->add_option("--speed", l.speed, "plot speed (default fast)")->check(CLI::IsMember({"slow", "medium", "fast"}));
  AddDelivery(c->lightbar, l.delivery, false);

  c->multi = app.add_subcommand("multilightbar", "plot four lightbars at four resolutions, one after the other");
  MultiLightbarArgs& m = c->multiArgs;
  c->multi->add_option("--resolutions", m.resolutions, "four resolutions (default 2032,4064,6502,8128)")->delimiter(',');
  c->multi->add_option("--first-lights", m.firstLights, "four first intensities (10-240; default 190,170,160,155)")->delimiter(',');
  c->multi->add_option("--increment", m.increment, "intensity step from stripe to stripe (1-25; default 4)");
  c->multi->add_option("--speed", m.speed, "plot speed (default fast)")->check(CLI::IsMember({"slow", "medium", "fast"}));
  AddDelivery(c->multi, m.delivery, false);

  c->align = app.add_subcommand("align", "plot a laser alignment pattern (a pattern job)");
  AlignArgs& a = c->alignArgs;
  c->align->add_option("PATTERN", a.pattern, "the pattern's short name (below)")->required();
  c->align->add_option("--profile", a.profile, "intensity profile 1-20 (default: the setup table's initial profile)");
  c->align->add_option("--intensity", a.intensity, "intensities of lasers 1-4 (0-255 each)")->delimiter(',');
  c->align->add_option("--line-width", a.lineWidth, "line width in 1/4 mil (1-32; default 4)");
  AddDelivery(c->align, a.delivery, true);
  std::string patterns = "Patterns:";
  for (const auto& p : console::kAlignPatterns) {
    std::string name = p.shortName;
    // Each name is padded to at least 22 characters and always gets two trailing spaces. For
    // example, a 5-character name becomes 22 characters, and a 21-character name becomes 23.
    name.resize(std::max<std::size_t>(name.size() + 2, 22), ' ');
    patterns += "\n  " + name + p.caption;
  }
  c->align->footer(patterns);
  return c;
}

// The subcommands are checked in a fixed order, and the first one parsed runs.
std::optional<int> RunCalibrationCommand(CalibrationCommands& c) {
  if (c.grid->parsed()) return RunGrid(c.gridArgs);
  if (c.lightbar->parsed()) return RunLightbar(c.lightbarArgs);
  if (c.multi->parsed()) return RunMultiLightbar(c.multiArgs);
  if (c.align->parsed()) return RunAlign(c.alignArgs);
  return std::nullopt;
}

}  // namespace cli
