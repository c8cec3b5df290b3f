#include "exec.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace support {
namespace {

// Pointers into strings that live as long as the vector holding them and are not changed.
std::vector<char *> pointers(std::vector<std::string> &strings) {
    std::vector<char *> v;
    for (std::string &s : strings) {
        v.push_back(s.data());
    }
    v.push_back(nullptr);
    return v;
}

}  // namespace

Command::Command(const std::vector<std::string> &argv,
                 std::optional<std::vector<std::string>> environment)
    : direct_(argv), environment_(std::move(environment)) {
    emulated_ = {"qemu-i386"};
    emulated_.insert(emulated_.end(), direct_.begin(), direct_.end());
    direct_argv_ = pointers(direct_);
    emulated_argv_ = pointers(emulated_);
    if (environment_) {
        envp_ = pointers(*environment_);
    }
}

void Command::exec() const {
    char *const *envp = environment_ ? envp_.data() : environ;
    // execvp would hand a file the kernel cannot execute to /bin/sh; a path goes to execve.
    if (std::strchr(direct_argv_[0], '/') != nullptr) {
        execve(direct_argv_[0], direct_argv_.data(), envp);
    } else {
        execvpe(direct_argv_[0], direct_argv_.data(), envp);
    }
    if (errno == ENOEXEC) {
        execvpe(emulated_argv_[0], emulated_argv_.data(), envp);
    }
}

}  // namespace support
