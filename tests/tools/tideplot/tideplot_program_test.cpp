// tideplot as a user runs it: on result files of real tidewell runs and on tables written
// here, with gnuplot from PATH, a gnuplot that fails, and none at all.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program.h"

namespace {

using support::Outcome;
using support::TempDir;

constexpr const char *usage_lines =
    "usage: tideplot [-o OUT.png] [--size WxH] [--lines] RESULT-FILE...\n"
    "       tideplot --csv [-o OUT.csv] RESULT-FILE\n"
    "       tideplot --fit [-o OUT.png] [--size WxH] [TABLE-FILE | -]\n";

Outcome tideplot(const std::vector<std::string> &args, const TempDir &dir,
                 const std::string &input = {}) {
    return support::run_program("tideplot", args, {.input = input, .cwd = dir.path()});
}

// tideplot with PATH set to `path` only, so that the gnuplot it finds is the test's.
Outcome tideplot_with_path(const std::string &path, const std::vector<std::string> &args,
                           const TempDir &dir) {
    std::vector<std::string> argv = {"/usr/bin/env", "PATH=" + path, support::bin_path("tideplot")};
    argv.insert(argv.end(), args.begin(), args.end());
    return support::run(argv, {.cwd = dir.path()});
}

std::vector<std::string> files_in(const std::string &path) {
    std::vector<std::string> names;
    if (DIR *d = opendir(path.c_str())) {
        while (const dirent *e = readdir(d)) {
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") {
                names.push_back(e->d_name);
            }
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

struct PngSize {
    unsigned width = 0, height = 0;
    bool operator==(const PngSize &) const = default;
};

// The width and height of a PNG file's header chunk; 0 x 0 when the file is not a PNG.
PngSize png_size(const std::string &path) {
    const std::string data = support::read_file(path);
    const std::string signature = "\x89PNG\r\n\x1a\n";
    if (data.size() < 24 || data.compare(0, 8, signature) != 0 ||
        data.compare(12, 4, "IHDR") != 0) {
        return {};
    }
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

// Runs the native tidewell in the directory; its result files stay there.
void run_tidewell(const TempDir &dir, const std::vector<std::string> &args) {
    std::vector<std::string> argv = {support::bin_path("x86_64/tidewell")};
    argv.insert(argv.end(), args.begin(), args.end());
    const Outcome o = support::run(argv, {.cwd = dir.path()});
    ASSERT_EQ(o.status, 0) << o.out << o.err;
}

// What a picture-making run must leave: status 0, nothing on stderr, the PNG at its size,
// and no scratch directory beside it.
void expect_picture(const Outcome &o, const std::string &png, PngSize size) {
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(png_size(png), size);
    for (const std::string &name : files_in(png.substr(0, png.find_last_of('/')))) {
        EXPECT_NE(name.rfind(".tideplot-", 0), 0u) << name << " left behind";
    }
}

TEST(Tideplot, PicturesOfARealRunAreMadeAtTheAskedSize) {
    TempDir dir;
    run_tidewell(dir, {"-m", "0", "-c", "1", "-p", "1", "-s", "2", "-n", "8", "-r", "6"});
    const std::string chart = dir.file("chart.m0.p1.max");
    ASSERT_TRUE(exists(chart));
    expect_picture(tideplot({"-o", "small.png", "--size", "640x480", chart}, dir),
                   dir.file("small.png"), {640, 480});
    // Without -o the picture goes beside the file, at the default size.
    expect_picture(tideplot({"chart.m0.p1.max"}, dir), dir.file("chart.m0.p1.max.png"),
                   {1600, 700});
}

TEST(Tideplot, TheFourTestsOfOneRunGoIntoOnePictureOrOneLineChart) {
    TempDir dir;
    run_tidewell(dir, {"-m", "9", "-c", "1", "-p", "2", "-s", "3", "-n", "9", "-r", "6"});
    const std::vector<std::string> charts = {"chart.m0.p2.max", "chart.m1.p2.max",
                                             "chart.m2.p2.max", "chart.m3.p2.max"};
    std::vector<std::string> args = {"-o", "all.png", "--size", "1000x900"};
    args.insert(args.end(), charts.begin(), charts.end());
    expect_picture(tideplot(args, dir), dir.file("all.png"), {1000, 900});
    args = {"--lines", "-o", "lines.png", "--size", "900x500"};
    args.insert(args.end(), charts.begin(), charts.end());
    expect_picture(tideplot(args, dir), dir.file("lines.png"), {900, 500});
}

TEST(Tideplot, CsvOfARealRunRepeatsEveryFigureOfTheFile) {
    TempDir dir;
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
    EXPECT_EQ(support::read_file(dir.file("table.csv")), o.out);
}

TEST(Tideplot, AWrittenTableWithRunTogetherCellsAndOneRowIsDrawn) {
    TempDir dir;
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
    const std::string table =
        "Cnt\t0\t300\t1000\t650\t480\n"
        "Cycs.\t\t1540.00\t5040.00\t3990.00\t2440.00\n"
        "Interp.\t40.00\t1540.00\t5040.00\t3290.00\t2440.00\n"
        "elemcost\t5.00\tovhd\t40.00\tavgerr\t0.053\tmaxerr\t0.213\n";
    dir.write("fit.txt", table);
    expect_picture(tideplot({"--fit", "--size", "700x500", "fit.txt"}, dir),
                   dir.file("fit.txt.png"), {700, 500});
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
    ASSERT_EQ(support::run({"ln", "-s", "short.max", dir.file("link.max")}).status, 0);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"missing.max"}, "tideplot: missing.max: No such file or directory\n"},
        {{"folder"}, "tideplot: folder: not a regular file\n"},
        {{"link.max"}, "tideplot: link.max: a symbolic link; name the file itself\n"},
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
    };
    for (const auto &c : cases) {
        const Outcome o = tideplot(c.args, dir);
        EXPECT_EQ(o.status, 2) << c.reason;
        EXPECT_EQ(o.err, "tideplot: " + c.reason + "\n" + usage_lines);
    }
    const Outcome help = tideplot({"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usage_lines);
}

class WithoutGnuplot : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_.write("chart.m0.p1.max",
                   "Load sum      0.5 K     1 K\n"
                   "       1       1.00    2.00\n");
        // An earlier picture that a failed run must leave as it was.
        dir_.write("out.png", "old picture");
    }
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
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err,
              "tideplot: cannot run gnuplot: No such file or directory (it comes with the package "
              "gnuplot-nox)\n");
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
    Outcome o = tideplot({"-o", "nowhere/out.png", "chart.m0.p1.max"}, dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "tideplot: cannot write nowhere/out.png: No such file or directory\n");
    ASSERT_EQ(support::run({"mkdir", dir.file("taken.png")}).status, 0);
    dir.write("taken.png/inside", "x");
    o = tideplot({"-o", "taken.png", "chart.m0.p1.max"}, dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "tideplot: cannot write taken.png: Is a directory\n");
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"chart.m0.p1.max", "taken.png"}));
}

}  // namespace
