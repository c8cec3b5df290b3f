/*
 * Writes a byte count in the largest of the G, M or K units that divides it exactly, and otherwise
 * in plain bytes.
 */
#include "sizes.h"

namespace groundwork::platform {

std::string size_text(std::int64_t bytes, size_units units) {
    static constexpr const char *names[2][3] = {{"K", "M", "G"}, {"KiB", "MiB", "GiB"}};
    const auto &unit = names[units == size_units::binary ? 1 : 0];
    // For example, 1572864 bytes is not a whole number of M but is 1536 K; zero and negative
    // counts fall through to bytes.
    for (int k = 2; k >= 0; --k) {
        const std::int64_t scale = std::int64_t{1} << (10 * (k + 1));
        if (bytes >= scale && bytes % scale == 0) {
            return std::to_string(bytes / scale) + " " + unit[k];
        }
    }
    return std::to_string(bytes) + " B";
}

}  // namespace groundwork::platform
