#include "cpuinfo.h"

#include <fstream>

namespace groundwork::platform {

std::string model_name(const char *path) {
    constexpr std::string_view key = "model name";
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t colon = line.find(':');
        if (line.compare(0, key.size(), key) == 0 && colon != std::string::npos) {
            const std::size_t start = line.find_first_not_of(" \t", colon + 1);
            return start == std::string::npos ? "" : line.substr(start);
        }
    }
    return "";
}

}  // namespace groundwork::platform
