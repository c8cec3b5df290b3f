#include "held_signals.h"

#include <unistd.h>

#include "ending_signals.h"

namespace tideplot {

namespace {

bool ignored(int signal) {
    struct sigaction now {};
    return sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

}  // namespace

HeldSignals::HeldSignals() {
    sigemptyset(&ending_);
    groundwork::for_each_ending_signal([this](int s) {
        if (!ignored(s)) {
            sigaddset(&ending_, s);
        }
    });
    waited_ = ending_;
    sigaddset(&waited_, SIGCHLD);
    sigprocmask(SIG_BLOCK, &waited_, &previous_);
}

HeldSignals::~HeldSignals() {
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

int HeldSignals::pending() const {
    sigset_t now;
    sigpending(&now);
    int found = 0;
    groundwork::for_each_ending_signal([&](int s) {
        if (found == 0 && sigismember(&ending_, s) == 1 && sigismember(&now, s) == 1) {
            found = s;
        }
    });
    return found;
}

void end_by(int signal) {
    // Only signals that were not ignored are held, and tideplot installs no handler, so
    // the action is the default one: the process ends as it would have.
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    raise(signal);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    _exit(128 + signal);  // not reached
}

}  // namespace tideplot
