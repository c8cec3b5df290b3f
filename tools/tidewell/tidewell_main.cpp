// tidewell: load, store and copy bandwidth over working-set sizes and strides, in one or
// more processes at once, with the spread of the repetitions.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "analysis.h"
#include "c2c_run.h"
#include "cpufreq.h"
#include "ending_signals.h"
#include "handover.h"
#include "latency_run.h"
#include "memop.h"
#include "memparm.h"
#include "options.h"
#include "parallel.h"
#include "placement_run.h"
#include "preflight.h"
#include "repetition_header.h"
#include "report.h"
#include "tempfiles.h"
#include "test_table.h"
#include "totals.h"

namespace {

constexpr const char *version = "v0.9h";

// One repetition in nProc processes; each works on the record indexed by its id.
// Returns 0, or -1 when this process's sweep failed (it said why).
int run_repetition(memparm *block, const tidewell::Run &run) {
    // The processes start with a copy of this process's output buffer: empty it first,
    // or every one of them would print the headers again.
    std::fflush(stdout);
    sem_init();
    begin_parallel(block[0].nProc);
    const int id = par_cid;
    block[id].cid = id;
    const int status = tidewell::report(tidewell::measure(block[id], run));
    std::fflush(stdout);
    barrier();
    if (status != 0 && id != 0) {
        // A process that ends before end_parallel fails the whole run there.
        _exit(1);
    }
    end_parallel();
    sem_deinit();
    return status;
}

// Every repetition of one test, then its analysis; -1 when any of it failed. `refusal_said`
// holds for the whole run whether the refused huge pages were reported.
int run_test(memparm *block, const tidewell::Run &run, int test, bool &refusal_said) {
    memparm &master = block[0];
    master.mode = test;
    tidewell::TestFacts facts;
    tidewell::totals::begin_test();
    facts.totals = tidewell::totals::written(test, master.nProc);
    for (int k = 1; k <= nrofrep; ++k) {
        master.rep = k;
        for (int q = 1; q < MAXPROC; ++q) {
            block[q] = master;
        }
        tidewell::print_repetition_header(master, run, k);
        tidewell::placement::begin_repetition();
        tidewell::latency::begin_repetition();
        if (run_repetition(block, run) != 0) {
            return -1;
        }
        tidewell::latency::end_repetition(master, run, facts);
        tidewell::totals::end_repetition(master.nProc);
        tidewell::placement::end_repetition(master, run, facts, refusal_said);
    }
    return tidewell::report(tidewell::analyze(master, run, facts));
}

pid_t driver = 0;

// However the run ends, the process that started it removes the temporary files it made
// and did not consume: after a failure of its own, and after the parallel runtime ended
// the run because a process died. A successful run has consumed them all.
void remove_temp_files() {
    if (getpid() == driver) {
        tidewell::temp_files::remove_created();
    }
}

// Every signal that ends a program from outside (Ctrl-C, Ctrl-\, a hang-up, a termination
// request, a reader that closed the output, a CPU-time limit, a timer, ...) ends the run as
// it would, but without leaving files behind: the driver first ends the other processes
// (which would otherwise still create files) and removes what the run made. Every process
// of a section inherits this handler; there it just ends the process.
void end_by_signal(int sig) {
    if (getpid() == driver) {
        signal_parallel(sig);
        tidewell::handover::end_sides();
        tidewell::temp_files::remove_created();
    }
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(sig, &plain, nullptr);
    // The signal is held back inside its handler: raised now, it ends the process as soon
    // as it is let through.
    raise(sig);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
}

// A signal that the caller ignores stays ignored, as a shell expects of a background job
// (SIGINT) or of a program whose lost output it wants reported as a write error (SIGPIPE).
void end_by_signals() {
    struct sigaction action {};
    action.sa_handler = end_by_signal;
    action.sa_mask = groundwork::ending_signals();
    groundwork::for_each_ending_signal([&](int sig) {
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        if (now.sa_handler != SIG_IGN) {
            sigaction(sig, &action, nullptr);
        }
    });
}

}  // namespace

int main(int argc, char **argv) {
    const auto block = std::make_unique<memparm[]>(MAXPROC);
    memparm &master = block[0];
    chartrev = 0;
    master = tidewell::default_master();

    std::printf("\nQVS tidewell - Ranvel Characterization\n");
    std::printf("Tidewell Characterization Toolkit %s\n\n", version);
    const double determined_rate = getcpufrequency();
    tic = determined_rate;
    if (argc < 2) {
        tidewell::print_usage(argv[0], determined_rate);
        return 2;
    }
    const tidewell::CommandLine line = tidewell::parse_options(argc, argv, master);
    if (line.help) {
        tidewell::print_usage(argv[0], determined_rate);
        return 0;
    }
    if (const std::string why = tidewell::refusal(master, line); !why.empty()) {
        std::fprintf(stderr, "tidewell: %s\n", why.c_str());
        tidewell::print_usage(argv[0], determined_rate);
        return 2;
    }
    const tidewell::Run run = tidewell::settle(line.run);
    tidewell::exponents_to_sizes(master);
    // The highest priority where it is granted; without it the tool runs on as it is.
    setpriority(PRIO_PROCESS, 0, -20);
    std::printf("Specified/Evaluated Clock Resolution (Option -t): %.2f MHz\n\n", tic);

    if (!tidewell::temp_files::share() || !tidewell::placement::share() ||
        !tidewell::latency::share() || !tidewell::totals::share()) {
        std::fprintf(stderr, "tidewell: cannot map memory to share with the processes\n");
        return 1;
    }
    driver = getpid();
    std::atexit(remove_temp_files);
    end_by_signals();
    std::fputs(tidewell::stale_draft_notes().c_str(), stderr);
    if (tidewell::gives(run.selector, tidewell::Result::handover)) {
        return tidewell::c2c::run(run);
    }
    if (tidewell::report(tidewell::prepare_files(master, run)) != 0) {
        return 1;
    }
    std::fputs(tidewell::oversubscription_warning(master.nProc, tidewell::usable_processors(),
                                                  run.selector)
                   .c_str(),
               stderr);
    bool refusal_said = false;
    for (const tidewell::Test &test : tidewell::tests) {
        const int n = tidewell::number(test.id);
        if (tidewell::selects(run.selector, n) &&
            run_test(block.get(), run, n, refusal_said) != 0) {
            return 1;
        }
    }
    // Written or read short, or a file left after it was read: the analysis went on with
    // what there was, but the run failed.
    return tidewell::temp_files::any_failure() ? 1 : 0;
}
