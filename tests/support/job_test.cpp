/*
 * Tests support::Job by starting real programs (sh, sleep, env and others) in temporary
 * directories and checking what the job reports back: its output, wait status, process group,
 * signal and core-file state, and the files it leaves behind. Wait statuses are turned into text
 * such as "exit 3" or "signal TERM", so a mismatch reads plainly in a failure. Helpers read /proc
 * to see a job's or a member process's state from outside. Two RAII classes change this process's
 * signal state, core limit or PATH for one test and put them back when it ends, so later tests
 * start from the state they expect.
 */
#include "job.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "program.h"

namespace {

using support::Job;
using support::TempDir;

// Renders a wait status in the same words that exited and signalled build, so EXPECT_EQ compares
// text. A status that is neither an exit nor a signal death (a stop, for instance) falls back to
// the raw number.
std::string describe_status(int status) {
    if (WIFEXITED(status)) {
        return "exit " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return std::string("signal ") + sigabbrev_np(WTERMSIG(status));
    }
    return "wait status " + std::to_string(status);
}

std::string exited(int code) {
    return "exit " + std::to_string(code);
}

// sigabbrev_np gives the name without its SIG prefix, so SIGTERM reads "signal TERM", matching
// describe_status.
std::string signalled(int signal) {
    return std::string("signal ") + sigabbrev_np(signal);
}

// A line of /proc/PID/status, such as "SigIgn", without its name; empty when it is missing.
std::string proc_status(pid_t pid, const std::string &field) {
    // Each line reads "Name:\tvalue"; the value starts at the first non-blank after the colon, so
    // "SigBlk:\t0000000000000000" gives "0000000000000000".
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // Matching the name together with its colon keeps one field from matching another whose
        // name merely begins with it.
        if (line.starts_with(field + ":")) {
            return line.substr(line.find_first_not_of(" \t", field.size() + 1));
        }
    }
    return "";
}

// Gone, or a zombie that its parent has yet to reap; it is given a few seconds to get there.
bool ends(pid_t pid) {
    // Polls up to 250 times at 20 ms, about five seconds. The state letter sits two characters
    // after the last ')', and rfind is used because the command name in parentheses may itself
    // hold a ')'. A stat file that cannot be read means the process is gone.
    for (int k = 0; k < 250; ++k) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.substr(line.rfind(')') + 2, 1) == "Z") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The script prints its working directory and what its descriptor 0 points to, then loops until a
// file named go exists before exiting 3, so the test can inspect the job while it still runs and
// then release it.
TEST(Job, RunsInItsDirectoryAndGroupWithOutputAndStatus) {
    TempDir dir;
    Job job("/bin/sh",
            {"-c",
             "pwd; readlink /proc/$$/fd/0; echo started; echo to-err >&2\n"
             "while [ ! -e go ]; do sleep 0.01; done; exit 3"},
            dir);
    ASSERT_TRUE(job.await_output("started\n"));
    // A process whose group id equals its own pid leads that group.
    EXPECT_EQ(getpgid(job.pid()), job.pid()) << "not the leader of a group of its own";
    EXPECT_EQ(support::lines(job.output()),
              (std::vector<std::string>{dir.path(), "/dev/null", "started"}));
    dir.write("go", "");
    EXPECT_EQ(describe_status(job.wait()), exited(3));
    // With no err_file given, standard error lands in job.err in the directory the job ran in.
    EXPECT_EQ(support::read_file(dir.file("job.err")), "to-err\n");
    // Only the file the test made and job.err: the job leaves nothing else behind.
    EXPECT_EQ(support::files_in(dir.path()), (std::vector<std::string>{"go", "job.err"}));
}

// true exits at once, so both waits return false because the job ended, not because the two-minute
// limit ran out.
TEST(Job, WaitingForWhatNeverComesEndsWithTheJob) {
    TempDir dir;
    Job job("true", {}, dir);
    EXPECT_FALSE(job.await_output("never"));
    EXPECT_FALSE(job.await_file(dir.file("never")));
    EXPECT_EQ(describe_status(job.wait()), exited(0));
}

// 127 is the shell's status for a command that cannot be run; the message in job.err comes from
// Job itself, which tells a failed exec apart from a program that exits 127 of its own accord.
TEST(Job, AProgramThatCannotBeExecutedIsAFailureNotASuccess) {
    TempDir dir;
    Job job("/nonexistent/program", {}, dir);
    EXPECT_EQ(describe_status(job.wait()), exited(127));
    EXPECT_EQ(support::read_file(dir.file("job.err")),
              "support::Job: cannot execute the program\n");
}

// Each case runs a script whose first line of output is the pid of a process that must die with
// the ending: the shell itself when it execs, or a background sleep that shares the group. In the
// reader case yes writes until the pipe has no reader and dies of SIGPIPE.
TEST(Job, SignalsEndTheProcessItsGroupOrItsWriting) {
    struct Ending {
        const char *what;
        std::string
            script;  // for sh -c; prints the pid of a process of the group that goes with it
        int signal;
        Job::Ending how;
    };
    const Ending endings[] = {
        {"SIGTERM to the process", "echo $$; exec sleep 300", SIGTERM, Job::Ending::process},
        {"SIGHUP to the group", "sleep 300 & echo $!; wait", SIGHUP, Job::Ending::group},
        {"the reader gone", "echo $$; exec yes", SIGPIPE, Job::Ending::reader},
    };
    for (const Ending &e : endings) {
        SCOPED_TRACE(e.what);
        TempDir dir;
        Job job("sh", {"-c", e.script}, dir);
        // Waiting for the newline makes sure the whole pid line has arrived before stol parses it;
        // stol stops at the newline.
        ASSERT_TRUE(job.await_output("\n"));
        const pid_t member = static_cast<pid_t>(std::stol(job.output()));
        job.end(e.how, e.signal);
        EXPECT_EQ(describe_status(job.wait()), signalled(e.signal));
        // In the group case the job's status is the shell's, so this checks the background sleep,
        // which only a signal to the whole group reaches.
        EXPECT_TRUE(ends(member)) << "process " << member << " still runs";
        // job.err alone: no core file is left, whatever the signal was.
        EXPECT_EQ(support::files_in(dir.path()), std::vector<std::string>{"job.err"});
    }
}

// The job is destroyed at the end of the inner scope while its background sleep still runs; the
// destructor has to kill the whole group for that sleep to end too.
TEST(Job, DestroyedWhileItRunsItsGroupIsKilled) {
    TempDir dir;
    pid_t member = 0;
    {
        Job job("sh", {"-c", "sleep 300 & echo $!; wait"}, dir);
        ASSERT_TRUE(job.await_output("\n"));
        member = static_cast<pid_t>(std::stol(job.output()));
    }
    EXPECT_TRUE(ends(member)) << "process " << member << " still runs";
}

// This process's signal state and core-file limit, changed for a test and restored after.
class TestSignalState {
  public:
    // Ignores SIGINT, blocks SIGTERM and raises the soft core limit to the hard one, keeping each
    // old setting, so a job that inherited any of them would show it. Declared before the Job in a
    // test, it is destroyed after the Job, so the job's whole life runs under the changed state.
    TestSignalState() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGINT, &ignore, &saved_int_);
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        sigprocmask(SIG_BLOCK, &term, &saved_mask_);
        getrlimit(RLIMIT_CORE, &saved_core_);
        const rlimit cores = {saved_core_.rlim_max, saved_core_.rlim_max};
        setrlimit(RLIMIT_CORE, &cores);
    }
    ~TestSignalState() {
        sigaction(SIGINT, &saved_int_, nullptr);
        sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
        setrlimit(RLIMIT_CORE, &saved_core_);
    }
    TestSignalState(const TestSignalState &) = delete;
    TestSignalState &operator=(const TestSignalState &) = delete;

  private:
    struct sigaction saved_int_ {};
    sigset_t saved_mask_{};
    rlimit saved_core_{};
};

// What a test ignores, blocks or allows for itself does not reach the job: only the signals
// given as ignored are, and no core file is made.
TEST(Job, StartsWithOnlyTheGivenSignalsIgnoredNoneBlockedAndNoCoreFiles) {
    TempDir dir;
    const TestSignalState test_state;
    Job job("sleep", {"300"}, dir, {SIGUSR1, SIGQUIT});
    // Until the exec, the child has its parent's name.
    std::string name;
    // Polls /proc/PID/comm up to 500 times at 10 ms, about five seconds, until it reads sleep, so
    // the masks read below belong to the program after exec and not to the forked child.
    for (int k = 0; k < 500 && name != "sleep\n"; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        name = support::read_file("/proc/" + std::to_string(job.pid()) + "/comm");
    }
    ASSERT_EQ(name, "sleep\n");
    char ignored[32];
    // SigIgn is a 64-bit mask printed as 16 hex digits, with bit N-1 standing for signal N; only
    // SIGUSR1 and SIGQUIT may be set, and SIGINT, which the test ignores, must not be.
    std::snprintf(ignored, sizeof ignored, "%016llx",
                  (1ULL << (SIGUSR1 - 1)) | (1ULL << (SIGQUIT - 1)));
    EXPECT_EQ(proc_status(job.pid(), "SigIgn"), ignored);
    // SIGTERM, blocked in the test, must not be blocked in the job.
    EXPECT_EQ(proc_status(job.pid(), "SigBlk"), "0000000000000000");
    std::istringstream limits(support::read_file("/proc/" + std::to_string(job.pid()) + "/limits"));
    std::string core;
    for (std::string line; std::getline(limits, line);) {
        // The soft limit is the first word after the name; "0" means no core files, even though
        // the test raised its own limit.
        if (line.starts_with("Max core file size")) {
            std::istringstream(line.substr(std::string("Max core file size").size())) >> core;
        }
    }
    EXPECT_EQ(core, "0");
    // SIGQUIT, whose default action would dump core, must do nothing because the job ignores it;
    // SIGINT, ignored by the test but not by the job, then ends it by its default action.
    kill(job.pid(), SIGQUIT);
    kill(job.pid(), SIGINT);
    EXPECT_EQ(describe_status(job.wait()), signalled(SIGINT));
    EXPECT_EQ(support::files_in(dir.path()), std::vector<std::string>{"job.err"});
}

// env prints its environment in order, so the output shows exactly the given list and nothing of
// the test's.
TEST(Job, TheEnvironmentAndTheFileOfStandardErrorAreChosen) {
    TempDir dir, logs;
    // Found on the test's PATH, though its own environment has none.
    Job env("env", {}, dir, {}, {.environment = std::vector<std::string>{"GREETING=hi", "EMPTY="}});
    EXPECT_FALSE(env.await_output("never"));
    EXPECT_EQ(env.output(), "GREETING=hi\nEMPTY=\n");
    EXPECT_EQ(describe_status(env.wait()), exited(0));

    // With err_file set, standard error goes to logs; dir still holds only the job.err written by
    // the env job above.
    Job sh("sh", {"-c", "echo oops >&2"}, dir, {}, {.err_file = logs.file("sh.err")});
    EXPECT_EQ(describe_status(sh.wait()), exited(0));
    EXPECT_EQ(support::read_file(logs.file("sh.err")), "oops\n");
    EXPECT_EQ(support::files_in(dir.path()), std::vector<std::string>{"job.err"});
}

// A directory put first on this process's PATH, where children look up qemu-i386, while it
// lives.
class FirstOnPath {
  public:
    // Prepends the directory to PATH and remembers whether PATH was set at all, so the destructor
    // can unset it instead of leaving it set but empty.
    explicit FirstOnPath(const std::string &directory) {
        const char *path = std::getenv("PATH");
        had_path_ = path != nullptr;
        saved_ = had_path_ ? path : "";
        setenv("PATH", (directory + ":" + saved_).c_str(), 1);
    }
    ~FirstOnPath() {
        if (had_path_) {
            setenv("PATH", saved_.c_str(), 1);
        } else {
            unsetenv("PATH");
        }
    }
    FirstOnPath(const FirstOnPath &) = delete;
    FirstOnPath &operator=(const FirstOnPath &) = delete;

  private:
    bool had_path_ = false;
    std::string saved_;
};

// A file that the kernel refuses with "Exec format error" goes to qemu-i386 with its
// arguments, for a job as for support::run: here a stand-in that says how it was called.
TEST(Job, AProgramTheKernelRefusesGoesThroughTheEmulator) {
    TempDir dir, bin;
    // A shell script under the emulator's name that echoes its arguments and exits 5, so the
    // output and status show that it ran in place of the program.
    bin.write("qemu-i386", "#!/bin/sh\necho \"emulating $*\"\nexit 5\n");
    ASSERT_EQ(chmod(bin.file("qemu-i386").c_str(), 0755), 0);
    // Text with no #! line and no ELF header makes execve fail with ENOEXEC, the case that sends a
    // program to qemu-i386.
    const std::string program = dir.write("program", "no format the kernel knows\n");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    const FirstOnPath emulator(bin.path());

    // The job's environment is empty, yet the emulator is still found, so the lookup uses this
    // process's PATH, which FirstOnPath has changed.
    Job job(program, {"one", "two"}, dir, {}, {.environment = std::vector<std::string>{}});
    EXPECT_FALSE(job.await_output("never"));
    EXPECT_EQ(job.output(), "emulating " + program + " one two\n");
    EXPECT_EQ(describe_status(job.wait()), exited(5));

    // support::run must take the same route and give the same output and status.
    const support::Outcome run = support::run({program, "one", "two"});
    EXPECT_EQ(run.out, job.output());
    EXPECT_EQ(run.status, 5);
}

// A real i386 program, natively where the kernel runs it and through qemu-i386 where not.
TEST(Job, AnI386ProgramRuns) {
    TempDir dir;
    const std::string source =
        dir.write("answer.c",
                  "#include <stdio.h>\n"
                  "int main(void) { printf(\"%zu\\n\", sizeof(long)); return 7; }\n");
    const std::string program = dir.file("answer");
    // -m32 builds a 32-bit program, and elf_class 1 is ELFCLASS32, which confirms this before the
    // program runs.
    ASSERT_EQ(support::run({TOOLKIT_C_COMPILER, "-m32", source, "-o", program}).status, 0);
    ASSERT_EQ(support::elf_target(program).elf_class, 1);
    Job job(program, {}, dir);
    EXPECT_FALSE(job.await_output("never"));
    // 4 is sizeof(long) on i386, so the output shows a 32-bit run whichever way it ran.
    EXPECT_EQ(job.output(), "4\n");
    EXPECT_EQ(describe_status(job.wait()), exited(7));
}

}  // namespace
