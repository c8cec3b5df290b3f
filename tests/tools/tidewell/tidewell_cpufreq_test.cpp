// The clock rate from cpuinfo-style text, and the measured fallback when the text has
// no rate where it is looked for.
#include "cpufreq.h"

#include <string>

#include <gtest/gtest.h>

#include "program.h"

namespace {

constexpr const char *head =
    "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n"
    "model name\t: Intel(R) Xeon(R) CPU\nstepping\t: 7\nmicrocode\t: 0xffffffff\n";

// Padding of `n` bytes made of whole lines, so that the entry lands where wanted.
std::string padding(std::size_t n) {
    std::string text;
    while (text.size() + 20 <= n) {
        text += "flags\t\t: fpu vme\n";  // 17 bytes
    }
    text += std::string(n - text.size() - 1, 'x') + "\n";
    return text;
}

struct ReadCase {
    std::string name;
    std::string text;
    double rate;
};

TEST(TidewellClockRate, ReadFromTheFrontOfTheFile) {
    const std::string key = "cpu MHz\t\t:";
    const ReadCase cases[] = {
        {"plain", std::string(head) + "cpu MHz\t\t: 2096.060\ncache size\t: 36608 KB\n", 2096.06},
        {"blanks before the number", "cpu MHz\t\t:    1500\n", 1500},
        {"no number", "cpu MHz\t\t: unknown\n", 0},
        // The key's last byte is byte 512: found, and nothing after it was read.
        {"key ends the read", padding(512 - key.size()) + key + " 3000.0\n", 0},
        {"number cut by the read", padding(512 - key.size() - 3) + key + " 3000.0\n", 30},
    };
    support::TempDir dir;
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(tidewell::cpu_frequency_from(dir.write("cpuinfo", c.text).c_str()),
                         c.rate);
    }
}

TEST(TidewellClockRate, MeasuredWhenTheFileHasNoRateInItsFirst512Bytes) {
    const std::string key = "cpu MHz\t\t:";
    support::TempDir dir;
    const std::string cases[] = {
        padding(512 - key.size() + 1) + key + " 3000.0\n",  // the key straddles the limit
        padding(600) + key + " 3000.0\n",
        "cpu MHz : 3000.0\n",  // blanks where the tabs belong
    };
    for (const std::string &text : cases) {
        const double rate = tidewell::cpu_frequency_from(dir.write("cpuinfo", text).c_str());
        // Not a number from the text: the counter's rate, of a real processor.
        EXPECT_GT(rate, 100);
        EXPECT_LT(rate, 20000);
        EXPECT_NE(rate, 3000.0);
    }
    const double missing = tidewell::cpu_frequency_from(dir.file("absent").c_str());
    EXPECT_GT(missing, 100);
    EXPECT_LT(missing, 20000);
}

}  // namespace
