// machinefacts run as a user runs it, on fake cpuinfo files and sysfs trees named by its
// options: the lines it prints, the disagreement flag, its refusals and failures. sysconf is
// this machine's, so the expected lines are worked out from it here. Measured rates are
// only checked to be rates.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "caches.h"
#include "i386_probe.h"
#include "program.h"

namespace {

const std::string fixtures = support::source_path("tests/lib/platform/fixtures/");

// A fake cpu0 whose caches are L1d and L3 of the given sizes (in KiB), with 64-byte lines.
std::string fake_cpu0(const support::TempDir &dir, long l1_kib, long l3_kib) {
    const std::string cpu0 = dir.file("cpu0");
    const std::string cache = cpu0 + "/cache";
    const std::map<std::string, std::map<std::string, std::string>> indexes = {
        {"index0",
         {{"level", "1"},
          {"type", "Data"},
          {"size", std::to_string(l1_kib) + "K"},
          {"coherency_line_size", "64"}}},
        {"index3", {{"level", "3"}, {"type", "Unified"}, {"size", std::to_string(l3_kib) + "K"}}},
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

// The size this machine's sysconf gives for a level, as the platform module reads it
// (0: none); the module's reading itself is tested on fake answers.
long sysconf_bytes(int level) {
    for (const auto &c : groundwork::platform::sysconf_caches()) {
        if (c.level == level) {
            return static_cast<long>(c.bytes);
        }
    }
    return 0;
}

// An L3 that sysconf cannot be reporting, and an L1d it agrees with where it gives one.
struct FakeSizes {
    long l1_kib, l3_kib;
};
FakeSizes disagreeing_with_sysconf() {
    const long l1 = sysconf_bytes(1);
    const long l3 = sysconf_bytes(3);
    return {l1 > 0 && l1 % 1024 == 0 ? l1 / 1024 : 48, l3 == 8192L * 1024 ? 16384 : 8192};
}

TEST(Machinefacts, KeysFromFakeFilesFlagTheKernelsDisagreementWithSysconf) {
    support::TempDir dir;
    const FakeSizes fake = disagreeing_with_sysconf();
    const std::string cpu0 = fake_cpu0(dir, fake.l1_kib, fake.l3_kib);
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
    EXPECT_EQ(keys["l1d_kernel_bytes"], std::to_string(fake.l1_kib * 1024));
    EXPECT_EQ(keys["l2_kernel_bytes"], "0");
    EXPECT_EQ(keys["l3_kernel_bytes"], std::to_string(fake.l3_kib * 1024));
    EXPECT_EQ(keys["l3_bytes"], std::to_string(fake.l3_kib * 1024));
    const long l2 = sysconf_bytes(2);
    EXPECT_EQ(keys["l2_sysconf_bytes"], std::to_string(l2));
    EXPECT_EQ(keys["l2_bytes"], std::to_string(l2));  // only sysconf knows it
    const bool l3_known = sysconf_bytes(3) > 0;
    EXPECT_EQ(keys["caches_disagree"], l3_known ? "L3" : "none");
    EXPECT_EQ(keys["line_bytes"], "64");
    for (const char *rate : {"tsc_mhz", "core_mhz"}) {
        SCOPED_TRACE(rate);
        EXPECT_GT(std::stod(keys[rate]), 0.0);
    }
    EXPECT_GT(std::stoi(keys["vector_bits"]), 0);
    EXPECT_NE(keys["vector_isa"], "unknown");
    std::vector<std::string> names;
    for (const std::string &line : support::lines(r.out)) {
        names.push_back(line.substr(0, line.find(' ')));
    }
    const std::vector<std::string> all = {"processor",
                                          "nominal_mhz",
                                          "front_mhz",
                                          "cycle_ns",
                                          "tsc_mhz",
                                          "core_mhz",
                                          "l1d_kernel_bytes",
                                          "l1d_sysconf_bytes",
                                          "l1d_bytes",
                                          "l2_kernel_bytes",
                                          "l2_sysconf_bytes",
                                          "l2_bytes",
                                          "l3_kernel_bytes",
                                          "l3_sysconf_bytes",
                                          "l3_bytes",
                                          "l4_kernel_bytes",
                                          "l4_sysconf_bytes",
                                          "l4_bytes",
                                          "caches_disagree",
                                          "line_bytes",
                                          "vector_isa",
                                          "vector_bits",
                                          "i386"};
    EXPECT_EQ(names, all);
}

TEST(Machinefacts, PlainTextFromFakeFiles) {
    support::TempDir dir;
    const FakeSizes fake = disagreeing_with_sysconf();
    const std::string cpu0 = fake_cpu0(dir, fake.l1_kib, fake.l3_kib);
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
         {"cache    kernel      sysconf     believed", "line size           64 bytes (kernel)"}) {
        EXPECT_TRUE(has_line(r.out, line)) << line << "\nin\n" << r.out;
    }
    const long l3 = sysconf_bytes(3);
    const std::string mib = std::to_string(fake.l3_kib / 1024) + " MiB";
    char row[160];
    const std::string sysconf_l3 = l3 <= 0               ? "-"
                                   : l3 % (1 << 20) == 0 ? std::to_string(l3 >> 20) + " MiB"
                                                         : std::to_string(l3 >> 10) + " KiB";
    if (l3 > 0) {
        std::snprintf(row, sizeof row,
                      "L3       %-11s %-11s %-11s DISAGREE: the kernel's size is believed",
                      mib.c_str(), sysconf_l3.c_str(), mib.c_str());
    } else {
        std::snprintf(row, sizeof row, "L3       %-11s -           %s", mib.c_str(), mib.c_str());
    }
    EXPECT_TRUE(has_line(r.out, row)) << row << "\nin\n" << r.out;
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
    EXPECT_EQ(keys["l3_bytes"], std::to_string(sysconf_bytes(3)));
}

TEST(Machinefacts, RefusesArgumentsAndFailsOnMissingFiles) {
    support::TempDir dir;
    const std::string usage = "usage: machinefacts [--keys] [--cpuinfo FILE] [--sysfs-cpu0 DIR]\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string plain = dir.write("plain", "x\n");
    const Case cases[] = {
        {{"--csv"}, 2, usage},
        {{"--cpuinfo"}, 2, usage},
        {{"extra"}, 2, usage},
        {{"--cpuinfo", dir.file("absent")},
         1,
         "machinefacts: cannot read " + dir.file("absent") + ": No such file or directory\n"},
        {{"--sysfs-cpu0", plain}, 1, "machinefacts: " + plain + " is not a directory\n"},
        {{"--cpuinfo", "/dev/zero"},
         1,
         "machinefacts: cannot read /dev/zero: larger than any cpuinfo (16 MiB)\n"},
        {{"--sysfs-cpu0", dir.file("absent")},
         1,
         "machinefacts: " + dir.file("absent") + " is not a directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0]);
        const support::Outcome r = support::run_program("machinefacts", c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    const support::Outcome help = support::run_program("machinefacts", {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usage);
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
