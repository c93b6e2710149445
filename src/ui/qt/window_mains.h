#pragma once

// The windows the programs' command lines hand over to when started without a command.
namespace ui_qt {

int FilmsetterMain(int argc, char** argv, const char* file);
int PixfilmMain(int argc, char** argv, const char* file);
int StripemakerMain(int argc, char** argv, const char* file);
int PlotdeckMain(int argc, char** argv, const char* file);

}  // namespace ui_qt
