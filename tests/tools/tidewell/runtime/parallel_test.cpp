// The parallel runtime, natively and in the i386 build: distinct ids, barriers that line
// the processes up, one survivor and no process left behind, and a process that dies
// ending the run loudly instead of leaving the others at a barrier.
#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "program.h"

namespace {

class Runtime : public testing::TestWithParam<const char *> {
  protected:
    // Processes orphaned by the probe come to this process, so none can go unnoticed.
    static void SetUpTestSuite() { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }

    support::Outcome probe(const std::vector<std::string> &args) {
        std::vector<std::string> argv = {GetParam()};
        argv.insert(argv.end(), args.begin(), args.end());
        return support::run(argv, {.timeout_seconds = 60});
    }

    // Every process the probe started must have been collected by the probe itself.
    static void expect_no_leftovers() {
        int status;
        pid_t pid;
        while ((pid = waitpid(-1, &status, WNOHANG)) > 0)
            ADD_FAILURE() << "orphan " << pid;
        if (pid == 0) {
            ADD_FAILURE() << "a process of the probe still runs";
            kill(-1, 0);
        }
        EXPECT_EQ(errno, ECHILD);
    }
};

TEST_P(Runtime, LinesUpDistinctProcessesAndLeavesOne) {
    const auto r = probe({"lineup", "5", "12", "3"});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string round = ": pid first, ids 1 1 1 1 1, violations 0";
    EXPECT_EQ(support::lines(r.out),
              (std::vector<std::string>{"round 1" + round, "round 2" + round, "round 3" + round,
                                        "children left: none"}));
    expect_no_leftovers();
}

TEST_P(Runtime, OneProcessAndTooFewBehaveAsOne) {
    for (const char *n : {"1", "0"}) {
        const auto r = probe({"lineup", n, "3", "1"});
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
        {"0", "exit", "parallel runtime: process 0 exited inside the parallel section"},
        {"3", "finish",
         "parallel runtime: process 3 left the parallel section while the others "
         "wait at a barrier"},
    };
    for (const Death &d : deaths) {
        SCOPED_TRACE(std::string(d.how) + " in process " + d.victim);
        const auto r = probe({"die", "4", d.victim, d.how});
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string(d.report) + "\n");
        expect_no_leftovers();
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, Runtime, testing::Values(PARALLEL_PROBE, PARALLEL_PROBE_I386),
                         [](const auto &info) {
                             return std::string(info.index == 0 ? "native" : "i386");
                         });

}  // namespace
