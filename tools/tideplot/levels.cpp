/*
 * Passes the platform module's believed cache levels and its letter-unit size text through to
 * tideplot's callers.
 */
#include "levels.h"

#include "sizes.h"

namespace tideplot {

const std::vector<Cache> &machine_caches() {
    return groundwork::platform::cache_facts::get().believed;
}

std::string size_text(std::int64_t bytes) {
    return groundwork::platform::size_text(bytes, groundwork::platform::size_units::letters);
}

}  // namespace tideplot
