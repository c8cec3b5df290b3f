// tideplot as a user runs it: on result files of real tidewell runs and on tables written
// here, with gnuplot from PATH, a gnuplot that fails, and none at all.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ending_signals.h"
#include "files.h"
#include "job.h"
#include "program.h"

namespace {

using support::exists;
using support::files_in;
using support::Job;
using support::Outcome;
using support::TempDir;

// The exact usage text. Every option error is "tideplot: REASON\n" followed by these lines on
// standard error, and --help prints them alone on standard output. The tests compare whole streams
// against it, so a change to tideplot's usage must be made here as well.
constexpr const char *usage_lines =
    "usage: tideplot [-o OUT.png] [--size WxH] [--lines] RESULT-FILE...\n"
    "       tideplot --levels [--lines] RESULT-FILE...\n"
    "       tideplot --csv [-o OUT.csv] RESULT-FILE\n"
    "       tideplot --fit [-o OUT.png] [--size WxH] [TABLE-FILE | -]\n";

// Runs the built tideplot with the temporary directory as its working directory. Relative names in
// args, and pictures written beside their inputs, therefore land in dir. `input` becomes its
// standard input and is empty by default.
Outcome tideplot(const std::vector<std::string> &args, const TempDir &dir,
                 const std::string &input = {}) {
    return support::run_program("tideplot", args, {.input = input, .cwd = dir.path()});
}

// tideplot with PATH set to `path` only, so that the gnuplot it finds is the test's.
Outcome tideplot_with_path(const std::string &path, const std::vector<std::string> &args,
                           const TempDir &dir) {
    // tideplot is named by its absolute path, so the narrowed PATH does not affect finding
    // tideplot itself. It only limits where tideplot looks up gnuplot, and an empty directory here
    // leaves no gnuplot at all.
    std::vector<std::string> argv = {"/usr/bin/env", "PATH=" + path, support::bin_path("tideplot")};
    argv.insert(argv.end(), args.begin(), args.end());
    return support::run(argv, {.cwd = dir.path()});
}

// The defaulted == compares width and height, which lets EXPECT_EQ check a picture's size in one
// step. The operator<< below prints it as WxH in failure messages.
struct PngSize {
    unsigned width = 0, height = 0;
    bool operator==(const PngSize &) const = default;
};

// The width and height of a PNG file's header chunk; 0 x 0 when the file is not a PNG.
PngSize png_size(const std::string &path) {
    // 24 bytes is the least that holds the 8-byte signature, the 4-byte chunk length, the 4-byte
    // "IHDR" type and the two 4-byte fields read at offsets 16 and 20. Anything shorter or
    // different yields 0 x 0, which no expected size equals, so a missing or truncated picture
    // fails the size check.
    const std::string data = support::read_file(path);
    const std::string signature = "\x89PNG\r\n\x1a\n";
    if (data.size() < 24 || data.compare(0, 8, signature) != 0 ||
        data.compare(12, 4, "IHDR") != 0) {
        return {};
    }
    // Reads four bytes as a big-endian number, and the cast to unsigned char keeps bytes of 0x80
    // and above from turning negative. For bytes 00 00 02 80 the loop gives 0, 0, 2, then 2 << 8 |
    // 0x80 = 640.
    const auto be32 = [&](std::size_t at) {
        unsigned v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            v = v << 8 | static_cast<unsigned char>(data[at + k]);
        }
        return v;
    };
    return {be32(16), be32(20)};
}

std::ostream &operator<<(std::ostream &os, const PngSize &s) {
    return os << s.width << "x" << s.height;
}

// One stride line, stride 1, over two working sets. As CSV its labels 0.5 K and 1 K become 512 and
// 1024 bytes, which the expected records "512,1,1.00" and "1024,1,2.00" rely on.
const char *const small_table =
    "Load sum      0.5 K     1 K\n"
    "       1       1.00    2.00\n";

// Runs the native tidewell in the directory; its result files stay there.
void run_tidewell(const TempDir &dir, const std::vector<std::string> &args) {
    // ASSERT_EQ inside a void helper returns only from the helper. The calling test goes on, and
    // its own checks on the result files then fail.
    std::vector<std::string> argv = {support::bin_path("x86_64/tidewell")};
    argv.insert(argv.end(), args.begin(), args.end());
    const Outcome o = support::run(argv, {.cwd = dir.path()});
    ASSERT_EQ(o.status, 0) << o.out << o.err;
}

// What a picture-making run must leave: status 0, nothing on stderr, the PNG at its size,
// and no scratch directory beside it.
void expect_picture(const Outcome &o, const std::string &png, PngSize size) {
    // EXPECT rather than ASSERT, so one failing run reports every way it fails: status, stderr
    // text and picture size together.
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(png_size(png), size);
    // The directory scanned is the part of `png` before its last '/', so `png` must be a path with
    // a directory part, as dir.file gives. rfind(prefix, 0) == 0 is a starts-with test, so any
    // entry beginning with ".tideplot-" fails the check.
    for (const std::string &name : files_in(png.substr(0, png.find_last_of('/')))) {
        EXPECT_NE(name.rfind(".tideplot-", 0), 0u) << name << " left behind";
    }
}

TEST(Tideplot, PicturesOfARealRunAreMadeAtTheAskedSize) {
    TempDir dir;
    run_tidewell(dir, {"-m", "0", "-c", "1", "-p", "1", "-s", "2", "-n", "8", "-r", "6"});
    // The run leaves its table under this name in the working directory. ASSERT stops the test
    // here if tidewell wrote none, before tideplot is blamed for it.
    const std::string chart = dir.file("chart.m0.p1.max");
    ASSERT_TRUE(exists(chart));
    expect_picture(tideplot({"-o", "small.png", "--size", "640x480", chart}, dir),
                   dir.file("small.png"), {640, 480});
    // Without -o the picture goes beside the file, at the default size.
    expect_picture(tideplot({"chart.m0.p1.max"}, dir), dir.file("chart.m0.p1.max.png"),
                   {1600, 700});
}

// Long options take their value after "=" too, a short one joined to it, and "--" ends the
// options, so that a file may be named like one.
TEST(Tideplot, OptionsTakeTheirValuesInEveryUsualForm) {
    // A file literally named "-o" holds the table. "-osmall.png" gives -o its value in the same
    // word, and "--" makes the second "-o" an input name rather than an option.
    TempDir dir;
    dir.write("-o", small_table);
    expect_picture(tideplot({"--size=640x480", "-osmall.png", "--", "-o"}, dir),
                   dir.file("small.png"), {640, 480});
    // With --csv and no -o the CSV goes to standard output. Its records follow the table row by
    // row: stride 1 at 512 bytes, then stride 1 at 1024 bytes.
    const Outcome o = tideplot({"--csv", "--", "-o"}, dir);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "bytes,stride,mbps\n512,1,1.00\n1024,1,2.00\n");
}

TEST(Tideplot, TheFourTestsOfOneRunGoIntoOnePictureOrOneLineChart) {
    TempDir dir;
    // The run with these flags must leave the four tables m0 to m3 named below, since tideplot
    // refuses a file that is not there. All four go into one heat-map picture at 1000x900, then
    // into one line chart at 900x500.
    run_tidewell(dir, {"-m", "9", "-c", "1", "-p", "2", "-s", "3", "-n", "9", "-r", "6"});
    const std::vector<std::string> charts = {"chart.m0.p2.max", "chart.m1.p2.max",
                                             "chart.m2.p2.max", "chart.m3.p2.max"};
    std::vector<std::string> args = {"-o", "all.png", "--size", "1000x900"};
    args.insert(args.end(), charts.begin(), charts.end());
    expect_picture(tideplot(args, dir), dir.file("all.png"), {1000, 900});
    // args is rebuilt whole, because the first list already holds the four names after a different
    // -o and --size.
    args = {"--lines", "-o", "lines.png", "--size", "900x500"};
    args.insert(args.end(), charts.begin(), charts.end());
    expect_picture(tideplot(args, dir), dir.file("lines.png"), {900, 500});
}

// The totals of two processes over the maxima of one: a line chart of how the rate scales,
// and the totals alone as a heat map and as CSV.
TEST(Tideplot, TotalsOfTwoProcessesAreDrawnOverTheMaximaOfOne) {
    TempDir dir;
    // Both runs share the directory. The first leaves chart.m0.p1.max and the second
    // chart.m0.p2.sum, so the line chart can set the maxima of one process against the total of
    // two.
    run_tidewell(dir, {"-m", "0", "-c", "1", "-p", "1", "-s", "2", "-n", "9", "-r", "6"});
    run_tidewell(dir, {"-m", "0", "-c", "1", "-p", "2", "-s", "2", "-n", "9", "-r", "6"});
    expect_picture(tideplot({"--lines", "-o", "scaling.png", "--size", "800x500", "chart.m0.p1.max",
                             "chart.m0.p2.sum"},
                            dir),
                   dir.file("scaling.png"), {800, 500});
    expect_picture(tideplot({"-o", "sum.png", "--size", "640x480", "chart.m0.p2.sum"}, dir),
                   dir.file("sum.png"), {640, 480});
    const Outcome o = tideplot({"--csv", "chart.m0.p2.sum"}, dir);
    EXPECT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> csv = support::lines(o.out);
    // A header and a line per cell: 2 strides of the working sets 0.5 K to 4 K.
    ASSERT_EQ(csv.size(), 9u) << o.out;
    EXPECT_EQ(csv[0], "bytes,stride,mbps");
    // Records run along a whole stride line before the next stride begins, so the first is the
    // smallest working set, 512 bytes, at stride 1. Only its start is checked, since the figure is
    // this machine's.
    EXPECT_EQ(csv[1].rfind("512,1,", 0), 0u) << csv[1];
}

TEST(Tideplot, CsvOfARealRunRepeatsEveryFigureOfTheFile) {
    TempDir dir;
    // With these flags the maximum-bandwidth file has a label line and three stride lines over
    // five working sets. The loop below proves that the CSV keeps each figure's text exactly as
    // the file has it.
    run_tidewell(dir, {"-m", "1", "-c", "1", "-p", "1", "-s", "3", "-n", "10", "-r", "6"});
    const std::vector<std::string> file =
        support::lines(support::read_file(dir.file("chart.m1.p1.max")));
    const Outcome o = tideplot({"--csv", "chart.m1.p1.max"}, dir);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> csv = support::lines(o.out);
    ASSERT_EQ(file.size(), 4u);         // the labels and 3 strides
    ASSERT_EQ(csv.size(), 1 + 3 * 5u);  // 5 working sets, 512 B to 8 KiB
    EXPECT_EQ(csv[0], "bytes,stride,mbps");
    // Each stride line of the file, printed again from the CSV in the file's format.
    for (std::size_t row = 0; row < 3; ++row) {
        std::string printed;
        for (std::size_t col = 0; col < 5; ++col) {
            long long bytes = 0;
            int stride = 0;
            char figure[40] = {};
            const std::string &record = csv[1 + row * 5 + col];
            // %39s reads at most 39 characters, leaving room in the 40-byte buffer for the
            // terminating zero. A result of 3 means all three fields were read.
            ASSERT_EQ(std::sscanf(record.c_str(), "%lld,%d,%39s", &bytes, &stride, figure), 3)
                << record;
            EXPECT_EQ(bytes, 512LL << col) << record;
            char cell[64];
            if (col == 0) {
                std::snprintf(cell, sizeof cell, "%8d   ", stride);
                printed += cell;
            }
            std::snprintf(cell, sizeof cell, "%8s", figure);
            printed += cell;
        }
        EXPECT_EQ(printed, file[1 + row]);
    }
    // -o writes the same into a file.
    ASSERT_EQ(tideplot({"--csv", "-o", "table.csv", "chart.m1.p1.max"}, dir).status, 0);
    // Byte for byte the same text as the standard-output run above.
    EXPECT_EQ(support::read_file(dir.file("table.csv")), o.out);
}

// Fixtures are read from the source tree, not from the temporary directory, so tests must not
// write to them. A test that needs a picture beside its input first copies the fixture into dir.
std::string fixture_path(const std::string &name) {
    return support::source_path("tests/tools/tideplot/fixtures/" + name);
}

TEST(Tideplot, LatencyFilesAreDrawnTogetherAndWrittenAsCsv) {
    TempDir dir;
    // 4 KiB and huge pages, random and paged: one picture of lines.
    expect_picture(
        tideplot({"-o", "latency.png", fixture_path("latency/small-pages/chart.m4.p1.lat"),
                  fixture_path("latency/huge-pages/chart.m4.p1.lat"),
                  fixture_path("latency/small-pages/chart.m5.p1.lat")},
                 dir),
        dir.file("latency.png"), {1200, 700});
    // One file with a line per stride, beside itself, and --lines draws the same.
    dir.write("chart.m6.p1.lat",
              support::read_file(fixture_path("latency/small-pages/chart.m6.p1.lat")));
    expect_picture(tideplot({"chart.m6.p1.lat"}, dir), dir.file("chart.m6.p1.lat.png"),
                   {1200, 700});
    expect_picture(tideplot({"--lines", "-o", "l.png", "chart.m6.p1.lat"}, dir), dir.file("l.png"),
                   {1200, 700});
    const Outcome o = tideplot({"--csv", "chart.m6.p1.lat"}, dir);
    EXPECT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> csv = support::lines(o.out);
    // The fixture has 3 strides over 19 working sets, from 512 B to 512 << 18 = 134217728 B, and
    // its stride rows are 1, 8 and 64. Record 20 + 14 is the 15th cell of the second row: 512 <<
    // 14 = 8388608 bytes at stride 8. The last record is the largest set at stride 64.
    ASSERT_EQ(csv.size(), 1 + 3 * 19u);
    EXPECT_EQ(csv[0], "bytes,stride,ns");
    EXPECT_EQ(csv[1], "512,1,1.50");
    EXPECT_EQ(csv[20 + 14], "8388608,8,21.50");
    EXPECT_EQ(csv.back(), "134217728,64,153.90");
}

// The lines of `text` that start with `head`.
std::vector<std::string> lines_starting(const std::string &text, const std::string &head) {
    // Lines are kept in the order the text has them, so comparing with a vector checks the order
    // of the steps as well as their text.
    std::vector<std::string> out;
    for (const std::string &line : support::lines(text)) {
        if (line.rfind(head, 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

TEST(Tideplot, LevelsPrintsThePicturesMarksAndDrawsNothing) {
    TempDir dir;
    const std::string load = fixture_path("chart.m0.p1.max"),
                      copy = fixture_path("chart.m2.p1.max");
    const std::string latency = fixture_path("latency/small-pages/chart.m6.p1.lat");
    // The steps are the table's; the reported levels are this machine's, whatever they are.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> steps;
        const char *reported;  // how every other line starts
    } cases[] = {
        {{load},
         {"measured step 32 K | 64 K", "measured step 512 K | 1 M", "measured step 16 M | 32 M"},
         "reported "},
        {{latency},
         {"measured step 32 K | 64 K", "measured step 512 K | 1 M", "measured step 4 M | 8 M"},
         "reported "},
        {{"--lines", load, copy},
         {"measured step 32 K | 64 K (1 array)", "measured step 512 K | 1 M (1 array)",
          "measured step 16 M | 32 M (1 array)", "measured step 32 K | 64 K (2 arrays)",
          "measured step 1 M | 2 M (2 arrays)"},
         "reported "},
        {{load, copy},
         {"Load copy, 1 process: measured step 32 K | 64 K",
          "Load copy, 1 process: measured step 1 M | 2 M"},
         "Load "},
    };
    // Each case runs with --levels in front. It must exit 0 with an empty stderr and print only
    // step lines and lines of the reported levels.
    for (const auto &c : cases) {
        std::vector<std::string> args = {"--levels"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = tideplot(args, dir);
        SCOPED_TRACE(o.out);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        // Two tables without --lines share one heat map, and their step lines name the pair ("Load
        // copy, 1 process: ..."). Every other case prints bare "measured step" lines; with --lines
        // these end in the array count in parentheses.
        const std::string prefix = c.args.size() == 2 && c.args[0] != "--lines"
                                       ? "Load copy, 1 process: measured step"
                                       : "measured step";
        EXPECT_EQ(lines_starting(o.out, prefix), c.steps);
        for (const std::string &line : support::lines(o.out)) {
            // Every line is either a step line or starts with the case's `reported` prefix. The
            // reported figures themselves are not compared, as they come from the machine running
            // the test.
            EXPECT_TRUE(line.rfind(c.reported, 0) == 0 || line.find("measured step") != line.npos)
                << line;
        }
    }
    // --levels writes no file, and the inputs came from the source tree, so dir is still empty.
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{});
    // What a picture refuses, --levels refuses; it has no picture to name or size.
    dir.write("negative.lat", "Random lat    0.5 K     1 K\n       8       1.50   -1.50\n");
    // Each refusal is status 2 with nothing on standard output. The two option errors end with the
    // usage, while the negative cell is an error in the data and gets no usage.
    for (const auto &[args, err] : {
             std::pair<std::vector<std::string>, std::string>{
                 {"--levels", "negative.lat"},
                 "tideplot: negative.lat: the cell at stride 8, 1 K is -1.50, not a time (--csv "
                 "keeps every cell)\n"},
             {{"--levels", "-o", "x.png", load},
              "tideplot: --levels prints on standard output and draws nothing: no -o or "
              "--size\n" +
                  std::string(usage_lines)},
             {{"--levels", "--csv", load},
              "tideplot: --levels is for result files drawn as pictures, not with --csv or "
              "--fit\n" +
                  std::string(usage_lines)},
         }) {
        const Outcome o = tideplot(args, dir);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, err);
        EXPECT_EQ(o.out, "");
    }
}

TEST(Tideplot, LatencyAndBandwidthAreNotDrawnInOnePicture) {
    TempDir dir;
    // The .max file starts with two "#" note lines, which must not spoil its reading in the last
    // part of this test.
    dir.write("chart.m0.p1.max",
              "# pages 2M\n# pinned yes\n"
              "Load sum      0.5 K     1 K\n       1     100.00   90.00\n");
    dir.write("chart.m4.p1.lat", "Random lat    0.5 K     1 K\n       8       1.50    1.60\n");
    // The heat map and --lines both refuse the mix with status 2 and the same message, and neither
    // writes out.png.
    for (const std::vector<std::string> &mode :
         {std::vector<std::string>{}, std::vector<std::string>{"--lines"}}) {
        std::vector<std::string> args = mode;
        args.insert(args.end(), {"-o", "out.png", "chart.m0.p1.max", "chart.m4.p1.lat"});
        const Outcome o = tideplot(args, dir);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err,
                  "tideplot: a latency table (nanoseconds per load) and a bandwidth table (MB/s) "
                  "do not share a picture; draw each kind by itself\n");
        EXPECT_FALSE(exists(dir.file("out.png")));
    }
    // A bandwidth file of a run with huge pages or pinning starts with notes: drawn as ever.
    expect_picture(tideplot({"--size", "640x480", "chart.m0.p1.max"}, dir),
                   dir.file("chart.m0.p1.max.png"), {640, 480});
    const Outcome o = tideplot({"--csv", "chart.m0.p1.max"}, dir);
    // The notes add no records: the CSV is the same as for a table without them.
    EXPECT_EQ(o.out, "bytes,stride,mbps\n512,1,100.00\n1024,1,90.00\n");
}

TEST(Tideplot, AWrittenTableWithRunTogetherCellsAndOneRowIsDrawn) {
    TempDir dir;
    // The stride line has no blank between its three figures, 172568.06, 187912.69 and 1234567.89,
    // under three working-set labels. The table must still be read and drawn at the asked size.
    dir.write("chart.m0.p1.max",
              "Load sum      0.5 K     1 K     2 K\n"
              "       1   172568.06187912.691234567.89\n");
    expect_picture(tideplot({"--size", "800x400", "chart.m0.p1.max"}, dir),
                   dir.file("chart.m0.p1.max.png"), {800, 400});
}

TEST(Tideplot, TextFromTheFileReachesGnuplotAsTextOnly) {
    TempDir dir;
    // A label with quotes, a backquoted command and a macro: shown, never run.
    dir.write("odd name's.max",
              "`touch ran`'@x\"   0.5 K     1 K\n"
              "       1       1.00    2.00\n"
              "       2       3.00    4.00\n");
    expect_picture(tideplot({"-o", "odd.png", "--size", "640x480", "odd name's.max"}, dir),
                   dir.file("odd.png"), {640, 480});
    EXPECT_FALSE(exists(dir.file("ran")));
}

TEST(Tideplot, TheFitOfAnElemcostTableIsDrawnFromAFileOrStandardInput) {
    TempDir dir;
    // A tab-separated table with four lines. A Cnt line holds counts, and Cycs. and Interp. lines
    // hold figures, where the Cycs. line's first cell is empty. An elemcost line holds the fitted
    // values and errors.
    const std::string table =
        "Cnt\t0\t300\t1000\t650\t480\n"
        "Cycs.\t\t1540.00\t5040.00\t3990.00\t2440.00\n"
        "Interp.\t40.00\t1540.00\t5040.00\t3290.00\t2440.00\n"
        "elemcost\t5.00\tovhd\t40.00\tavgerr\t0.053\tmaxerr\t0.213\n";
    dir.write("fit.txt", table);
    expect_picture(tideplot({"--fit", "--size", "700x500", "fit.txt"}, dir),
                   dir.file("fit.txt.png"), {700, 500});
    // Standard input has no file name to put the picture beside, so -o is given. With no --size
    // the fit picture takes the default 1200x700.
    expect_picture(tideplot({"--fit", "-o", "stdin.png", "-"}, dir, table), dir.file("stdin.png"),
                   {1200, 700});
}

TEST(Tideplot, BadInputIsOneLineAndStatusTwoAndLeavesNoPicture) {
    TempDir dir;
    const std::string header = "Load sum      0.5 K     1 K\n";
    dir.write("words.max", "just some words\n");
    dir.write("empty.max", header);
    dir.write("short.max", header + "       1       1.00\n");
    dir.write("long.max", header + "       1       1.00    2.00    3.00\n");
    dir.write("notable.txt", "Cnt\t0\t1\n");
    ASSERT_EQ(support::run({"mkdir", dir.file("folder")}).status, 0);
    // link.max names short.max by a relative target, so the link's error is short.max's error
    // reported under the link's own name.
    ASSERT_EQ(support::run({"ln", "-s", "short.max", dir.file("link.max")}).status, 0);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"missing.max"}, "tideplot: missing.max: No such file or directory\n"},
        {{"folder"}, "tideplot: folder: not a regular file or a pipe\n"},
        {{"/dev/zero"}, "tideplot: /dev/zero: not a regular file or a pipe\n"},
        // A link is followed: what it names is read.
        {{"link.max"}, "tideplot: link.max: line 2 has 1 cells for 2 working-set sizes\n"},
        {{"words.max"},
         "tideplot: words.max: not a tidewell result table: line 1 names no working-set sizes "
         "(\"0.5 K     1 K ...\")\n"},
        {{"empty.max"}, "tideplot: empty.max: the table has no stride lines\n"},
        {{"short.max"}, "tideplot: short.max: line 2 has 1 cells for 2 working-set sizes\n"},
        {{"--csv", "long.max"}, "tideplot: long.max: line 2 has 3 cells for 2 working-set sizes\n"},
        {{"words.max", "short.max"},
         "tideplot: words.max: not a tidewell result table: line 1 "
         "names no working-set sizes (\"0.5 K     1 K ...\")\n"},
        {{"--fit", "notable.txt"},
         "tideplot: notable.txt: no cycles-per-element table (lines \"Cnt\", \"Cycs.\" and "
         "\"Interp.\", as find_elemcost_full prints them at verbosity 2)\n"},
    };
    // Each case runs with -o out.png in front. Every bad input must give status 2, exactly one
    // line on stderr, nothing on stdout and no out.png. Of two bad files only the first is
    // reported.
    for (const auto &c : cases) {
        std::vector<std::string> args = {"-o", "out.png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = tideplot(args, dir);
        EXPECT_EQ(o.status, 2) << c.err;
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.out, "");
        EXPECT_FALSE(exists(dir.file("out.png"))) << c.err;
    }
}

TEST(Tideplot, BadOptionsGetTheReasonAndTheUsage) {
    TempDir dir;
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{}, "no result file"},
        {{"--colour", "x.max"}, "unknown option --colour"},
        {{"x.max", "-o"}, "-o needs a value"},
        {{"--size", "10x10", "x.max"}, "--size takes WIDTHxHEIGHT, each 64 to 10000 pixels"},
        {{"--size", "800", "x.max"}, "--size takes WIDTHxHEIGHT, each 64 to 10000 pixels"},
        {{"--size", "800x600px", "x.max"}, "--size takes WIDTHxHEIGHT, each 64 to 10000 pixels"},
        {{"--csv", "--fit", "x.max"}, "--lines, --csv and --fit exclude each other"},
        {{"--csv", "a.max", "b.max"}, "one file at a time"},
        {{"--csv", "--size", "800x600", "a.max"}, "--size is for pictures"},
        {{"--size=800", "x.max"}, "--size takes WIDTHxHEIGHT, each 64 to 10000 pixels"},
        {{"--csv=yes", "x.max"}, "--csv takes no value"},
        {{"-x", "x.max"}, "unknown option -x"},
        {{"x.max", "--size"}, "--size needs a value"},
    };
    // Every case must fail with status 2, and its stderr is "tideplot: ", the reason, a newline
    // and the usage. 10x10 is below the 64-pixel minimum, and a lone number or a trailing unit is
    // no WxH. A trailing -o or --size has no value.
    for (const auto &c : cases) {
        const Outcome o = tideplot(c.args, dir);
        EXPECT_EQ(o.status, 2) << c.reason;
        EXPECT_EQ(o.err, "tideplot: " + c.reason + "\n" + usage_lines);
    }
    const Outcome help = tideplot({"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usage_lines);
}

// Each test first makes dir_/bin, since expect_untouched expects "bin" in the listing. Most tests
// then put only that directory on tideplot's PATH.
class WithoutGnuplot : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_.write("chart.m0.p1.max",
                   "Load sum      0.5 K     1 K\n"
                   "       1       1.00    2.00\n");
        // An earlier picture that a failed run must leave as it was.
        dir_.write("out.png", "old picture");
    }
    // The exact listing shows that a failed run keeps out.png's old bytes. It also shows that the
    // run leaves no scratch directory or partial picture beside it.
    void expect_untouched() {
        EXPECT_EQ(support::read_file(dir_.file("out.png")), "old picture");
        EXPECT_EQ(files_in(dir_.path()),
                  (std::vector<std::string>{"bin", "chart.m0.p1.max", "out.png"}));
    }
    TempDir dir_;
};

TEST_F(WithoutGnuplot, AMissingGnuplotIsNamedWithItsPackage) {
    ASSERT_EQ(support::run({"mkdir", dir_.file("bin")}).status, 0);
    const Outcome o =
        tideplot_with_path(dir_.file("bin"), {"-o", "out.png", "chart.m0.p1.max"}, dir_);
    // A gnuplot that cannot be started gives status 1, not the 2 of bad input or options. Only
    // this cause, a gnuplot that is not found, gets the package named.
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err,
              "tideplot: cannot run gnuplot: No such file or directory (it comes with the package "
              "gnuplot-nox)\n");
    expect_untouched();
}

// The package cures only a gnuplot that is not there; any other reason a start fails (a file
// that may not be run, too few descriptors) is said without it.
TEST_F(WithoutGnuplot, OnlyAGnuplotThatIsNotFoundGetsThePackageHint) {
    ASSERT_EQ(support::run({"mkdir", dir_.file("bin")}).status, 0);
    dir_.write("bin/gnuplot", "#!/bin/sh\nexit 0\n");  // mode 0644: not to be run, even by root
    const Outcome o =
        tideplot_with_path(dir_.file("bin"), {"-o", "out.png", "chart.m0.p1.max"}, dir_);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "tideplot: cannot run gnuplot: Permission denied\n");
    ASSERT_EQ(unlink(dir_.file("bin/gnuplot").c_str()), 0);
    expect_untouched();
    // Five descriptors: the real gnuplot starts or not, and fails either way, but its
    // package is never the advice.
    const Outcome few =
        support::run({"/bin/sh", "-c", "ulimit -n 5; exec \"$0\" -o out.png chart.m0.p1.max",
                      support::bin_path("tideplot")},
                     {.cwd = dir_.path()});
    EXPECT_EQ(few.status, 1) << few.err;
    EXPECT_EQ(few.err.rfind("tideplot: ", 0), 0u) << few.err;
    EXPECT_EQ(few.err.find("gnuplot-nox"), std::string::npos) << few.err;
    expect_untouched();
}

TEST_F(WithoutGnuplot, AGnuplotThatFailsHalfwayLeavesNoPicture) {
    ASSERT_EQ(support::run({"mkdir", dir_.file("bin")}).status, 0);
    // Starts a picture, then fails the way gnuplot reports a bad command.
    dir_.write("bin/gnuplot",
               "#!/bin/sh\n"
               "printf '\\211PNG\\r\\n\\032\\nhalf' > picture.png\n"
               "echo '         plot x' >&2\n"
               "echo '\"picture.gp\" line 9: undefined variable: x' >&2\n"
               "echo >&2\n"
               "exit 3\n");
    ASSERT_EQ(support::run({"chmod", "+x", dir_.file("bin/gnuplot")}).status, 0);
    const Outcome o =
        tideplot_with_path(dir_.file("bin"), {"-o", "out.png", "chart.m0.p1.max"}, dir_);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err,
              "tideplot: gnuplot failed with status 3: \"picture.gp\" line 9: undefined variable: "
              "x\n");
    expect_untouched();
}

TEST_F(WithoutGnuplot, AGnuplotThatWritesNoPictureIsAFailure) {
    ASSERT_EQ(support::run({"mkdir", dir_.file("bin")}).status, 0);
    // The script exits 0 but writes no picture.png. A zero exit status alone does not make
    // success: the absent PNG makes the run fail with status 1.
    dir_.write("bin/gnuplot", "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(support::run({"chmod", "+x", dir_.file("bin/gnuplot")}).status, 0);
    const Outcome o =
        tideplot_with_path(dir_.file("bin"), {"-o", "out.png", "chart.m0.p1.max"}, dir_);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "tideplot: gnuplot finished but wrote no PNG picture\n");
    expect_untouched();
}

TEST(Tideplot, AnOutputThatCannotBeWrittenIsStatusOne) {
    TempDir dir;
    dir.write("chart.m0.p1.max", "Load sum      0.5 K     1 K\n       1       1.00    2.00\n");
    // A missing directory in the -o path gives the system's error text. An existing directory
    // named as the output is refused without being replaced or filled. The final listing shows
    // that no scratch directory was left.
    Outcome o = tideplot({"-o", "nowhere/out.png", "chart.m0.p1.max"}, dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "tideplot: cannot write nowhere/out.png: No such file or directory\n");
    ASSERT_EQ(support::run({"mkdir", dir.file("taken.png")}).status, 0);
    dir.write("taken.png/inside", "x");
    o = tideplot({"-o", "taken.png", "chart.m0.p1.max"}, dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "tideplot: cannot write taken.png: not a regular file\n");
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"chart.m0.p1.max", "taken.png"}));
}

void make_executable(const TempDir &dir, const std::string &name, const std::string &text) {
    dir.write(name, text);
    // ASSERT in a void helper ends only this helper. Mode 0755 lets the script be run by anyone.
    ASSERT_EQ(chmod(dir.file(name).c_str(), 0755), 0);
}

// What lstat sees at a name without following links: the type bits, the device number and a
// symlink's target. A missing name gives the default Node with type 0, so a name that vanished
// compares different from any existing one.
struct Node {
    mode_t type = 0;
    dev_t rdev = 0;
    std::string link;
};

Node node_at(const std::string &path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return {};
    }
    Node n{st.st_mode & S_IFMT, st.st_rdev, {}};
    if (S_ISLNK(st.st_mode)) {
        char target[256] = {};
        // readlink writes no terminating zero and returns the length, or -1 on failure; max with 0
        // turns a failure into an empty target. A target longer than 256 bytes would be cut, far
        // beyond the short targets made here.
        n.link.assign(target, std::max<ssize_t>(readlink(path.c_str(), target, sizeof target), 0));
    }
    return n;
}

TEST(Tideplot, AnOutputNameHoldingAnythingButARegularFileIsLeftAlone) {
    TempDir dir;
    dir.write("chart.m0.p1.max", small_table);
    dir.write("target.txt", "kept");
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("target.txt", dir.file("link").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", dir.file("devlink").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    std::vector<std::string> names = {"fifo", "link", "devlink", "folder"};
    // As root, a device of our own in the test's directory stands for /dev/null.
    if (geteuid() == 0) {
        // mknod of a character device needs root, hence the geteuid check; other users run the
        // test without that name.
        ASSERT_EQ(mknod(dir.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        names.push_back("null");
    }
    // Each non-regular name is offered as output in CSV, line and heat-map modes. Each run must
    // fail with status 1 and leave the name's type, device and link target as they were. The final
    // checks show nothing was written through the link into target.txt, and no scratch directory
    // remains.
    for (const std::string &name : names) {
        const Node before = node_at(dir.file(name));
        for (const std::vector<std::string> &mode :
             {std::vector<std::string>{"--csv"}, std::vector<std::string>{"--lines"},
              std::vector<std::string>{}}) {
            std::vector<std::string> args = mode;
            args.insert(args.end(), {"-o", name, "chart.m0.p1.max"});
            const Outcome o = tideplot(args, dir);
            EXPECT_EQ(o.status, 1) << name;
            EXPECT_EQ(o.err, "tideplot: cannot write " + name + ": not a regular file\n");
            const Node after = node_at(dir.file(name));
            EXPECT_EQ(after.type, before.type) << name;
            EXPECT_EQ(after.rdev, before.rdev) << name;
            EXPECT_EQ(after.link, before.link) << name;
        }
    }
    EXPECT_EQ(support::read_file(dir.file("target.txt")), "kept");
    for (const std::string &name : files_in(dir.path())) {
        EXPECT_NE(name.rfind(".tideplot-", 0), 0u) << name << " left behind";
    }
    // "-o -" is standard output.
    const Outcome o = tideplot({"--csv", "-o", "-", "chart.m0.p1.max"}, dir);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "bytes,stride,mbps\n512,1,1.00\n1024,1,2.00\n");
    // "-" is not taken as a file name: nothing of that name is created.
    EXPECT_FALSE(exists(dir.file("-")));
}

// A hard link shares the input's file and a symlink resolves to it, so comparing names alone could
// not catch these; "./chart.m0.p1.max" is refused the same way. Every refusal is status 2, names
// the output as given and the input it matches, and leaves the inputs' contents and the symlink
// unchanged.
TEST(Tideplot, AnOutputThatIsOneOfTheInputsIsRefused) {
    TempDir dir;
    dir.write("chart.m0.p1.max", small_table);
    dir.write("chart.m1.p1.max", small_table);
    ASSERT_EQ(link(dir.file("chart.m0.p1.max").c_str(), dir.file("hard.max").c_str()), 0);
    ASSERT_EQ(symlink("chart.m1.p1.max", dir.file("soft.max").c_str()), 0);
    const std::string fit =
        "Cnt\t0\t300\t1000\nCycs.\t\t1540.00\t5040.00\nInterp.\t40.00\t1540.00\t5040.00\n";
    dir.write("fit.txt", fit);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-o", "chart.m0.p1.max", "chart.m0.p1.max"},
         "the output chart.m0.p1.max is the input chart.m0.p1.max"},
        {{"--csv", "-o", "./chart.m0.p1.max", "chart.m0.p1.max"},
         "the output ./chart.m0.p1.max is the input chart.m0.p1.max"},
        {{"--lines", "-o", "hard.max", "chart.m1.p1.max", "chart.m0.p1.max"},
         "the output hard.max is the input chart.m0.p1.max"},
        {{"-o", "soft.max", "chart.m0.p1.max", "chart.m1.p1.max"},
         "the output soft.max is the input chart.m1.p1.max"},
        {{"--fit", "-o", "fit.txt", "fit.txt"}, "the output fit.txt is the input fit.txt"},
    };
    for (const auto &c : cases) {
        const Outcome o = tideplot(c.args, dir);
        EXPECT_EQ(o.status, 2) << c.err;
        EXPECT_EQ(o.err, "tideplot: " + c.err + "; name another output\n");
    }
    EXPECT_EQ(support::read_file(dir.file("chart.m0.p1.max")), small_table);
    EXPECT_EQ(support::read_file(dir.file("chart.m1.p1.max")), small_table);
    EXPECT_EQ(support::read_file(dir.file("fit.txt")), fit);
    EXPECT_EQ(node_at(dir.file("soft.max")).link, "chart.m1.p1.max");
}

TEST(Tideplot, OutputsGetTheModeTheUmaskLeaves) {
    TempDir dir;
    dir.write("chart.m0.p1.max", small_table);
    // For umask 022 the expected mode is 0666 & ~022 = 0644, and for 077 it is 0600. Outputs are
    // made as 0666 less the umask rather than with a fixed mode. The picture case runs the gnuplot
    // found on the inherited PATH.
    for (const auto &[umask_text, mode] : {std::pair{"022", 0644}, std::pair{"077", 0600}}) {
        for (const char *out : {"table.csv", "picture.png"}) {
            const std::string kind = std::string(out) == "table.csv" ? "--csv" : "--lines";
            const Outcome o = support::run({"/bin/sh", "-c",
                                            std::string("umask ") + umask_text + "; exec \"$0\" " +
                                                kind + " -o " + out + " chart.m0.p1.max",
                                            support::bin_path("tideplot")},
                                           {.cwd = dir.path()});
            ASSERT_EQ(o.status, 0) << o.err;
            struct stat st {};
            ASSERT_EQ(stat(dir.file(out).c_str(), &st), 0);
            // Only the permission bits are compared, not the file-type bits of st_mode.
            EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(mode))
                << out << " umask " << umask_text;
        }
    }
}

TEST(Tideplot, ARealOneCellTableIsDrawnAndItsColumnIs128Bytes) {
    TempDir dir;
    run_tidewell(dir, {"-m", "0", "-c", "1", "-s", "1", "-n", "4", "-r", "4"});
    const Outcome o = tideplot({"--csv", "chart.m0.p1.max"}, dir);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> csv = support::lines(o.out);
    // A header and the single cell: its "0.1 K" label must become 128 bytes, not 0.1 × 1024.
    ASSERT_EQ(csv.size(), 2u);
    EXPECT_EQ(csv[1].rfind("128,1,", 0), 0u) << csv[1];  // tidewell labels it "0.1 K"
    expect_picture(tideplot({"--size", "640x480", "chart.m0.p1.max"}, dir),
                   dir.file("chart.m0.p1.max.png"), {640, 480});
}

TEST(Tideplot, TablesOfEqualCellsAreDrawnInEveryKind) {
    TempDir dir;
    // tidewell -n 4 -r 4 -s 1 writes one cell; equal or zero cells make an empty colour range.
    const struct {
        const char *name, *text;
    } tables[] = {
        {"one.max", "Load sum      0.1 K\n       1   4500.00\n"},
        {"zeros.max",
         "Load sum      0.5 K     1 K\n       1       0.00    0.00\n       2       0.00    0.00\n"},
        {"flat.max", "Load sum      0.5 K     1 K     2 K\n       1      7.00    7.00    7.00\n"},
        {"column.max", "Load sum        1 M\n       1      7.00\n       2      7.00\n"},
        // A kernel faster than the timer's overhead leaves a bandwidth below 0: a figure.
        {"negative.max", "Load sum      0.5 K     1 K\n       1      -3.00    7.00\n"},
    };
    std::vector<std::string> all;
    // Each table alone is drawn as a heat map and as lines, then all five together in one picture
    // of each kind. Their figures are equal, zero or negative, so a drawing cannot rely on a
    // spread of values.
    for (const auto &t : tables) {
        dir.write(t.name, t.text);
        all.push_back(t.name);
        expect_picture(tideplot({"--size", "640x480", "-o", "s.png", t.name}, dir),
                       dir.file("s.png"), {640, 480});
        expect_picture(tideplot({"--size", "640x480", "--lines", "-o", "l.png", t.name}, dir),
                       dir.file("l.png"), {640, 480});
    }
    std::vector<std::string> args = {"--size", "800x600", "-o", "p.png"};
    args.insert(args.end(), all.begin(), all.end());
    expect_picture(tideplot(args, dir), dir.file("p.png"), {800, 600});
    // args is edited in place. {"--size","800x600","-o","p.png",names...} becomes
    // {"--size","800x600","--lines","-o","lp.png",names...}: entries 2 and 3 are overwritten and
    // the new name is inserted at 4.
    args[2] = "--lines";
    args[3] = "-o";
    args.insert(args.begin() + 4, "lp.png");
    expect_picture(tideplot(args, dir), dir.file("lp.png"), {800, 600});
}

TEST(Tideplot, TablesNoReaderCouldMeanAreRefusedAtOnce) {
    TempDir dir;
    // 20000 rows pass both row limits seen below, 64 for pictures and 4096 for CSV. 200000 labels
    // on one line pass the limit of a 59-label header.
    std::string many_rows = "Load sum      0.5 K\n", many_columns = "Load sum";
    for (int k = 0; k < 20000; ++k) {
        many_rows += "       1       1.00\n";
    }
    for (int k = 0; k < 200000; ++k) {
        many_columns += "     1 K";
    }
    dir.write("rows.max", many_rows);
    dir.write("columns.max", many_columns + "\n");
    dir.write("nan.max", "Load sum      0.5 K     1 K\n       1        nan    -nan\n");
    dir.write("inf.max", "Load sum      0.5 K     1 K\n       1        inf    2.00\n");
    // 400 nines are beyond the largest double, so even --csv refuses the cell. "1" and 300 zeros
    // is a double, 1e+300, that CSV would keep but a picture refuses.
    dir.write("huge.max", "Load sum      0.5 K\n       1   " + std::string(400, '9') + ".00\n");
    dir.write("big.max", "Load sum      0.5 K\n       1   1" + std::string(300, '0') + ".00\n");
    dir.write("label.max", "Load sum   99999999999999999999 M\n       1       1.00\n");
    // A latency table of only 0.00 cells has no measured latency. A negative latency is refused in
    // the heat map and in the line chart alike.
    dir.write("none.lat", "Random lat    0.5 K     1 K\n       8       0.00    0.00\n");
    dir.write("negative.lat",
              "Stride lat    0.5 K     1 K\n       8       1.50    1.50\n"
              "      64       1.50   -3.00\n");
    // The fit's counts 1e308 and 1.5e308 are both read as doubles. The error names the first that
    // is too large, 1e+308.
    dir.write("fit.txt",
              "Cnt\t0\t1e308\t1.5e308\nCycs.\t\t1.00\t2.00\nInterp.\t0.00\t1.00\t2.00\n");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"rows.max"}, "rows.max: more than 64 stride lines, far more than tidewell writes"},
        {{"--csv", "rows.max"},
         "rows.max: more than 4096 stride lines, far more than tidewell writes"},
        {{"columns.max"},
         "columns.max: not a tidewell result table: line 1 is longer than a header of 59 "
         "working-set sizes"},
        {{"nan.max"},
         "nan.max: the cell at stride 1, 0.5 K is nan, not a figure to draw (--csv keeps every "
         "cell)"},
        {{"--lines", "inf.max"},
         "inf.max: the cell at stride 1, 0.5 K is inf, not a figure to draw (--csv keeps every "
         "cell)"},
        {{"--csv", "huge.max"}, "huge.max: line 2: cell 1 is beyond the range of a number"},
        {{"big.max"},
         "big.max: the cell at stride 1, 0.5 K is 1e+300, too large to draw (--csv keeps every "
         "cell)"},
        {{"--csv", "label.max"},
         "label.max: the working-set label \"99999999999999999999 M\" is no power of two of bytes"},
        {{"--fit", "fit.txt"}, "fit.txt: a count is 1e+308, too large to draw"},
        {{"none.lat"},
         "none.lat: no cell holds a measured latency, above 0.00 (--csv keeps every cell)"},
        // No load takes a negative time, whichever picture it is drawn in.
        {{"negative.lat"},
         "negative.lat: the cell at stride 64, 1 K is -3.00, not a time (--csv keeps every cell)"},
        {{"--lines", "negative.lat"},
         "negative.lat: the cell at stride 64, 1 K is -3.00, not a time (--csv keeps every cell)"},
    };
    // Each case runs with -o out in front. All are refused with status 2, a single line and no
    // output file.
    for (const auto &c : cases) {
        std::vector<std::string> args = {"-o", "out"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = tideplot(args, dir);
        EXPECT_EQ(o.status, 2) << c.err;
        EXPECT_EQ(o.err, "tideplot: " + c.err + "\n");
        EXPECT_FALSE(exists(dir.file("out"))) << c.err;
    }
    // The CSV keeps what a picture cannot show.
    const Outcome o = tideplot({"--csv", "nan.max"}, dir);
    EXPECT_EQ(o.status, 0) << o.err;
    // The CSV keeps "nan" and "-nan" as the file wrote them.
    EXPECT_EQ(o.out, "bytes,stride,mbps\n512,1,nan\n1024,1,-nan\n");
}

TEST(Tideplot, PipesAndLinksAreReadAndAFifoWithoutWriterDoesNotBlock) {
    TempDir dir;
    dir.write("chart.m0.p1.max", small_table);
    const std::string csv = "bytes,stride,mbps\n512,1,1.00\n1024,1,2.00\n";
    Outcome o = tideplot({"--csv", "/dev/stdin"}, dir, small_table);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, csv);
    // bash's <(...) passes a /dev/fd name of a pipe, which is not a regular file but is accepted.
    // /bin/bash is named because a plain /bin/sh may lack process substitution.
    o = support::run({"/bin/bash", "-c", "exec \"$0\" --csv <(cat chart.m0.p1.max)",
                      support::bin_path("tideplot")},
                     {.cwd = dir.path()});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, csv);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    // The fifo has no writer. The run must end on its own, refusing the empty input with status 2
    // instead of waiting for a writer.
    o = tideplot({"--csv", "fifo"}, dir);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "tideplot: fifo: empty: not a tidewell result table\n");
}

// The processes of a stand-in gnuplot that never finishes, and their end.
class Interrupted : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        dir_.write("chart.m0.p1.max", small_table);
        // The script starts a background sleep and writes its own pid and the sleep's to pids.tmp
        // one directory up. It then renames the file, so the reader sees gnuplot.pids only once it
        // is complete. `wait` keeps the shell alive as long as the sleep.
        ASSERT_EQ(mkdir(dir_.file("bin").c_str(), 0755), 0);
        // It runs in the scratch directory beside the output, and tells its pids above it.
        make_executable(dir_, "bin/gnuplot",
                        "#!/bin/sh\n"
                        "sleep 300 &\n"
                        "echo \"$$ $!\" > ../pids.tmp\n"
                        "mv ../pids.tmp ../gnuplot.pids\n"
                        "wait\n");
    }
    void TearDown() override {
        // Kills every recorded pid so a failing test leaves no 300-second sleep running. A kill of
        // a process that has ended only fails.
        for (const pid_t p : gnuplot_) {
            kill(p, SIGKILL);
        }
    }
    // Starts tideplot with the signal's action default (or ignored), waits until the
    // stand-in runs, sends the signal, then lets the stand-in go on; returns the status.
    int run_and_signal(int signal, bool ignored = false) {
        // With `ignored`, the signal is given to Job as one to ignore before tideplot starts. The
        // PATH puts the test's gnuplot first, and stderr goes into logs_ so that dir_'s listing
        // holds only what the run leaves.
        Job tideplot(
            support::bin_path("tideplot"), {"-o", "out.png", "chart.m0.p1.max"}, dir_,
            ignored ? std::vector<int>{signal} : std::vector<int>{},
            {.environment = std::vector<std::string>{"PATH=" + dir_.file("bin") + ":/usr/bin:/bin"},
             .err_file = logs_.file("tideplot.err")});
        if (!tideplot.await_file(dir_.file("gnuplot.pids"))) {
            // A negative pid sends the signal to the whole process group whose id is that pid.
            kill(-tideplot.pid(), SIGKILL);  // a run that hangs has failed already
            const int status = tideplot.wait();
            ADD_FAILURE() << "tideplot ended before gnuplot started, status " << status << ": "
                          << support::read_file(logs_.file("tideplot.err"));
            return status;
        }
        std::ifstream pids(dir_.file("gnuplot.pids"));
        for (pid_t p; pids >> p;) {
            gnuplot_.push_back(p);
        }
        // The signal goes to tideplot alone, not to gnuplot, so ending gnuplot's processes is left
        // to tideplot. In the ignored case the "go" file lets the waiting script write its picture
        // and finish.
        kill(tideplot.pid(), signal);
        if (ignored) {
            dir_.write("go", "");
        }
        return tideplot.wait();
    }
    // Gone, or a zombie that its new parent has yet to reap.
    static bool ended(pid_t p) {
        // /proc/PID/stat reads "pid (comm) state ...", and comm may itself hold ')', so the last
        // ')' is searched; the state is two characters past it. For "123 (sleep) Z ..." the ')' is
        // at index 10 and index 12 holds "Z". A file that cannot be read means the process is
        // gone.
        std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) {
            return true;
        }
        const auto close = line.rfind(')');
        return close != std::string::npos && line.substr(close + 2, 1) == "Z";
    }
    TempDir dir_;
    TempDir logs_;  // tideplot's standard error, out of the directory the test lists
    std::vector<pid_t> gnuplot_;
};

TEST_P(Interrupted, GnuplotEndsTheScratchGoesAndTheRunEndsByTheSignal) {
    // The run must end by the very signal it got. Both pids the script wrote, the shell and its
    // sleep, must end within 100 polls of 20 ms, about 2 seconds. Afterwards the directory may
    // hold neither out.png nor a scratch directory.
    const int status = run_and_signal(GetParam());
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << "status " << status;
    ASSERT_EQ(gnuplot_.size(), 2u);
    for (const pid_t p : gnuplot_) {
        bool gone = ended(p);
        for (int k = 0; k < 100 && !gone; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            gone = ended(p);
        }
        EXPECT_TRUE(gone) << "process " << p << " of gnuplot still runs";
    }
    EXPECT_EQ(files_in(dir_.path()),
              (std::vector<std::string>{"bin", "chart.m0.p1.max", "gnuplot.pids"}));
}

// A background job of a shell ignores SIGINT: tideplot must too (gnuplot, in a process group
// of its own, is out of the terminal's reach).
TEST_P(Interrupted, ASignalTheCallerIgnoresStaysIgnored) {
    // This script writes only its own pid and waits until run_and_signal creates ../go, then
    // writes a picture. An ignored signal must let the run finish with status 0 and publish
    // out.png.
    make_executable(dir_, "bin/gnuplot",
                    "#!/bin/sh\n"
                    "echo \"$$\" > ../pids.tmp\n"
                    "mv ../pids.tmp ../gnuplot.pids\n"
                    "while [ ! -e ../go ]; do sleep 0.02; done\n"
                    "printf '\\211PNG\\r\\n\\032\\n' > picture.png\n");
    const int status = run_and_signal(GetParam(), true);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(exists(dir_.file("out.png")));
}

std::vector<int> every_ending_signal() {
    std::vector<int> all;
    // Each signal groundwork::for_each_ending_signal reports becomes one instance of every
    // Interrupted test.
    groundwork::for_each_ending_signal([&](int s) { all.push_back(s); });
    return all;
}

// "INT", "QUIT", ..., and the real-time signals by their offset ("RTMIN_3").
std::string signal_name(int signal) {
    // gtest accepts only letters, digits and underscores in these names, so SIGRTMIN+3 becomes
    // "RTMIN_3". sigabbrev_np gives a name without the "SIG" prefix, and a null result falls back
    // to the number.
    if (signal >= SIGRTMIN && signal <= SIGRTMAX) {
        return signal == SIGRTMIN ? "RTMIN" : "RTMIN_" + std::to_string(signal - SIGRTMIN);
    }
    const char *name = sigabbrev_np(signal);
    return name != nullptr ? name : "SIGNAL_" + std::to_string(signal);
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::ValuesIn(every_ending_signal()),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return signal_name(info.param);
                         });

// A caller that ignores SIGCHLD hands that on to tideplot; the kernel then reaps gnuplot
// without a signal, and a wait for one would never end.
TEST(Tideplot, ACallerThatIgnoresChildSignalsGetsItsPicture) {
    TempDir dir;
    dir.write("chart.m0.p1.max", small_table);
    ASSERT_EQ(mkdir(dir.file("bin").c_str(), 0755), 0);
    make_executable(dir, "bin/gnuplot",
                    "#!/bin/sh\nprintf '\\211PNG\\r\\n\\032\\n' > picture.png\n");
    const std::string path = "PATH=" + dir.file("bin") + ":/usr/bin:/bin";
    // env's --ignore-signal=CHLD starts tideplot with SIGCHLD ignored, and --default-signal=CHLD
    // with its default action. The 60-second timeout turns a hang into timed_out rather than a
    // stuck test.
    for (const char *ignore : {"--ignore-signal=CHLD", "--default-signal=CHLD"}) {
        const Outcome o = support::run({"/usr/bin/env", ignore, path, support::bin_path("tideplot"),
                                        "-o", "out.png", "chart.m0.p1.max"},
                                       {.cwd = dir.path(), .timeout_seconds = 60});
        EXPECT_FALSE(o.timed_out) << ignore;
        EXPECT_EQ(o.status, 0) << ignore << ": " << o.err;
        // Bytes 1 to 3 of the published file read "PNG". The listing shows no scratch directory,
        // and out.png is removed so the second round starts from the same directory.
        EXPECT_EQ(support::read_file(dir.file("out.png")).substr(1, 3), "PNG") << ignore;
        EXPECT_EQ(files_in(dir.path()),
                  (std::vector<std::string>{"bin", "chart.m0.p1.max", "out.png"}));
        ASSERT_EQ(unlink(dir.file("out.png").c_str()), 0);
    }
}

// Past the file-size limit a write fails (SIGXFSZ is ignored from every program's start):
// the CSV is not published, its scratch directory goes, and the run says why.
TEST(Tideplot, AWriteBeyondTheFileSizeLimitLeavesNothingBehind) {
    TempDir dir;
    std::string big = "Load sum      0.5 K     1 K     2 K     4 K\n";
    for (int k = 0; k < 2000; ++k) {
        big += "       1   12345.67 2345.67  345.67   45.67\n";
    }
    // 2000 stride lines of 4 cells each make 8000 records. The limit of 100 blocks lies below that
    // CSV's size whether the shell counts blocks of 512 or 1024 bytes.
    dir.write("big.max", big);  // 8000 records, some 130 KiB of CSV
    const Outcome o =
        support::run({"/bin/sh", "-c", "ulimit -f 100; exec \"$0\" --csv -o out.csv big.max",
                      support::bin_path("tideplot")},
                     {.cwd = dir.path()});
    // The run must end by exit, not by SIGXFSZ, so the scratch directory can be removed and the
    // error reported.
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "tideplot: cannot write out.csv: File too large\n");
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"big.max"}));
}

}  // namespace

namespace {

// A .c2c is drawn as a heat map by itself, given as CSV, and has no levels.
TEST(Tideplot, ACoreToCoreTableIsAHeatMapAndCsvButHasNoLevels) {
    TempDir dir;
    // The "#" note line is skipped, and rows and columns are core numbers. The two 0.00 diagonal
    // cells give no CSV records, leaving 0 to 1 and then 1 to 0 in row order. With no --size the
    // picture is 700x700.
    dir.write("chart.m7.p2.c2c",
              "# the diagonal is not measured: 0.00\n"
              "Hand-over         0       1\n"
              "       0       0.00   41.20\n"
              "       1      40.95    0.00\n");
    dir.write("chart.m4.p1.lat", "Random lat    0.5 K     1 K\n       8       1.50    1.60\n");
    expect_picture(tideplot({"chart.m7.p2.c2c"}, dir), dir.file("chart.m7.p2.c2c.png"), {700, 700});
    expect_picture(tideplot({"--size", "400x300", "-o", "small.png", "chart.m7.p2.c2c"}, dir),
                   dir.file("small.png"), {400, 300});
    EXPECT_EQ(tideplot({"--csv", "chart.m7.p2.c2c"}, dir).out,
              "from,to,ns\n0,1,41.20\n1,0,40.95\n");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {{"--levels", "chart.m7.p2.c2c"},
         "tideplot: chart.m7.p2.c2c: a core-to-core table has no working sets, so no levels; "
         "--csv gives its figures\n"},
        {{"-o", "out.png", "chart.m7.p2.c2c", "chart.m4.p1.lat"},
         "tideplot: a core-to-core table (.c2c) is drawn by itself, one file at a time\n"},
    };
    for (const auto &c : refused) {
        const Outcome o = tideplot(c.args, dir);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, c.err);
        EXPECT_FALSE(exists(dir.file("out.png")));
    }
}

// The loaded-latency curves of two runs, with 4 KiB and huge pages, in one picture and as CSV.
TEST(Tideplot, CurvesAreWrittenAsCsvAndOverlaidInOnePicture) {
    TempDir dir;
    const std::string small = fixture_path("curve/small-pages/chart.m4.p2.curve"),
                      huge = fixture_path("curve/huge-pages/chart.m4.p2.curve");
    const std::string csv =
        "mbps,ns\n0.00,150.12\n3902.40,151.80\n7811.77,153.02\n11650.03,155.40\n15632.41,159.25\n";
    // --csv of one curve gives a "mbps,ns" header and one record per level, in the file's order.
    Outcome o = tideplot({"--csv", small}, dir);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, csv);
    // A curve is known by its heading, whatever its name.
    dir.write("renamed.txt", support::read_file(small));
    o = tideplot({"--csv", "renamed.txt"}, dir);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, csv);
    o = tideplot({"--csv", "-o", "curve.csv", "renamed.txt"}, dir);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(support::read_file(dir.file("curve.csv")), csv);

    // Two curves overlaid in one picture take the default 1200x700.
    expect_picture(tideplot({"-o", "load.png", small, huge}, dir), dir.file("load.png"),
                   {1200, 700});
    expect_picture(tideplot({"--size", "640x480", "renamed.txt"}, dir), dir.file("renamed.txt.png"),
                   {640, 480});
}

TEST(Tideplot, CurvesAreRefusedWithTablesAndWhereTheyHaveNoPlace) {
    TempDir dir;
    const std::string curve =
        support::read_file(fixture_path("curve/small-pages/chart.m4.p2.curve"));
    dir.write("chart.m4.p2.curve", curve);
    dir.write("chart.m4.p1.lat", "Random lat    0.5 K     1 K\n       8       1.50    1.60\n");
    dir.write(
        "chart.m7.p2.c2c",
        "Hand-over         0       1\n       0       0.00   41.20\n       1      40.95    0.00\n");
    // falling.curve goes from 9.00 down to 8.00 MB/s, and bare.curve has its heading but no
    // levels. typo.curve has "ms" where the heading needs "ns".
    dir.write("falling.curve",
              "Random lat  MB/s  ns\n  0.00  80.00\n  9.00  81.00\n  8.00  82.00\n");
    dir.write("bare.curve", "# pages 4K\nRandom lat  MB/s  ns\n");
    dir.write("typo.curve", "# pages 4K\nRandom lat  MB/s  ms\n  0.00  80.00\n");
    const std::string mixed =
        "tideplot: a loaded-latency curve (.curve) and a result table do not share a picture; "
        "draw each kind by itself\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"chart.m4.p2.curve", "chart.m4.p1.lat"}, mixed},
        {{"--lines", "chart.m4.p1.lat", "chart.m4.p2.curve"}, mixed},
        {{"chart.m7.p2.c2c", "chart.m4.p2.curve"}, mixed},
        {{"--levels", "chart.m4.p2.curve"},
         "tideplot: chart.m4.p2.curve: a loaded-latency curve has no working sets, so no levels; "
         "--csv gives its figures\n"},
        {{"--fit", "chart.m4.p2.curve"},
         "tideplot: chart.m4.p2.curve: a loaded-latency curve, not a cycles-per-element table; it "
         "is drawn without --fit\n"},
        {{"chart.m4.p2.curve", "falling.curve"},
         "tideplot: falling.curve: line 4: the loaders' 8.00 MB/s come after 9.00 MB/s: tidewell "
         "writes the levels in increasing order of bandwidth\n"},
        {{"--csv", "bare.curve"}, "tideplot: bare.curve: the curve has no levels\n"},
        // Named as a curve, it is read as one, and its heading is what is wrong.
        {{"--csv", "typo.curve"},
         "tideplot: typo.curve: line 2 is not the heading of a loaded-latency curve (a test's "
         "label, then \"MB/s\" and \"ns\")\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.args;
        // Every case but --levels gets -o out.png in front, because --levels refuses -o with a
        // message of its own. All must fail with status 2, one line on stderr, nothing on stdout
        // and no out.png.
        if (c.args[0] != "--levels") {
            args.insert(args.begin(), {"-o", "out.png"});
        }
        const Outcome o = tideplot(args, dir);
        EXPECT_EQ(o.status, 2) << c.err;
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.out, "");
        EXPECT_FALSE(exists(dir.file("out.png"))) << c.err;
    }
}

// A gnuplot that keeps the script it is given and draws a PNG of nothing: what the program
// asks gnuplot to draw, as it runs.
TEST(Tideplot, TheScriptSaysWhatThePictureShows) {
    TempDir dir;
    ASSERT_EQ(support::run({"mkdir", dir.file("bin")}).status, 0);
    // The script copies its first argument, the script file tideplot passes, to seen.gp in dir,
    // then writes picture.png so the run succeeds. /bin/cp is named in full because only bin is on
    // PATH.
    dir.write("bin/gnuplot", "#!/bin/sh\n/bin/cp \"$1\" '" + dir.file("seen.gp") +
                                 "'\nprintf '\\211PNG\\r\\n\\032\\n' > picture.png\n");
    ASSERT_EQ(support::run({"chmod", "+x", dir.file("bin/gnuplot")}).status, 0);
    const std::string table = "Load sum      0.5 K     1 K\n       1     100.00   90.00\n";
    dir.write("chart.m0.p1.max", table);
    dir.write("chart.m0.p2.sum", table);
    dir.write("chart.m4.p2.curve",
              support::read_file(fixture_path("curve/small-pages/chart.m4.p2.curve")));
    const struct {
        std::vector<std::string> files;
        std::vector<std::string> said;
    } cases[] = {
        {{"chart.m0.p1.max"}, {"'maximum bandwidth (MB/s)'"}},
        {{"chart.m0.p2.sum"}, {"'total bandwidth (MB/s)'", "'Load sum, total of 2 processes'"}},
        {{"chart.m0.p1.max", "chart.m0.p2.sum"},
         {"title 'maximum and total bandwidth (MB/s) over working set and stride'"}},
        {{"chart.m4.p2.curve"},
         {"set title 'latency under load", "set xrange [0:*]\n",
          "title 'Random lat, one chase, 1 loader, pages 4K, working set 32 M'\n"}},
    };
    // Each case's picture must be made from a script holding every listed text. The cases are one
    // max table, one sum table with its process count, both together, and a curve with its axis
    // range and title.
    for (const auto &c : cases) {
        std::vector<std::string> args = {"-o", "out.png"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const Outcome o = tideplot_with_path(dir.file("bin"), args, dir);
        ASSERT_EQ(o.status, 0) << o.err;
        const std::string script = support::read_file(dir.file("seen.gp"));
        ASSERT_EQ(unlink(dir.file("seen.gp").c_str()), 0);  // the next case's, not this one's
        for (const std::string &text : c.said) {
            EXPECT_NE(script.find(text), std::string::npos) << text << " not in\n" << script;
        }
    }
}

}  // namespace
