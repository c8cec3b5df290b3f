// Test helpers: run a built program as a user would, tell what a binary was built for, and
// keep scratch files in a directory that disappears with the test. Its machine code is read
// through machine_code.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace support {

// What a finished program left behind.
struct Outcome {
    std::string out;
    std::string err;
    int status = -1;         // exit status; -1 when a signal ended the program
    int signal = 0;          // the signal that ended it, 0 when it exited
    bool timed_out = false;  // killed because it ran past RunOptions::timeout_seconds
};

struct RunOptions {
    std::string input;  // written to standard input, which is then closed
    std::string cwd;    // working directory; empty keeps the test's own
    int timeout_seconds = 120;
    // When set, the program's standard output is this descriptor (a file, a device, a pipe
    // the test holds) instead of a pipe read into Outcome::out.
    int stdout_fd = -1;
    // Descriptors among 0, 1 and 2 that the program starts with closed, as `>&-` leaves them
    // (really closed, not /dev/null).
    std::vector<int> closed;
    // Signals the program starts with ignored, as a parent that ignores them passes them on.
    std::vector<int> ignored_signals;
};

// build/bin/NAME and build/lib/NAME of the build that compiled the tests.
std::string bin_path(std::string_view name);
std::string lib_path(std::string_view name);
// A file of the source tree, e.g. source_path("tests/lib/platform/fixtures/cpuinfo-two-cpus").
std::string source_path(std::string_view relative);

// Runs argv[0] (a path, or a command looked up on PATH) with the rest as arguments.
// A 32-bit x86 program that this kernel refuses to execute ("Exec format error") is run
// through qemu-i386 instead, so tests see its behaviour on every host; its timing under
// emulation means nothing.
Outcome run(const std::vector<std::string> &argv, const RunOptions &options = {});
// Runs build/bin/NAME with the arguments.
Outcome run_program(std::string_view name, const std::vector<std::string> &args = {},
                    const RunOptions &options = {});

// What an ELF file's header says it was built for. Both fields are 0 when the file is not
// ELF (or cannot be read).
struct ElfTarget {
    int elf_class = 0;  // 1: 32-bit, 2: 64-bit
    int machine = 0;    // 3: i386, 62: x86-64
};
ElfTarget elf_target(const std::string &path);

// The text split at newlines; a final newline does not start another line.
std::vector<std::string> lines(std::string_view text);

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
    // Writes text to a file of the directory and returns its path.
    std::string write(std::string_view name, std::string_view text) const;

  private:
    std::string path_;
};

// The whole content of a file; fails the current test when it cannot be read.
std::string read_file(const std::string &path);

}  // namespace support
