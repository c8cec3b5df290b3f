// The page sizes and the transparent huge page mode, from fake kernel descriptions and from
// this machine's, which the test reads on its own.
#include "pages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program.h"

namespace {

namespace platform = groundwork::platform;

// A fake /sys/kernel/mm with the given hugepages-* folders and THP "enabled" line
// (none when empty).
std::string fake_mm(const support::TempDir &dir, const std::vector<std::string> &huge,
                    const std::string &enabled) {
    mkdir(dir.file("hugepages").c_str(), 0700);
    for (const std::string &name : huge) {
        mkdir(dir.file("hugepages/" + name).c_str(), 0700);
    }
    if (!enabled.empty()) {
        mkdir(dir.file("transparent_hugepage").c_str(), 0700);
        dir.write("transparent_hugepage/enabled", enabled + "\n");
    }
    return dir.path();
}

TEST(PageFacts, HugePageSizesAndTheTransparentMode) {
    struct Case {
        const char *name;
        std::vector<std::string> huge;
        std::string enabled;
        std::vector<std::int64_t> sizes;
        std::string mode;
    };
    // A size spelled twice is one size.
    const Case cases[] = {
        {"a usual machine",
         {"hugepages-1048576kB", "hugepages-2048kB"},
         "always [madvise] never",
         {2 << 20, 1 << 30},
         "madvise"},
        {"always", {"hugepages-2048kB"}, "[always] madvise never", {2 << 20}, "always"},
        {"never, and no huge pages", {}, "always madvise [never]", {}, "never"},
        {"no transparent huge pages at all", {}, "", {}, ""},
        {"names that are no size",
         {"hugepages-kB", "hugepages-2048", "hugepages-x2048kB", "hugepages-0kB", "other-2048kB"},
         "always madvise never",
         {},
         ""},
        {"a mode the toolkit does not know", {}, "always [sometimes] never", {}, ""},
        {"one size in two folders",
         {"hugepages-2048kB", "hugepages-02048kB", "hugepages--2048kB", "hugepages-+2048kB"},
         "always madvise [never]",
         {2 << 20},
         "never"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        support::TempDir dir;
        const auto facts = platform::page_facts::read(fake_mm(dir, c.huge, c.enabled), 4096);
        EXPECT_EQ(facts.base_bytes, 4096);
        EXPECT_EQ(facts.huge_bytes, c.sizes);
        EXPECT_TRUE(facts.huge_known);
        EXPECT_EQ(facts.transparent_mode, c.mode);
    }
}

// A kernel that hides its description says nothing: no huge pages is then not a fact.
TEST(PageFacts, AHiddenDescriptionIsUnknownNotEmpty) {
    support::TempDir dir;
    const auto facts = platform::page_facts::read(dir.file("absent"), -1);
    EXPECT_EQ(facts.base_bytes, 0);
    EXPECT_FALSE(facts.huge_known);
    EXPECT_TRUE(facts.huge_bytes.empty());
    EXPECT_EQ(facts.transparent_mode, "");
}

TEST(PageFacts, ThisMachinesAsItsFilesSayThem) {
    const platform::page_facts &facts = platform::page_facts::get();
    EXPECT_EQ(facts.base_bytes, sysconf(_SC_PAGESIZE));
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    if (!std::getline(in, line)) {
        EXPECT_EQ(facts.transparent_mode, "");
        return;
    }
    EXPECT_NE(facts.transparent_mode, "");
    EXPECT_NE(line.find("[" + facts.transparent_mode + "]"), std::string::npos) << line;
}

}  // namespace
