// While tideplot has files of its own on disk and gnuplot running, the signals that end a
// run from outside (groundwork::ending_signals: Ctrl-C, Ctrl-\, SIGTERM, SIGHUP, a limit, a
// timer, ...) are held back instead of ending it at once: the wait for gnuplot takes them,
// ends gnuplot and lets the scratch directory go, and then the run ends by the same signal
// as it would have.
#pragma once

#include <signal.h>

namespace tideplot {

class HeldSignals {
  public:
    // Blocks the ending signals that are not ignored (a background job may ignore SIGINT,
    // and then it must stay ignored), and SIGCHLD, which the wait takes instead. The start
    // code of every program has set SIGCHLD to its default, so gnuplot's end is told.
    HeldSignals();
    // Unblocks them; a signal that came meanwhile, or was sent again, ends the run here.
    ~HeldSignals();
    HeldSignals(const HeldSignals &) = delete;
    HeldSignals &operator=(const HeldSignals &) = delete;

    // The signals a wait takes: the ending ones and SIGCHLD.
    const sigset_t &waited() const { return waited_; }
    // The mask from before the hold, for a program started meanwhile.
    const sigset_t &previous() const { return previous_; }
    // The ending signal that is pending, or 0.
    int pending() const;

  private:
    sigset_t waited_{};
    sigset_t ending_{};
    sigset_t previous_{};
};

// Ends the process by `signal` with its default action, as if it had never been held.
[[noreturn]] void end_by(int signal);

}  // namespace tideplot
