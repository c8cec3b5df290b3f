// The robust I/O reader against the C library's stdio, one reading per run:
//
//   rio_bench make FILE BYTES SEED          write a text file of lines of random lengths
//   rio_bench lines|blocks|bigblocks rio|stdio file|pipe FILE [SEED]
//
// The second form reads FILE to its end, either straight from the file or through a pipe
// that a child process feeds from memory in pieces of random sizes (from SEED), and prints
// "wall cpu units checksum": the wall time and the reading process's CPU time of the
// reading alone, in seconds, the number of lines or blocks, and a checksum of lengths and
// first and last bytes that both readers must agree on. Through a pipe the wall time also
// holds the feeder's work and the waits for it; the CPU time is the reader's own. lines:
// rio_readlineb against getline; blocks: rio_readnb against fread, 1000 bytes at a time; bigblocks:
// the same, 64 KiB at a time. The data arrives on descriptor 100 so that a trace of read calls can
// single it out. bench/rio-vs-stdio.sh runs it.
#include "sturdy.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int data_fd = 100;
constexpr size_t line_room = 8192;
constexpr size_t small_block = 1000;
constexpr size_t big_block = 64 * 1024;

[[noreturn]] void fail(const std::string &what) {
    std::fprintf(stderr, "rio_bench: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: rio_bench make FILE BYTES SEED\n"
                 "       rio_bench lines|blocks|bigblocks rio|stdio file|pipe FILE [SEED]\n");
    std::exit(2);
}

// Lines of 0 to 130 printable characters (about 66 on average), then a newline.
void make_file(const char *path, size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(0, 130), letter(' ', '~');
    std::string text;
    text.reserve(bytes + 256);
    while (text.size() < bytes) {
        for (int n = length(random); n > 0; --n)
            text.push_back(static_cast<char>(letter(random)));
        text.push_back('\n');
    }
    text.resize(bytes);
    FILE *out = std::fopen(path, "wb");
    if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
        std::fclose(out) != 0)
        fail(path);
}

std::string read_whole(const char *path) {
    FILE *in = std::fopen(path, "rb");
    if (in == nullptr)
        fail(path);
    std::string text;
    char chunk[1 << 16];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        text.append(chunk, got);
    std::fclose(in);
    return text;
}

// Writes the text to fd in pieces of 1 byte to 16 KiB, then exits.
[[noreturn]] void feed(int fd, std::string_view text, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> piece(1, 16384);
    while (!text.empty()) {
        size_t n = std::min(piece(random), text.size());
        if (rio_writen(fd, text.data(), n) < 0)
            _exit(1);
        text.remove_prefix(n);
    }
    _exit(0);
}

// CPU time of this process (user and system), which leaves out the feeder.
double cpu_seconds() {
    timespec now{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) < 0)
        fail("clock_gettime");
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Tally {
    uint64_t units = 0;
    uint64_t checksum = 0;
    void add(const char *bytes, size_t n) {
        ++units;
        checksum = checksum * 31 + n;
        if (n > 0)
            checksum += static_cast<unsigned char>(bytes[0]) * 7u +
                        static_cast<unsigned char>(bytes[n - 1]);
    }
};

Tally rio_lines(int fd) {
    static rio_reader reader;
    static char line[line_room];
    rio_readinitb(&reader, fd);
    Tally t;
    for (ssize_t n; (n = rio_readlineb(&reader, line, sizeof line)) != 0;) {
        if (n < 0)
            fail("rio_readlineb");
        t.add(line, static_cast<size_t>(n));
    }
    return t;
}

Tally rio_blocks(int fd, size_t size) {
    static rio_reader reader;
    std::vector<char> block(size);
    rio_readinitb(&reader, fd);
    Tally t;
    for (ssize_t n; (n = rio_readnb(&reader, block.data(), size)) != 0;) {
        if (n < 0)
            fail("rio_readnb");
        t.add(block.data(), static_cast<size_t>(n));
    }
    return t;
}

Tally stdio_lines(FILE *in) {
    char *line = nullptr;
    size_t capacity = 0;
    Tally t;
    for (ssize_t n; (n = getline(&line, &capacity, in)) != -1;)
        t.add(line, static_cast<size_t>(n));
    if (std::ferror(in))
        fail("getline");
    std::free(line);
    return t;
}

Tally stdio_blocks(FILE *in, size_t size) {
    std::vector<char> block(size);
    Tally t;
    for (size_t n; (n = std::fread(block.data(), 1, size, in)) != 0;)
        t.add(block.data(), n);
    if (std::ferror(in))
        fail("fread");
    return t;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 5 && std::strcmp(argv[1], "make") == 0) {
        make_file(argv[2], std::strtoull(argv[3], nullptr, 10),
                  static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)));
        return 0;
    }
    if (argc != 5 && argc != 6)
        usage();
    const std::string_view what = argv[1], reader = argv[2], source = argv[3];
    const char *path = argv[4];
    const unsigned seed = argc == 6 ? static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10)) : 1;
    if ((what != "lines" && what != "blocks" && what != "bigblocks") ||
        (reader != "rio" && reader != "stdio") || (source != "file" && source != "pipe"))
        usage();

    pid_t feeder = -1;
    if (source == "file") {
        int fd = open(path, O_RDONLY);
        if (fd < 0 || dup2(fd, data_fd) < 0)
            fail(path);
        close(fd);
    } else {
        // The feeder holds the whole file in memory before the clock starts, so that the
        // disk is not what is measured.
        std::string text = read_whole(path);
        int ends[2];
        if (pipe(ends) < 0)
            fail("pipe");
        feeder = fork();
        if (feeder < 0)
            fail("fork");
        if (feeder == 0) {
            close(ends[0]);
            feed(ends[1], text, seed);
        }
        close(ends[1]);
        if (dup2(ends[0], data_fd) < 0)
            fail("dup2");
        close(ends[0]);
    }

    const size_t block = what == "bigblocks" ? big_block : small_block;
    auto start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();
    Tally t;
    if (reader == "rio") {
        t = what == "lines" ? rio_lines(data_fd) : rio_blocks(data_fd, block);
    } else {
        FILE *in = fdopen(data_fd, "rb");
        if (in == nullptr)
            fail("fdopen");
        t = what == "lines" ? stdio_lines(in) : stdio_blocks(in, block);
    }
    const double cpu = cpu_seconds() - cpu_start;
    std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;

    if (feeder > 0) {
        int status = 0;
        if (waitpid(feeder, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail("feeder");
    }
    std::printf("%.6f %.6f %llu %llu\n", wall.count(), cpu,
                static_cast<unsigned long long>(t.units),
                static_cast<unsigned long long>(t.checksum));
    return 0;
}
