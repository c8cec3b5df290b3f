// A program started in the background, as a shell starts a job, for tests that act on it
// while it runs: wait for its output or a file, signal it or its group, take its status.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "program.h"

namespace support {

struct JobOptions {
    // The program's whole environment ("NAME=value" each); without it, the test's.
    std::optional<std::vector<std::string>> environment;
    // The file that takes standard error, created or emptied; empty: job.err in the
    // directory the job runs in.
    std::string err_file;
};

// A run of a program in a process group of its own, in a directory: standard input
// /dev/null, standard output a pipe that the test holds, standard error a file. It starts
// with every signal at its default action and none blocked, whatever the test's are, but for
// the signals its parent ignores; and with no core files, which a signal ending it would
// otherwise leave beside its own. A 32-bit x86 program that this kernel cannot run goes
// through qemu-i386, as with support::run. Destroyed while it runs, its group is killed.
class Job {
  public:
    // `binary` is a path, or a command looked up on PATH. `ignored`: signals that the job's
    // parent ignores, which it inherits so.
    Job(const std::string &binary, const std::vector<std::string> &args, const TempDir &dir,
        const std::vector<int> &ignored = {}, const JobOptions &options = {});
    ~Job();
    Job(const Job &) = delete;
    Job &operator=(const Job &) = delete;

    // The job's process id, which is also its process group's.
    pid_t pid() const { return pid_; }

    // Waits until the file exists; false when the job ended first, or when two minutes
    // passed (which fails the test).
    bool await_file(const std::string &path) const;

    // Reads standard output until it holds `text`; false when the output ended first, or
    // when two minutes passed (which fails the test).
    bool await_output(const std::string &text);

    // What await_output has read of standard output so far.
    const std::string &output() const { return output_; }

    // The reader of standard output goes, as `head` does once it has its lines.
    void close_output();

    // How a test ends a job from outside: a signal to its first process, a signal to its
    // whole group, or its reader gone (the signal is then the one its writing earns).
    enum class Ending { process, group, reader };
    void end(Ending how, int signal);

    // The job's wait status once it has ended. A job that hangs fails the test: after two
    // minutes its group is killed, and the status says so.
    int wait();

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool reaped_ = false;
    std::string output_;
};

}  // namespace support
