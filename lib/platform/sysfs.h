// One attribute of the kernel's sysfs: a short line in a regular file.
#pragma once

#include <optional>
#include <string>

namespace groundwork::platform {

// The first line of the attribute at `path`, without its newline; nothing when it is not a
// regular file or cannot be read.
std::optional<std::string> sysfs_line(const std::string &path);

}  // namespace groundwork::platform
