// Whether this kernel runs 32-bit x86 programs itself, and whether the 32-bit run-time that
// the toolkit's dynamically linked i386 programs need is installed: each is asked by
// executing a program made for the question.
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

struct RuntimeAnswer {
    enum Kind {
        present,  // a program needing the loader and the libraries below ran
        missing,  // `detail` names the file that is not there (the loader or a library)
        unknown,  // not asked (the kernel does not run i386 code itself), or `detail` says why
    };
    Kind kind = unknown;
    std::string detail;
};

// What the probes end with when they run.
constexpr int probe_status = 42;

// What a dynamically linked i386 program of the toolkit needs: the loader and the C, GCC
// and C++ run-time libraries, and the Debian packages that bring them.
inline const char i386_loader[] = "/lib/ld-linux.so.2";
inline const std::vector<std::string> i386_libraries = {"libc.so.6", "libgcc_s.so.1",
                                                        "libstdc++.so.6"};
inline const char i386_packages[] = "libc6-i386, lib32gcc-s1, lib32stdc++6";

// The static probe: a minimal i386 executable of 96 bytes (the ELF header, one loadable
// segment that maps the whole file read-and-execute, and the code right behind them) that
// only exits with probe_status.
std::vector<std::uint8_t> probe_image();
// The same program linked dynamically: the kernel starts `loader`, which must find each of
// `libraries` before the program runs.
std::vector<std::uint8_t> runtime_probe_image(const std::string &loader,
                                              const std::vector<std::string> &libraries);

// Executes the static probe from an anonymous memory file, after looking for a binfmt_misc
// entry under `binfmt_dir` that would hand it to an interpreter instead.
I386Answer probe_i386(const std::string &binfmt_dir = "/proc/sys/fs/binfmt_misc");
// Executes the dynamic probe; meaningful only where the kernel runs i386 code natively.
RuntimeAnswer probe_i386_runtime(const std::string &loader = i386_loader,
                                 const std::vector<std::string> &libraries = i386_libraries);

}  // namespace facts
