// The two sides of a pair are processes, as tidewell's runs are: the tool's driver forks
// the processes of its parallel sections, and threads started in here would leave it
// multithreaded at its next fork, which copies only the forking thread. A line of
// MAP_SHARED memory is one physical line in both address spaces, so the hand-over is the
// one threads would see. Both sides are children: the caller keeps its own affinity, and,
// waiting on neither processor, it can end one side when the other fails, where a side
// left alone would spin forever.
#include "handover.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include "pinning.h"
#include "tsc.h"

namespace tidewell::handover {
namespace {

// The counter alone on its line, and that line alone in an aligned pair of lines, so that a
// prefetcher of the adjacent line brings nothing else with it.
struct alignas(128) Line {
    std::atomic<std::uint32_t> counter;
};
static_assert(sizeof(Line) == 128);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

// The sides: the one that writes first and times, and the one that answers.
constexpr int timer = 0;
constexpr int answerer = 1;

// What the sides leave for the caller, written only once the round trips are over.
struct alignas(128) Record {
    std::uint64_t best_ticks;
    std::int64_t rounds;  // round trips per sample
    int pin_error[2];     // errno of a refused pinning
    int last_cpu[2];      // where a side found itself at the end; -1 where it cannot tell
    int finished[2];
};

struct Shared {
    Line line;
    Record record;
};

struct Plan {
    int cpu[2];
    double sample_ticks;
    int samples;
};

std::uint64_t timed(std::atomic<std::uint32_t> *counter, std::uint32_t &at, long rounds) {
    const std::uint64_t t0 = read_tsc_ordered();
    at = handover_ping(counter, at, rounds);
    return read_tsc_ordered() - t0;
}

void time_round_trips(Shared *shared, const Plan &plan) {
    std::atomic<std::uint32_t> *counter = &shared->line.counter;
    // One round trip untimed: past it, the answerer is pinned and answering.
    std::uint32_t at = handover_ping(counter, 0, 1);
    // Batches of growing length until one takes a quarter of a sample: four times that is
    // a sample.
    long rounds = 4;
    while (static_cast<double>(timed(counter, at, rounds)) < plan.sample_ticks / 4 &&
           rounds < (1L << 24)) {
        rounds *= 2;
    }
    rounds *= 4;
    std::uint64_t best = UINT64_MAX;
    for (int k = 0; k < plan.samples; ++k) {
        best = std::min(best, timed(counter, at, rounds));
    }
    // Even, and not the answerer's own value: the end.
    counter->store(at + 2, std::memory_order_release);
    shared->record.best_ticks = best;
    shared->record.rounds = rounds;
}

// A child's whole life: nothing in it allocates or takes a lock the caller might have held
// when it forked.
[[noreturn]] void run_side(Shared *shared, int side, const Plan &plan, pid_t caller) {
    // A side that outlived the caller would spin for ever.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != caller) {
        _exit(1);
    }
    const int error = placement::pin_to(plan.cpu[side]);
    if (error != 0) {
        shared->record.pin_error[side] = error;
        _exit(1);
    }
    if (side == timer) {
        time_round_trips(shared, plan);
    } else {
        handover_answer(&shared->line.counter, 0);
    }
    shared->record.last_cpu[side] = sched_getcpu();
    shared->record.finished[side] = 1;
    _exit(0);
}

// The sides of the pair being measured, for end_sides(): a signal handler reads them.
volatile sig_atomic_t running_side[2] = {0, 0};

struct Child {
    pid_t pid = -1;
    int hangup = -1;  // read end of a pipe whose write end only the child holds
    int status = 0;
    bool reaped = false;
    bool ended_by_us = false;
};

// The sides' ends, in whatever order they come: a side that ends other than cleanly takes
// the other with it, which would otherwise wait for it for ever.
void wait_for(Child (&children)[2]) {
    auto end = [](Child &c) {
        if (!c.reaped) {
            kill(c.pid, SIGKILL);
            c.ended_by_us = true;
        }
    };
    auto reap = [](Child &c) {
        pid_t got;
        do {
            got = waitpid(c.pid, &c.status, 0);
        } while (got < 0 && errno == EINTR);
        // Where the caller ignores SIGCHLD the child is gone unseen: its record tells.
        if (got < 0) {
            c.status = 0;
        }
        c.reaped = true;
        close(c.hangup);
        for (volatile sig_atomic_t &side : running_side) {
            if (side == c.pid) {
                side = 0;
            }
        }
    };
    for (;;) {
        pollfd watched[2];
        Child *of[2];
        nfds_t count = 0;
        for (Child &c : children) {
            if (!c.reaped) {
                watched[count] = {c.hangup, POLLIN, 0};
                of[count++] = &c;
            }
        }
        if (count == 0) {
            return;
        }
        const int ready = poll(watched, count, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            for (Child &c : children) {
                end(c);
                reap(c);
            }
            return;
        }
        for (nfds_t k = 0; k < count; ++k) {
            if (watched[k].revents == 0) {
                continue;
            }
            reap(*of[k]);
            const int status = of[k]->status;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                end(children[0]);
                end(children[1]);
            }
        }
    }
}

std::string processor_name(int cpu) {
    return "processor " + std::to_string(cpu);
}

// Why the pair has no figure, or "" when both sides did their part where they should.
std::string fault(const Child (&children)[2], const Record &record, const Plan &plan) {
    for (int side : {timer, answerer}) {
        if (record.pin_error[side] != 0) {
            return "cannot pin to " + processor_name(plan.cpu[side]) + ": " +
                   std::strerror(record.pin_error[side]);
        }
    }
    for (int side : {timer, answerer}) {
        const Child &c = children[side];
        if (!c.ended_by_us && WIFSIGNALED(c.status)) {
            return "the process on " + processor_name(plan.cpu[side]) + " ended by signal " +
                   std::to_string(WTERMSIG(c.status));
        }
    }
    for (int side : {timer, answerer}) {
        if (record.finished[side] == 0) {
            return "the process on " + processor_name(plan.cpu[side]) +
                   " ended before its part was done";
        }
    }
    for (int side : {timer, answerer}) {
        if (record.last_cpu[side] >= 0 && record.last_cpu[side] != plan.cpu[side]) {
            return processor_name(plan.cpu[side]) + " went away during the measurement";
        }
    }
    return "";
}

Measured failed(std::string why) {
    Measured m;
    m.failure = std::move(why);
    return m;
}

// Starts one side, holding the write end of a pipe that closes when it ends.
std::string start(Child &child, Shared *shared, int side, const Plan &plan) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return std::string("cannot make a pipe: ") + std::strerror(errno);
    }
    const pid_t caller = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        run_side(shared, side, plan, caller);
    }
    const int error = errno;
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return std::string("cannot start a process: ") + std::strerror(error);
    }
    child.pid = pid;
    child.hangup = ends[0];
    running_side[side] = pid;
    return "";
}

}  // namespace

void end_sides() {
    for (volatile sig_atomic_t &side : running_side) {
        const pid_t pid = side;
        if (pid > 0) {
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            side = 0;
        }
    }
}

std::vector<int> first_processors(const std::vector<int> &mask) {
    const std::size_t kept = std::min<std::size_t>(mask.size(), max_processors);
    return std::vector<int>(mask.begin(), mask.begin() + static_cast<std::ptrdiff_t>(kept));
}

std::vector<int> processors() {
    return first_processors(placement::affinity_processors());
}

Measured measure_pair(int from, int to, const Settings &settings) {
    if (!(settings.tsc_mhz > 0) || !std::isfinite(settings.tsc_mhz)) {
        return failed("no clock rate to turn the counter's ticks into time");
    }
    if (settings.samples < 1 || !(settings.sample_us > 0) || !std::isfinite(settings.sample_us)) {
        return failed("no samples to take");
    }
    if (from == to) {
        return failed(processor_name(from) + " hands nothing over to itself");
    }
    const std::vector<int> mask = placement::affinity_processors();
    for (int cpu : {from, to}) {
        if (std::find(mask.begin(), mask.end(), cpu) == mask.end()) {
            return failed(processor_name(cpu) + " is not in the affinity mask");
        }
    }
    void *memory =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return failed(std::string("cannot map a shared line: ") + std::strerror(errno));
    }
    Shared *shared = new (memory) Shared{};
    shared->record.last_cpu[timer] = shared->record.last_cpu[answerer] = -1;
    const Plan plan{{from, to}, settings.sample_us * settings.tsc_mhz, settings.samples};

    Child children[2];
    std::string why = start(children[answerer], shared, answerer, plan);
    if (why.empty()) {
        why = start(children[timer], shared, timer, plan);
        if (!why.empty()) {
            // Only the answerer runs: nothing will end its wait.
            kill(children[answerer].pid, SIGKILL);
            children[answerer].ended_by_us = true;
            children[timer].reaped = true;
        }
        wait_for(children);
    }
    const Record record = shared->record;
    munmap(memory, sizeof(Shared));
    if (!why.empty()) {
        return failed(why);
    }
    why = fault(children, record, plan);
    if (!why.empty()) {
        return failed(why);
    }
    if (record.best_ticks == 0 || record.rounds <= 0) {
        return failed("no round trip was timed");
    }
    Measured m;
    // A round trip is two hand-overs, one each way.
    m.ns = static_cast<double>(record.best_ticks) / static_cast<double>(record.rounds) /
           settings.tsc_mhz * 1000.0 / 2;
    return m;
}

Matrix measure_matrix(const std::vector<int> &cpus, const Settings &settings) {
    Matrix m;
    m.cpus = cpus;
    const std::size_t n = cpus.size();
    m.ns.assign(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            if (i == j) {
                continue;
            }
            const Measured pair = measure_pair(cpus[i], cpus[j], settings);
            if (!pair.ok()) {
                m.failure = "from " + processor_name(cpus[i]) + " to " + processor_name(cpus[j]) +
                            ": " + pair.failure;
                return m;
            }
            m.ns[i * n + j] = pair.ns;
        }
    }
    return m;
}

}  // namespace tidewell::handover
