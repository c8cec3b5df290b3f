// Descriptors and data shared by the robust I/O tests.
#pragma once

#include "sturdy.h"

#include <fcntl.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace rio_fixtures {

// A pipe; optionally loaded with data (at most the pipe's 64 KiB capacity) and with its
// writing end closed, so that a reader sees the data and then end of file.
struct Pipe {
    int read_end = -1;
    int write_end = -1;

    Pipe() { EXPECT_EQ(pipe(&read_end), 0) << "pipe"; }
    explicit Pipe(std::string_view preload) : Pipe() {
        EXPECT_LE(preload.size(), 65536u) << "a preload beyond the pipe's capacity would block";
        EXPECT_EQ(write(write_end, preload.data(), preload.size()),
                  static_cast<ssize_t>(preload.size()));
        close_write();
    }
    ~Pipe() {
        close_write();
        if (read_end >= 0)
            close(read_end);
    }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;

    void close_write() {
        if (write_end >= 0)
            close(write_end);
        write_end = -1;
    }
};

// Bytes of every value, with newlines often enough to make lines of many lengths.
inline std::string pattern(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> newline_odds(0, 40);
    std::string data(n, '\0');
    for (auto &c : data)
        c = newline_odds(gen) == 0 ? '\n' : static_cast<char>(byte(gen));
    return data;
}

// Every line up to end of file; fails the test on an error.
inline std::vector<std::string> all_lines(rio_reader &reader, size_t maxlen) {
    std::vector<std::string> lines;
    std::vector<char> line(maxlen);
    for (;;) {
        ssize_t n = rio_readlineb(&reader, line.data(), maxlen);
        if (n <= 0) {
            EXPECT_EQ(n, 0) << "rio_readlineb: " << strerror(errno);
            return lines;
        }
        EXPECT_EQ(line[static_cast<size_t>(n)], '\0') << "a line ends with a zero byte";
        lines.emplace_back(line.data(), static_cast<size_t>(n));
    }
}

inline std::string joined(const std::vector<std::string> &pieces) {
    std::string all;
    for (const auto &p : pieces)
        all += p;
    return all;
}

// True when each piece is a whole line (ends with its newline), a full destination
// (maxlen - 1 bytes without one), or the file's last bytes.
inline bool well_cut(const std::vector<std::string> &pieces, size_t maxlen) {
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto &p = pieces[i];
        if (p.empty() || p.size() > maxlen - 1)
            return false;
        bool has_newline = p.find('\n') != std::string::npos;
        if (has_newline && p.back() != '\n')
            return false;
        if (!has_newline && p.size() != maxlen - 1 && i + 1 != pieces.size())
            return false;
    }
    return true;
}

}  // namespace rio_fixtures
