// What the program tests of tidewell share: the native build, a run in a scratch directory,
// a shell script that acts on runs, the processors a run may use and the line it gives when
// its processes outnumber them.
#pragma once

#include <sched.h>
#include <signal.h>

#include <cstring>

#include <string>
#include <vector>

#include "program.h"

#include <gtest/gtest.h>

namespace tidewell_test {

inline std::string native() {
    return support::bin_path("x86_64/tidewell");
}

// A run of the binary with the arguments in the directory, as a user starts it.
inline support::Outcome tidewell(const std::string &binary, const std::vector<std::string> &args,
                                 const support::TempDir &dir) {
    std::vector<std::string> argv = {binary};
    argv.insert(argv.end(), args.begin(), args.end());
    return support::run(argv, {.cwd = dir.path(), .timeout_seconds = 120});
}

// Runs a shell script in the directory with the native tool as $1; the script leaves what
// it learnt in files there. `await CONDITION PID` waits until the condition holds or the
// process has ended. The script takes the priority that the tool gives itself where that
// is granted: otherwise the tool's processes would leave it no processor.
inline support::Outcome script(const support::TempDir &dir, const std::string &text) {
    const std::string prelude =
        "renice -n -20 $$ > /dev/null 2>&1\n"
        "await() { until eval \"$1\" || ! kill -0 \"$2\"; do sleep 0.01; done; }\n";
    return support::run({"sh", "-c", prelude + text, "sh", native()},
                        {.cwd = dir.path(), .timeout_seconds = 120});
}

// A run that `start` begins in the background as $run and awaits until the moment it stands
// for, ended there by SIGTERM and then SIGHUP (not SIGINT: a shell starts its background
// jobs with it ignored, and the tool keeps it so). The script writes `run.status` (the run's
// status) and `left` (the run's children still there a moment after its end) beside what
// `start` writes; `check` gets each signal's folder after the shared checks, that the run
// ended by the signal and left no process.
template <typename Check>
void signal_mid_run(const std::string &start, Check check) {
    const std::string end_it =
        "children=$(cat /proc/$run/task/$run/children)\n"
        "kill -$sig $run; wait $run; echo $? > run.status\n"
        "sleep 0.2; for c in $children; do kill -0 $c 2>/dev/null && echo $c; done > left; true\n";
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        support::TempDir dir;
        const support::Outcome r =
            script(dir, "sig=" + std::to_string(signal) + "\n" + start + end_it);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(support::read_file(dir.file("run.status")), std::to_string(128 + signal) + "\n");
        EXPECT_EQ(support::read_file(dir.file("left")), "");
        check(dir);
    }
}

// A loaded run of the random chase in two processes, `arguments` after the tool, ended by each
// signal once the chase has its first temporary file, the `awaits` that follow hold, and its
// loader runs: nothing is left in the folder but the script's own files.
inline void signal_mid_loaded_run(const std::string &arguments, const std::string &awaits) {
    signal_mid_run("\"$1\" " + arguments + " > run.out 2> run.err & run=$!\n" +
                       "await \"grep -q 'Random Latency (2)' run.out\" $run\n"
                       "await '[ -e chart.m4.p2.out.r1.1f ]' $run\n" +
                       awaits + "await '[ -n \"$(cat /proc/$run/task/$run/children)\" ]' $run\n",
                   [](const support::TempDir &dir) {
                       EXPECT_EQ(
                           support::files_in(dir.path()),
                           (std::vector<std::string>{"left", "run.err", "run.out", "run.status"}));
                   });
}

// The processors this process may run on, as the tool counts them.
inline std::vector<int> usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                cpus.push_back(cpu);
            }
        }
    }
    return cpus;
}

inline std::string oversubscribed(int processes, int processors) {
    return "tidewell: " + std::to_string(processes) + " processes on " +
           std::to_string(processors) +
           " processor(s): they take turns, so each figure is a lone process's, not a share "
           "of parallel bandwidth\n";
}

// The same for a loaded latency test, whose chase and loaders take turns.
inline std::string oversubscribed_chase(int processes, int processors) {
    return "tidewell: " + std::to_string(processes) + " processes on " +
           std::to_string(processors) +
           " processor(s): they take turns, so the chase mostly runs while its loader(s) are "
           "switched out, and its latency is hardly a loaded one\n";
}

// The lines the tool gives for `processes` on the processors this process may run on, for
// a run of bandwidth tests, latency tests or both: none where they fit.
inline std::string sharing_line(int processes, bool bandwidth = true, bool latency = false) {
    const int processors = static_cast<int>(usable_processors().size());
    if (processes <= processors) {
        return "";
    }
    return (bandwidth ? oversubscribed(processes, processors) : "") +
           (latency ? oversubscribed_chase(processes, processors) : "");
}

}  // namespace tidewell_test
