// The reader of tidewell's loaded-latency curve, its CSV, its line's name and its picture,
// in-process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "curve.h"
#include "pictures.h"
#include "program.h"
#include "test_table.h"  // tidewell's

namespace {

using namespace tideplot;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A curve as tidewell writes it: its notes, the heading and a line per level, in the formats
// of tidewell's table.
std::string curve_file(const std::vector<std::string> &notes, const char *label,
                       const std::vector<std::pair<double, double>> &levels) {
    // Each note becomes a "# " line ahead of the heading, the only place the reader takes a note;
    // a "#" line after the heading is split into fields and refused.
    std::string text;
    for (const std::string &note : notes) {
        text += "# " + note + "\n";
    }
    char buf[128];
    // The heading and level lines use the format strings of tidewell's table, so a change to those
    // formats changes these inputs with them.
    std::snprintf(buf, sizeof buf, tidewell::curve_heading, label);
    text += buf;
    for (const auto &[mbps, ns] : levels) {
        std::snprintf(buf, sizeof buf, tidewell::curve_line, mbps, ns);
        text += buf;
    }
    return text;
}

// Fixtures are read from the source tree, so the tests do not depend on the directory they run
// from.
std::string fixture_text(const std::string &name) {
    return support::read_file(support::source_path("tests/tools/tideplot/fixtures/" + name));
}

// Both fixtures are named m4.p2, which curve_title reads as two processes: one chase and one
// loader.
const char *const small_pages = "curve/small-pages/chart.m4.p2.curve";
const char *const huge_pages = "curve/huge-pages/chart.m4.p2.curve";

// Each level's kept text is compared, not its parsed doubles, so a change in what is written back
// cannot hide behind equal numbers.
std::vector<std::string> texts_of(const Curve &c) {
    std::vector<std::string> out;
    for (const CurveLevel &level : c.levels) {
        out.push_back(level.mbps_text + " " + level.ns_text);
    }
    return out;
}

TEST(Curve, TidewellsFileIsReadWithItsNotesAndEveryLevel) {
    const std::string text = fixture_text(small_pages);
    ASSERT_TRUE(is_curve(text));
    const CurveReading r = parse_curve(text);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.curve.test, "Random lat");
    ASSERT_EQ(r.curve.notes.size(), 7u);
    EXPECT_EQ(r.curve.notes[2], "pages 4K");
    EXPECT_EQ(r.curve.notes[6], "working set 32 M");
    EXPECT_THAT(texts_of(r.curve), ElementsAre("0.00 150.12", "3902.40 151.80", "7811.77 153.02",
                                               "11650.03 155.40", "15632.41 159.25"));
    ASSERT_EQ(r.curve.levels.size(), 5u);
    // Exact equality holds because the text "15632.41" and the literal parse to the same double.
    EXPECT_EQ(r.curve.levels[4].mbps, 15632.41);
    EXPECT_EQ(r.curve.levels[4].ns, 159.25);
}

TEST(Curve, EveryFormOfAGoodCurveIsRead) {
    const struct {
        const char *name;
        std::string text;
        std::vector<std::string> levels;
    } cases[] = {
        {"the formats of tidewell's table, figures as wide as they come",
         curve_file({"pages 2M"}, "Stride lat ", {{0, 1.5}, {123456789012.25, 98765.5}}),
         {"0.00 1.50", "123456789012.25 98765.50"}},
        {"one level, no notes", curve_file({}, "Paged lat  ", {{0, 80}}), {"0.00 80.00"}},
        // Two levels that move the same, as rounded, and a chase that took no measurable time.
        {"equal bandwidths and a time of 0",
         curve_file({}, "Random lat ", {{10, 0}, {10, 5}}),
         {"10.00 0.00", "10.00 5.00"}},
        {"line ends of CR LF, blank lines and tabs",
         "# pages 4K\r\n\r\nRandom lat\tMB/s\tns\r\n\t1.00\t2.00\r\n\r\n   3.00   4.00\r\n",
         {"1.00 2.00", "3.00 4.00"}},
        // A label tidewell's table does not hold (an older or newer tidewell's) is kept.
        {"a label of another test", "Chase 2  MB/s  ns\n  1.00  2.00\n", {"1.00 2.00"}},
    };
    // SCOPED_TRACE names the case in any failure inside the loop.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(is_curve(c.text));
        const CurveReading r = parse_curve(c.text);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(texts_of(r.curve), c.levels);
    }
    // The test's label is the heading's text before "MB/s", with its trailing spaces dropped:
    // "Chase 2  MB/s  ns" gives "Chase 2".
    EXPECT_EQ(parse_curve("Chase 2  MB/s  ns\n  1.00  2.00\n").curve.test, "Chase 2");
}

// A table and anything else is no curve, whatever the file is called; a curve whose lines
// are wrong is one, refused with the line and the reason.
TEST(Curve, OnlyTheHeadingOfACurveMakesACurve) {
    // The first two texts are tidewell's other tables, a latency table and a hand-over table. The
    // last is a heading with no levels: is_curve accepts it, and parse_curve refuses it later.
    const std::pair<const char *, bool> cases[] = {
        {"Random lat    0.5 K     1 K\n       8       1.50    1.60\n", false},
        {"Hand-over         0       1\n       0       0.00   41.20\n", false},
        {"       MB/s         ns\n  1.00  2.00\n", false},  // no label
        {"Random lat   ns   MB/s\n  1.00  2.00\n", false},  // the columns the wrong way round
        {"", false},
        {"# only a note\n", false},
        {"# a note\n\nRandom lat  MB/s  ns\n", true},
    };
    for (const auto &[text, curve] : cases) {
        EXPECT_EQ(is_curve(text), curve) << text;
    }
}

TEST(Curve, WhatTidewellDoesNotWriteIsRefusedWithTheLineAndTheReason) {
    const std::string heading = "# pages 4K\nRandom lat         MB/s         ns\n";
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "empty: not a loaded-latency curve"},
        {"# pages 4K\n", "empty: not a loaded-latency curve"},
        {heading, "the curve has no levels"},
        {heading + "\n  \n", "the curve has no levels"},
        {"# pages 4K\nRandom lat  GB/s  ns\n  1.00  2.00\n",
         "line 2 is not the heading of a loaded-latency curve (a test's label, then \"MB/s\" and "
         "\"ns\")"},
        {heading + "   1.00   2.00x\n", "line 3: \"2.00x\" is no number"},
        {heading + "   1,00   2.00\n", "line 3: \"1,00\" is no number"},
        {heading + "   +1.00   2.00\n", "line 3: \"+1.00\" is no number"},
        {heading + "   1e999   2.00\n", "line 3: \"1e999\" is no number"},
        {heading + "   1.00   2.00   3.00\n",
         "line 3: has 3 fields for two, the loaders' MB/s and the chase's ns"},
        {heading + "   1.00\n",
         "line 3: has 1 fields for two, the loaders' MB/s and the chase's ns"},
        // A note belongs before the heading.
        {heading + "   1.00   2.00\n# pinned no\n",
         "line 4: has 3 fields for two, the loaders' MB/s and the chase's ns"},
        {heading + "   1.00  -0.50\n", "line 3: the chase's -0.50 ns per load is no time"},
        {heading + "   1.00    inf\n", "line 3: the chase's inf ns per load is no time"},
        {heading + "   1.00   -nan\n", "line 3: the chase's -nan ns per load is no time"},
        {heading + "   1.00    nan\n", "line 3: the chase's nan ns per load is no time"},
        {heading + "  -1.00   2.00\n", "line 3: the loaders' bandwidth -1.00 MB/s is no bandwidth"},
        {heading + "    inf   2.00\n", "line 3: the loaders' bandwidth inf MB/s is no bandwidth"},
        {heading + "   0.00   1.00\n   9.00   2.00\n   8.99   3.00\n",
         "line 5: the loaders' 8.99 MB/s come after 9.00 MB/s: tidewell writes the levels in "
         "increasing order of bandwidth"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_curve(c.text).error, c.error);
    }
}

TEST(Curve, LevelsBeyondTheLimitAreRefusedAsTheyAreRead) {
    std::string text = "Random lat  MB/s  ns\n";
    // k runs through largest_levels inclusive, one level more than the reader allows; the
    // bandwidths rise, so only the count can trip.
    for (std::size_t k = 0; k <= largest_levels; ++k) {
        text += std::to_string(k) + ".00 1.00\n";
    }
    EXPECT_EQ(parse_curve(text).error, "more than 4096 levels, far more than tidewell writes");
    // Cutting at the line "4096.00" leaves levels 0 through 4095, 4096 of them, and that text is
    // accepted.
    text.resize(text.rfind("4096.00"));
    EXPECT_EQ(parse_curve(text).error, "");
}

TEST(Curve, CsvRepeatsEveryLevelAsTheFileWritesIt) {
    const CurveReading r = parse_curve(fixture_text(small_pages));
    ASSERT_EQ(r.error, "");
    // The CSV repeats each level's text as read, with "0.00" kept, rather than reformatting the
    // doubles.
    EXPECT_EQ(curve_csv(r.curve),
              "mbps,ns\n"
              "0.00,150.12\n"
              "3902.40,151.80\n"
              "7811.77,153.02\n"
              "11650.03,155.40\n"
              "15632.41,159.25\n");
}

TEST(Curve, ALinesNameSaysTheTestTheProcessesThePagesAndTheWorkingSet) {
    const Curve curve = parse_curve(fixture_text(small_pages)).curve;
    // The name's p2 gives "one chase, 1 loader"; of the notes, only the pages and the working set
    // are named.
    EXPECT_EQ(curve_title(curve, "run/chart.m4.p2.curve"),
              "Random lat, one chase, 1 loader, pages 4K, working set 32 M");
    // A renamed file keeps what its notes say.
    EXPECT_EQ(curve_title(curve, "mine.curve"), "Random lat, pages 4K, working set 32 M");
    // Without the note of the loaders, the name's count is one chase and the rest loaders.
    const Curve bare = parse_curve(curve_file({}, "Paged lat  ", {{0, 80}})).curve;
    // p4 is four processes: one chase and 4 − 1 = 3 loaders.
    EXPECT_EQ(curve_title(bare, "chart.m5.p4.curve"), "Paged lat, one chase, 3 loaders");
}

TEST(CurvePicture, CurvesOverlayAsLinesOfNanosecondsOverGigabytesPerSecond) {
    const Curve small = parse_curve(fixture_text(small_pages)).curve;
    const Curve huge = parse_curve(fixture_text(huge_pages)).curve;
    EXPECT_EQ(undrawable(small), "");
    // Data files are numbered curve1.dat, curve2.dat in the order the curves are given.
    const Plot p = curve_picture({{small, "4K"}, {huge, "2M"}}, {1200, 700});
    ASSERT_EQ(p.data.size(), 2u);
    EXPECT_EQ(p.data[0].first, "curve1.dat");
    // Bandwidth is drawn in GB/s, MB/s divided by 1000 (3902.40 becomes 3.9024), with trailing
    // zeros dropped.
    EXPECT_EQ(p.data[0].second,
              "0 150.12\n3.9024 151.8\n7.81177 153.02\n11.65003 155.4\n15.63241 159.25\n");
    EXPECT_THAT(p.script, HasSubstr("set terminal pngcairo size 1200,700"));
    EXPECT_THAT(p.script, HasSubstr("set title 'latency under load"));
    EXPECT_THAT(p.script, HasSubstr("set xlabel 'the loaders'' bandwidth in total (GB/s)'\n"));
    EXPECT_THAT(p.script, HasSubstr("set ylabel 'the chase''s nanoseconds per load'\n"));
    // x from no load, y from 0 to a tenth beyond the slowest chase of any curve.
    EXPECT_THAT(p.script, HasSubstr("set xrange [0:*]\n"));
    // 175.175 is 159.25 × 1.1, so no level of the 2 M curve is slower than 159.25 ns.
    EXPECT_THAT(p.script, HasSubstr("set yrange [0:175.175]\n"));
    // Each curve gets its own colour and point type and is titled by the name passed with it.
    EXPECT_THAT(p.script,
                HasSubstr("plot 'curve1.dat' using 1:2 with linespoints lw 2 ps 0.8 lc rgb "
                          "'#1f77b4' dt 1 pt 7 title '4K', 'curve2.dat' using 1:2 with linespoints "
                          "lw 2 ps 0.8 lc rgb '#d62728' dt 1 pt 5 title '2M'\n"));
}

TEST(CurvePicture, ACurveWithoutLoadOrTimeStillHasAxesAndHugeFiguresAreRefused) {
    const Curve idle = parse_curve(curve_file({}, "Random lat ", {{0, 0}})).curve;
    const Plot p = curve_picture({{idle, "idle"}}, {800, 600});
    // With every level at 0 both ranges would be [0:0]; each is widened to [0:1] instead.
    EXPECT_THAT(p.script, HasSubstr("set xrange [0:1]\n"));
    EXPECT_THAT(p.script, HasSubstr("set yrange [0:1]\n"));
    EXPECT_THAT(p.script, Not(HasSubstr("[0:0]")));

    // 1e300 is within a double's range, so parse_curve reads it; only undrawable refuses it,
    // quoting the text and its %g form.
    const Curve slow = parse_curve("Random lat  MB/s  ns\n  1.00  1e300\n").curve;
    EXPECT_EQ(undrawable(slow),
              "the time 1e300 ns is 1e+300, too large to draw (--csv keeps "
              "every level)");
    const Curve fast = parse_curve("Random lat  MB/s  ns\n  1e20  2.00\n").curve;
    EXPECT_EQ(undrawable(fast),
              "the bandwidth 1e20 MB/s is 1e+20, too large to draw (--csv keeps "
              "every level)");
}

}  // namespace
