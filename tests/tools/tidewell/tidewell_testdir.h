// The bandwidth tool reads and writes its files in the working directory: in-process
// tests move into a scratch directory for their lifetime and back out after.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memparm.h"
#include "program.h"

namespace tidewell_test {

class InDirectory {
  public:
    explicit InDirectory(const std::string &path) {
        EXPECT_NE(getcwd(previous_, sizeof previous_), nullptr);
        EXPECT_EQ(chdir(path.c_str()), 0) << path;
    }
    ~InDirectory() { EXPECT_EQ(chdir(previous_), 0); }
    InDirectory(const InDirectory &) = delete;
    InDirectory &operator=(const InDirectory &) = delete;

  private:
    char previous_[4096] = {};
};

// A temporary data file as one process of one repetition leaves it.
inline void write_matrix(const std::string &path, const results_matrix &m) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(std::fwrite(m, sizeof m, 1, file), 1u);
    std::fclose(file);
}

}  // namespace tidewell_test
