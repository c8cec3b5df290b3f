// raceprobe as a user runs it: the i386 build (through qemu-i386 where the kernel refuses
// 32-bit code) and the native x86-64 build.
#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "machine_code.h"
#include "program.h"

namespace {

using ::testing::ContainsRegex;
using ::testing::MatchesRegex;

struct Build {
    std::string name;  // for test names
    std::string path;
    std::string niters;  // long enough to race, short enough for an emulator
    std::string total;   // niters * 2
    unsigned char elf_class;
    unsigned short machine;
};

const Build i386_build{"i386", support::bin_path("raceprobe"), "200000", "400000", 1, 3};
const Build native_build{"x86_64", support::bin_path("x86_64/raceprobe"), "1000000", "2000000", 2,
                         62};

// The result line: verdict, count, method, threads, nanoseconds per iteration.
std::string result_line(const std::string &verdict, const std::string &count,
                        const std::string &method, const std::string &threads,
                        const std::string &time = R"([0-9]+\.[0-9])") {
    return verdict + "\t" + count + "\t" + method + "\t" + threads + "\t" + time + "\n";
}

// A failing case names its build, not the bytes of its parameter.
void PrintTo(const Build &build, std::ostream *os) {
    *os << build.name;
}

class Raceprobe : public ::testing::TestWithParam<Build> {
  protected:
    support::Outcome run(const std::vector<std::string> &args) const {
        std::vector<std::string> argv{GetParam().path};
        argv.insert(argv.end(), args.begin(), args.end());
        return support::run(argv);
    }
};

TEST_P(Raceprobe, EveryRepairKeepsEveryUpdate) {
    const Build &b = GetParam();
    const std::vector<std::string> methods{"bad", "lock", "mutex", "sem"};
    for (int idx = 1; idx <= 3; idx++) {
        SCOPED_TRACE(methods[idx]);
        support::Outcome r = run({b.niters, "2", std::to_string(idx)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, MatchesRegex(result_line("OK", b.total, methods[idx], "2")));
        EXPECT_EQ(r.err, "");
    }
    support::Outcome four = run({"100", "4", "2"});
    EXPECT_THAT(four.out, MatchesRegex(result_line("OK", "400", "mutex", "4")));
}

TEST_P(Raceprobe, NoThreadsCountNothing) {
    support::Outcome no_threads = run({"1000", "0"});
    EXPECT_EQ(no_threads.status, 0);
    EXPECT_THAT(no_threads.out, MatchesRegex(result_line("OK", "0", "bad", "0")));
    support::Outcome one = run({"1", "3", "1"});
    EXPECT_EQ(one.status, 0);
    EXPECT_THAT(one.out, MatchesRegex(result_line("OK", "3", "lock", "3")));
}

TEST_P(Raceprobe, BadArgumentsPrintTheirLineAndFail) {
    const std::string usage = "usage: " + GetParam().path + " <niters> [<nthreads> [<incrfun>]]\n";
    const std::string range = "incrfun must be between 0 and 3\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{}, usage},
        {{"1", "2", "3", "4"}, usage},
        {{"10", "2", "4"}, range},
        {{"10", "2", "-1"}, range},
        {{"10", "-1"}, usage},              // a negative thread count
        {{"10", "1000000"}, usage},         // a thread table nobody needs
        {{"-10"}, usage},                   // a negative iteration count
        {{"0", "3", "1"}, usage},           // no iteration: a time per iteration of inf
        {{"abc"}, usage},                   // a word reads as no iteration
        {{"2000000000", "2", "1"}, usage},  // a total beyond the int counter
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        support::Outcome r = run(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 2);
    }
}

TEST_P(Raceprobe, IsAnElfExecutableForItsTarget) {
    const Build &b = GetParam();
    const support::ElfTarget target = support::elf_target(b.path);
    EXPECT_EQ(target.elf_class, b.elf_class);
    EXPECT_EQ(target.machine, b.machine);
}

TEST_P(Raceprobe, OnlyTheLockedIncrementCarriesTheLockPrefix) {
    const std::string &binary = GetParam().path;
    const auto bad = support::disassemble(binary, "bad_incr");
    const auto locked = support::disassemble(binary, "lock_incr");
    auto adds_to_memory = [](const support::Instruction &insn, const std::string &mnemonic) {
        return insn.mnemonic == mnemonic && insn.operands.find('(') != std::string::npos;
    };
    int bad_adds = 0, locked_adds = 0;
    for (const auto &insn : bad) {
        EXPECT_NE(insn.mnemonic, "lock") << support::listing(bad);
        bad_adds += adds_to_memory(insn, "addl");
    }
    for (const auto &insn : locked) {
        locked_adds += insn.mnemonic == "lock" && insn.operands.rfind("addl ", 0) == 0 &&
                       insn.operands.find('(') != std::string::npos;
    }
    EXPECT_EQ(bad_adds, 1) << support::listing(bad);
    EXPECT_EQ(locked_adds, 1) << support::listing(locked);
}

// The time per iteration covers creating and joining the threads: the table of their
// identifiers is allocated before the first clock reading, not inside the timed span.
TEST_P(Raceprobe, ReservesTheThreadTableBeforeStartingTheClock) {
    const auto code = support::disassemble(GetParam().path, "run_test");
    const size_t allocation = support::first_call(
        code, [](const std::string &routine) { return routine.starts_with("_Znw"); });
    // The clock reader is a C++ routine of the program: its symbol is mangled.
    const size_t clock = support::first_call(code, [](const std::string &routine) {
        return routine.find("now_ns") != std::string::npos || routine == "clock_gettime";
    });
    ASSERT_LT(clock, code.size()) << support::listing(code);
    EXPECT_LT(allocation, clock) << support::listing(code);
}

INSTANTIATE_TEST_SUITE_P(Builds, Raceprobe, ::testing::Values(i386_build, native_build),
                         [](const auto &info) { return info.param.name; });

// The processors this test, and so the program it starts, may run on: those online and
// in its affinity mask.
long usable_processors() {
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    cpu_set_t mask;
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        online = std::min<long>(online, CPU_COUNT(&mask));
    }
    return online;
}

// Two threads racing on a million unlocked increments each lose some whenever they really
// run at once, which they do in most runs on an idle two-core machine. On a busy one the
// first thread may finish before the second gets a core, or both may share one core for
// a while, so after a few short runs the runs grow longer and go on until one overlaps or
// a minute has passed: the test stops at the first loss and does not flake. On a single
// processor the threads only take turns, and an interrupt never falls inside one add
// instruction: no update can be lost there, so the test is skipped.
TEST(RaceprobeNative, UnlockedIncrementsLoseUpdates) {
    const long processors = usable_processors();
    if (processors < 2) {
        GTEST_SKIP() << "needs two processors for the threads to race; this process may use "
                     << processors;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool lost = false;
    for (int run = 0; !lost && (run < 5 || std::chrono::steady_clock::now() < deadline); run++) {
        const long niters = run < 5 ? 1000000 : 10000000;
        support::Outcome r = support::run({native_build.path, std::to_string(niters), "2", "0"});
        ASSERT_EQ(r.status, 0);
        ASSERT_THAT(r.out, MatchesRegex(result_line("(OK|BOOM!)", "[0-9]+", "bad", "2")));
        const bool boom = r.out.rfind("BOOM!\t", 0) == 0;
        const long count = std::stol(r.out.substr(r.out.find('\t') + 1));
        // The verdict and the count must tell the same story.
        EXPECT_EQ(boom, count != 2 * niters) << r.out;
        EXPECT_LE(count, 2 * niters) << r.out;
        lost = boom;
    }
    EXPECT_TRUE(lost) << "no run of two racing threads lost an update in a minute";
}

// Under an address-space limit far below 4000 thread stacks, thread creation fails part
// way: the program says so on standard error and fails, printing no result.
TEST(RaceprobeNative, FailedThreadCreationIsReported) {
    support::Outcome r =
        support::run({"sh", "-c", "ulimit -v 200000 && exec \"$0\" 100 4000 1", native_build.path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, MatchesRegex("raceprobe: cannot create thread [0-9]+: [^\n]+\n"));
}

}  // namespace
