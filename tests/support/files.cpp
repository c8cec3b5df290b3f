#include "files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace support {
namespace {

// The entries of the directory but "." and "..", unsorted; false when it cannot be opened.
bool entries(const std::string &directory, std::vector<std::string> &names) {
    DIR *d = opendir(directory.c_str());
    if (d == nullptr) {
        return false;
    }
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(d);
    return true;
}

}  // namespace

std::vector<std::string> files_in(const std::string &directory) {
    std::vector<std::string> names;
    entries(directory, names);
    std::sort(names.begin(), names.end());
    return names;
}

bool exists(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

int open_descriptors() {
    std::vector<std::string> names;
    if (!entries("/proc/self/fd", names)) {
        return -1;
    }
    // The directory's own descriptor was open while it was read.
    return static_cast<int>(names.size()) - 1;
}

}  // namespace support
