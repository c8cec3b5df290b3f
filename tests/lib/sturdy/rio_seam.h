// A link-time seam under the library's system calls: the test executables are linked with
// -Wl,--wrap for each call below, so every reference to it, the library's included, goes
// through this seam. Unarmed, the seam passes each call straight on; armed, it lets a
// chosen number of matching calls through and then disturbs the next one, once. It also
// keeps a log of the reads and writes on one watched descriptor.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace seam {

enum class Call { read, write, close, socket, listen };

enum class Effect {
    fail,       // -1 with the planned errno; close still releases the descriptor
    interrupt,  // -1 with EINTR, as if a signal had arrived before any byte moved
    shorten,    // the real call, asked for half the count (at least 1)
};

constexpr int any = -1;

struct Fault {
    Call call;
    Effect effect;
    int nth = 0;       // matching calls let through before the disturbed one
    int target = any;  // the descriptor, or for socket the address family
    int error = 0;     // errno of Effect::fail
};

// One read or write on the watched descriptor, as the kernel (or the seam) answered it.
struct Record {
    Call call;
    size_t asked;
    ssize_t result;
    int error;  // errno when result is -1
};

void arm(const Fault &fault);
// True when the armed fault has been applied.
bool fired();
void watch(int fd);
std::vector<Record> log();
// Reads and writes on the watched descriptor that the kernel itself ended with EINTR.
int real_interruptions();
// Disarms, stops watching and clears the log.
void reset();

}  // namespace seam
