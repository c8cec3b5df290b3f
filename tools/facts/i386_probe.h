// Whether this kernel runs 32-bit x86 programs itself: it is asked by executing one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace facts {

struct I386Answer {
    enum Kind {
        native,       // the kernel ran the program itself
        refused,      // "Exec format error": the kernel has no 32-bit x86 support
        interpreted,  // binfmt_misc hands such programs to `detail` (an emulator)
        unknown,      // the question could not be asked; `detail` says why
    };
    Kind kind = unknown;
    std::string detail;
};

// What the probe ends with when it runs.
constexpr int probe_status = 42;

// The probe: a minimal static i386 executable of 96 bytes (the ELF header, one loadable
// segment that maps the whole file read-and-execute, and the code right behind them) that
// only exits with probe_status.
std::vector<std::uint8_t> probe_image();

// Executes a hand-made 96-byte i386 program (it only exits with a known status) from an
// anonymous memory file, after looking for a binfmt_misc entry under `binfmt_dir` that would
// hand it to an interpreter instead.
I386Answer probe_i386(const std::string &binfmt_dir = "/proc/sys/fs/binfmt_misc");

}  // namespace facts
