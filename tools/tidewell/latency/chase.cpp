// The timed walk of the latency tests, alone in its file: built -O2 in every build type, so
// that the loop is the loads and the count, whatever the rest of the tool is built with.
#include "chain.h"

namespace {

inline const void *step(const void *p) {
    return *static_cast<const void *const *>(p);
}

}  // namespace

extern "C" const void *chase_walk(const void *from, long rounds) {
    const void *p = from;
    for (long r = 0; r < rounds; ++r) {
#pragma GCC unroll 16
        for (int k = 0; k < tidewell::latency::loads_per_round; ++k) {
            p = step(p);
        }
    }
    return p;
}
