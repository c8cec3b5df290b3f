#include "preflight.h"

#include <sched.h>

#include <cstdio>

#include "bandwidth_tests.h"
#include "chartfiles.h"
#include "tempfiles.h"

namespace tidewell {

Failure prepare_files(const memparm &master, int selector) {
    for (int test = 0; test < test_count; ++test) {
        if (!selects(selector, test)) {
            continue;
        }
        for (int rep = 1; rep <= nrofrep; ++rep) {
            for (int cid = 0; cid < master.nProc; ++cid) {
                const std::string name = temp_file_name(test, master.nProc, rep, cid);
                if (!name_free(name)) {
                    return failure(Failure::Kind::cannot_create, name);
                }
            }
        }
        const std::string result = result_file_name(test, master.nProc);
        if (!replaceable(result) || temp_files::result_draft(test, master.nProc) < 0) {
            return failure(Failure::Kind::cannot_create, result);
        }
    }
    return {};
}

int usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

std::string oversubscription_warning(int processes, int processors) {
    if (processors < 1 || processes <= processors) {
        return {};
    }
    char line[200];
    std::snprintf(line, sizeof line,
                  "tidewell: %d processes on %d processor(s): they take turns, so each figure is "
                  "a lone process's, not a share of parallel bandwidth\n",
                  processes, processors);
    return line;
}

}  // namespace tidewell
