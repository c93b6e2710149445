#pragma once

#include <CLI/CLI.hpp>

#include <string>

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

CLI::App* AddInfoCommand(CLI::App& app, InfoArgs& a);
CLI::App* AddPreviewCommand(CLI::App& app, FilmPreviewArgs& a);
CLI::App* AddViewCommand(CLI::App& app, GerberViewArgs& a);

// Describes a film or a plot job and checks its structure: 0 sound, 2 with problems, 1 unreadable.
int RunInfo(const InfoArgs& a);
// Writes the preview an LBM file stores as a PNG.
int RunPreview(const FilmPreviewArgs& a);
// Renders a Gerber file directly into a picture.
int RunView(const GerberViewArgs& a);

}  // namespace cli
