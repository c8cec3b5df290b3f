// The two sides of the hand-over, alone in their file: built -O2 in every build type and
// free of instrumentation, so that each loop is the counter's loads and stores, the compare
// and the branch of the spin, whatever the rest of the tool is built with.
//
// The hand-over measured is a plain store seen by a spinning load: the writer's store
// takes the line from the other core's cache, the spinning reader's next load brings it
// back. No locked instruction, exchange or fence is needed for that (a release store and
// an acquire load are plain moves on x86), and none is used: each would add its own cost.
// No pause hint either: it would put a fixed delay of the core's own (tens to over a
// hundred cycles, depending on the model) between the line's arrival and the load that
// sees it.
#include "handover.h"

extern "C" std::uint32_t handover_ping(std::atomic<std::uint32_t> *counter, std::uint32_t at,
                                       long rounds) {
    for (long r = 0; r < rounds; ++r) {
        counter->store(at + 1, std::memory_order_release);
        at += 2;
        while (counter->load(std::memory_order_acquire) != at) {
        }
    }
    return at;
}

extern "C" void handover_answer(std::atomic<std::uint32_t> *counter, std::uint32_t mine) {
    for (;;) {
        std::uint32_t seen;
        do {
            seen = counter->load(std::memory_order_acquire);
        } while (seen == mine);
        if ((seen & 1) == 0) {
            return;
        }
        mine = seen + 1;
        counter->store(mine, std::memory_order_release);
    }
}
