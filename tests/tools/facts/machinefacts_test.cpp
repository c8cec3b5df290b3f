// machinefacts run as a user runs it, on fake cpuinfo files and sysfs trees named by its
// options: what it reads of them, its refusals and failures. sysconf and the measured figures
// are this machine's, so they are only checked against each other and to be figures; every
// line and key of given facts is checked in-process (facts_text_test.cpp).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cpuinfo.h"
#include "i386_probe.h"
#include "program.h"
#include "rates.h"

namespace {

const std::string fixtures = support::source_path("tests/lib/platform/fixtures/");

// A fake cpu0 whose caches are L1d (its own) and L3 (shared by four processors) of the given
// sizes, with 64-byte lines.
std::string fake_cpu0(const support::TempDir &dir, long l1_kib, const std::string &l3_size) {
    const std::string cpu0 = dir.file("cpu0");
    const std::string cache = cpu0 + "/cache";
    const std::map<std::string, std::map<std::string, std::string>> indexes = {
        {"index0",
         {{"level", "1"},
          {"type", "Data"},
          {"size", std::to_string(l1_kib) + "K"},
          {"coherency_line_size", "64"},
          {"shared_cpu_list", "0"}}},
        {"index3",
         {{"level", "3"}, {"type", "Unified"}, {"size", l3_size}, {"shared_cpu_list", "0-1,4,6"}}},
    };
    mkdir(cpu0.c_str(), 0700);
    mkdir(cache.c_str(), 0700);
    for (const auto &[index, files] : indexes) {
        mkdir((cache + "/" + index).c_str(), 0700);
        for (const auto &[name, text] : files) {
            std::ofstream(cache + "/" + index + "/" + name) << text << "\n";
        }
    }
    return cpu0;
}

std::string fake_cpu0(const support::TempDir &dir, long l1_kib, long l3_kib) {
    return fake_cpu0(dir, l1_kib, std::to_string(l3_kib) + "K");
}

std::map<std::string, std::string> keys_of(const std::string &out) {
    std::map<std::string, std::string> keys;
    for (const std::string &line : support::lines(out)) {
        const std::size_t space = line.find(' ');
        EXPECT_NE(space, std::string::npos) << line;
        EXPECT_TRUE(keys.emplace(line.substr(0, space), line.substr(space + 1)).second)
            << "twice: " << line;
    }
    return keys;
}

bool has_line(const std::string &out, const std::string &line) {
    for (const std::string &l : support::lines(out)) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

// The levels that both sources give with different sizes, as the keys themselves say them.
std::string disagreeing_levels(std::map<std::string, std::string> &keys) {
    std::string levels;
    for (const std::string level : {"L1d", "L2", "L3", "L4"}) {
        const std::string name = level == "L1d" ? "l1d" : "l" + level.substr(1);
        const std::string kernel = keys[name + "_kernel_bytes"];
        const std::string sysconf = keys[name + "_sysconf_bytes"];
        if (kernel != "0" && sysconf != "0" && kernel != sysconf) {
            levels += (levels.empty() ? "" : ",") + level;
        }
    }
    return levels.empty() ? "none" : levels;
}

TEST(Machinefacts, KeysFromFakeFiles) {
    support::TempDir dir;
    const std::string cpu0 = fake_cpu0(dir, 48, 8192);
    const support::Outcome r = support::run_program(
        "machinefacts",
        {"--keys", "--cpuinfo", fixtures + "cpuinfo-two-cpus", "--sysfs-cpu0", cpu0});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto keys = keys_of(r.out);
    EXPECT_EQ(keys["processor"], "Example CPU");
    EXPECT_EQ(keys["nominal_mhz"], "2400.000");
    EXPECT_EQ(keys["front_mhz"], "2400.000");
    EXPECT_EQ(keys["cycle_ns"], "0.4167");
    EXPECT_EQ(keys["l1d_kernel_bytes"], std::to_string(48 * 1024));
    EXPECT_EQ(keys["l2_kernel_bytes"], "0");
    EXPECT_EQ(keys["l3_kernel_bytes"], std::to_string(8192 * 1024));
    EXPECT_EQ(keys["l3_bytes"], std::to_string(8192 * 1024));
    EXPECT_EQ(keys["l2_bytes"], keys["l2_sysconf_bytes"]);  // only sysconf knows it
    EXPECT_EQ(keys["caches_disagree"], disagreeing_levels(keys));
    EXPECT_EQ(keys["line_bytes"], "64");
    EXPECT_EQ(keys["l1d_shared_cpus"], "1");
    EXPECT_EQ(keys["l2_shared_cpus"], "0");  // sysconf does not say
    EXPECT_EQ(keys["l3_shared_cpus"], "4");
    for (const char *rate : {"tsc_mhz", "core_mhz", "core_median_mhz"}) {
        SCOPED_TRACE(rate);
        EXPECT_GT(std::stod(keys[rate]), 0.0);
    }
    EXPECT_LE(std::stod(keys["core_median_mhz"]), std::stod(keys["core_mhz"]));
    EXPECT_EQ(keys["core_runs"], std::to_string(groundwork::platform::core_runs));
    EXPECT_GE(std::stoi(keys["core_near_runs"]), 1);
    EXPECT_LE(std::stoi(keys["core_near_runs"]), groundwork::platform::core_runs);
    // A measured level is a working set of the chase, a power of two, or none.
    for (const char *level : {"l1d_measured_bytes", "l2_measured_bytes", "l3_measured_bytes"}) {
        SCOPED_TRACE(level);
        const long long bytes = std::stoll(keys[level]);
        EXPECT_TRUE(bytes == 0 || (bytes >= 4096 && (bytes & (bytes - 1)) == 0)) << bytes;
    }
    EXPECT_EQ(keys["page_bytes"], std::to_string(sysconf(_SC_PAGESIZE)));
    EXPECT_GT(std::stoi(keys["vector_bits"]), 0);
    EXPECT_NE(keys["vector_isa"], "unknown");
}

TEST(Machinefacts, PlainTextFromFakeFiles) {
    support::TempDir dir;
    const std::string cpu0 = fake_cpu0(dir, 48, 8192);
    const support::Outcome r = support::run_program(
        "machinefacts", {"--cpuinfo", fixtures + "cpuinfo-two-cpus", "--sysfs-cpu0", cpu0});
    ASSERT_EQ(r.status, 0) << r.err;
    // The rates first, each rule's line under the other, then what a cycle therefore is.
    const std::vector<std::string> head = {
        "processor           Example CPU",
        "nominal rate        2400.000 MHz by the first \"cpu MHz\" line (timing library, mhzwatch)",
        "                    2400.000 MHz by \"cpu MHz\" in the first 512 bytes (tidewell)",
        "toolkit cycle       0.4167 ns: the thread's CPU time at 2400.000 MHz",
    };
    const std::vector<std::string> out = support::lines(r.out);
    ASSERT_GT(out.size(), head.size()) << r.out;
    EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + head.size()), head);
    for (const std::string line :
         {"cache    kernel      sysconf     believed    measured    shared by",
          "line size           64 bytes (kernel)"}) {
        EXPECT_TRUE(has_line(r.out, line)) << line << "\nin\n" << r.out;
    }
    bool l3_row = false;
    for (const std::string &line : out) {
        l3_row |= line.rfind("L3       8 MiB       ", 0) == 0;
    }
    EXPECT_TRUE(l3_row) << r.out;
}

TEST(Machinefacts, WithoutRatesOrKernelCaches) {
    support::TempDir dir;
    mkdir(dir.file("cpu0").c_str(), 0700);
    const support::Outcome r = support::run_program(
        "machinefacts",
        {"--cpuinfo", fixtures + "cpuinfo-no-rate", "--sysfs-cpu0", dir.file("cpu0")});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string line : {
             "nominal rate        none by the first \"cpu MHz\" line (timing library, mhzwatch)",
             "toolkit cycle       1.0000 ns: without a rate the timing library counts nanoseconds",
             "                    none by \"cpu MHz\" in the first 512 bytes (tidewell measures "
             "the counter instead)",
             "the kernel describes no caches: sysconf's sizes are believed",
         }) {
        EXPECT_TRUE(has_line(r.out, line)) << line << "\nin\n" << r.out;
    }
    const support::Outcome k = support::run_program(
        "machinefacts",
        {"--keys", "--cpuinfo", fixtures + "cpuinfo-no-rate", "--sysfs-cpu0", dir.file("cpu0")});
    auto keys = keys_of(k.out);
    EXPECT_EQ(keys["nominal_mhz"], "none");
    EXPECT_EQ(keys["front_mhz"], "none");
    EXPECT_EQ(keys["caches_disagree"], "none");
    EXPECT_EQ(keys["l3_bytes"], keys["l3_sysconf_bytes"]);
}

TEST(Machinefacts, RefusesArgumentsAndFailsOnFilesItCannotRead) {
    support::TempDir dir;
    const std::string usage = "usage: machinefacts [--keys] [--cpuinfo FILE] [--sysfs-cpu0 DIR]\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string plain = dir.write("plain", "x\n");
    const Case cases[] = {
        {{"--csv"}, 2, "machinefacts: unknown option --csv\n" + usage},
        {{"--cpuinfo"}, 2, "machinefacts: --cpuinfo needs a value\n" + usage},
        {{"--keys=yes"}, 2, "machinefacts: unknown option --keys=yes\n" + usage},
        {{"extra"}, 2, "machinefacts: unexpected argument extra\n" + usage},
        {{"--cpuinfo", dir.file("absent")},
         1,
         "machinefacts: cannot read " + dir.file("absent") + ": No such file or directory\n"},
        {{"--sysfs-cpu0", plain}, 1, "machinefacts: " + plain + " is not a directory\n"},
        {{"--cpuinfo", "/dev/zero"},
         1,
         "machinefacts: cannot read /dev/zero: not a regular file or a pipe\n"},
        // Opens, then fails to read: an error, not an empty file.
        {{"--cpuinfo", "/proc/self/mem"},
         1,
         "machinefacts: cannot read /proc/self/mem: Input/output error\n"},
        {{"--sysfs-cpu0", dir.file("absent")},
         1,
         "machinefacts: " + dir.file("absent") + " is not a directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const support::Outcome r = support::run_program("machinefacts", c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    for (const char *help : {"--help", "-h"}) {
        const support::Outcome r = support::run_program("machinefacts", {help});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, usage);
    }
}

// An option's value may follow it or be joined to it with '='.
TEST(Machinefacts, TakesAValueJoinedWithAnEqualsSign) {
    support::TempDir dir;
    const std::string cpu0 = fake_cpu0(dir, 48, 8192);
    const support::Outcome r = support::run_program(
        "machinefacts",
        {"--keys", "--cpuinfo=" + fixtures + "cpuinfo-two-cpus", "--sysfs-cpu0=" + cpu0});
    ASSERT_EQ(r.status, 0) << r.err;
    auto keys = keys_of(r.out);
    EXPECT_EQ(keys["nominal_mhz"], "2400.000");
    EXPECT_EQ(keys["l3_kernel_bytes"], std::to_string(8192 * 1024));
}

// A FIFO that nobody writes to is an empty file, said at once: the run must not wait.
TEST(Machinefacts, AFifoWithoutAWriterIsReadAtOnce) {
    support::TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const support::Outcome r = support::run_program("machinefacts", {"--keys", "--cpuinfo", fifo},
                                                    {.timeout_seconds = 30});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(keys_of(r.out)["nominal_mhz"], "none");
}

// Rates no processor has are shown as what each tool does with them, in a few characters;
// the first rule's tools refuse them, tidewell refuses what is below 1 MHz.
TEST(Machinefacts, AbsurdRatesAreShownAsTheToolsTakeThem) {
    struct Case {
        const char *rate;
        std::string nominal, front, key;
    };
    const std::string refused_by_library =
        " MHz on the first \"cpu MHz\" line is refused by the timing library and mhzwatch (not "
        "between 1 MHz and 1 THz)";
    const std::string refused_by_tidewell =
        " MHz by \"cpu MHz\" in the first 512 bytes: tidewell refuses it (not a rate of at least "
        "1 MHz)";
    const std::string taken_by_tidewell = " MHz by \"cpu MHz\" in the first 512 bytes (tidewell)";
    const Case cases[] = {
        {"1e-300", "1e-300" + refused_by_library, "1e-300" + refused_by_tidewell, "1e-300"},
        {"1e300", "1e+300" + refused_by_library, "1e+300" + taken_by_tidewell, "1e+300"},
        {"nan", "nan" + refused_by_library, "nan" + refused_by_tidewell, "nan"},
        {"inf", "inf" + refused_by_library, "inf" + refused_by_tidewell, "inf"},
        {"-2400", "-2400.000" + refused_by_library, "-2400.000" + refused_by_tidewell, "-2400.000"},
        {"0.5", "0.500" + refused_by_library, "0.500" + refused_by_tidewell, "0.500"},
    };
    support::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string cpuinfo =
            dir.write("cpuinfo", std::string("model name\t: X\ncpu MHz\t\t: ") + c.rate + "\n");
        const support::Outcome r = support::run_program("machinefacts", {"--cpuinfo", cpuinfo});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> out = support::lines(r.out);
        ASSERT_GT(out.size(), 3u);
        EXPECT_EQ(out[1], "nominal rate        " + c.nominal);
        EXPECT_EQ(out[2], "                    " + c.front);
        EXPECT_EQ(out[3],
                  "toolkit cycle       1.0000 ns: without a rate the timing library counts "
                  "nanoseconds");
        for (const std::string &line : out) {
            EXPECT_LT(line.size(), 200u) << line;
        }
        auto keys =
            keys_of(support::run_program("machinefacts", {"--keys", "--cpuinfo", cpuinfo}).out);
        EXPECT_EQ(keys["nominal_mhz"], "none");
        EXPECT_EQ(keys["front_mhz"], c.key);
        EXPECT_EQ(keys["cycle_ns"], "1.0000");
    }
}

// Rates that the toolkit counts in but that disagree with each other or with the counter:
// one line each, since every figure is scaled by the rate taken.
TEST(Machinefacts, SaysWhenTheRatesDisagree) {
    support::TempDir dir;
    const std::string lines_apart =
        "WARNING             the \"cpu MHz\" lines disagree, 800.000 to 4200.000 MHz: the clock "
        "follows the load, and the toolkit counts in the first processor's";
    struct Case {
        const char *name;
        std::string text;
        bool apart, counter_far;
    };
    const Case cases[] = {
        {"a laptop's idle and busy cores",
         "cpu MHz\t\t: 4200\ncpu MHz\t\t: 800\ncpu MHz\t\t: 1000\n", true, true},
        // 100 GHz: no counter ticks that fast, whatever this machine is.
        {"a rate no counter has", "cpu MHz\t\t: 100000\n", false, true},
        {"no rate in tidewell's bytes", "cpu MHz\t: 800\ncpu MHz\t: 4200\n", true, false},
        // Within a tenth of each other, and no rate for tidewell to hold against the counter.
        {"lines that agree", "cpu MHz\t: 2400\ncpu MHz\t: 2600\n", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const support::Outcome r =
            support::run_program("machinefacts", {"--cpuinfo", dir.write("cpuinfo", c.text)});
        ASSERT_EQ(r.status, 0) << r.err;
        // This machine's measured caches may warn too: only the rates' lines are looked for.
        bool apart_line = false, counter_line = false;
        for (const std::string &line : support::lines(r.out)) {
            apart_line |=
                line.rfind("WARNING             the \"cpu MHz\" lines disagree, ", 0) == 0;
            counter_line |= line.rfind("WARNING             tidewell's rate is ", 0) == 0 &&
                            line.find(
                                " x the measured counter's: every tidewell figure is scaled "
                                "by it") != std::string::npos;
        }
        EXPECT_EQ(apart_line, c.apart) << r.out;
        EXPECT_EQ(has_line(r.out, lines_apart), c.apart) << r.out;
        EXPECT_EQ(counter_line, c.counter_far) << r.out;
    }
}

// What a file says is shown, never obeyed: no control character reaches the terminal.
TEST(Machinefacts, ControlCharactersOfTheProcessorsNameAreNotPassedOn) {
    support::TempDir dir;
    const std::string cpuinfo = dir.write("cpuinfo",
                                          "model name\t: Fast\x1b[2J\x07"
                                          "CPU\r\x7f\xc2\x9b"
                                          "31m\x9b"
                                          "1m \xc3\xa9\n");
    for (const bool keys : {false, true}) {
        std::vector<std::string> args = {"--cpuinfo", cpuinfo};
        if (keys) {
            args.push_back("--keys");
        }
        const support::Outcome r = support::run_program("machinefacts", args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(support::lines(r.out)[0],
                  std::string(keys ? "processor " : "processor           ") +
                      "Fast?[2J?CPU???31m?1m \xc3\xa9");
    }
}

// Sizes that do not fit are no sizes: sysconf's figure stays believed.
TEST(Machinefacts, RefusesSizesThatDoNotFit) {
    for (const char *size : {"9000000000G", "999999999999G"}) {
        SCOPED_TRACE(size);
        support::TempDir dir;
        const support::Outcome r = support::run_program(
            "machinefacts", {"--keys", "--cpuinfo", fixtures + "cpuinfo-two-cpus", "--sysfs-cpu0",
                             fake_cpu0(dir, 48, size)});
        ASSERT_EQ(r.status, 0) << r.err;
        auto keys = keys_of(r.out);
        EXPECT_EQ(keys["l3_kernel_bytes"], "0");
        EXPECT_EQ(keys["l3_bytes"], keys["l3_sysconf_bytes"]);
    }
}

// Every tool reads the same front of the file and no more: machinefacts says of a file of
// fourteen thousand processors, or of one whose first rate lies past that front, what the
// timing library's reader finds in it. A file far larger than any cpuinfo, all of it a hole,
// is read for its front too.
TEST(Machinefacts, ReadsTheWindowOfCpuinfoThatEveryToolReads) {
    namespace platform = groundwork::platform;
    std::string entries;
    for (int cpu = 0; entries.size() <= platform::cpuinfo_window; ++cpu) {
        entries += "processor\t: " + std::to_string(cpu) + "\nmodel name\t: Many\n\n";
    }
    std::string huge_entries;
    while (huge_entries.size() < 17u << 20) {
        huge_entries += entries;
    }
    support::TempDir dir;
    const std::string sparse = dir.file("sparse");
    const int fd = open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{1} << 30), 0);
    close(fd);
    struct Case {
        const char *name;
        std::string path, nominal;
    };
    const Case cases[] = {
        {"17 MB, the rate at the front",
         dir.write("many", "cpu MHz\t\t: 2096.000\n" + huge_entries), "2096.000"},
        {"the first rate past the front", dir.write("late", entries + "cpu MHz\t\t: 2400.000\n"),
         "none"},
        {"a hole of 1 GiB", sparse, "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const support::Outcome r =
            support::run_program("machinefacts", {"--keys", "--cpuinfo", c.path});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(keys_of(r.out)["nominal_mhz"], c.nominal);
        const double library = platform::first_line_mhz(c.path.c_str());
        EXPECT_EQ(c.nominal, library > 0.0 ? "2096.000" : "none");
    }
}

// Each rule reads the file on its own: a pipe, read once, must still give every rule the text.
TEST(Machinefacts, ReadsCpuinfoFromAPipe) {
    const support::Outcome r =
        support::run({"/bin/sh", "-c", "exec \"$0\" --keys --cpuinfo /dev/stdin",
                      support::bin_path("machinefacts")},
                     {.input = support::read_file(fixtures + "cpuinfo-two-cpus")});
    ASSERT_EQ(r.status, 0) << r.err;
    auto keys = keys_of(r.out);
    EXPECT_EQ(keys["processor"], "Example CPU");
    EXPECT_EQ(keys["nominal_mhz"], "2400.000");
    EXPECT_EQ(keys["front_mhz"], "2400.000");
}

TEST(Machinefacts, FailsWhenStandardOutputCannotBeWritten) {
    // /dev/full takes nothing: every write fails with ENOSPC.
    const support::Outcome r = support::run(
        {"/bin/sh", "-c", "exec \"$0\" --keys >/dev/full", support::bin_path("machinefacts")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "machinefacts: cannot write standard output: No space left on device\n");
}

// The kernel's own answer, asked as the test helpers ask it: executing an i386 program of
// the build directly.
bool exec_format_error() {
    const pid_t child = fork();
    if (child == 0) {
        const std::string path = support::bin_path("tidewell");
        execl(path.c_str(), path.c_str(), "-h", static_cast<char *>(nullptr));
        _exit(errno == ENOEXEC ? 100 : 101);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 100;
}

TEST(Machinefacts, SaysWhetherTheKernelRunsI386ProgramsAsItDoes) {
    const facts::I386Answer answer = facts::probe_i386();
    ASSERT_NE(answer.kind, facts::I386Answer::unknown) << answer.detail;
    EXPECT_EQ(answer.kind == facts::I386Answer::refused, exec_format_error());
    const auto keys = keys_of(support::run_program("machinefacts", {"--keys"}).out);
    EXPECT_EQ(keys.at("i386"), answer.kind == facts::I386Answer::refused  ? "refused"
                               : answer.kind == facts::I386Answer::native ? "native"
                                                                          : "interpreted");
}

// The probe must be a real i386 program, or a kernel that runs i386 code would be reported
// as unable to: run from a file, through qemu-i386 where this kernel refuses it.
TEST(Machinefacts, TheProbeIsAnI386ProgramThatEndsWithItsStatus) {
    support::TempDir dir;
    const std::vector<std::uint8_t> image = facts::probe_image();
    const std::string path =
        dir.write("probe", std::string(reinterpret_cast<const char *>(image.data()), image.size()));
    ASSERT_EQ(chmod(path.c_str(), 0700), 0);
    const support::ElfTarget target = support::elf_target(path);
    EXPECT_EQ(target.elf_class, 1);
    EXPECT_EQ(target.machine, 3);
    EXPECT_EQ(support::run({path}).status, facts::probe_status);
}

// A parent that ignores SIGCHLD passes that on through exec: the kernel then reaps the probe
// at once, and a program that waits for it must set SIGCHLD back to its default.
TEST(Machinefacts, AParentIgnoringSigchldChangesNoAnswer) {
    const auto keys = keys_of(support::run_program("machinefacts", {"--keys"}).out);
    const support::Outcome r = support::run(
        {"/bin/sh", "-c", "trap '' CHLD; exec \"$0\" --keys", support::bin_path("machinefacts")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto ignoring = keys_of(r.out);
    EXPECT_EQ(ignoring.at("i386"), keys.at("i386"));
    EXPECT_NE(ignoring.at("i386"), "unknown");
    EXPECT_EQ(ignoring.at("i386_runtime"), keys.at("i386_runtime"));
}

// The run-time probe is a dynamically linked i386 program: the kernel needs the loader, the
// loader the libraries. Asked for a loader or a library that no system has, it must say which
// is missing; asked for the toolkit's own, it must agree with the toolkit's i386 programs.
TEST(Machinefacts, TellsAMissingI386RunTimeFromTheKernelsSupport) {
    const std::vector<std::uint8_t> image =
        facts::runtime_probe_image(facts::i386_loader, facts::i386_libraries);
    support::TempDir dir;
    const std::string path =
        dir.write("probe", std::string(reinterpret_cast<const char *>(image.data()), image.size()));
    const support::ElfTarget target = support::elf_target(path);
    EXPECT_EQ(target.elf_class, 1);
    EXPECT_EQ(target.machine, 3);
    if (facts::probe_i386().kind != facts::I386Answer::native) {
        GTEST_SKIP() << "this kernel does not run i386 programs itself";
    }
    const facts::RuntimeAnswer no_loader =
        facts::probe_i386_runtime(dir.file("no-such-loader.so.2"), facts::i386_libraries);
    EXPECT_EQ(no_loader.kind, facts::RuntimeAnswer::missing);
    EXPECT_EQ(no_loader.detail, dir.file("no-such-loader.so.2"));
    const facts::RuntimeAnswer present = facts::probe_i386_runtime();
    ASSERT_NE(present.kind, facts::RuntimeAnswer::unknown) << present.detail;
    if (present.kind == facts::RuntimeAnswer::present) {
        std::vector<std::string> libraries = facts::i386_libraries;
        libraries.insert(libraries.begin() + 1, "libgroundwork-absent.so.7");
        const facts::RuntimeAnswer no_library =
            facts::probe_i386_runtime(facts::i386_loader, libraries);
        EXPECT_EQ(no_library.kind, facts::RuntimeAnswer::missing);
        EXPECT_EQ(no_library.detail, "libgroundwork-absent.so.7");
    }
    // The toolkit's own i386 program, dynamically linked, runs exactly when the probe does.
    const support::Outcome tidewell = support::run({support::bin_path("tidewell"), "-h"});
    EXPECT_EQ(tidewell.status == 127, present.kind == facts::RuntimeAnswer::missing)
        << tidewell.err;
    const auto keys = keys_of(support::run_program("machinefacts", {"--keys"}).out);
    EXPECT_EQ(keys.at("i386_runtime"),
              present.kind == facts::RuntimeAnswer::present ? "present" : "missing");
}

TEST(Machinefacts, AnEnabledBinfmtEntryForI386HandsItsProgramsToAnInterpreter) {
    support::TempDir dir;
    const std::string i386_magic = "7f454c4601010100000000000000000002000300";
    dir.write("status", "enabled\n");
    dir.write("register", "");
    dir.write("arm",
              "enabled\ninterpreter /usr/bin/qemu-arm\nflags: \noffset 0\nmagic "
              "7f454c4601010100000000000000000002002800\n");
    dir.write("i386-off", "disabled\ninterpreter /usr/bin/qemu-off\nmagic " + i386_magic + "\n");
    EXPECT_NE(facts::probe_i386(dir.path()).kind, facts::I386Answer::interpreted);
    dir.write("qemu-i386", "enabled\ninterpreter /usr/bin/qemu-i386\nflags: F\noffset 0\nmagic " +
                               i386_magic + "\nmask fffffffffffefe00fffffffffffffffffeffffff\n");
    const facts::I386Answer answer = facts::probe_i386(dir.path());
    EXPECT_EQ(answer.kind, facts::I386Answer::interpreted);
    EXPECT_EQ(answer.detail, "/usr/bin/qemu-i386");
}

}  // namespace
