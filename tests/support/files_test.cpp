/*
 * Checks the file-system helpers: files_in on a fresh TempDir, an empty subdirectory and a missing
 * name; exists on a dangling link, a file and nothing; and open_descriptors counting up and down
 * around one open and close.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program.h"

namespace {

TEST(Files, ListsEveryNameSortedWithHiddenOnesButNotTheDots) {
    support::TempDir dir;
    dir.write("b", "");
    dir.write(".hidden", "");
    dir.write("a", "");
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    EXPECT_EQ(support::files_in(dir.path()),
              (std::vector<std::string>{".hidden", "a", "b", "sub"}));
    // An empty directory and an unreadable one give the same empty list.
    EXPECT_EQ(support::files_in(dir.file("sub")), std::vector<std::string>{});
    EXPECT_EQ(support::files_in(dir.file("missing")), std::vector<std::string>{});
}

TEST(Files, ExistsSeesADanglingLinkAndNotAMissingName) {
    support::TempDir dir;
    // The link's target is never created, so only lstat can see the link.
    ASSERT_EQ(symlink(dir.file("nowhere").c_str(), dir.file("dangling").c_str()), 0);
    EXPECT_TRUE(support::exists(dir.file("dangling")));
    EXPECT_TRUE(support::exists(dir.write("file", "")));
    EXPECT_FALSE(support::exists(dir.file("nowhere")));
}

TEST(Files, OpenDescriptorsFollowOpenAndClose) {
    const int before = support::open_descriptors();
    // Descriptors 0, 1 and 2 are open at the least.
    ASSERT_GE(before, 3);
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(support::open_descriptors(), before + 1);
    close(fd);
    EXPECT_EQ(support::open_descriptors(), before);
}

}  // namespace
