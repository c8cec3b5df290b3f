// The one reader of named inputs, in both its forms (the C core into a caller's buffer and
// the C++ text), on the real things: FIFOs with and without a writer, a sparse 1 GiB file,
// a writer that never stops, /proc files, a directory, a device, a missing file.
#include "bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bounded_text.h"
#include "program.h"
#include "sigpipe_ignored.h"

namespace {

struct Read {
    std::string text;
    int error = -100;
};

struct Form {
    const char *name;
    Read (*read)(const std::string &path, std::size_t limit);
};

void PrintTo(const Form &form, std::ostream *os) {
    *os << form.name;
}

const Form forms[] = {
    {"c_buffer",
     [](const std::string &path, std::size_t limit) {
         std::vector<char> buf(limit + 1, 'x');
         std::size_t length = 99;
         Read r;
         r.error = bounded_read_file(path.c_str(), buf.data(), buf.size(), &length);
         r.text.assign(buf.data(), length);
         // The buffer always holds a C string of the text.
         EXPECT_EQ(buf[length], '\0');
         return r;
     }},
    {"cpp_text",
     [](const std::string &path, std::size_t limit) {
         const groundwork::BoundedText in = groundwork::read_bounded(path, limit);
         EXPECT_EQ(in.ok(), in.error == 0);
         EXPECT_EQ(in.reason, in.error == 0 ? "" : bounded_reason(in.error));
         return Read{in.text, in.error};
     }},
};

class BoundedRead : public testing::TestWithParam<Form> {
  protected:
    Read read(const std::string &path, std::size_t limit) { return GetParam().read(path, limit); }
    const support::TempDir dir_;
};

TEST_P(BoundedRead, TakesFilesUpToTheLimitAndRefusesOneBytePast) {
    const std::string text = "cpu MHz\t\t: 2400.000\n";
    const std::string path = dir_.write("cpuinfo", text);
    struct {
        std::size_t limit;
        int error;
    } cases[] = {
        {text.size() + 100, 0},
        {text.size(), 0},
        {text.size() - 1, BOUNDED_READ_TOO_LARGE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.limit);
        const Read r = read(path, c.limit);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.text, c.error == 0 ? text : "");
    }
    const Read empty = read(dir_.write("empty", ""), 10);
    EXPECT_EQ(empty.error, 0);
    EXPECT_EQ(empty.text, "");
}

TEST_P(BoundedRead, RefusesWhatIsNoFileToReadWithItsReason) {
    struct {
        const char *name;
        std::string path;
        int error;
    } cases[] = {
        {"missing", dir_.file("missing"), ENOENT},
        {"directory", dir_.path(), EISDIR},
        {"endless device", "/dev/zero", BOUNDED_READ_NOT_A_FILE},
        // Its first page is never mapped: the read fails, which is not empty text.
        {"read error", "/proc/self/mem", EIO},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = read(c.path, 1 << 20);
        EXPECT_EQ(r.error, c.error) << bounded_reason(r.error);
        EXPECT_EQ(r.text, "");
    }
}

// Refused by its size, unread: reading 1 GiB of zeros to find out would take seconds.
TEST_P(BoundedRead, RefusesAHugeSparseFile) {
    const std::string path = dir_.write("sparse", "");
    ASSERT_EQ(truncate(path.c_str(), off_t{1} << 30), 0) << std::strerror(errno);
    const Read r = read(path, 16 << 20);
    EXPECT_EQ(r.error, BOUNDED_READ_TOO_LARGE);
    EXPECT_EQ(r.text, "");
}

// A /proc file says its size is 0: only the read is capped.
TEST_P(BoundedRead, CapsFilesWhoseSizeSaysNothing) {
    struct stat st {};
    ASSERT_EQ(stat("/proc/self/maps", &st), 0);
    ASSERT_EQ(st.st_size, 0);
    const Read whole = read("/proc/self/maps", 16 << 20);
    EXPECT_EQ(whole.error, 0);
    EXPECT_NE(whole.text.find("[stack]"), std::string::npos);
    const Read capped = read("/proc/self/maps", 16);
    EXPECT_EQ(capped.error, BOUNDED_READ_TOO_LARGE);
}

TEST_P(BoundedRead, AFifoWithoutWriterReadsAsEmptyAtOnce) {
    const std::string fifo = dir_.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const Read r = read(fifo, 1 << 20);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.text, "");
}

// A writer that is there but slow: the reader waits for each piece up to the writer's end.
TEST_P(BoundedRead, AFifoWithASlowWriterIsReadToItsEnd) {
    const std::string fifo = dir_.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    // A reader of the test's own holds the FIFO open so that the writer can open it first,
    // as a command in <(...) does; it never reads.
    const int holder = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(holder, 0) << std::strerror(errno);
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    const std::vector<std::string> pieces = {"Load sum", "  0.5 K\n", "1", " 2.00\n"};
    std::thread slow([&] {
        for (const std::string &piece : pieces) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            (void)!write(writer, piece.data(), piece.size());
        }
        close(writer);
    });
    const Read r = read(fifo, 1 << 20);
    slow.join();
    close(holder);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.text, "Load sum  0.5 K\n1 2.00\n");
}

// A writer that never stops (as `yes` into a FIFO) is cut off at the limit.
TEST_P(BoundedRead, AFifoWhoseWriterNeverStopsIsRefusedAtTheLimit) {
    const SigpipeIgnored writer_sees_epipe;
    const std::string fifo = dir_.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const int holder = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    std::thread endless([&] {
        const std::string line(4096, 'y');
        // Ends when the last reader is gone (EPIPE).
        while (write(writer, line.data(), line.size()) > 0) {
        }
        close(writer);
    });
    const Read r = read(fifo, 1 << 20);
    close(holder);
    endless.join();
    EXPECT_EQ(r.error, BOUNDED_READ_TOO_LARGE);
    EXPECT_EQ(r.text, "");
}

INSTANTIATE_TEST_SUITE_P(BothForms, BoundedRead, testing::ValuesIn(forms),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BoundedReadDescriptor, ReadsWhatIsConnectedUpToTheLimit) {
    for (const auto &[text, limit, error] :
         {std::tuple<std::string, std::size_t, int>{"1 2\n", 4, 0},
          {"1 2\n", 3, BOUNDED_READ_TOO_LARGE}}) {
        SCOPED_TRACE(limit);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        ASSERT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(ends[1]);
        const groundwork::BoundedText in = groundwork::read_bounded_descriptor(ends[0], limit);
        close(ends[0]);
        EXPECT_EQ(in.error, error);
        EXPECT_EQ(in.text, error == 0 ? text : "");
    }
}

// What a C-interface library that reads through the core needs at link time: C names of
// the C library only, nothing of the C++ run-time (no mangled names, no exception support).
TEST(BoundedReadInALibrary, NeedsOnlyCSymbols) {
    std::string archives = BOUNDED_READ_ARCHIVES;
    for (std::size_t start = 0, end; start < archives.size(); start = end + 1) {
        end = archives.find(':', start);
        if (end == std::string::npos)
            end = archives.size();
        const std::string archive = archives.substr(start, end - start);
        SCOPED_TRACE(archive);
        const support::Outcome nm = support::run({"nm", "-u", archive});
        ASSERT_EQ(nm.status, 0) << nm.err;
        const std::vector<std::string> lines = support::lines(nm.out);
        bool reads = false;
        for (const std::string &line : lines) {
            const std::string symbol = line.substr(line.find_last_of(' ') + 1);
            reads = reads || symbol.starts_with("read");
            EXPECT_FALSE(symbol.starts_with("_Z") || symbol.starts_with("__cxa") ||
                         symbol.starts_with("__gxx") || symbol.starts_with("_Unwind"))
                << symbol;
        }
        EXPECT_TRUE(reads) << nm.out;
    }
}

TEST(BoundedReadReason, NamesEachRefusal) {
    EXPECT_STREQ(bounded_reason(BOUNDED_READ_TOO_LARGE), "too large");
    EXPECT_STREQ(bounded_reason(BOUNDED_READ_NOT_A_FILE), "not a regular file or a pipe");
    EXPECT_STREQ(bounded_reason(EIO), "Input/output error");
}

}  // namespace
