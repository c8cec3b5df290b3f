// What the machine-level demonstration tests ask of a program's run. Their questions about
// machine code are support's (machine_code.h).
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "program.h"

namespace demos {

// Runs build/bin/NAME without arguments: it prints exactly `out`, nothing on standard
// error, and ends with `status`.
inline void expect_run(const std::string &name, const std::string &out, int status = 0) {
    SCOPED_TRACE(name);
    auto run = support::run_program(name);
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, out);
}

}  // namespace demos
