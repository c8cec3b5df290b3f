// Robust I/O over real descriptors: pipes fed in random pieces, files that grow, end of
// file in every position, and the checked wrappers' reports.
#include "sturdy.h"

#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "program.h"
#include "rio_fixtures.h"

extern "C" {
// Defined in the C file above: it sets up a reader on its own stack with Rio_readinitb and returns
// what one Rio_readlineb gives, so any bytes past the first line are left in that reader and lost
// when it returns.
ssize_t c_caller_reads_line(int fd, char *dst, size_t maxlen);
extern int c_caller_constants[2];
}

namespace {

using namespace rio_fixtures;  // the pipes and texts every test here reads

// Writes data into fd in pieces of 1 to max_piece bytes with short pauses between them,
// then closes fd: the reader sees the bytes trickle in, as from a slow network peer.
std::thread trickle(int fd, std::string data, size_t max_piece, unsigned seed) {
    // The data is moved into the lambda, so the thread owns its copy and the caller's string may
    // go out of scope while the thread still writes.
    return std::thread([fd, data = std::move(data), max_piece, seed] {
        std::mt19937 gen(seed);
        std::uniform_int_distribution<size_t> piece(1, max_piece);
        std::uniform_int_distribution<int> pause_us(0, 200);
        for (size_t at = 0; at < data.size();) {
            // The last piece is clamped to what is left: with 5 bytes left and a draw of 700, only
            // 5 are written.
            size_t n = std::min(piece(gen), data.size() - at);
            EXPECT_EQ(write(fd, data.data() + at, n), static_cast<ssize_t>(n));
            at += n;
            std::this_thread::sleep_for(std::chrono::microseconds(pause_us(gen)));
        }
        close(fd);
    });
}

// The writer runs in its own thread, so the reader can drain the socket while rio_writen is still
// writing; the second half repeats the read over a pipe fed in pieces of up to 700 bytes.
TEST(RioUnbuffered, ReadnCollectsPiecesAndWritenDeliversAll) {
    const std::string data = pattern(200000, 1);
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    std::thread writer([&] {
        EXPECT_EQ(rio_writen(ends[0], data.data(), data.size()), static_cast<ssize_t>(data.size()));
        close(ends[0]);
    });
    std::string got(data.size(), '\0');
    EXPECT_EQ(rio_readn(ends[1], got.data(), got.size()), static_cast<ssize_t>(data.size()));
    writer.join();
    EXPECT_TRUE(got == data);
    close(ends[1]);

    Pipe p;
    std::thread feeder = trickle(p.write_end, data, 700, 2);
    // Without this, the Pipe destructor would close the descriptor a second time after the feeder
    // has closed it, possibly closing a descriptor opened since.
    p.write_end = -1;  // the feeder closes it
    std::string again(data.size(), '\0');
    EXPECT_EQ(rio_readn(p.read_end, again.data(), again.size()), static_cast<ssize_t>(data.size()));
    feeder.join();
    EXPECT_TRUE(again == data);
}

// Asked for 100 bytes with 40 in the pipe, rio_readn returns the short count 40 at end of file,
// and 0 on the next call.
TEST(RioUnbuffered, ReadnStopsAtEndOfFile) {
    Pipe p(std::string(40, 'q'));
    char buf[100];
    EXPECT_EQ(rio_readn(p.read_end, buf, 0), 0);
    EXPECT_EQ(rio_readn(p.read_end, buf, sizeof buf), 40);
    EXPECT_EQ(std::string(buf, 40), std::string(40, 'q'));
    EXPECT_EQ(rio_readn(p.read_end, buf, sizeof buf), 0);
}

// One call of rio_readlineb and what it must give.
struct LineStep {
    ssize_t result;
    std::string stored;  // the bytes before the zero byte; unused when result is 0
};

struct LineCase {
    const char *name;
    std::string input;
    size_t maxlen;
    std::vector<LineStep> steps;  // the last one is end of file
};

// A failing case names itself, not the bytes of its parameter.
void PrintTo(const LineCase &c, std::ostream *os) {
    *os << c.name;
}

class RioLines : public testing::TestWithParam<LineCase> {};

TEST_P(RioLines, HandsOutEachLineInTurn) {
    const LineCase &c = GetParam();
    Pipe p(c.input);
    rio_reader reader;
    rio_readinitb(&reader, p.read_end);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i + 1));
        // One guard byte past the maxlen bytes that rio_readlineb may use, and all filled with
        // '#', so any byte stored out of bounds shows as a changed '#'.
        std::vector<char> dst(c.maxlen + 1, '#');
        ssize_t n = rio_readlineb(&reader, dst.data(), c.maxlen);
        ASSERT_EQ(n, c.steps[i].result);
        // With maxlen 1 the zero byte alone is stored even for a result of 0, so that case falls
        // through to the checks below instead.
        if (n == 0 && c.maxlen > 1) {
            EXPECT_EQ(std::string(dst.data(), dst.size()), std::string(dst.size(), '#'))
                << "end of file leaves the destination untouched";
            continue;
        }
        auto len = static_cast<size_t>(n);
        EXPECT_EQ(std::string(dst.data(), len), c.steps[i].stored);
        EXPECT_EQ(dst[len], '\0');
        EXPECT_EQ(dst[len + 1], '#') << "nothing is stored past the zero byte";
    }
}

// 10,000 bytes and a newline: with maxlen 8000 the first call takes 7999 bytes from the first
// 8192-byte refill, and the second takes the remaining 2002, crossing into the next refill.
const std::string long_line = std::string(10000, 'x') + "\n";

// Each test is named after its case; e.g. LongerThanMaxlen with maxlen 4 hands out at most 3 bytes
// per call: "abc", "def", then "\n".
INSTANTIATE_TEST_SUITE_P(
    Cases, RioLines,
    testing::Values(
        LineCase{"LastLineWithoutNewline", "abc\nde", 100, {{4, "abc\n"}, {2, "de"}, {0, ""}}},
        LineCase{"LongerThanMaxlen", "abcdef\n", 4, {{3, "abc"}, {3, "def"}, {1, "\n"}, {0, ""}}},
        LineCase{"EmptyLines", "\n\n", 10, {{1, "\n"}, {1, "\n"}, {0, ""}}},
        LineCase{"ZeroBytesAreData",
                 std::string("a\0b\n\0", 5),
                 10,
                 {{4, std::string("a\0b\n", 4)}, {1, std::string(1, '\0')}, {0, ""}}},
        LineCase{"NothingAtAll", "", 10, {{0, ""}, {0, ""}}},
        LineCase{"ExactlyFillsDestination", "abc\n", 5, {{4, "abc\n"}, {0, ""}}},
        LineCase{"NewlineJustPastDestination", "abcd\n", 5, {{4, "abcd"}, {1, "\n"}, {0, ""}}},
        LineCase{"AcrossRefills",
                 long_line + "end\n",
                 8000,
                 {{7999, long_line.substr(0, 7999)},
                  {2002, long_line.substr(7999)},
                  {4, "end\n"},
                  {0, ""}}}),
    [](const testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

// Maxlen 1 leaves room for nothing but the zero byte: the result is 0, as at end of file, yet no
// input is consumed.
TEST(RioLines, MaxlenOneStoresOnlyTheZeroByteAndReadsNothing) {
    Pipe p("abc\n");
    rio_reader reader;
    rio_readinitb(&reader, p.read_end);
    char dst[2] = {'#', '#'};
    EXPECT_EQ(rio_readlineb(&reader, dst, 1), 0);
    EXPECT_EQ(dst[0], '\0');
    EXPECT_EQ(dst[1], '#');
    char rest[8];
    EXPECT_EQ(rio_readnb(&reader, rest, sizeof rest), 4) << "the line is still unread";
}

// Unlike maxlen 1, maxlen 0 has no room even for the zero byte, so the call fails with EINVAL and
// leaves both the destination and the input untouched.
TEST(RioLines, MaxlenZeroStoresNothingAndFails) {
    Pipe p("abc\n");
    rio_reader reader;
    rio_readinitb(&reader, p.read_end);
    char dst[1] = {'#'};
    errno = 0;
    EXPECT_EQ(rio_readlineb(&reader, dst, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(dst[0], '#');
    char rest[8];
    EXPECT_EQ(rio_readnb(&reader, rest, sizeof rest), 4) << "the line is still unread";
}

// Every prefix of the data, as a file that ends there, read as lines and as blocks.
TEST(RioBuffered, EndOfFileInEveryPosition) {
    const std::string data = "first line\n\nthird\nno newline at the end";
    // End runs up to and including the full size, so the empty file and the final unterminated
    // line are both covered.
    for (size_t end = 0; end <= data.size(); ++end) {
        SCOPED_TRACE("end of file after " + std::to_string(end) + " bytes");
        const std::string prefix = data.substr(0, end);
        // Maxlen 2 yields one byte per call, 6 cuts most lines, and 64 holds every line whole.
        for (size_t maxlen : {size_t{2}, size_t{6}, size_t{64}}) {
            Pipe p(prefix);
            rio_reader reader;
            rio_readinitb(&reader, p.read_end);
            auto lines = all_lines(reader, maxlen);
            EXPECT_EQ(joined(lines), prefix) << "maxlen " << maxlen;
            EXPECT_TRUE(well_cut(lines, maxlen)) << "maxlen " << maxlen;
        }
        Pipe p(prefix);
        rio_reader reader;
        rio_readinitb(&reader, p.read_end);
        std::string got;
        char block[7];
        ssize_t n;
        // Full 7-byte blocks go on until a short count; that short block (0 to 6 bytes) must be
        // the file's tail, and the call after it must return 0.
        while ((n = rio_readnb(&reader, block, sizeof block)) == sizeof block)
            got.append(block, 7);
        ASSERT_GE(n, 0);
        got.append(block, static_cast<size_t>(n));
        EXPECT_EQ(got, prefix);
        EXPECT_EQ(rio_readnb(&reader, block, sizeof block), 0);
    }
}

// A small protocol: a header line that gives a length, a binary body of that length
// (larger than the reader's buffer), then more lines, all arriving in random pieces.
TEST(RioBuffered, LinesAndBlocksMixOnOneReader) {
    // 3 * 8192 + 123 = 24699 bytes, so rio_readnb must hand out what is already buffered and then
    // refill several times.
    const std::string body = pattern(3 * READER_BUFFER_SIZE + 123, 3);
    const std::string stream =
        "LENGTH " + std::to_string(body.size()) + "\n" + body + "after the body\n" + "last";
    for (unsigned seed = 10; seed < 14; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Pipe p;
        // The largest piece grows with the seed, from 3000 to 3900 bytes.
        std::thread feeder = trickle(p.write_end, stream, seed * 300, seed);
        p.write_end = -1;
        rio_reader reader;
        rio_readinitb(&reader, p.read_end);
        char line[64];
        ASSERT_GT(rio_readlineb(&reader, line, sizeof line), 0);
        // Skips the 7 bytes of "LENGTH "; stoul stops at the newline.
        size_t length = std::stoul(std::string(line).substr(7));
        std::string got(length, '\0');
        EXPECT_EQ(rio_readnb(&reader, got.data(), length), static_cast<ssize_t>(length));
        EXPECT_TRUE(got == body);
        // "after the body\n" is 15 bytes; "last" then comes without a newline as a 4-byte line,
        // and the next call gives 0.
        EXPECT_EQ(rio_readlineb(&reader, line, sizeof line), 15);
        EXPECT_STREQ(line, "after the body\n");
        EXPECT_EQ(rio_readlineb(&reader, line, sizeof line), 4);
        EXPECT_STREQ(line, "last");
        EXPECT_EQ(rio_readlineb(&reader, line, sizeof line), 0);
        feeder.join();
    }
}

// End of file is not remembered: a file that grows after it can be read on.
TEST(RioBuffered, ReadsOnWhenMoreDataComesAfterEndOfFile) {
    support::TempDir dir;
    const std::string path = dir.write("growing", "first\n");
    int in = open(path.c_str(), O_RDONLY);
    int out = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    rio_reader reader;
    rio_readinitb(&reader, in);
    char line[32];
    EXPECT_EQ(rio_readlineb(&reader, line, sizeof line), 6);
    // The file holds only "first\n" now, so this call meets end of file; the reader must not keep
    // that as a lasting state.
    EXPECT_EQ(rio_readlineb(&reader, line, sizeof line), 0);
    ASSERT_EQ(rio_writen(out, "second\ntail", 11), 11);
    EXPECT_EQ(rio_readlineb(&reader, line, sizeof line), 7);
    EXPECT_STREQ(line, "second\n");
    char block[8];
    // "tail" is a short count of 4 at end of file; the 0 after it is again followed by more data.
    EXPECT_EQ(rio_readnb(&reader, block, sizeof block), 4);
    EXPECT_EQ(rio_readnb(&reader, block, sizeof block), 0);
    ASSERT_EQ(rio_writen(out, "more", 4), 4);
    EXPECT_EQ(rio_readnb(&reader, block, 4), 4);
    EXPECT_EQ(std::string(block, 4), "more");
    close(in);
    close(out);
}

TEST(RioBuffered, RandomMixMatchesTheData) {
    const std::string data = pattern(60000, 4);
    std::mt19937 gen(5);
    std::uniform_int_distribution<size_t> size(1, 300);
    Pipe p;
    std::thread feeder = trickle(p.write_end, data, 900, 6);
    p.write_end = -1;
    rio_reader reader;
    rio_readinitb(&reader, p.read_end);
    std::string got;
    std::vector<char> dst(301);
    for (;;) {
        size_t n = size(gen);
        // Even draws read a line with maxlen n, odd ones a block of n bytes; dst has room for the
        // largest draw, 300.
        bool line = n % 2 == 0;
        ssize_t r =
            line ? rio_readlineb(&reader, dst.data(), n) : rio_readnb(&reader, dst.data(), n);
        ASSERT_GE(r, 0);
        if (r == 0)
            break;
        std::string piece(dst.data(), static_cast<size_t>(r));
        // A line call carries at most n - 1 bytes because one is kept for the zero byte.
        size_t full = line ? n - 1 : n;
        bool ends_line = line && piece.back() == '\n';
        ASSERT_LE(piece.size(), full);
        if (line) {
            // A line piece may hold a newline only as its last byte.
            ASSERT_EQ(piece.find('\n'), ends_line ? piece.size() - 1 : std::string::npos);
        }
        // A piece shorter than its full size that does not end a line must be the last of the
        // data; e.g. a block of 7 that returns 3 must bring the data's final 3 bytes.
        if (piece.size() < full && !ends_line) {
            ASSERT_EQ(got.size() + piece.size(), data.size()) << "cut short before the end";
        }
        got += piece;
    }
    feeder.join();
    EXPECT_TRUE(got == data) << "got " << got.size() << " of " << data.size() << " bytes";
}

TEST(RioHeader, UsableFromC) {
    EXPECT_EQ(c_caller_constants[0], 8192);
    EXPECT_EQ(c_caller_constants[1], 1024);
    Pipe p("from C\nsecond\n");
    char line[16];
    // "from C\n" is 7 bytes; "second\n" stays in the function's reader and is never read.
    EXPECT_EQ(c_caller_reads_line(p.read_end, line, sizeof line), 7);
    EXPECT_STREQ(line, "from C\n");
}

// The checked wrappers pass end of file on as 0 rather than ending the process.
TEST(RioWrappers, EndOfFileIsNoFailure) {
    Pipe p("x");
    rio_reader reader;
    Rio_readinitb(&reader, p.read_end);
    char buf[4];
    EXPECT_EQ(Rio_readlineb(&reader, buf, sizeof buf), 1);
    EXPECT_EQ(Rio_readlineb(&reader, buf, sizeof buf), 0);
    EXPECT_EQ(Rio_readnb(&reader, buf, sizeof buf), 0);
    Pipe q("yz");
    EXPECT_EQ(Rio_readn(q.read_end, buf, sizeof buf), 2);
    EXPECT_EQ(Rio_readn(q.read_end, buf, sizeof buf), 0);
}

// Each wrapper on a failing descriptor: one line with the system's text, exit status 1.
TEST(RioWrappers, FailuresEndTheProcessWithOneLine) {
    // Opening and at once closing gives a descriptor number that is no longer open, so the first
    // system call on it fails with EBADF.
    int closed = open("/dev/null", O_RDONLY);
    ASSERT_GE(closed, 0);
    close(closed);
    char buf[8];
    rio_reader reader;
    // Each statement runs in a child process; the pattern requires stderr to hold exactly this one
    // line.
    EXPECT_EXIT(Rio_readn(closed, buf, sizeof buf), testing::ExitedWithCode(1),
                "^Rio_readn error: Bad file descriptor\n$");
    EXPECT_EXIT(Rio_writen(closed, buf, sizeof buf), testing::ExitedWithCode(1),
                "^Rio_writen error: Bad file descriptor\n$");
    EXPECT_EXIT(
        {
            Rio_readinitb(&reader, closed);
            Rio_readnb(&reader, buf, sizeof buf);
        },
        testing::ExitedWithCode(1), "^Rio_readnb error: Bad file descriptor\n$");
    EXPECT_EXIT(
        {
            Rio_readinitb(&reader, closed);
            Rio_readlineb(&reader, buf, sizeof buf);
        },
        testing::ExitedWithCode(1), "^Rio_readlineb error: Bad file descriptor\n$");
    // The pipe is valid here, so the only fault is maxlen 0, reported with EINVAL as rio_readlineb
    // does in MaxlenZeroStoresNothingAndFails.
    Pipe p("line\n");
    EXPECT_EXIT(
        {
            Rio_readinitb(&reader, p.read_end);
            Rio_readlineb(&reader, buf, 0);
        },
        testing::ExitedWithCode(1), "^Rio_readlineb error: Invalid argument\n$");
}

TEST(RioWrappers, WritenToAPipeWithoutReaderReportsBrokenPipe) {
    Pipe p;
    // With no reader left, a write gets EPIPE; read_end is set to -1 so the destructor does not
    // close it again.
    close(p.read_end);
    p.read_end = -1;
    // SIGPIPE is ignored inside the child, so the write fails with EPIPE instead of killing the
    // child by signal, and the exit status 1 comes from the wrapper.
    EXPECT_EXIT(
        {
            signal(SIGPIPE, SIG_IGN);
            Rio_writen(p.write_end, "data", 4);
        },
        testing::ExitedWithCode(1), "^Rio_writen error: Broken pipe\n$");
}

}  // namespace
