// The bandwidth reference's scan of call lengths, run as a user runs it: one line per working
// set and length, the lengths doubling from one pass, and the scan refused beside the sweep
// model. Rates are not judged here: tests do not time things.
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program.h"

namespace {

support::Outcome reference(const std::vector<std::string> &args) {
    std::vector<std::string> argv{BENCH_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return support::run(argv);
}

TEST(BandwidthReference, ScansCallLengthsDoublingFromOnePassPerSet) {
    // -C: no busy core first and no clock measured, so that the run is short.
    const support::Outcome run =
        reference({"-X", "-C", "-s", "1", "-t", "0", "-d", "0.05", "16384", "32768"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> out = support::lines(run.out);
    ASSERT_GE(out.size(), 3u) << run.out;
    EXPECT_EQ(out.front().rfind("# vectors ", 0), 0u) << out.front();
    EXPECT_EQ(out.back().rfind("# samples set aside", 0), 0u) << out.back();
    const std::regex line(R"(([0-9]+)\t([0-9]+)\t[0-9]+\.[0-9]{2}\t[0-9]+\.[0-9]{2})");
    std::vector<long> sets;
    long expected_passes = 0;
    for (std::size_t k = 1; k + 1 < out.size(); ++k) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(out[k], m, line)) << out[k];
        const long bytes = std::atol(m[1].str().c_str());
        const long passes = std::atol(m[2].str().c_str());
        if (sets.empty() || sets.back() != bytes) {
            sets.push_back(bytes);
            expected_passes = 1;
        }
        EXPECT_EQ(passes, expected_passes) << out[k];
        expected_passes *= 2;
    }
    EXPECT_EQ(sets, (std::vector<long>{16384, 32768}));
}

TEST(BandwidthReference, RefusesTheScanBesideTheSweepModel) {
    const support::Outcome run = reference({"-M", "-X", "16384"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(support::lines(run.err).at(0).rfind(std::string("usage: ") + BENCH_PROGRAM, 0), 0u)
        << run.err;
}

}  // namespace
