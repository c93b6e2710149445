#pragma once

#include <optional>

namespace CLI {
class App;
}

namespace cli {

// A program's window: started with the program's arguments and the file it should open (empty:
// none); returns the exit status.
using WindowMain = int (*)(int argc, char** argv, const char* file);

// A program started without a command opens its window: with no arguments at all, or (when
// `takesFile` is set) with one argument that is not a command or an option, the file the window
// opens. Returns nothing when the command line should go on, otherwise the exit status. Without
// a display (or without a window, `window` empty) it prints the usage and says why, exit 2.
std::optional<int> StartWindow(CLI::App& app, int argc, char** argv, WindowMain window, bool takesFile = false);

// True when a window can be shown: an X11 or Wayland display, or a chosen Qt platform.
bool HasDisplay();

}  // namespace cli
