#include "run.h"

#include <time.h>
#include <unistd.h>

#include <cstdint>

#include "caches.h"
#include "chain.h"
#include "latency_run.h"
#include "pinning.h"

namespace tidewell {
namespace {

unsigned long long fresh_seed() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    latency::Random mixer(static_cast<std::uint64_t>(t.tv_sec) * 1000000007u ^
                          static_cast<std::uint64_t>(t.tv_nsec) ^
                          (static_cast<std::uint64_t>(getpid()) << 40));
    return mixer.next() & latency::largest_seed;
}

}  // namespace

int believed_line_bytes() {
    const std::int64_t bytes = groundwork::platform::cache_facts::get().line;
    // A line smaller than a pointer, or not a power of two, is a misreading: the usual line.
    return bytes >= 8 && bytes <= 4096 && (bytes & (bytes - 1)) == 0 ? static_cast<int>(bytes) : 64;
}

Run settle(Run run) {
    if (!run.seed) {
        run.seed = fresh_seed();
    }
    run.line_bytes = believed_line_bytes();
    run.mask = placement::affinity_processors();
    return run;
}

const Run &plain_run() {
    static const Run run = settle({});
    return run;
}

}  // namespace tidewell
