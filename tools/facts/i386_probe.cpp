#include "i386_probe.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <vector>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace facts {

namespace {

constexpr std::uint32_t load_address = 0x08048000;
constexpr std::size_t header_bytes = 52, program_header_bytes = 32;
constexpr std::size_t entry_offset = header_bytes + program_header_bytes;

// exit(42) through the i386 system-call gate: mov $1, %eax; mov $42, %ebx; int $0x80.
constexpr std::array<std::uint8_t, 12> probe_code = {0xb8,         1, 0, 0, 0,    0xbb,
                                                     probe_status, 0, 0, 0, 0xcd, 0x80};
constexpr std::size_t image_bytes = entry_offset + probe_code.size();

}  // namespace

std::vector<std::uint8_t> probe_image() {
    std::vector<std::uint8_t> image(image_bytes);
    std::size_t at = 0;
    // Little-endian fields of 2 or 4 bytes.
    auto put = [&](std::uint32_t value, int bytes) {
        for (int k = 0; k < bytes; ++k) {
            image[at++] = static_cast<std::uint8_t>(value >> (8 * k));
        }
    };
    // e_ident: magic, 32-bit, little-endian, version 1, System V; padding to 16 bytes.
    for (const int b : {0x7f, int{'E'}, int{'L'}, int{'F'}, 1, 1, 1, 0}) {
        image[at++] = static_cast<std::uint8_t>(b);
    }
    at = 16;
    put(2, 2);                            // e_type: executable
    put(3, 2);                            // e_machine: i386
    put(1, 4);                            // e_version
    put(load_address + entry_offset, 4);  // e_entry
    put(header_bytes, 4);                 // e_phoff
    put(0, 4);                            // e_shoff: no sections
    put(0, 4);                            // e_flags
    put(header_bytes, 2);                 // e_ehsize
    put(program_header_bytes, 2);         // e_phentsize
    put(1, 2);                            // e_phnum
    put(0, 2);                            // e_shentsize
    put(0, 2);                            // e_shnum: none
    put(0, 2);                            // e_shstrndx
    put(1, 4);                            // p_type: loadable
    put(0, 4);                            // p_offset
    put(load_address, 4);                 // p_vaddr
    put(load_address, 4);                 // p_paddr
    put(image_bytes, 4);                  // p_filesz
    put(image_bytes, 4);                  // p_memsz
    put(5, 4);                            // p_flags: read, execute
    put(0x1000, 4);                       // p_align
    for (std::uint8_t b : probe_code) {
        image[at++] = b;
    }
    return image;
}

namespace {

// The interpreter of an enabled binfmt_misc entry that matches 32-bit x86 ELF programs
// (class 1 at byte 4, machine 3 at byte 18), or "".
std::string i386_interpreter(const std::string &binfmt_dir) {
    std::string found;
    DIR *d = opendir(binfmt_dir.c_str());
    if (d == nullptr) {
        return found;
    }
    while (const dirent *entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "register" || name == "status") {
            continue;
        }
        std::ifstream in(binfmt_dir + "/" + name);
        bool enabled = false;
        std::string interpreter, magic, line;
        while (std::getline(in, line)) {
            enabled |= line == "enabled";
            if (line.rfind("interpreter ", 0) == 0) {
                interpreter = line.substr(12);
            } else if (line.rfind("magic ", 0) == 0) {
                magic = line.substr(6);
            }
        }
        if (enabled && magic.size() >= 40 && magic.compare(0, 10, "7f454c4601") == 0 &&
            magic.compare(36, 4, "0300") == 0) {
            found = interpreter;
        }
    }
    closedir(d);
    return found;
}

}  // namespace

I386Answer probe_i386(const std::string &binfmt_dir) {
    const std::string interpreter = i386_interpreter(binfmt_dir);
    if (!interpreter.empty()) {
        return {I386Answer::interpreted, interpreter};
    }
    const int fd = memfd_create("i386-probe", MFD_CLOEXEC);
    if (fd < 0) {
        return {I386Answer::unknown, std::string("memfd_create: ") + std::strerror(errno)};
    }
    const auto image = probe_image();
    if (write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size())) {
        const std::string why = std::string("writing the probe: ") + std::strerror(errno);
        close(fd);
        return {I386Answer::unknown, why};
    }
    // The child reports a failed exec through a pipe that the exec closes on success.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        close(fd);
        return {I386Answer::unknown, std::string("pipe: ") + std::strerror(errno)};
    }
    const pid_t child = fork();
    if (child == 0) {
        char *const argv[] = {const_cast<char *>("i386-probe"), nullptr};
        char *const envp[] = {nullptr};
        fexecve(fd, argv, envp);
        const int why = errno;
        (void)!write(report[1], &why, sizeof why);
        _exit(127);
    }
    close(fd);
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        return {I386Answer::unknown, std::string("fork: ") + std::strerror(errno)};
    }
    int exec_error = 0;
    const bool exec_failed = read(report[0], &exec_error, sizeof exec_error) == sizeof exec_error;
    close(report[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (exec_failed) {
        return exec_error == ENOEXEC
                   ? I386Answer{I386Answer::refused, std::strerror(ENOEXEC)}
                   : I386Answer{I386Answer::unknown,
                                std::string("executing the probe: ") + std::strerror(exec_error)};
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == probe_status) {
        return {I386Answer::native, ""};
    }
    return {I386Answer::unknown, "the probe did not end as it should"};
}

}  // namespace facts
