#pragma once

#include <string>

namespace platform {

// The suite's program directory, shared by all four programs: $DRUMPLOT_HOME when set,
// otherwise $XDG_DATA_HOME/drumplot (default ~/.local/share/drumplot). Created on first use;
// throws FileError when it cannot be created.
std::string ProgramDirectory();

// The directory of the per-user settings files: $XDG_CONFIG_HOME/drumplot (default
// ~/.config/drumplot). Created on first use.
std::string SettingsDirectory();

// `directory` joined with `name`.
std::string JoinPath(const std::string& directory, const std::string& name);

// The last component of a path.
std::string FileNameOf(const std::string& path);

}  // namespace platform
