// SIGPIPE ignored while an object lives, as a shell or a server may leave it for the
// programs it starts: a write on a pipe without a reader then fails with EPIPE instead of
// ending the writer. The disposition survives exec, so a program started meanwhile has it.
#pragma once

#include <signal.h>

class SigpipeIgnored {
  public:
    SigpipeIgnored() {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &previous_);
    }
    ~SigpipeIgnored() { sigaction(SIGPIPE, &previous_, nullptr); }
    SigpipeIgnored(const SigpipeIgnored &) = delete;
    SigpipeIgnored &operator=(const SigpipeIgnored &) = delete;

  private:
    struct sigaction previous_ = {};
};
