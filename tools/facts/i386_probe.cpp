#include "i386_probe.h"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string_view>
#include <vector>

#include "bounded_text.h"
#include "spawn_child.h"

namespace facts {

namespace {

constexpr Elf32_Addr load_address = 0x08048000;

// exit(42) through the i386 system-call gate: mov $1, %eax; mov $42, %ebx; int $0x80.
constexpr std::array<std::uint8_t, 12> probe_code = {0xb8,         1, 0, 0, 0,    0xbb,
                                                     probe_status, 0, 0, 0, 0xcd, 0x80};

// An i386 executable: the ELF header, its program headers, the code right behind them and
// then `tail` (what the program headers other than the first point into). One loadable
// segment maps the whole file at load_address; the code is the entry.
class Image {
  public:
    explicit Image(std::size_t extra_segments) : segments_(1 + extra_segments) {}

    // Where the tail starts in the file.
    Elf32_Off tail_offset() const { return code_offset() + probe_code.size(); }
    Elf32_Addr address_of(Elf32_Off offset) const { return load_address + offset; }

    // Segment 0, 1, ... before the loadable one, which comes last: what the loader is
    // told lies at [offset, offset + bytes).
    void segment(std::size_t k, Elf32_Word type, Elf32_Off offset, Elf32_Word bytes) {
        segments_[k] = {};
        segments_[k].p_type = type;
        segments_[k].p_offset = offset;
        segments_[k].p_vaddr = segments_[k].p_paddr = address_of(offset);
        segments_[k].p_filesz = segments_[k].p_memsz = bytes;
        segments_[k].p_flags = PF_R;
        segments_[k].p_align = 4;
    }

    std::vector<std::uint8_t> bytes(const std::vector<std::uint8_t> &tail) {
        const auto size = static_cast<Elf32_Word>(tail_offset() + tail.size());
        Elf32_Ehdr h{};
        std::memcpy(h.e_ident, ELFMAG, SELFMAG);
        h.e_ident[EI_CLASS] = ELFCLASS32;
        h.e_ident[EI_DATA] = ELFDATA2LSB;
        h.e_ident[EI_VERSION] = EV_CURRENT;
        h.e_ident[EI_OSABI] = ELFOSABI_SYSV;
        h.e_type = ET_EXEC;
        h.e_machine = EM_386;
        h.e_version = EV_CURRENT;
        h.e_entry = address_of(code_offset());
        h.e_phoff = sizeof(Elf32_Ehdr);
        h.e_ehsize = sizeof(Elf32_Ehdr);
        h.e_phentsize = sizeof(Elf32_Phdr);
        h.e_phnum = static_cast<Elf32_Half>(segments_.size());
        Elf32_Phdr &load = segments_.back();
        load = {};
        load.p_type = PT_LOAD;
        load.p_vaddr = load.p_paddr = load_address;
        load.p_filesz = load.p_memsz = size;
        load.p_flags = PF_R | PF_X;
        load.p_align = 0x1000;
        std::vector<std::uint8_t> image(size);
        std::memcpy(image.data(), &h, sizeof h);
        std::memcpy(image.data() + sizeof h, segments_.data(),
                    segments_.size() * sizeof(Elf32_Phdr));
        std::memcpy(image.data() + code_offset(), probe_code.data(), probe_code.size());
        std::copy(tail.begin(), tail.end(), image.begin() + tail_offset());
        return image;
    }

  private:
    Elf32_Off code_offset() const {
        return static_cast<Elf32_Off>(sizeof(Elf32_Ehdr) + segments_.size() * sizeof(Elf32_Phdr));
    }
    std::vector<Elf32_Phdr> segments_;
};

}  // namespace

std::vector<std::uint8_t> probe_image() {
    return Image(0).bytes({});
}

// The tail: the dynamic section (one DT_NEEDED per library, the string table's place and
// size, a symbol table of the one null symbol, which the loader reads even when nothing
// is relocated), the null symbol, the loader's path and the string table. No relocations:
// the loader only has to find the libraries and run their initialisers before the entry.
std::vector<std::uint8_t> runtime_probe_image(const std::string &loader,
                                              const std::vector<std::string> &libraries) {
    Image image(2);
    std::string strings(1, '\0');
    std::vector<Elf32_Dyn> dynamic;
    for (const std::string &library : libraries) {
        dynamic.push_back({DT_NEEDED, {static_cast<Elf32_Word>(strings.size())}});
        strings += library + '\0';
    }
    constexpr std::size_t more_entries = 5;  // STRTAB, STRSZ, SYMTAB, SYMENT, NULL
    const std::size_t dynamic_bytes = (dynamic.size() + more_entries) * sizeof(Elf32_Dyn);
    const Elf32_Off dynamic_at = image.tail_offset();
    const auto symbols_at = static_cast<Elf32_Off>(dynamic_at + dynamic_bytes);
    const auto loader_at = static_cast<Elf32_Off>(symbols_at + sizeof(Elf32_Sym));
    const auto strings_at = static_cast<Elf32_Off>(loader_at + loader.size() + 1);
    dynamic.push_back({DT_STRTAB, {image.address_of(strings_at)}});
    dynamic.push_back({DT_STRSZ, {static_cast<Elf32_Word>(strings.size())}});
    dynamic.push_back({DT_SYMTAB, {image.address_of(symbols_at)}});
    dynamic.push_back({DT_SYMENT, {sizeof(Elf32_Sym)}});
    dynamic.push_back({DT_NULL, {0}});
    std::vector<std::uint8_t> tail(dynamic_bytes + sizeof(Elf32_Sym));
    std::memcpy(tail.data(), dynamic.data(), dynamic_bytes);
    tail.insert(tail.end(), loader.begin(), loader.end());
    tail.push_back(0);
    tail.insert(tail.end(), strings.begin(), strings.end());
    image.segment(0, PT_INTERP, loader_at, static_cast<Elf32_Word>(loader.size() + 1));
    image.segment(1, PT_DYNAMIC, dynamic_at, static_cast<Elf32_Word>(dynamic_bytes));
    return image.bytes(tail);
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
        // An entry is a few lines; anything larger, or unreadable, is none.
        const groundwork::BoundedText in = groundwork::read_bounded(binfmt_dir + "/" + name, 4096);
        std::istringstream lines(in.text);
        bool enabled = false;
        std::string interpreter, magic, line;
        while (std::getline(lines, line)) {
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

// How a probe ended: the error of its start (0 when it started), its wait status and
// the first bytes it wrote to standard error.
struct Ending {
    int start_error = 0;
    int status = 0;
    std::string err;
};

// Runs `image` from an anonymous memory file, with nothing on standard input and output,
// and its standard error read back. `why` says what went wrong on the way when
// the probe could not be asked at all.
bool run_image(const std::vector<std::uint8_t> &image, Ending &end, std::string &why) {
    const int fd = memfd_create("i386-probe", MFD_CLOEXEC);
    if (fd < 0) {
        why = std::string("memfd_create: ") + std::strerror(errno);
        return false;
    }
    if (write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size())) {
        why = std::string("writing the probe: ") + std::strerror(errno);
        close(fd);
        return false;
    }
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) {
        why = std::string("pipe: ") + std::strerror(errno);
        close(fd);
        return false;
    }
    // The kernel opens the file through the child's own descriptor table: the memory file
    // is its descriptor 3 until the exec has read it.
    constexpr int image_fd = 3;
    groundwork::SpawnPlan plan;
    plan.argv = {"/proc/self/fd/" + std::to_string(image_fd)};
    plan.descriptors = {{0, groundwork::spawn_dev_null},
                        {1, groundwork::spawn_dev_null},
                        {2, err[1]},
                        {image_fd, fd}};
    const groundwork::Spawned child = groundwork::spawn(plan);
    end.start_error = child.error;
    close(fd);
    close(err[1]);
    if (child.error == 0) {
        char text[512];
        ssize_t got = 0;
        while ((got = read(err[0], text, sizeof text)) != 0) {
            if (got > 0 && end.err.size() < 4096) {
                end.err.append(text, static_cast<std::size_t>(got));
            } else if (got < 0 && errno != EINTR) {
                break;
            }
        }
        end.status = groundwork::wait_for(child.pid);
        if (end.status < 0) {
            why = std::string("waiting for the probe: ") + std::strerror(errno);
            close(err[0]);
            return false;
        }
    }
    close(err[0]);
    return true;
}

bool ended_with(const Ending &end, int status) {
    return end.start_error == 0 && WIFEXITED(end.status) && WEXITSTATUS(end.status) == status;
}

}  // namespace

I386Answer probe_i386(const std::string &binfmt_dir) {
    const std::string interpreter = i386_interpreter(binfmt_dir);
    if (!interpreter.empty()) {
        return {I386Answer::interpreted, interpreter};
    }
    Ending end;
    std::string why;
    if (!run_image(probe_image(), end, why)) {
        return {I386Answer::unknown, why};
    }
    if (end.start_error == ENOEXEC) {
        return {I386Answer::refused, std::strerror(ENOEXEC)};
    }
    if (end.start_error != 0) {
        return {I386Answer::unknown,
                std::string("executing the probe: ") + std::strerror(end.start_error)};
    }
    if (ended_with(end, probe_status)) {
        return {I386Answer::native, ""};
    }
    return {I386Answer::unknown, "the probe did not end as it should"};
}

RuntimeAnswer probe_i386_runtime(const std::string &loader,
                                 const std::vector<std::string> &libraries) {
    Ending end;
    std::string why;
    if (!run_image(runtime_probe_image(loader, libraries), end, why)) {
        return {RuntimeAnswer::unknown, why};
    }
    // The kernel finds no loader: the exec fails with ENOENT although the program is there.
    if (end.start_error == ENOENT) {
        return {RuntimeAnswer::missing, loader};
    }
    if (end.start_error != 0) {
        return {RuntimeAnswer::unknown,
                std::string("executing the probe: ") + std::strerror(end.start_error)};
    }
    if (ended_with(end, probe_status)) {
        return {RuntimeAnswer::present, ""};
    }
    // The loader ends with 127 and names what it could not load:
    // "...: error while loading shared libraries: libstdc++.so.6: cannot open shared object file".
    constexpr std::string_view marker = "shared libraries: ";
    const std::size_t at = end.err.find(marker);
    if (ended_with(end, 127) && at != std::string::npos) {
        const std::size_t from = at + marker.size();
        return {RuntimeAnswer::missing, end.err.substr(from, end.err.find(':', from) - from)};
    }
    return {RuntimeAnswer::unknown, "the run-time probe did not end as it should"};
}

}  // namespace facts
