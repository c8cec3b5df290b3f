// How the test helpers (support::run, support::Job) turn a forked child into the program. A
// 32-bit x86 program that this kernel refuses to execute ("Exec format error") is run through
// qemu-i386 instead, so that tests see its behaviour on every host; its timing under
// emulation means nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace support {

// A command line and environment made ready before fork: the child then only calls exec(),
// which does not allocate (a child of a process with other threads may not).
class Command {
  public:
    // argv[0] is a path, or a command looked up on PATH. `environment` ("NAME=value" each) is
    // the program's whole environment; without it the program gets this process's.
    explicit Command(const std::vector<std::string> &argv,
                     std::optional<std::vector<std::string>> environment = std::nullopt);
    Command(const Command &) = delete;
    Command &operator=(const Command &) = delete;

    // Replaces the calling process with the program, or with qemu-i386 running it where the
    // kernel cannot; qemu-i386 is looked up on this process's PATH. Returns only when neither
    // could be executed, with errno saying why.
    void exec() const;

  private:
    std::vector<std::string> direct_;
    std::vector<std::string> emulated_;
    std::optional<std::vector<std::string>> environment_;
    std::vector<char *> direct_argv_;
    std::vector<char *> emulated_argv_;
    std::vector<char *> envp_;
};

}  // namespace support
