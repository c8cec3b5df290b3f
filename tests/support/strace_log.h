// Test helpers that trace a program's dealings with files through strace and read the log.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace support {

// argv run under `strace -f`, logging to the file log the calls that files_touched reads:
// those that open, create or rename files, change directory, and start processes or
// programs.
std::vector<std::string> traced(const std::string &log, const std::vector<std::string> &argv);

// What a traced run did with files: the names it created or renamed into place, relative to
// its working directory where they lie in it (only the first component: what appears there),
// and the files of /proc and /sys that it read (listing a folder is not reading a file; the
// C library's own look at /proc/self and at the processors online is not the program's).
struct FilesTouched {
    std::set<std::string> created, read;
};

// Reads log_text, the log of a run started in the directory cwd (an absolute path). A process
// that started another program (gnuplot) is that program from then on, and so are its
// children: what they touch is theirs. A process that changed its directory names files
// relative to that one; after fchdir, whose target the log does not show, they are
// somewhere else.
FilesTouched files_touched(const std::string &log_text, const std::string &cwd);

}  // namespace support
