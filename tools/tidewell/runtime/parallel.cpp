// The parallel runtime: fork for the processes, one shared page for the barrier, and a
// leader (the process that called begin_parallel) that watches over the others.
#include "parallel.h"

#include <errno.h>
#include <limits.h>
#include <linux/futex.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "die.h"

int par_cid = 0;

namespace {

constexpr int page_bytes = 4096;
constexpr int header_bytes = 4 * sizeof(int);
constexpr int max_processes = page_bytes - header_bytes;

// The one page that every process of a section shares. The atomics used on it are plain
// lock-prefixed 32-bit operations, which the i386 baseline has.
struct Control {
    int n;        // processes in the section
    int arrived;  // processes at the current barrier
    int sense;    // flips whenever a barrier opens; the waiters sleep on this word
    int failed;   // set by the leader while it tears the section down
    unsigned char done[max_processes];  // set by each process as it leaves end_parallel
};
static_assert(sizeof(Control) == page_bytes, "the control block is one page");

// SYS_futex reads its timeout as the timespec whose fields are longs.
static_assert(sizeof(time_t) == sizeof(long), "build without 64-bit time on i386");

// How long a waiter spins before it sleeps, and how long it sleeps before it looks
// whether a process of the section has died.
constexpr int spins_before_nap = 4000;
constexpr long nap_nanoseconds = 10 * 1000 * 1000;

struct Child {
    pid_t pid;
    int cid;
    bool reaped;
    int status;
};

Control *control = nullptr;
int local_sense = 0;
pid_t leader = 0;
bool in_section = false;
// The leader's record of the others; none in a child. A plain array, so that the leader's
// signal handler can read it (signal_parallel): an entry is complete before it counts.
Child children[max_processes];
volatile int child_count = 0;

Child *children_end() {
    return children + child_count;
}

long futex(int *word, int op, int value, const timespec *timeout) {
    return syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

pid_t reap(pid_t pid, int *status, int flags) {
    pid_t got;
    do {
        got = waitpid(pid, status, flags);
    } while (got < 0 && errno == EINTR);
    return got;
}

// The wait status of a process that ended while nobody could learn how: with SIGCHLD
// ignored (a disposition inherited across exec) or SA_NOCLDWAIT, the kernel collects every
// child as it ends and waitpid fails with ECHILD.
constexpr int status_unknown = -1;

// Collects the child if it has ended, waiting for that unless `flags` holds WNOHANG. True
// once it has ended, however that was learnt: a waitpid that fails with ECHILD means the
// child is gone as surely as its status does, and the runtime must not wait for it again.
bool collect(Child &c, int flags) {
    if (c.reaped)
        return true;
    const pid_t got = reap(c.pid, &c.status, flags);
    if (got == c.pid) {
        c.reaped = true;
    } else if (got < 0 && errno == ECHILD) {
        c.status = status_unknown;
        c.reaped = true;
    }
    return c.reaped;
}

// Ends every other process of the section and collects them, so that neither an orphan
// nor a zombie outlives a failed run.
void tear_down() {
    if (control != nullptr) {
        __atomic_store_n(&control->failed, 1, __ATOMIC_RELEASE);
        futex(&control->sense, FUTEX_WAKE, INT_MAX, nullptr);
    }
    for (const Child *c = children; c != children_end(); ++c) {
        if (!c->reaped)
            kill(c->pid, SIGKILL);
    }
    for (const Child *c = children; c != children_end(); ++c) {
        if (!c->reaped)
            reap(c->pid, nullptr, 0);
    }
    child_count = 0;
    in_section = false;
}

// The one place where the runtime reports: one line on standard error, status 1, through
// the toolkit's reporter. That ends the process with exit(), so the program's own exit
// handlers run (the tool removes its temporary files there). Also called from the
// runtime's exit handler: the C library runs the handlers still due and takes the status
// of this last exit.
[[noreturn]] __attribute__((format(printf, 1, 2))) void fail(const char *format, ...) {
    tear_down();
    // What the program printed comes before the report, as it would have without it.
    fflush(nullptr);
    char message[256];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    groundwork::die(1, "parallel runtime: %s\n", message);
}

[[noreturn]] void fail_child(const Child &c) {
    if (c.status == status_unknown) {
        fail(
            "process %d ended inside the parallel section; its status is unknown, as SIGCHLD "
            "is ignored",
            c.cid);
    }
    if (WIFSIGNALED(c.status)) {
        fail("process %d was killed by signal %d inside the parallel section", c.cid,
             WTERMSIG(c.status));
    }
    fail("process %d exited with status %d inside the parallel section", c.cid,
         WEXITSTATUS(c.status));
}

bool finished(const Child &c) {
    return __atomic_load_n(&control->done[c.cid], __ATOMIC_ACQUIRE);
}

// The leader exiting while others still run would leave them waiting for it for ever.
void on_exit_in_section() {
    if (in_section && getpid() == leader && child_count > 0) {
        fail("process 0 exited inside the parallel section");
    }
}

// Called while a barrier waits for the barrier word to reach `sense`.
void check_health(int sense) {
    if (getpid() != leader) {
        // The leader tears down or is gone: nothing this process computes counts any more.
        if (__atomic_load_n(&control->failed, __ATOMIC_ACQUIRE) || getppid() != leader) {
            _exit(1);
        }
        return;
    }
    for (Child *c = children; c != children_end(); ++c) {
        if (!c->reaped) {
            if (!collect(*c, WNOHANG))
                continue;
            if (!finished(*c))
                fail_child(*c);
        }
        // A process that has finished may have passed this barrier before the leader saw
        // it open, perhaps at an earlier barrier; it can never arrive at a later one.
        if (__atomic_load_n(&control->sense, __ATOMIC_ACQUIRE) != sense) {
            fail("process %d left the parallel section while the others wait at a barrier", c->cid);
        }
    }
}

void await_open(int sense) {
    for (int spin = 0; spin < spins_before_nap; ++spin) {
        if (__atomic_load_n(&control->sense, __ATOMIC_ACQUIRE) == sense)
            return;
    }
    const timespec nap = {0, nap_nanoseconds};
    while (__atomic_load_n(&control->sense, __ATOMIC_ACQUIRE) != sense) {
        // Returns at once when the word has already changed, else on a wake or the nap's end.
        futex(&control->sense, FUTEX_WAIT, 1 - sense, &nap);
        check_health(sense);
    }
}

void become_child(int cid) {
    child_count = 0;
    par_cid = cid;
    // A leader killed outright takes the others with it; the check covers a leader that
    // died before this request was made.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != leader)
        _exit(1);
}

}  // namespace

extern "C" int sem_init(void) {
    if (control == nullptr) {
        void *page = mmap(nullptr, sizeof(Control), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            fail("cannot map the barrier page: %s", strerror(errno));
        control = static_cast<Control *>(page);
    }
    memset(control, 0, sizeof(Control));
    control->n = 1;
    local_sense = 0;
    return 0;
}

extern "C" void begin_parallel(int n) {
    if (control == nullptr)
        fail("begin_parallel called before sem_init");
    if (in_section)
        fail("begin_parallel called inside a parallel section");
    if (n > max_processes)
        fail("%d processes requested, at most %d run", n, max_processes);
    if (n < 1)
        n = 1;

    static bool handler_installed = false;
    if (!handler_installed) {
        atexit(on_exit_in_section);
        handler_installed = true;
    }
    memset(control->done, 0, sizeof(control->done));
    control->n = n;
    control->arrived = 0;
    control->failed = 0;
    local_sense = control->sense;
    leader = getpid();
    par_cid = 0;
    in_section = true;

    // What stdio still buffers would otherwise be written once more by every child.
    fflush(nullptr);
    // Signals wait while a process is made and recorded: a handler that ends the section
    // finds every process the leader has made in its record, and no child acts on a
    // signal before it knows it is one.
    sigset_t all, previous;
    sigfillset(&all);
    for (int cid = 1; cid < n; ++cid) {
        sigprocmask(SIG_BLOCK, &all, &previous);
        const pid_t pid = fork();
        if (pid == 0) {
            become_child(cid);
            sigprocmask(SIG_SETMASK, &previous, nullptr);
            return;
        }
        if (pid > 0) {
            children[child_count] = {pid, cid, false, 0};
            __atomic_signal_fence(__ATOMIC_SEQ_CST);
            child_count = child_count + 1;
        }
        const int fork_error = errno;
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        if (pid < 0)
            fail("cannot start process %d: %s", cid, strerror(fork_error));
    }
}

extern "C" void barrier(void) {
    if (control == nullptr)
        fail("barrier called before sem_init");
    local_sense = 1 - local_sense;
    if (__atomic_add_fetch(&control->arrived, 1, __ATOMIC_ACQ_REL) == control->n) {
        // The last to arrive resets the count before it opens, so the next barrier starts
        // from zero in every process that sees it open.
        __atomic_store_n(&control->arrived, 0, __ATOMIC_RELAXED);
        __atomic_store_n(&control->sense, local_sense, __ATOMIC_RELEASE);
        futex(&control->sense, FUTEX_WAKE, INT_MAX, nullptr);
        return;
    }
    await_open(local_sense);
}

extern "C" void end_parallel(void) {
    if (!in_section)
        return;
    if (getpid() != leader) {
        fflush(nullptr);
        __atomic_store_n(&control->done[par_cid], 1, __ATOMIC_RELEASE);
        _exit(0);
    }
    for (Child *c = children; c != children_end(); ++c) {
        collect(*c, 0);
        if (!finished(*c))
            fail_child(*c);
    }
    child_count = 0;
    in_section = false;
}

extern "C" void sem_deinit(void) {
    if (in_section)
        fail("sem_deinit called inside a parallel section");
    if (control == nullptr)
        return;
    munmap(control, sizeof(Control));
    control = nullptr;
}

extern "C" void signal_parallel(int sig) {
    if (getpid() != leader)
        return;
    const int saved = errno;
    for (const Child *c = children; c != children_end(); ++c) {
        if (!c->reaped) {
            kill(c->pid, sig);
            // A stopped process would act on the signal only once continued.
            kill(c->pid, SIGCONT);
        }
    }
    for (Child *c = children; c != children_end(); ++c) {
        if (!c->reaped)
            reap(c->pid, nullptr, 0);
        c->reaped = true;
    }
    // The section is over: the process may go on to end in any way.
    child_count = 0;
    in_section = false;
    errno = saved;
}
