// Signal installation with real signals, and the signal-safe output routines.
#include "sturdy.h"

#include <sys/syscall.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "capture.h"
#include "program.h"
#include "wrappers_stdout.h"

namespace {

using testing::Eq;
using testing::ExitedWithCode;

// Saves the dispositions of the signals a test changes and puts them back afterwards, so
// that no handler of one test outlives it.
class SignalTest : public testing::Test {
  protected:
    static constexpr int used[] = {SIGUSR1, SIGUSR2};
    void SetUp() override {
        for (size_t i = 0; i < std::size(used); ++i)
            sigaction(used[i], nullptr, &saved_[i]);
    }
    void TearDown() override {
        for (size_t i = 0; i < std::size(used); ++i)
            sigaction(used[i], &saved_[i], nullptr);
    }

  private:
    struct sigaction saved_[std::size(used)];
};

void first_handler(int) {}
void second_handler(int) {}

TEST_F(SignalTest, ReturnsThePreviousHandler) {
    struct sigaction original;
    sigaction(SIGUSR1, nullptr, &original);
    EXPECT_EQ(Signal(SIGUSR1, first_handler), original.sa_handler);
    EXPECT_EQ(Signal(SIGUSR1, second_handler), first_handler);
    EXPECT_EQ(Signal(SIGUSR1, SIG_IGN), second_handler);
    EXPECT_EQ(Signal(SIGUSR1, SIG_DFL), SIG_IGN);
}

// ---- Restart of an interrupted read ----

std::atomic<int> handled{0};
void count_signal(int) {
    ++handled;
}

void install_without_restart(int signum, handler_t *handler) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signum, &action, nullptr);
}

// Waits until the thread sits inside the system call; false after about five seconds.
bool wait_until_inside(pid_t tid, long syscall_number) {
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    const std::string prefix = std::to_string(syscall_number) + " ";
    for (int tries = 0; tries < 5000; ++tries) {
        std::ifstream file(path);
        std::string line;
        std::getline(file, line);
        if (line.rfind(prefix, 0) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

struct ReadOutcome {
    ssize_t result;
    int error;
};

// Blocks the calling thread in read on an empty pipe; another thread signals it while it
// is inside read, and only after the handler has run writes one byte into the pipe.
ReadOutcome read_interrupted_by_signal() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    handled = 0;
    const pid_t reader_tid = gettid();
    const pthread_t reader = pthread_self();
    std::thread signaller([&] {
        EXPECT_TRUE(wait_until_inside(reader_tid, SYS_read));
        pthread_kill(reader, SIGUSR1);
        while (handled == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(write(fds[1], "x", 1), 1);
    });
    char byte;
    ReadOutcome outcome{read(fds[0], &byte, 1), errno};
    signaller.join();
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(handled, 1);
    return outcome;
}

TEST_F(SignalTest, InterruptedReadContinues) {
    Signal(SIGUSR1, count_signal);
    ReadOutcome outcome = read_interrupted_by_signal();
    EXPECT_EQ(outcome.result, 1);
}

// The same scenario without SA_RESTART fails the read: proof that the signal above really
// arrived while read was blocked.
TEST_F(SignalTest, InterruptedReadFailsWithoutRestart) {
    install_without_restart(SIGUSR1, count_signal);
    ReadOutcome outcome = read_interrupted_by_signal();
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.error, EINTR);
}

// ---- Blocking while the handler runs ----

struct HandlerObservations {
    int calls;
    int depth;
    int deepest;
    bool own_signal_pending_inside;
    bool other_signal_handled_inside;
};
HandlerObservations seen;
volatile sig_atomic_t other_handled;

void note_other(int) {
    other_handled = 1;
}

// Raises its own signal and another one from inside itself, once.
void raise_from_inside(int signum) {
    ++seen.calls;
    ++seen.depth;
    if (seen.depth > seen.deepest)
        seen.deepest = seen.depth;
    if (seen.calls == 1) {
        raise(signum);
        sigset_t pending;
        sigpending(&pending);
        seen.own_signal_pending_inside = sigismember(&pending, signum) == 1;
        raise(SIGUSR2);
        seen.other_signal_handled_inside = other_handled == 1;
    }
    --seen.depth;
}

TEST_F(SignalTest, SameSignalWaitsForTheHandlerOthersDoNot) {
    seen = {};
    other_handled = 0;
    Signal(SIGUSR1, raise_from_inside);
    Signal(SIGUSR2, note_other);
    raise(SIGUSR1);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.deepest, 1);
    EXPECT_TRUE(seen.own_signal_pending_inside);
    EXPECT_TRUE(seen.other_signal_handled_inside);
}

TEST(SignalError, UnchangeableOrInvalidSignalsEndTheProcess) {
    const std::string line = std::string("Signal error: ") + std::strerror(EINVAL) + "\n";
    for (int signum : {SIGKILL, SIGSTOP, 0, NSIG + 1}) {
        EXPECT_EXIT(Signal(signum, first_handler), ExitedWithCode(1), Eq(line))
            << "signal " << signum;
    }
}

// ---- Signal-safe output ----

// What code writes to descriptor 1 while it runs.
template <typename Code>
std::string written_to_stdout(Code code) {
    support::Capture out(STDOUT_FILENO);
    code();
    return out.text();
}

std::string printf_decimal(long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    return text;
}

// Values with every digit count, both signs, and both sides of each power of ten.
std::vector<long> values_to_print() {
    std::vector<long> values = {0, 1, -1, LONG_MAX, LONG_MIN, LONG_MAX - 1, LONG_MIN + 1};
    for (long power = 10; power <= LONG_MAX / 10; power *= 10) {
        for (long v : {power - 1, power, power + 1}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random() >> (random() % 64);
        values.push_back(static_cast<long>(bits));
    }
    return values;
}

TEST(SioPutl, MatchesPrintfOverTheWholeRange) {
    const std::vector<long> values = values_to_print();
    std::string expected;
    std::vector<ssize_t> expected_results, results;
    for (long v : values) {
        std::string text = printf_decimal(v);
        expected += text + "|";
        expected_results.push_back(static_cast<ssize_t>(text.size()));
    }
    const std::string out = written_to_stdout([&] {
        for (long v : values) {
            results.push_back(sio_putl(v));
            sio_puts("|");
        }
    });
    EXPECT_EQ(out, expected);
    EXPECT_EQ(results, expected_results);
}

TEST(SioPutl, EdgeValuesTextAndLength) {
    struct Case {
        long value;
        const char *text;
    };
    for (const Case &c : {Case{0, "0"}, Case{-42, "-42"}, Case{LONG_MAX, "9223372036854775807"},
                          Case{LONG_MIN, "-9223372036854775808"}}) {
        ssize_t result = 0;
        EXPECT_EQ(written_to_stdout([&] { result = sio_putl(c.value); }), c.text);
        EXPECT_EQ(result, static_cast<ssize_t>(std::strlen(c.text)));
    }
}

TEST(SioPuts, WritesTheTextAsIsAndReturnsTheWriteResult) {
    ssize_t result = 0;
    EXPECT_EQ(written_to_stdout([&] { result = sio_puts("no newline added"); }),
              "no newline added");
    EXPECT_EQ(result, 16);
    EXPECT_EQ(written_to_stdout([&] { result = Sio_puts(""); }), "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(written_to_stdout([&] { result = Sio_putl(-7); }), "-7");
    EXPECT_EQ(result, 2);
}

// Even an empty text goes to write, so a closed descriptor shows in the result.
TEST(SioPuts, EmptyTextStillReachesWrite) {
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    close(STDOUT_FILENO);
    errno = 0;
    const ssize_t result = sio_puts("");
    const int error = errno;
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, EBADF);
}

TEST(SioPuts, BypassesTheStdoutBuffer) {
    EXPECT_EQ(written_to_stdout([] {
                  std::printf("printed first, ");
                  sio_puts("written second, ");
              }),
              "written second, printed first, ");
}

TEST(SioWrappers, ClosedStandardOutputEndsTheProcessSilently) {
    EXPECT_EXIT(
        {
            close(STDOUT_FILENO);
            Sio_puts("lost");
        },
        ExitedWithCode(1), Eq(""));
    EXPECT_EXIT(
        {
            close(STDOUT_FILENO);
            Sio_putl(42);
        },
        ExitedWithCode(1), Eq(""));
}

// The text goes to standard output without a newline; no atexit function runs and the
// stdout buffer is dropped, because the process ends with _exit.
TEST(SioError, EndsAtOnceWithStatusOne) {
    wrappers_test::expect_ending([] { sio_error("fatal"); }, 1, "", "fatal");
    wrappers_test::expect_ending([] { Sio_error("fatal"); }, 1, "", "fatal");
}

}  // namespace
