/*
 * Runs a program in a forked child with pipes for its three standard streams, feeding its input
 * and gathering its output under a deadline. run creates the pipes and forks; child_exec rewires
 * the child's descriptors, applies RunOptions and calls Command::exec; pump then polls the
 * parent's pipe ends until both outputs close or time runs out. Afterwards run reaps the child and
 * turns its wait status into the Outcome. Smaller helpers build paths into the build and source
 * trees, read an ELF header, split lines, manage a scratch directory and read whole files.
 */
#include "program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "exec.h"

namespace support {
namespace {

// Setting fd to -1 makes a second call on the same variable do nothing, so pump can close each
// descriptor however its loop ended.
void close_quietly(int &fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Runs only in the forked child and never returns: exec replaces the process, or it exits with 126
// when cwd cannot be entered and 127 when exec comes back. The pipes were made with O_CLOEXEC, so
// their original ends close at exec, while the dup2 copies on 0, 1 and 2 stay open because dup2
// clears close-on-exec.
[[noreturn]] void child_exec(const Command &command, int in, int out, int err,
                             const RunOptions &options) {
    const std::string &cwd = options.cwd;
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // These close after the dup2 calls, so a standard descriptor listed in closed stays closed
    // instead of being reopened onto a pipe.
    for (const int fd : options.closed)
        close(fd);
    for (const int sig : options.ignored_signals)
        signal(sig, SIG_IGN);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0)
        _exit(126);
    command.exec();
    // Reaching this point means command.exec returned without replacing the process; sizeof msg -
    // 1 leaves out the terminating NUL.
    const char msg[] = "support::run: cannot execute the program\n";
    (void)!write(STDERR_FILENO, msg, sizeof msg - 1);
    _exit(127);
}

// Moves input into the child's standard input and both outputs into the outcome until
// the child closes them or the deadline passes.
void pump(int in_fd, int out_fd, int err_fd, std::string_view input, Outcome &outcome,
          std::chrono::steady_clock::time_point deadline) {
    // Bytes of input the child's pipe has accepted so far; writing resumes from here on each pass.
    size_t written = 0;
    // With no input the child sees end of file at once; the -1 left in the pollfd makes poll
    // ignore that slot.
    if (input.empty())
        close_quietly(in_fd);
    char chunk[65536];
    // The loop ends when both outputs have reached end of file, even if input is still unwritten;
    // with stdout_fd set, out_fd is already -1 on entry.
    while (out_fd >= 0 || err_fd >= 0) {
        // Descriptors already closed are -1, which poll skips, so the array can be rebuilt the
        // same way on every pass.
        pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
        // The remaining time is recomputed on each pass, so poll waits at most for what is left:
        // with 119.5 s of a 120 s deadline gone, it waits 500 ms.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            outcome.timed_out = true;
            break;
        }
        int ready = poll(fds, 3, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // A poll timeout (0) returns to the deadline check at the top of the loop, which then sets
        // timed_out.
        if (ready <= 0)
            continue;
        std::string *sinks[2] = {&outcome.out, &outcome.err};
        int *sources[2] = {&out_fd, &err_fd};
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0)
                continue;
            // A nonzero revents also covers hang-up, where read returns 0 and the stream is
            // closed.
            ssize_t n = read(*sources[i], chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close_quietly(*sources[i]);
            }
        }
        if (fds[2].revents != 0) {
            // in_fd is non-blocking, so write takes only what fits in the pipe and the rest waits
            // for later passes. Once the child has closed its end, the write fails with EPIPE
            // instead of killing the test, because run blocks SIGPIPE.
            ssize_t n = write(in_fd, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                close_quietly(in_fd);
            }
        }
    }
    close_quietly(in_fd);
    close_quietly(out_fd);
    close_quietly(err_fd);
}

}  // namespace

std::string bin_path(std::string_view name) {
    // The build-directory macro and "/" are string literals joined at compile time; the name is
    // appended at run time.
    return std::string(TOOLKIT_BIN_DIR "/") += name;
}
std::string lib_path(std::string_view name) {
    return std::string(TOOLKIT_LIB_DIR "/") += name;
}
std::string source_path(std::string_view relative) {
    return std::string(TOOLKIT_SOURCE_DIR "/") += relative;
}

Outcome run(const std::vector<std::string> &argv, const RunOptions &options) {
    Outcome outcome;
    const Command command(argv);

    int in[2], out[2], err[2];
    // O_CLOEXEC keeps every one of these ends out of the program the child executes; child_exec's
    // dup2 copies are the only ones it keeps.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return outcome;
    }
    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return outcome;
    }
    if (pid == 0) {
        // With stdout_fd set the child writes there, and the out pipe goes unused.
        child_exec(command, in[0], options.stdout_fd >= 0 ? options.stdout_fd : out[1], err[1],
                   options);
    }
    // The parent closes the child's ends; otherwise its own copy of out[1] or err[1] would keep
    // pump from ever reading end of file, and every run would last until the deadline.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    int out_read = out[0];
    // Nothing is read from the out pipe in this case, so closing its read end leaves pump waiting
    // on standard error alone.
    if (options.stdout_fd >= 0)
        close_quietly(out_read);
    // A child that stops reading its input must not kill the test with SIGPIPE: block it
    // here (not before the fork, the child would inherit the mask) and drop what we raised.
    sigset_t pipe_signal, previous;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // The old mask is saved so it can be restored exactly after pump.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    // Writing never blocks, so that a child busy writing its output is always drained.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    pump(in[1], out_read, err[0], options.input, outcome, deadline);
    // A zero timeout makes each sigtimedwait return at once: it takes one pending SIGPIPE per call
    // and fails when none is left, so restoring the mask delivers none.
    const timespec no_wait{};
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The child is killed only after pump stops reading; without this, waitpid would block on a
    // program that is still running.
    if (outcome.timed_out)
        kill(pid, SIGKILL);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // exit 3 gives status 3 and signal 0; a child killed after the deadline gives status -1 and
    // signal 9.
    if (WIFEXITED(wstatus)) {
        outcome.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        outcome.signal = WTERMSIG(wstatus);
    }
    if (outcome.timed_out)
        ADD_FAILURE() << argv[0] << " ran past " << options.timeout_seconds << " s";
    return outcome;
}

Outcome run_program(std::string_view name, const std::vector<std::string> &args,
                    const RunOptions &options) {
    std::vector<std::string> argv{bin_path(name)};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, options);
}

ElfTarget elf_target(const std::string &path) {
    // The first 20 bytes hold the 16 identification bytes, a 2-byte type and the 2-byte machine
    // field; byte 4 is the class. read_file has already failed the test if the file cannot be
    // read.
    const std::string header = read_file(path).substr(0, 20);
    if (header.size() < 20 || header.compare(0, 4,
                                             "\x7f"
                                             "ELF") != 0)
        return {};
    // Casting to unsigned char stops bytes above 127 from becoming negative before they are
    // combined; machine bytes 0x3e, 0x00 give 62.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(header[i]); };
    // e_machine is a little-endian half-word at offset 18 on x86 targets.
    return {byte(4), byte(18) | byte(19) << 8};
}

// "a\n\nb" gives "a", "", "b"; after a final newline, start equals the size and the loop ends
// without an empty last line.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        result.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

TempDir::TempDir() {
    const char *base = std::getenv("TMPDIR");
    // An empty TMPDIR is treated like an unset one.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/groundwork-XXXXXX";
    // mkdtemp replaces the X's in place in pattern's buffer, so pattern becomes the real directory
    // name; on failure the test fails and path_ keeps the template.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports failure in ignored rather than throwing from a destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(std::string_view name, std::string_view text) const {
    std::string path = file(name);
    // The temporary stream is closed at the end of the statement, so the file is complete when its
    // path is returned; binary mode writes text byte for byte.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace support
