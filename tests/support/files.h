// Test helpers that look at the file system and at this process's descriptors.
#pragma once

#include <string>
#include <vector>

namespace support {

// The names in the directory, sorted, hidden ones included; "." and ".." left out. Empty
// when the directory cannot be read.
std::vector<std::string> files_in(const std::string &directory);

// Anything is at the path, a symbolic link included even when it points nowhere (lstat).
bool exists(const std::string &path);

// How many descriptors this process has open, not counting the one used to count them;
// -1 when /proc/self/fd cannot be read.
int open_descriptors();

}  // namespace support
