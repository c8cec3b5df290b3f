// What the robust I/O routines ask of the kernel, and how they take its setbacks: the
// calls they make (through the link-time seam), real interruptions by signals, and a
// failure, interruption or short count injected at every call of a transfer.
#include "sturdy.h"

#include <pthread.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rio_fixtures.h"
#include "rio_seam.h"

namespace {

using namespace rio_fixtures;  // the pipes and texts every test here reads
using seam::Call;
using seam::Effect;

class RioSyscalls : public testing::Test {
  protected:
    void TearDown() override { seam::reset(); }

    // The reads on the watched descriptor as (asked, result) pairs.
    static std::vector<std::pair<size_t, ssize_t>> reads() {
        std::vector<std::pair<size_t, ssize_t>> out;
        for (const auto &r : seam::log())
            if (r.call == Call::read)
                out.emplace_back(r.asked, r.result);
        return out;
    }
};

using Reads = std::vector<std::pair<size_t, ssize_t>>;

TEST_F(RioSyscalls, NothingAskedNoSystemCall) {
    Pipe p("data");
    seam::watch(p.read_end);
    rio_reader reader;
    rio_readinitb(&reader, p.read_end);
    char buf[4];
    EXPECT_EQ(rio_readn(p.read_end, buf, 0), 0);
    EXPECT_EQ(rio_readnb(&reader, buf, 0), 0);
    EXPECT_TRUE(seam::log().empty());
}

// Lines of 16 bytes: the first 512 come from one refill, the 513th needs the second.
TEST_F(RioSyscalls, EveryRefillAsksForAWholeBuffer) {
    std::string data;
    for (int i = 0; i < 625; ++i)
        data += std::string(15, static_cast<char>('a' + i % 26)) + "\n";
    ASSERT_EQ(data.size(), 10000u);
    Pipe p(data);
    seam::watch(p.read_end);
    rio_reader reader;
    rio_readinitb(&reader, p.read_end);
    char line[32];
    ASSERT_EQ(rio_readlineb(&reader, line, sizeof line), 16);
    EXPECT_EQ(reads(), (Reads{{8192, 8192}})) << "one byte wanted, a whole buffer asked";
    for (int i = 1; i < 512; ++i)
        ASSERT_EQ(rio_readlineb(&reader, line, sizeof line), 16);
    EXPECT_EQ(reads().size(), 1u) << "the rest of the first refill needs no system call";
    ASSERT_EQ(rio_readlineb(&reader, line, sizeof line), 16);
    EXPECT_EQ(reads(), (Reads{{8192, 8192}, {8192, 1808}}));
    std::string rest(2000, '\0');
    EXPECT_EQ(rio_readnb(&reader, rest.data(), rest.size()), 1792);
    EXPECT_EQ(reads(), (Reads{{8192, 8192}, {8192, 1808}, {8192, 0}}));
}

TEST_F(RioSyscalls, BlocksLargerThanTheBufferRefillAsOftenAsNeeded) {
    const std::string data = pattern(20000, 7);
    Pipe p(data);
    seam::watch(p.read_end);
    rio_reader reader;
    rio_readinitb(&reader, p.read_end);
    std::string got(data.size(), '\0');
    EXPECT_EQ(rio_readnb(&reader, got.data(), got.size()), 20000);
    EXPECT_TRUE(got == data);
    EXPECT_EQ(reads(), (Reads{{8192, 8192}, {8192, 8192}, {8192, 3616}}));
}

// A refill that brings exactly one buffer: all of it is handed out, and only the next
// call asks the kernel again (and learns of end of file).
TEST_F(RioSyscalls, ExactlyOneBufferOfData) {
    const std::string data = pattern(READER_BUFFER_SIZE, 8);
    Pipe p(data);
    seam::watch(p.read_end);
    rio_reader reader;
    rio_readinitb(&reader, p.read_end);
    std::string got(data.size(), '\0');
    EXPECT_EQ(rio_readnb(&reader, got.data(), got.size()), READER_BUFFER_SIZE);
    EXPECT_TRUE(got == data);
    EXPECT_EQ(reads(), (Reads{{8192, 8192}}));
    char more;
    EXPECT_EQ(rio_readnb(&reader, &more, 1), 0);
    EXPECT_EQ(reads(), (Reads{{8192, 8192}, {8192, 0}}));
}

// Real signals whose handler is installed without SA_RESTART, so that the kernel ends a
// blocked read or write with EINTR (or a short count) instead of resuming it.
class RioInterrupted : public RioSyscalls {
  protected:
    void SetUp() override {
        struct sigaction action {};
        action.sa_handler = [](int) { caught.fetch_add(1); };
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ASSERT_EQ(sigaction(SIGUSR1, &action, &saved_), 0);
        caught = 0;
    }
    void TearDown() override {
        sigaction(SIGUSR1, &saved_, nullptr);
        RioSyscalls::TearDown();
    }

    // From another thread: signals `victim` until the kernel has interrupted at least
    // `wanted` calls on the watched descriptor, then runs `then`. Gives up after 20 s.
    static std::thread pester(pthread_t victim, int wanted, std::function<void()> then) {
        return std::thread([victim, wanted, then = std::move(then)] {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (seam::real_interruptions() < wanted &&
                   std::chrono::steady_clock::now() < deadline) {
                pthread_kill(victim, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            then();
        });
    }

    static inline std::atomic<int> caught{0};
    struct sigaction saved_ {};
};

TEST_F(RioInterrupted, ReadnCarriesOnAfterSignals) {
    const std::string data = pattern(30000, 9);
    Pipe p;
    seam::watch(p.read_end);
    ASSERT_EQ(write(p.write_end, data.data(), 10000), 10000);
    std::thread helper = pester(pthread_self(), 3, [&] {
        EXPECT_EQ(write(p.write_end, data.data() + 10000, 20000), 20000);
        p.close_write();
    });
    std::string got(data.size(), '\0');
    EXPECT_EQ(rio_readn(p.read_end, got.data(), got.size()), 30000);
    helper.join();
    EXPECT_GE(seam::real_interruptions(), 3);
    EXPECT_GE(caught.load(), 3);
    EXPECT_TRUE(got == data) << "nothing lost, nothing repeated";
}

TEST_F(RioInterrupted, BufferedReadsCarryOnAfterSignals) {
    const std::string data = pattern(30000, 10);
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    seam::watch(ends[1]);
    ASSERT_EQ(write(ends[0], data.data(), 10000), 10000);
    std::thread helper = pester(pthread_self(), 3, [&] {
        EXPECT_EQ(rio_writen(ends[0], data.data() + 10000, 20000), 20000);
        close(ends[0]);
    });
    rio_reader reader;
    rio_readinitb(&reader, ends[1]);
    auto lines = all_lines(reader, 100);
    helper.join();
    close(ends[1]);
    EXPECT_GE(seam::real_interruptions(), 3);
    EXPECT_TRUE(joined(lines) == data) << "nothing lost, nothing repeated";
    EXPECT_TRUE(well_cut(lines, 100));
}

// The writer fills the pipe; the signals then cut its blocked writes short or interrupt
// them before a byte moved. Only after that does the reader start to drain the pipe.
TEST_F(RioInterrupted, WritenCarriesOnAfterSignals) {
    const std::string data = pattern(1 << 20, 11);
    Pipe p;
    seam::watch(p.write_end);
    std::string got(data.size(), '\0');
    ssize_t drained = -2;
    std::thread helper =
        pester(pthread_self(), 3, [&] { drained = rio_readn(p.read_end, got.data(), got.size()); });
    EXPECT_EQ(rio_writen(p.write_end, data.data(), data.size()), 1 << 20);
    p.close_write();
    helper.join();
    EXPECT_EQ(drained, 1 << 20);
    EXPECT_TRUE(got == data) << "nothing lost, nothing repeated";
    EXPECT_GE(seam::real_interruptions(), 3);
}

// A routine run over fixed data, and what it must have delivered.
struct Transfer {
    const char *name;
    Call call;
    // Runs the routine; false with the errno it reported when it reported -1.
    std::function<bool(const std::string &data, int &error)> run;
};

constexpr size_t fault_data_size = 30000;

// The read side: the data sits in a pipe, its writing end closed.
bool read_whole(const std::string &data, int &error,
                const std::function<ssize_t(int fd, std::string &got)> &read_all) {
    Pipe p(data);
    seam::watch(p.read_end);
    std::string got;
    ssize_t r = read_all(p.read_end, got);
    error = errno;
    if (r < 0)
        return false;
    EXPECT_TRUE(got == data) << "got " << got.size() << " bytes of " << data.size();
    return true;
}

const Transfer transfers[] = {
    {"rio_readn", Call::read,
     [](const std::string &data, int &error) {
         return read_whole(data, error, [](int fd, std::string &got) {
             // One byte more than there is, so that end of file is read too.
             got.assign(fault_data_size + 1, '\0');
             ssize_t r = rio_readn(fd, got.data(), got.size());
             EXPECT_TRUE(r < 0 || r == static_cast<ssize_t>(fault_data_size)) << r;
             got.pop_back();
             return r;
         });
     }},
    {"rio_readnb", Call::read,
     [](const std::string &data, int &error) {
         return read_whole(data, error, [](int fd, std::string &got) {
             rio_reader reader;
             rio_readinitb(&reader, fd);
             char block[1000];
             while (got.size() < fault_data_size) {
                 ssize_t r = rio_readnb(&reader, block, sizeof block);
                 if (r < 0)
                     return r;
                 EXPECT_EQ(r, static_cast<ssize_t>(sizeof block)) << "a short block";
                 if (r <= 0)
                     break;
                 got.append(block, static_cast<size_t>(r));
             }
             return rio_readnb(&reader, block, sizeof block);
         });
     }},
    {"rio_readlineb", Call::read,
     [](const std::string &data, int &error) {
         return read_whole(data, error, [&data](int fd, std::string &got) {
             rio_reader reader;
             rio_readinitb(&reader, fd);
             std::vector<std::string> lines;
             char line[5000];
             ssize_t r;
             while ((r = rio_readlineb(&reader, line, sizeof line)) > 0)
                 lines.emplace_back(line, static_cast<size_t>(r));
             EXPECT_TRUE(well_cut(lines, sizeof line));
             got = joined(lines);
             if (r < 0) {
                 EXPECT_EQ(data.compare(0, got.size(), got), 0) << "lines before the failure";
             }
             return r;
         });
     }},
    {"rio_writen", Call::write,
     [](const std::string &data, int &error) {
         Pipe p;
         seam::watch(p.write_end);
         ssize_t r = rio_writen(p.write_end, data.data(), data.size());
         error = errno;
         p.close_write();
         if (r < 0)
             return false;
         EXPECT_EQ(r, static_cast<ssize_t>(data.size())) << "never a short count";
         std::string got(data.size() + 1, '\0');
         EXPECT_EQ(rio_readn(p.read_end, got.data(), got.size()),
                   static_cast<ssize_t>(data.size()));
         got.pop_back();
         EXPECT_TRUE(got == data);
         return true;
     }},
};

struct Setback {
    const char *name;
    Effect effect;
    int error;  // what a failure reports; 0 when the routine must complete
};

const Setback setbacks[] = {
    {"interrupted", Effect::interrupt, 0},
    {"short count", Effect::shorten, 0},
    {"failure", Effect::fail, EIO},
};

// For every call that a clean run makes, one run in which just that call meets the
// setback: the routine completes with every byte in order, or reports -1 with the
// failure's errno; never a wrong count.
TEST_F(RioSyscalls, EveryCallMayMeetASetback) {
    // Lines up to a whole buffer long, so that refills fall inside lines.
    std::string data = pattern(fault_data_size, 12);
    data.replace(5000, 9000, std::string(9000, 'L'));
    for (const Transfer &t : transfers) {
        int error = 0;
        ASSERT_TRUE(t.run(data, error)) << t.name << " without setbacks";
        size_t calls = 0;
        for (const auto &r : seam::log())
            calls += r.call == t.call;
        seam::reset();
        ASSERT_GT(calls, 0u) << t.name;
        for (const Setback &s : setbacks) {
            for (size_t nth = 0; nth < calls; ++nth) {
                SCOPED_TRACE(std::string(t.name) + ", " + s.name + " at call " +
                             std::to_string(nth + 1) + " of " + std::to_string(calls));
                seam::arm({t.call, s.effect, static_cast<int>(nth), seam::any, s.error});
                bool completed = t.run(data, error);
                EXPECT_TRUE(seam::fired());
                if (s.error == 0) {
                    EXPECT_TRUE(completed) << strerror(error);
                } else {
                    EXPECT_FALSE(completed);
                    EXPECT_EQ(error, s.error);
                }
                seam::reset();
            }
        }
    }
}

}  // namespace
