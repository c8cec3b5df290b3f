// The caches as the kernel describes them (fake sysfs trees), as sysconf reports them (a
// fake query), and what the toolkit believes when the two disagree or one says nothing.
#include "caches.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program.h"

namespace {

namespace platform = groundwork::platform;
using platform::cache_level;

// One index<N> folder of a fake cpu0/cache: its level, type and size as the kernel writes
// them (each with its newline); an empty field leaves that file out.
struct Index {
    int number;
    std::string level, type, size, line = "", shared = "";
};

// A fake sysfs cpu0 folder holding the given cache description.
std::string fake_cpu0(const support::TempDir &dir, const std::vector<Index> &indexes) {
    const std::string cpu0 = dir.file("cpu0");
    mkdir(cpu0.c_str(), 0700);
    mkdir((cpu0 + "/cache").c_str(), 0700);
    for (const Index &i : indexes) {
        const std::string name = "cpu0/cache/index" + std::to_string(i.number);
        mkdir(dir.file(name).c_str(), 0700);
        const std::map<std::string, std::string> files = {{"level", i.level},
                                                          {"type", i.type},
                                                          {"size", i.size},
                                                          {"coherency_line_size", i.line},
                                                          {"shared_cpu_list", i.shared}};
        for (const auto &[file, text] : files) {
            if (!text.empty()) {
                dir.write(name + "/" + file, text + "\n");
            }
        }
    }
    return cpu0;
}

// The levels as "L1d 49152, L2 1048576": a failure shows the whole list at once.
std::string text_of(const std::vector<cache_level> &levels) {
    std::string text;
    for (const cache_level &c : levels) {
        text += (text.empty() ? "" : ", ") + c.name + " " + std::to_string(c.bytes);
        EXPECT_EQ(c.name, c.level == 1 ? "L1d" : "L" + std::to_string(c.level));
    }
    return text;
}

// This workplace's machine whose sysconf says 64 MiB of L3: the kernel says 8 MiB.
const std::vector<Index> eight_mib_l3 = {
    {0, "1", "Data", "48K", "64"},
    {1, "1", "Instruction", "32K", "64"},
    {2, "2", "Unified", "1280K", "64"},
    {3, "3", "Unified", "8192K", "64"},
};

TEST(KernelCaches, DataAndUnifiedLevelsInOrder) {
    struct Case {
        const char *name;
        std::vector<Index> indexes;
        const char *levels;
    };
    const Case cases[] = {
        {"a usual machine", eight_mib_l3, "L1d 49152, L2 1310720, L3 8388608"},
        {"listed out of order, with gaps and an L4",
         {{7, "4", "Unified", "128M"}, {2, "2", "Unified", "2M"}, {0, "1", "Data", "32K"}},
         "L1d 32768, L2 2097152, L4 134217728"},
        // index10 sorts after index9 by number, not by name: the first entry of a level wins.
        {"a level given twice",
         {{10, "2", "Unified", "4M"}, {9, "2", "Unified", "1M"}},
         "L2 1048576"},
        {"sizes in bytes and in G",
         {{0, "1", "Data", "65536"}, {1, "3", "Unified", "1G"}},
         "L1d 65536, L3 1073741824"},
        {"the largest sizes that fit",
         {{0, "2", "Unified", "8589934591G"}, {1, "3", "Unified", "999999999999K"}},
         "L2 9223372035781033984, L3 1023999999998976"},
        {"only an instruction cache", {{0, "1", "Instruction", "32K"}}, ""},
        {"entries that do not read are left out",
         {{0, "1", "Data", "48KB"},
          {1, "2", "Unified", "-1M"},
          {2, "3", "Unified", "0K"},
          {3, "5", "Unified", "64M"},
          {4, "x", "Unified", "64M"},
          {5, "2", "", "1M"},
          {6, "3", "Unified", ""},
          {7, "", "Unified", "8M"},
          {8, "3", "Unified", "9999999999999K"},
          {9, "2", "Unified", " 1M"},
          // Sizes that do not fit in 63 bits, which a shift would wrap.
          {10, "3", "Unified", "9000000000G"},
          {11, "4", "Unified", "999999999999G"},
          {12, "2", "Unified", "9999999999G"},
          {13, "2", "Unified", "+1M"}},
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        support::TempDir dir;
        EXPECT_EQ(text_of(platform::kernel_caches(fake_cpu0(dir, c.indexes))), c.levels);
    }
}

// How many processors share each level, from the kernel's list of them.
TEST(KernelCaches, HowManyProcessorsShareEachLevel) {
    struct Case {
        const char *list;
        int cpus;  // 0: unknown
    };
    const Case cases[] = {
        {"0", 1},  {"0-1", 2},        {"0-3,8,10-11", 7}, {"2,0", 2},  {"0-63", 64},
        {"", 0},   {"3-1", 0},        {"0-", 0},          {"a", 0},    {"0,,1", 0},
        {"-1", 0}, {"0-99999999", 0}, {"+1", 0},          {"0-+3", 0}, {"1 ", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        support::TempDir dir;
        const auto levels =
            platform::kernel_caches(fake_cpu0(dir, {{0, "1", "Data", "32K", "64", c.list}}));
        ASSERT_EQ(levels.size(), 1u);
        EXPECT_EQ(levels[0].shared_cpus, c.cpus);
    }
}

TEST(KernelCaches, NothingWhereTheKernelDescribesNothing) {
    support::TempDir dir;
    EXPECT_TRUE(platform::kernel_caches(dir.file("absent")).empty());
    EXPECT_TRUE(platform::kernel_caches(fake_cpu0(dir, {})).empty());
    // A file where the folder belongs.
    EXPECT_TRUE(platform::kernel_caches(dir.write("plain", "index0\n")).empty());
}

// A FIFO where an attribute belongs would hold a reader that waits for a writer forever.
TEST(KernelCaches, AFifoInPlaceOfAnAttributeIsNotWaitedFor) {
    support::TempDir dir;
    const std::string cpu0 = fake_cpu0(dir, {{0, "1", "Data", ""}, {1, "2", "Unified", "1M"}});
    const std::string fifo = cpu0 + "/cache/index0/size";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto read = std::async(std::launch::async, [&] { return platform::kernel_caches(cpu0); });
    if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Release the reader so that the test can end, then fail.
        close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        FAIL() << "kernel_caches waits on a FIFO";
    }
    EXPECT_EQ(text_of(read.get()), "L2 1048576");
}

// Answers the _SC_LEVEL* questions as the machine of the given sizes would.
template <long l1, long l2, long l3, long l4, long line>
long fake_sysconf(int name) {
    switch (name) {
        case _SC_LEVEL1_DCACHE_SIZE:
            return l1;
        case _SC_LEVEL2_CACHE_SIZE:
            return l2;
        case _SC_LEVEL3_CACHE_SIZE:
            return l3;
        case _SC_LEVEL4_CACHE_SIZE:
            return l4;
        case _SC_LEVEL1_DCACHE_LINESIZE:
            return line;
        default:
            ADD_FAILURE() << "unexpected sysconf name " << name;
            return -1;
    }
}

// This machine's sysconf: a host's whole last-level cache, no L4.
constexpr auto host_sized = fake_sysconf<48 << 10, 1 << 20, 508L << 20, 0, 64>;

TEST(SysconfCaches, LevelsGivenAsZeroOrLessAreLeftOut) {
    EXPECT_EQ(text_of(platform::sysconf_caches(host_sized)), "L1d 49152, L2 1048576, L3 532676608");
    EXPECT_EQ(text_of(platform::sysconf_caches(fake_sysconf<-1, 0, 64L << 20, 256L << 20, 0>)),
              "L3 67108864, L4 268435456");
    EXPECT_EQ(text_of(platform::sysconf_caches(fake_sysconf<0, 0, 0, -1, 0>)), "");
}

TEST(BelievedCaches, TheKernelFirstAndSysconfOnlyForWhatItLacks) {
    support::TempDir dir;
    const auto kernel = platform::kernel_caches(fake_cpu0(dir, eight_mib_l3));
    const auto sixty_four =
        platform::sysconf_caches(fake_sysconf<48 << 10, 1 << 20, 64L << 20, 0, 64>);
    const auto host = platform::sysconf_caches(host_sized);
    struct Case {
        const char *name;
        std::vector<cache_level> kernel, sysconf;
        const char *believed;
    };
    const Case cases[] = {
        {"the kernel's 8 MiB over sysconf's 64 MiB", kernel, sixty_four,
         "L1d 49152, L2 1310720, L3 8388608"},
        {"no kernel topology: sysconf's, 508 MiB and all",
         {},
         host,
         "L1d 49152, L2 1048576, L3 532676608"},
        {"a level only sysconf gives falls into its place",
         {kernel[0], kernel[2]},
         sixty_four,
         "L1d 49152, L2 1048576, L3 8388608"},
        {"sysconf gives nothing", kernel, {}, "L1d 49152, L2 1310720, L3 8388608"},
        {"neither gives anything", {}, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_of(platform::believed_caches(c.kernel, c.sysconf)), c.believed);
    }
}

TEST(LineSize, TheKernelsFirstLevelDataLineElseSysconfs) {
    support::TempDir dir;
    EXPECT_EQ(platform::kernel_line_size(fake_cpu0(dir, eight_mib_l3)), 64);
    support::TempDir other;
    // The instruction cache's line is not the data's.
    EXPECT_EQ(platform::kernel_line_size(fake_cpu0(
                  other, {{0, "1", "Instruction", "32K", "32"}, {1, "1", "Data", "32K", "128"}})),
              128);
    EXPECT_EQ(platform::kernel_line_size(dir.file("absent")), 0);
    EXPECT_EQ(platform::sysconf_line_size(host_sized), 64);
    EXPECT_EQ(platform::sysconf_line_size(fake_sysconf<0, 0, 0, 0, -1>), 0);
    EXPECT_EQ(platform::believed_line_size(128, 64), 128);
    EXPECT_EQ(platform::believed_line_size(0, 64), 64);
    EXPECT_EQ(platform::believed_line_size(0, 0), 0);
}

// The facts read together: what each source gives, the disagreements, the line; and the
// machine's own, read once for the process and the same as reading them again.
TEST(CacheFacts, ReadTogetherAndOnceForTheMachine) {
    support::TempDir dir;
    const auto facts = platform::cache_facts::read(
        fake_cpu0(dir, eight_mib_l3), fake_sysconf<48 << 10, 1 << 20, 64L << 20, 0, 32>);
    EXPECT_EQ(text_of(facts.kernel), "L1d 49152, L2 1310720, L3 8388608");
    EXPECT_EQ(text_of(facts.sysconf), "L1d 49152, L2 1048576, L3 67108864");
    EXPECT_EQ(text_of(facts.believed), "L1d 49152, L2 1310720, L3 8388608");
    EXPECT_EQ(facts.disagreements(), (std::vector<int>{2, 3}));
    EXPECT_EQ(facts.kernel_line, 64);
    EXPECT_EQ(facts.sysconf_line, 32);
    EXPECT_EQ(facts.line, 64);
    EXPECT_EQ(platform::bytes_at(facts.believed, 3), 8388608);
    EXPECT_EQ(platform::bytes_at(facts.believed, 4), 0);
    EXPECT_EQ(platform::find_level(facts.believed, 4), nullptr);
    EXPECT_EQ(platform::level_name(1), "L1d");
    EXPECT_EQ(platform::level_name(3), "L3");

    // sysfs says every attribute is a page long, whatever it holds: that is no size to refuse.
    support::TempDir paged;
    const std::string cpu0 = fake_cpu0(paged, {{0, "1", "Data", "32K", "64", "0-1"}});
    paged.write("cpu0/cache/index0/size", "32K\n" + std::string(4092, ' '));
    const auto levels = platform::kernel_caches(cpu0);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].bytes, 32768);

    const platform::cache_facts &machine = platform::cache_facts::get();
    // Where this machine's kernel describes a data cache, the facts hold it.
    if (support::run({"sh", "-c",
                      "grep -qx -e Data -e Unified " + std::string(platform::sysfs_cpu0_path) +
                          "/cache/index*/type"})
            .status == 0) {
        EXPECT_FALSE(machine.kernel.empty());
    }
    EXPECT_EQ(&machine, &platform::cache_facts::get());
    const auto again = platform::cache_facts::read(platform::sysfs_cpu0_path);
    EXPECT_EQ(text_of(machine.believed), text_of(again.believed));
    EXPECT_EQ(machine.line, again.line);
}

}  // namespace
