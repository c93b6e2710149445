/*
 * Works out where the suite keeps its data and settings: environment variables are checked first,
 * with home-directory fallbacks. Each directory is made absolute and created before it is
 * returned. The file also holds two string helpers, one for joining paths and one for taking a
 * path's last component.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/files.h"

namespace platform {

namespace {

std::string HomeDirectory() {
  // Uses HOME when it is set and non-empty, then the password-database entry for the current user,
  // and finally the current directory.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

std::string EnsureDirectory(const std::string& given) {
  // Made absolute once, so that a program started in another directory finds the same files.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(given, ec);
  // If absolute fails, the given path is used unchanged. lexically_normal removes dot components
  // as text, so "/a/b/../c" becomes "/a/c".
  const std::string path = ec ? given : absolute.lexically_normal().string();
  std::filesystem::create_directories(path, ec);
  // Throws both when creation fails and when something other than a directory already occupies the
  // path.
  if (ec || !std::filesystem::is_directory(path)) {
    throw FileError("cannot create directory " + path + (ec ? ": " + ec.message() : std::string()));
  }
  return path;
}

std::string FromXdg(const char* variable, const char* fallback) {
  // Only an absolute XDG value is honoured. XDG_CONFIG_HOME=config falls back to the home
  // directory's .config/drumplot.
  if (const char* base = std::getenv(variable); base && *base == '/') return JoinPath(base, "drumplot");
  return JoinPath(JoinPath(HomeDirectory(), fallback), "drumplot");
}

}  // namespace

std::string ProgramDirectory() {
  if (const char* home = std::getenv("DRUMPLOT_HOME"); home && *home) return EnsureDirectory(home);
  return EnsureDirectory(FromXdg("XDG_DATA_HOME", ".local/share"));
}

std::string SettingsDirectory() { return EnsureDirectory(FromXdg("XDG_CONFIG_HOME", ".config")); }

std::string JoinPath(const std::string& directory, const std::string& name) {
  // Avoids a doubled slash when the directory already ends in one.
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string FileNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  // A path without a slash is returned whole; a trailing slash gives an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace platform
