#include "job.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <gtest/gtest.h>

#include "exec.h"
#include "files.h"

namespace support {
namespace {

using steady = std::chrono::steady_clock;

// How long a job may take to reach what a test waits for, or to end.
constexpr std::chrono::minutes patience{2};

[[noreturn]] void give_up(const char *why, int status) {
    (void)!write(STDERR_FILENO, why, std::strlen(why));
    _exit(status);
}

// Makes the sources the job's descriptors 0, 1 and 2. Each is first moved above 2, so that
// none is overwritten by another's move (a test started with one of 0-2 closed gets it back
// from pipe or open); the copies close at exec.
bool become_standard_descriptors(const int (&sources)[3]) {
    int high[3];
    for (int k = 0; k < 3; ++k) {
        high[k] = fcntl(sources[k], F_DUPFD_CLOEXEC, 3);
        if (high[k] < 0) {
            return false;
        }
    }
    for (int k = 0; k < 3; ++k) {
        if (dup2(high[k], k) != k) {
            return false;
        }
    }
    return true;
}

// Every disposition at its default but the ignored ones, and no signal blocked: what the
// test set up for itself must not reach the program. (The kernel refuses SIGKILL and SIGSTOP,
// the C library the signals it keeps for itself.)
void reset_signals(const std::vector<int> &ignored) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        sigaction(sig, &action, nullptr);
    }
    action.sa_handler = SIG_IGN;
    for (const int sig : ignored) {
        sigaction(sig, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

Job::Job(const std::string &binary, const std::vector<std::string> &args, const TempDir &dir,
         const std::vector<int> &ignored, const JobOptions &options) {
    std::vector<std::string> argv = {binary};
    argv.insert(argv.end(), args.begin(), args.end());
    const Command command(argv, options.environment);
    const std::string err = options.err_file.empty() ? dir.file("job.err") : options.err_file;
    const std::string &cwd = dir.path();
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        const int in_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (in_fd < 0 || err_fd < 0 || !become_standard_descriptors({in_fd, out[1], err_fd})) {
            give_up("support::Job: cannot set up the standard descriptors\n", 126);
        }
        if (chdir(cwd.c_str()) != 0) {
            give_up("support::Job: cannot enter the directory\n", 126);
        }
        reset_signals(ignored);
        const rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        command.exec();
        give_up("support::Job: cannot execute the program\n", 127);
    }
    if (pid_ < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        close(out[0]);
        close(out[1]);
        return;
    }
    close(out[1]);
    // Also here, so that the group exists before the test signals it.
    setpgid(pid_, pid_);
    out_ = out[0];
}

Job::~Job() {
    close_output();
    if (pid_ > 0 && !reaped_) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool Job::await_file(const std::string &path) const {
    const auto deadline = steady::now() + patience;
    while (!exists(path)) {
        siginfo_t info{};
        if (pid_ <= 0 || reaped_ ||
            (waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)) {
            return false;
        }
        if (steady::now() > deadline) {
            ADD_FAILURE() << "no " << path << " after two minutes";
            return false;
        }
        usleep(2000);
    }
    return true;
}

bool Job::await_output(const std::string &text) {
    const auto deadline = steady::now() + patience;
    char chunk[4096];
    while (output_.find(text) == std::string::npos) {
        if (out_ < 0) {
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now());
        pollfd ready = {out_, POLLIN, 0};
        const int n_ready = left.count() > 0 ? poll(&ready, 1, static_cast<int>(left.count())) : 0;
        if (n_ready < 0 && errno == EINTR) {
            continue;
        }
        if (n_ready == 0) {
            ADD_FAILURE() << "no \"" << text << "\" in the output after two minutes: " << output_;
            return false;
        }
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        output_.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

void Job::close_output() {
    if (out_ >= 0) {
        close(out_);
    }
    out_ = -1;
}

void Job::end(Ending how, int signal) {
    if (pid_ <= 0 || reaped_) {  // kill(-1) and kill(1) would reach far beyond the job
        ADD_FAILURE() << "no job to end";
        return;
    }
    switch (how) {
        case Ending::process:
            kill(pid_, signal);
            break;
        case Ending::group:
            kill(-pid_, signal);
            break;
        case Ending::reader:
            close_output();
            break;
    }
}

int Job::wait() {
    if (pid_ <= 0 || reaped_) {
        ADD_FAILURE() << "no job to wait for";
        return -1;
    }
    const auto deadline = steady::now() + patience;
    int status = 0;
    while (steady::now() < deadline) {
        const pid_t got = waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            reaped_ = true;
            return status;
        }
        if (got < 0 && errno != EINTR) {
            ADD_FAILURE() << "waitpid: " << std::strerror(errno);
            reaped_ = true;
            return -1;
        }
        usleep(10000);
    }
    ADD_FAILURE() << "the job still ran after two minutes";
    kill(-pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
}

}  // namespace support
