/*
 * Decides removability from sysfs. The device number of the file system that holds the path leads
 * to a /sys/dev/block entry. The answer comes from that entry's removable flag, from its parent
 * disk's flag, or from a USB bus in its canonical path.
 */
#include "platform/removable_media.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

namespace platform {

namespace {

bool ReadFlag(const std::filesystem::path& file) {
  std::ifstream in(file);
  char c = 0;
  // Only a first character of '1' counts; a missing or unreadable file gives false.
  return in.get(c) && c == '1';
}

}  // namespace

bool IsOnRemovableMedia(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = fs::absolute(path, ec);
  if (ec) return false;
  // The nearest existing ancestor decides.
  while (!target.empty() && !fs::exists(target, ec)) {
    const fs::path parent = target.parent_path();
    if (parent == target) break;
    target = parent;
  }
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return false;
  const std::string device = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  const fs::path node = fs::path("/sys/dev/block") / device;
  if (!fs::exists(node, ec)) return false;
  const fs::path real = fs::canonical(node, ec);
  if (ec) return false;
  // A partition carries no flag of its own: its disk is the parent directory.
  if (ReadFlag(real / "removable") || ReadFlag(real.parent_path() / "removable")) return true;
  // A device on a USB bus has "/usb" in its canonical sysfs path even when the kernel does not
  // mark it removable.
  return real.string().find("/usb") != std::string::npos;
}

}  // namespace platform
