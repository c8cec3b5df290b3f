// The parallel runtime, natively and in the i386 build: distinct ids, barriers that line
// the processes up, one survivor and no process left behind, and a process that dies
// ending the run loudly instead of leaving the others at a barrier.
#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "program.h"

namespace {

class Runtime : public testing::TestWithParam<const char *> {
  protected:
    // A process that outlives the probe comes to this process when the probe ends, alive
    // or as a zombie, wherever it stood in the probe's tree of processes.
    static void SetUpTestSuite() { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }

    // Runs the probe, whose sections together enter `entries` times, and checks that no
    // process of it is left once it has ended.
    support::Outcome probe(const std::vector<std::string> &args, std::size_t entries) {
        const support::TempDir dir;
        const std::string pid_file = dir.file("pids");
        std::vector<std::string> argv = {GetParam(), pid_file};
        argv.insert(argv.end(), args.begin(), args.end());
        const support::Outcome r = support::run(argv, {.timeout_seconds = 60});
        std::vector<pid_t> pids;
        for (const std::string &line : support::lines(support::read_file(pid_file)))
            pids.push_back(static_cast<pid_t>(std::stol(line)));
        // The probe's own line and one per entry: without them the check would pass blind.
        EXPECT_EQ(pids.size(), entries + 1);
        expect_all_gone(pids);
        return r;
    }

    // The probe (which support::run has collected) and every process that entered one of
    // its sections must be gone, and its process group empty: the runtime collects the
    // processes of a section before the section's end returns, and after a failure too.
    static void expect_all_gone(const std::vector<pid_t> &pids) {
        for (const pid_t pid : pids) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                ADD_FAILURE() << "process " << pid << " outlived the probe";
            } else if (kill(pid, 0) == 0) {
                ADD_FAILURE() << "process " << pid << " of the probe still runs";
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            } else {
                EXPECT_EQ(errno, ESRCH) << pid;
            }
        }
        // Processes of the group that entered no section, zombies among them.
        const pid_t group = pids.empty() ? 0 : pids.front();
        while (group > 0 && waitpid(-group, nullptr, WNOHANG) > 0)
            ADD_FAILURE() << "a process of the probe's group outlived it";
        if (group > 0 && kill(-group, 0) == 0) {
            ADD_FAILURE() << "processes of the probe's group " << group << " still run";
            kill(-group, SIGKILL);
            while (waitpid(-group, nullptr, 0) > 0) {
            }
        } else if (group > 0) {
            EXPECT_EQ(errno, ESRCH);
        }
        // Any other descendant, one that left the group among them: this process has no
        // children of its own once support::run has collected the probe.
        while (const pid_t pid = waitpid(-1, nullptr, WNOHANG)) {
            if (pid < 0)
                break;
            ADD_FAILURE() << "process " << pid << " outlived the probe";
        }
        const std::string self = std::to_string(getpid());
        std::istringstream alive(
            support::read_file("/proc/" + self + "/task/" + self + "/children"));
        for (pid_t pid; alive >> pid;) {
            ADD_FAILURE() << "process " << pid << " outlived the probe and still runs";
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

TEST_P(Runtime, LinesUpDistinctProcessesAndLeavesOne) {
    const auto r = probe({"lineup", "5", "12", "3"}, 5 * 3);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string round = ": pid first, ids 1 1 1 1 1, violations 0";
    EXPECT_EQ(support::lines(r.out),
              (std::vector<std::string>{"round 1" + round, "round 2" + round, "round 3" + round,
                                        "children left: none"}));
}

TEST_P(Runtime, OneProcessAndTooFewBehaveAsOne) {
    for (const char *n : {"1", "0"}) {
        const auto r = probe({"lineup", n, "3", "1"}, 1);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(support::lines(r.out)[0], "round 1: pid first, ids 1, violations 0") << n;
    }
}

struct Death {
    const char *victim;
    const char *how;
    const char *report;
};

TEST_P(Runtime, AProcessThatLeavesEarlyFailsTheRun) {
    const Death deaths[] = {
        {"2", "exit",
         "parallel runtime: process 2 exited with status 0 inside the parallel "
         "section"},
        {"1", "kill",
         "parallel runtime: process 1 was killed by signal 9 inside the parallel "
         "section"},
        {"2", "kill-unwatched",
         "parallel runtime: process 2 ended inside the parallel section; its status is "
         "unknown, as SIGCHLD is ignored"},
        {"0", "exit", "parallel runtime: process 0 exited inside the parallel section"},
        {"3", "finish",
         "parallel runtime: process 3 left the parallel section while the others "
         "wait at a barrier"},
    };
    for (const Death &d : deaths) {
        SCOPED_TRACE(std::string(d.how) + " in process " + d.victim);
        const auto r = probe({"die", "4", d.victim, d.how}, 4);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string(d.report) + "\n");
    }
}

// What a signal handler of the tool does before the run ends by the signal.
TEST_P(Runtime, SignalParallelEndsEveryOtherProcessAndCollectsIt) {
    // The others wait at a barrier; one has stopped itself as well, in the second case.
    for (const char *stopped : {"0", "2"}) {
        SCOPED_TRACE(std::string("stopped: process ") + stopped);
        const auto r = probe({"signal", "4", stopped, "ended"}, 4);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "children left: none\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, Runtime, testing::Values(PARALLEL_PROBE, PARALLEL_PROBE_I386),
                         [](const auto &info) {
                             return std::string(info.index == 0 ? "native" : "i386");
                         });

}  // namespace
