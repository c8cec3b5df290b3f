// The state every program starts from, whatever its parent left: a program built with the
// same start code as every program reports what it finds when its main runs, started with
// standard descriptors really closed (as `>&-` closes them) and signals ignored.
#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program.h"

namespace {

struct Probe {
    const char *name;
    const char *path;
};

void PrintTo(const Probe &probe, std::ostream *os) {
    *os << probe.name;
}

const Probe probes[] = {
    {"x86_64", START_STATE_PROBE},
    {"i386", START_STATE_PROBE_I386},
};

struct Start {
    const char *name;
    std::vector<int> closed;
    std::vector<int> ignored;
    const char *report;
};

// What a run of the tests gives every program: 0 a pipe to read, 1 and 2 pipes to write.
constexpr const char *usual_descriptors =
    "descriptor 0: read-only pipe\n"
    "descriptor 1: write-only pipe\n"
    "descriptor 2: write-only pipe\n";
constexpr const char *sane_signals =
    "SIGCHLD default\n"
    "SIGXFSZ ignored\n";

class StartState : public testing::TestWithParam<Probe> {};

TEST_P(StartState, ClosedDescriptorsAreFilledAndSignalsReset) {
    const std::string above = "report on descriptor above 2\n";
    const Start starts[] = {
        {"as a shell starts it", {}, {}, usual_descriptors},
        {"standard input closed",
         {0},
         {},
         "descriptor 0: read-only /dev/null\n"
         "descriptor 1: write-only pipe\n"
         "descriptor 2: write-only pipe\n"},
        // Read-only, so that a write there fails as on the closed descriptor.
        {"standard output closed",
         {1},
         {},
         "descriptor 0: read-only pipe\n"
         "descriptor 1: read-only /dev/null\n"
         "descriptor 2: write-only pipe\n"},
        {"standard error closed",
         {2},
         {},
         "descriptor 0: read-only pipe\n"
         "descriptor 1: write-only pipe\n"
         "descriptor 2: read-only /dev/null\n"},
        {"all three closed",
         {0, 1, 2},
         {},
         "descriptor 0: read-only /dev/null\n"
         "descriptor 1: read-only /dev/null\n"
         "descriptor 2: read-only /dev/null\n"},
        // An ignored SIGCHLD survives exec; a default SIGXFSZ is what a shell leaves.
        {"SIGCHLD ignored by the parent", {}, {SIGCHLD}, usual_descriptors},
        {"SIGCHLD and SIGXFSZ ignored by the parent", {}, {SIGCHLD, SIGXFSZ}, usual_descriptors},
    };
    for (const Start &start : starts) {
        SCOPED_TRACE(start.name);
        const support::TempDir dir;
        const std::string report = dir.file("report");
        const support::Outcome o = support::run(
            {GetParam().path, report}, {.closed = start.closed, .ignored_signals = start.ignored});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(support::read_file(report), start.report + above + sane_signals);
    }
}

// The line of a program's output that begins with the label.
std::string line_of(const std::string &out, const std::string &label) {
    for (const std::string &line : support::lines(out))
        if (line.starts_with(label))
            return line;
    return "no line " + label;
}

// A real program that waits for a child: machinefacts runs a small i386 program to learn
// whether this kernel runs i386 code. Started with SIGCHLD ignored, the kernel would reap
// that child before the wait and the answer would be "unknown".
TEST(StartState, AProgramThatWaitsForItsChildIsNotFooledByAnIgnoredSigchld) {
    const support::Outcome usual = support::run_program("machinefacts");
    const support::Outcome ignored =
        support::run_program("machinefacts", {}, {.ignored_signals = {SIGCHLD}});
    ASSERT_EQ(usual.status, 0) << usual.err;
    EXPECT_EQ(ignored.status, 0) << ignored.err;
    EXPECT_EQ(line_of(ignored.out, "i386 programs"), line_of(usual.out, "i386 programs"));
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, StartState, testing::ValuesIn(probes),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
