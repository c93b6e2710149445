#pragma once

#include <string>

namespace platform {

// Whether the file system that holds `path` (or, for a file not yet written, its directory)
// lives on removable media: a block device that the kernel marks removable or that hangs on a
// USB bus. False when this cannot be told (network and virtual file systems included).
bool IsOnRemovableMedia(const std::string& path);

}  // namespace platform
