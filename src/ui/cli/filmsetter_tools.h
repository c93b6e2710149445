#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>

namespace cli {

// A filmsetter subcommand added to the program's command line: once the line is parsed, it
// gives the command's exit status when it was the chosen one, nothing otherwise.
using FilmsetterTool = std::function<std::optional<int>()>;

FilmsetterTool AddDrillCommand(CLI::App& app);             // drill panelization
FilmsetterTool AddAperturesCommand(CLI::App& app);         // the aperture table
FilmsetterTool AddImportAperturesCommand(CLI::App& app);   // CAM aperture files into a layer
FilmsetterTool AddPreviewCommand(CLI::App& app);           // the screen preview as a PNG
FilmsetterTool AddPrintCommand(CLI::App& app);             // the printout
FilmsetterTool AddClipCommand(CLI::App& app);              // "Clip.Bmp"

}  // namespace cli
