#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "console/setup_table.h"

namespace cli {

// The commands that read a file and need no plotter: "plotdeck info FILE", "plotdeck preview
// FILM -o PICTURE" and "plotdeck view GERBER -o PICTURE".
struct InfoArgs {
  std::string file;
};
struct FilmPreviewArgs {
  std::string film, output;
  bool force = false;
};
struct GerberViewArgs {
  std::string gerber, output;
  int jobs = 0;
  bool force = false;
};

struct VerifyArgs {
  std::string job, film, output;
  bool rotation = false, force = false;
};

CLI::App* AddInfoCommand(CLI::App& app, InfoArgs& a);
CLI::App* AddVerifyCommand(CLI::App& app, VerifyArgs& a);
CLI::App* AddPreviewCommand(CLI::App& app, FilmPreviewArgs& a);
CLI::App* AddViewCommand(CLI::App& app, GerberViewArgs& a);

// Describes a film or a plot job and checks its structure: 0 sound, 2 with problems, 1 unreadable.
int RunInfo(const InfoArgs& a);
// Writes the preview an LBM file stores as a PNG.
int RunPreview(const FilmPreviewArgs& a);
// Compares a plot job with a film under the console's setup table: 0 exact, 1 differs (the
// first difference named, a picture of where with -o), 3 cannot be compared.
int RunVerify(const VerifyArgs& a, const console::SetupTable& table);
// Renders a Gerber file directly into a picture.
int RunView(const GerberViewArgs& a);

}  // namespace cli
