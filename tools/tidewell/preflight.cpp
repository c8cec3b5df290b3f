/*
 * Checks, before any measurement, that the run's files can be made, and builds the notes and
 * warnings printed at the start. prepare_files walks each selected test, checks the temporary,
 * result and totals names, and creates their drafts. It returns at the first failure, so later
 * tests go unchecked. The other functions scan the directory for orphaned drafts and compare
 * processes with the affinity mask.
 */
#include "preflight.h"

#include <dirent.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include "chartfiles.h"
#include "tempfiles.h"
#include "totals.h"
#include "test_table.h"

namespace tidewell {

Failure prepare_files(const memparm &master, const Run &run) {
    for (int test = 0; test < test_count; ++test) {
        if (!selects(run.selector, test)) {
            continue;
        }
        for (int rep = 1; rep <= nrofrep; ++rep) {
            for (int cid = 0; cid < measuring_processes(test, master.nProc); ++cid) {
                const std::string name = temp_file_name(test, master.nProc, rep, cid);
                // Any nonzero reason fails a temporary name, while result and totals names pass
                // whatever replaceable accepts. The reason travels in the failure's first field.
                if (const int why = taken(name); why != 0) {
                    return failure(Failure::Kind::cannot_create, name, why);
                }
            }
        }
        const bool curve = run.curve_levels.has_value();
        const std::string result =
            curve ? curve_file_name(test, master.nProc) : result_file_name(test, master.nProc);
        if (const int why = taken(result); !replaceable(why)) {
            return failure(Failure::Kind::cannot_create, result, why);
        }
        // The draft is made now, so a run that cannot write its result stops before measuring. A
        // curve run passes curve_draft(test) in place of the test, and errno is read right after
        // the failing call.
        if (temp_files::result_draft(curve ? temp_files::curve_draft(test) : test, master.nProc) <
            0) {
            return failure(Failure::Kind::cannot_create, result, errno);
        }
        if (totals::written(test, master.nProc)) {
            const std::string total = total_file_name(test, master.nProc);
            if (const int why = taken(total); !replaceable(why)) {
                return failure(Failure::Kind::cannot_create, total, why);
            }
            if (temp_files::result_draft(temp_files::totals_draft(test), master.nProc) < 0) {
                return failure(Failure::Kind::cannot_create, total, errno);
            }
        }
    }
    return {};
}

namespace {

// The name as a shell word: counts of 10 processes and more give fields such as ';' or '<'.
std::string shell_word(const std::string &name) {
    // A name made only of letters, digits, '.', '_' and '-' is printed bare; any other is wrapped
    // in single quotes.
    if (name.find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") ==
        std::string::npos) {
        return name;
    }
    return "'" + name + "'";
}

}  // namespace

std::string stale_draft_notes() {
    std::string notes;
    DIR *folder = opendir(".");
    if (folder == nullptr) {
        return notes;
    }
    std::vector<std::string> names;
    while (const dirent *entry = readdir(folder)) {
        // pid > 0 keeps kill away from 0 and negatives, which would signal a process group or
        // every process. A pid above INT_MAX counts as gone without a cast that would truncate it.
        long long pid = 0;
        // Only a process that no longer exists cannot finish its draft: one that we may not
        // signal (EPERM) is alive.
        if (draft_pid(entry->d_name, &pid) && pid > 0 &&
            (pid > INT_MAX || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))) {
            names.push_back(entry->d_name);
        }
    }
    closedir(folder);
    // readdir returns entries in no set order, so sorting makes the notes the same from run to
    // run.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        notes += "tidewell: " + name +
                 " is the draft of a run that was killed (its process is gone): rm " +
                 shell_word(name) + "\n";
    }
    return notes;
}

int usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The count is of the calling thread's mask. A failing call, for instance with a mask wider
    // than cpu_set_t, gives 0, which oversubscription_warning reads as unknown.
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

std::string oversubscription_warning(int processes, int processors, int selector) {
    // No warning when the count is unknown or the processes fit: 8 processes on 4 processors warn,
    // 4 on 4 do not.
    if (processors < 1 || processes <= processors) {
        return {};
    }
    std::string lines;
    char line[240];
    if (selects_any(selector, Result::bandwidth)) {
        std::snprintf(line, sizeof line,
                      "tidewell: %d processes on %d processor(s): they take turns, so each figure "
                      "is a lone process's, not a share of parallel bandwidth\n",
                      processes, processors);
        lines += line;
    }
    // A loaded latency test has one process chase while the others load memory.
    if (selects_any(selector, Result::latency)) {
        std::snprintf(line, sizeof line,
                      "tidewell: %d processes on %d processor(s): they take turns, so the chase "
                      "mostly runs while its loader(s) are switched out, and its latency is "
                      "hardly a loaded one\n",
                      processes, processors);
        lines += line;
    }
    return lines;
}

}  // namespace tidewell
