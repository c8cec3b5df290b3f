#include "program.h"

#include <gtest/gtest.h>

namespace {

using support::run;

class Installed : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        prefix_ = new support::TempDir;
        support::Outcome o = run(
            {TOOLKIT_CMAKE_COMMAND, "--install", TOOLKIT_BUILD_DIR, "--prefix", prefix_->path()});
        ASSERT_EQ(o.status, 0) << o.out << o.err;
    }
    static void TearDownTestSuite() {
        delete prefix_;
        prefix_ = nullptr;
    }
    static support::TempDir *prefix_;
};
support::TempDir *Installed::prefix_ = nullptr;

constexpr const char *expected_output = "slope 2.0 intercept 1.0 counted yes\n";

TEST_F(Installed, HeadersLibrariesAndObjectsAreInPlace) {
    for (const char *file :
         {"include/groundwork/sturdy.h", "include/groundwork/clock.h",
          "include/groundwork/bestofk.h", "include/groundwork/linefit.h",
          "include/groundwork/elemcost.h", "lib/libsturdy.a", "lib/libclock.a", "lib/libbestofk.a",
          "lib/liblinefit.a", "lib/libelemcost.a", "lib/netsnippets.o", "lib/pkgconfig/sturdy.pc",
          "lib/cmake/groundwork/groundworkConfig.cmake", "bin/branchcost"}) {
        EXPECT_EQ(run({"test", "-e", prefix_->file(file)}).status, 0) << file << " missing";
    }
}

TEST_F(Installed, FoundThroughCMakePackageFiles) {
    support::TempDir build;
    support::Outcome configure =
        run({TOOLKIT_CMAKE_COMMAND, "-S", support::source_path("tests/install/consumer"), "-B",
             build.path(), "-DCMAKE_PREFIX_PATH=" + prefix_->path()});
    ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
    support::Outcome compile = run({TOOLKIT_CMAKE_COMMAND, "--build", build.path()});
    ASSERT_EQ(compile.status, 0) << compile.out << compile.err;
    EXPECT_EQ(run({build.file("consumer")}).out, expected_output);
}

TEST_F(Installed, FoundThroughPkgConfig) {
    support::TempDir build;
    std::string program = build.file("consumer");
    std::string command = "cc " + support::source_path("tests/install/consumer/consumer.c") +
                          " -o " + program +
                          " $(pkg-config --cflags --libs --static elemcost sturdy) -lm";
    support::Outcome compile =
        run({"/bin/sh", "-c",
             "export PKG_CONFIG_PATH=" + prefix_->path() + "/lib/pkgconfig; " + command});
    ASSERT_EQ(compile.status, 0) << command << "\n" << compile.err;
    EXPECT_EQ(run({program}).out, expected_output);
}

}  // namespace
