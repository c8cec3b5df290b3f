// Every program of the build, run as a user runs it with its standard output on a pipe, a
// file, a full device, a pipe nobody reads, a descriptor open only for reading and a file
// past the size limit: what arrives ends as usual, what is lost ends with status 1 and one
// line that says why. Then each started with a standard descriptor closed, as `>&-` does.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "program.h"
#include "sigpipe_ignored.h"
#include "stdout_check.h"

namespace {

struct ProgramRun {
    const char *name;  // the case's name
    const char *path;  // under build/bin
    std::vector<std::string> args;
    int status;         // how the run ends when its output arrives
    bool writes;        // whether it prints anything on standard output
    std::string input;  // its standard input
};

void PrintTo(const ProgramRun &run, std::ostream *os) {
    *os << run.name;
}

// A quick run of every program (and the usage paths that print on standard output). The
// i386 ones run through the emulator where this kernel refuses them.
const std::vector<ProgramRun> &program_runs() {
    static const std::vector<std::string> tidewell_args = {"-m", "0",  "-c", "1",  "-s",
                                                           "1",  "-n", "10", "-r", "9"};
    static const std::vector<std::string> tidewell_p2_args = {"-m", "0", "-c", "1",  "-p", "2",
                                                              "-s", "1", "-n", "10", "-r", "9"};
    static const std::vector<ProgramRun> runs = {
        {"bareprog", "bareprog", {}, 0, false},
        {"bitmask", "bitmask", {"0x69", "0x55"}, 0, true},
        {"bitmask_usage", "bitmask", {}, 2, true},
        {"branchcost", "branchcost", {"10"}, 0, true},
        {"branchcost_refused", "branchcost", {"99999999"}, 2, false},
        {"firstlast", "firstlast", {}, 0, true},
        {"gcdforms", "gcdforms", {"48", "18"}, 0, true},
        {"greeting", "greeting", {}, 0, true},
        {"heapgrid", "heapgrid", {}, 0, true},
        {"stackspot_i386", "i386/stackspot", {}, 0, true},
        {"jumpshape", "jumpshape", {}, 254, false},
        {"leaftop", "leaftop", {}, 0, true},
        {"lencompare", "lencompare", {"abc", "abcdef"}, 0, true},
        {"lengthloop", "lengthloop", {"0"}, 0, true},
        {"literalwidth", "literalwidth", {}, 0, true},
        {"literalwidth2", "literalwidth2", {}, 0, true},
        {"machinefacts", "machinefacts", {"--keys"}, 0, true},
        {"machinefacts_help", "machinefacts", {"--help"}, 0, true},
        {"mhzwatch", "mhzwatch", {"1"}, 0, true},
        {"negliteral", "negliteral", {}, 0, true},
        {"ovfcompare", "ovfcompare", {}, 0, true},
        {"prodcheck", "prodcheck", {"3", "4"}, 0, true},
        {"prodsave", "prodsave", {}, 0, true},
        {"ptrwidth", "ptrwidth", {}, 0, true},
        {"raceprobe", "raceprobe", {"1000", "2", "1"}, 0, true},
        {"raceprobe_usage", "raceprobe", {}, 2, true},
        {"selfcall", "selfcall", {}, 0, true},
        {"shiftquot", "shiftquot", {"-9", "17", "-1"}, 0, true},
        {"stackspot", "stackspot", {}, 0, true},
        {"sumwrap", "sumwrap", {"1", "4294967295"}, 0, true},
        {"tideplot_help", "tideplot", {"--help"}, 0, true},
        {"tideplot_csv",
         "tideplot",
         {"--csv", "-"},
         0,
         true,
         "Load sum      0.5 K     1 K\n       1       1.00    2.00\n"},
        {"tidewell", "tidewell", tidewell_args, 0, true},
        // Two processes print, each from its own copy of the output buffer.
        {"tidewell_p2", "tidewell", tidewell_p2_args, 0, true},
        {"tidewell_usage", "tidewell", {}, 2, true},
        // Refused with a line on standard error, then the usage on standard output.
        {"tidewell_refused", "tidewell", {"-m", "0", "-p", "99"}, 2, true},
        {"raceprobe_x86_64", "x86_64/raceprobe", {"1000", "2", "1"}, 0, true},
        {"tidewell_x86_64", "x86_64/tidewell", tidewell_args, 0, true},
        {"tidewell_x86_64_p2", "x86_64/tidewell", tidewell_p2_args, 0, true},
        {"xorexchange", "xorexchange", {"1", "2", "3", "4", "5"}, 0, true},
    };
    return runs;
}

// Built for another system: listed so that the inventory knows them, but never run here.
const std::set<std::string> not_run_here = {
    "macos/gcdforms",  // Mach-O for macOS, against a stand-in of its system library
};

enum class Sink { full_device, pipe_without_reader, read_only_descriptor, file_past_size_limit };

struct SinkCase {
    const char *name;
    Sink sink;
    int error;  // what a write there fails with
};

void PrintTo(const SinkCase &sink, std::ostream *os) {
    *os << sink.name;
}

const SinkCase lossy_sinks[] = {
    {"full_device", Sink::full_device, ENOSPC},
    {"pipe_without_reader", Sink::pipe_without_reader, EPIPE},
    {"read_only_descriptor", Sink::read_only_descriptor, EBADF},
    {"file_past_size_limit", Sink::file_past_size_limit, EFBIG},
};

// The size limit of the file_past_size_limit sink: room for every file the programs make of
// their own, while the sink is already that large.
constexpr rlim_t size_limit = 4 << 20;

// The file-size limit lowered to size_limit while the object lives, as `ulimit -f` lowers
// it for what a shell starts; the programs started meanwhile inherit it. Writing there past
// the limit raises SIGXFSZ, whose default ends the writer without any clean-up.
class FileSizeLimit {
  public:
    FileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lower = previous_;
        lower.rlim_cur = size_limit;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &previous_); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  private:
    rlimit previous_ = {};
};

// The descriptor a program's standard output goes to; closed on destruction.
class SinkDescriptor {
  public:
    explicit SinkDescriptor(Sink sink) {
        switch (sink) {
            case Sink::full_device:
                fd_ = open("/dev/full", O_WRONLY | O_CLOEXEC);
                break;
            case Sink::read_only_descriptor:
                fd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
                break;
            case Sink::file_past_size_limit: {
                // Appending to a file already at the limit: every write goes past it.
                FILE *file = std::tmpfile();
                if (file != nullptr && ftruncate(fileno(file), size_limit) == 0)
                    fd_ = open(("/proc/self/fd/" + std::to_string(fileno(file))).c_str(),
                               O_WRONLY | O_APPEND | O_CLOEXEC);
                if (file != nullptr)
                    std::fclose(file);
                break;
            }
            case Sink::pipe_without_reader: {
                int ends[2];
                if (pipe2(ends, O_CLOEXEC) == 0) {
                    close(ends[0]);
                    fd_ = ends[1];
                }
                break;
            }
        }
    }
    explicit SinkDescriptor(const std::string &file)
        : fd_(open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {}
    ~SinkDescriptor() {
        if (fd_ >= 0)
            close(fd_);
    }
    SinkDescriptor(const SinkDescriptor &) = delete;
    SinkDescriptor &operator=(const SinkDescriptor &) = delete;
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

std::string program_name(const ProgramRun &run) {
    return std::filesystem::path(run.path).filename().string();
}

std::string lost_output_line(const ProgramRun &run, int error) {
    return program_name(run) + ": cannot write standard output: " + std::strerror(error) + "\n";
}

support::Outcome run_in(const support::TempDir &dir, const ProgramRun &run, int stdout_fd = -1) {
    return support::run_program(run.path, run.args,
                                {.input = run.input, .cwd = dir.path(), .stdout_fd = stdout_fd});
}

// The run with its output on a pipe: how it ends and what it says on standard error when
// its output arrives.
support::Outcome reference_run(const ProgramRun &run) {
    const support::TempDir dir;
    support::Outcome o = run_in(dir, run);
    EXPECT_EQ(o.status, run.status) << o.err;
    EXPECT_EQ(!o.out.empty(), run.writes) << o.out;
    return o;
}

class ProgramOutput : public testing::TestWithParam<ProgramRun> {};

TEST_P(ProgramOutput, ArrivesOnAPipeOrInAFileAsUsual) {
    const ProgramRun &run = GetParam();
    const support::Outcome piped = reference_run(run);
    const support::TempDir dir;
    const std::string file = dir.file("stdout");
    support::Outcome o;
    {
        const SinkDescriptor sink(file);
        ASSERT_GE(sink.fd(), 0) << std::strerror(errno);
        o = run_in(dir, run, sink.fd());
    }
    EXPECT_EQ(o.status, run.status) << o.err;
    EXPECT_EQ(o.err, piped.err);
    EXPECT_EQ(!support::read_file(file).empty(), run.writes);
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, ProgramOutput, testing::ValuesIn(program_runs()),
                         [](const auto &info) { return std::string(info.param.name); });

class LostOutput : public testing::TestWithParam<std::tuple<ProgramRun, SinkCase>> {};

TEST_P(LostOutput, EndsWithStatusOneAndOneLineSayingSo) {
    const auto &[run, sink] = GetParam();
    const support::Outcome piped = reference_run(run);
    const SigpipeIgnored pipe_error_not_signal;
    const support::TempDir dir;
    const SinkDescriptor descriptor(sink.sink);
    ASSERT_GE(descriptor.fd(), 0) << std::strerror(errno);
    support::Outcome o;
    {
        const FileSizeLimit limited;
        o = run_in(dir, run, descriptor.fd());
    }
    if (!run.writes) {
        // Nothing to lose: the run ends as it always does, even with jumpshape's 254.
        EXPECT_EQ(o.status, run.status) << o.err;
        EXPECT_EQ(o.err, piped.err);
        return;
    }
    EXPECT_EQ(o.status, 1) << o.err;
    // The first failure's reason, also where the program flushed before it ended.
    EXPECT_EQ(o.err, piped.err + lost_output_line(run, sink.error));
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, LostOutput,
                         testing::Combine(testing::ValuesIn(program_runs()),
                                          testing::ValuesIn(lossy_sinks)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The files a run made in its folder, each with its number of lines: console text that
// landed in one shows as lines too many (the figures in them differ from run to run).
std::map<std::string, long> files_made(const support::TempDir &dir) {
    std::map<std::string, long> made;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (entry.is_regular_file()) {
            const std::string text = support::read_file(entry.path().string());
            made[entry.path().lexically_relative(dir.path()).string()] =
                std::count(text.begin(), text.end(), '\n');
        }
    }
    return made;
}

struct ClosedCase {
    const char *name;
    int fd;
};

void PrintTo(const ClosedCase &closed, std::ostream *os) {
    *os << closed.name;
}

const ClosedCase closed_descriptors[] = {
    {"stdin_closed", 0},
    {"stdout_closed", 1},
    {"stderr_closed", 2},
};

class ClosedDescriptor : public testing::TestWithParam<std::tuple<ProgramRun, ClosedCase>> {};

// Started with a standard descriptor closed (`<&-`, `>&-`, `2>&-`), a program runs as with
// that descriptor on /dev/null: no file it makes takes the descriptor's place and receives
// console text. Standard input reads as empty; output on the closed standard output is lost
// and said so; a closed standard error loses only its own lines.
TEST_P(ClosedDescriptor, NoFileTakesItsPlaceAndTheRunEndsByTheRules) {
    const auto &[run, closed] = GetParam();
    ProgramRun reference = run;
    if (closed.fd == 0)
        reference.input.clear();
    const support::TempDir reference_dir;
    const support::Outcome usual = run_in(reference_dir, reference);
    const support::TempDir dir;
    const support::Outcome o = support::run_program(
        run.path, run.args, {.input = reference.input, .cwd = dir.path(), .closed = {closed.fd}});
    EXPECT_EQ(files_made(dir), files_made(reference_dir));
    switch (closed.fd) {
        case 0:
            EXPECT_EQ(o.status, usual.status) << o.err;
            EXPECT_EQ(o.err, usual.err);
            EXPECT_EQ(o.out.empty(), usual.out.empty());
            break;
        case 1:
            EXPECT_EQ(o.status, run.writes ? 1 : run.status) << o.err;
            EXPECT_EQ(o.err, usual.err + (run.writes ? lost_output_line(run, EBADF) : ""));
            break;
        case 2:
            EXPECT_EQ(o.status, run.status);
            EXPECT_EQ(o.err, "");
            EXPECT_EQ(!o.out.empty(), run.writes);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, ClosedDescriptor,
                         testing::Combine(testing::ValuesIn(program_runs()),
                                          testing::ValuesIn(closed_descriptors)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// A program added to the build without a row here would escape the tests above.
TEST(ProgramOutputTable, ListsEveryBuiltProgram) {
    std::set<std::string> listed = not_run_here;
    for (const ProgramRun &run : program_runs())
        listed.insert(run.path);
    const std::filesystem::path bin = support::bin_path("");
    std::set<std::string> built;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(bin)) {
        const auto permissions = entry.status().permissions();
        if (entry.is_regular_file() &&
            (permissions & std::filesystem::perms::owner_exec) != std::filesystem::perms::none)
            built.insert(entry.path().lexically_relative(bin).string());
    }
    for (const std::string &program : built) {
        EXPECT_TRUE(listed.contains(program)) << program << " is built but has no row here";
    }
    for (const std::string &program : listed) {
        if (!not_run_here.contains(program)) {
            EXPECT_TRUE(built.contains(program)) << program << " has a row but is not built";
        }
    }
}

}  // namespace
