/*
 * Builds strace command lines and reads the logs they produce. files_touched goes through the log
 * line by line: it first rejoins calls split by another process, then keeps track, per process id,
 * of which processes now belong to another program and where each process's directory is, and
 * finally sorts each file call into created names or /proc and /sys reads. That state carries from
 * one line to the next, so the log must be read in the order it was written.
 */
#include "strace_log.h"

#include <map>
#include <regex>

#include "program.h"

namespace support {

// Only builds the command; the caller runs it. With -f each line starts with a process id, which
// every pattern in files_touched expects.
std::vector<std::string> traced(const std::string &log, const std::vector<std::string> &argv) {
    // -z: only the calls that succeeded; -qq: no notes of attaching or of exit statuses.
    std::vector<std::string> command = {"strace",
                                        "-f",
                                        "-qq",
                                        "-z",
                                        "-o",
                                        log,
                                        "-e",
                                        "trace=open,openat,creat,mkdir,mkdirat,rename,renameat,"
                                        "renameat2,execve,clone,clone3,fork,vfork,chdir,fchdir"};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

FilesTouched files_touched(const std::string &log_text, const std::string &cwd) {
    // Captures the pid, the call's name, and everything after the opening parenthesis, the result
    // included.
    static const std::regex call(R"(^(\d+) +(\w+)\((.*)$)");
    // A call that another process interrupted is logged in two parts: "PID NAME(ARGS
    // <unfinished ...>", and later "PID <... NAME resumed>REST".
    static const std::regex resumed(R"(^(\d+) +<\.\.\. \w+ resumed>(.*)$)");
    static const std::string unfinished = " <unfinished ...>";
    std::map<std::string, std::string> pending;  // pid: the first part of its call
    // Captures a quoted argument with its escapes kept as written, so "a\"b" yields a\"b.
    static const std::regex quoted(R"x("((?:[^"\\]|\\.)*)")x");
    // For the clone family, the child's pid is the result at the end of the line.
    static const std::regex child(R"(= (\d+)$)");
    FilesTouched touched;
    std::set<std::string> foreign;
    std::map<std::string, std::string> moved;  // pid: its directory, where it changed it
    // The first execve is the traced program itself starting; any later execve turns that process
    // into another program.
    bool started = false;
    // With cwd /work/runs: "/work/runs/out/deep/file" gives "out", "./chart.max.100.new" gives
    // "chart.max.100.new", and "/tmp/elsewhere" stays whole. After chdir("sub"), "a.txt" becomes
    // "/work/runs/sub/a.txt" and so "sub".
    auto relative = [&](const std::string &pid, std::string name) {
        if (!name.starts_with("/") && moved.contains(pid))
            name = moved[pid] + "/" + name;
        if (name.starts_with(cwd + "/"))
            name = name.substr(cwd.size() + 1);
        if (name.starts_with("/"))
            return name;
        while (name.starts_with("./"))
            name = name.substr(2);
        return name.substr(0, name.find('/'));
    };
    for (std::string line : lines(log_text)) {
        std::smatch m;
        // The first part is stored per pid without its marker; e.g. 'rename("result.new"' later
        // joins ', "result") = 0' to form one whole call.
        if (line.ends_with(unfinished)) {
            if (std::regex_search(line, m, call))
                pending[m[1]] = line.substr(0, line.size() - unfinished.size());
            continue;
        }
        if (std::regex_search(line, m, resumed)) {
            const auto first = pending.find(m[1]);
            // A resumed line with no stored first part is dropped.
            if (first == pending.end())
                continue;
            line = first->second + std::string(m[2]);
            pending.erase(first);
        }
        if (!std::regex_search(line, m, call))
            continue;
        const std::string pid = m[1], name = m[2], rest = m[3];
        if (name == "execve") {
            if (started)
                foreign.insert(pid);
            started = true;
            continue;
        }
        std::smatch c;
        // A child inherits its parent's foreign mark and changed directory, so 102, cloned by
        // gnuplot's 101, is gnuplot's too.
        if ((name == "clone" || name == "clone3" || name == "fork" || name == "vfork") &&
            std::regex_search(rest, c, child)) {
            if (foreign.contains(pid))
                foreign.insert(c[1]);
            if (moved.contains(pid))
                moved[c[1]] = moved[pid];
            continue;
        }
        if (foreign.contains(pid))
            continue;
        std::vector<std::string> strings;
        for (auto it = std::sregex_iterator(rest.begin(), rest.end(), quoted);
             it != std::sregex_iterator(); ++it)
            strings.push_back((*it)[1]);
        if (name == "fchdir") {
            // The log does not show fchdir's target, so this fixed path marks later relative names
            // as absolute ones outside cwd.
            moved[pid] = "/somewhere/else";
        } else if (strings.empty()) {
            continue;
        } else if (name == "chdir") {
            // A relative chdir resolves against the process's current directory, or against cwd if
            // it never moved: chdir("/tmp/t") then chdir("inner") gives /tmp/t/inner.
            const std::string from = moved.contains(pid) ? moved[pid] : cwd;
            moved[pid] =
                strings.front().starts_with("/") ? strings.front() : from + "/" + strings.front();
        } else if (name == "mkdir" || name == "mkdirat" || name == "creat" ||
                   ((name == "open" || name == "openat") &&
                    rest.find("O_CREAT") != std::string::npos)) {
            // For these calls the first quoted argument is the path; open and openat count only
            // when their flags include O_CREAT.
            touched.created.insert(relative(pid, strings.front()));
        } else if (name.starts_with("rename")) {
            // The target is the last quoted argument: renameat2 of "x.new" to "x" records "x",
            // resolved through the process's directory.
            touched.created.insert(relative(pid, strings.back()));
        } else if ((name == "open" || name == "openat") &&
                   rest.find("O_DIRECTORY") == std::string::npos) {
            const std::string &file = strings.front();
            // Only /proc and /sys files count, minus the per-process ones and the two CPU count
            // files.
            const bool own = (file.starts_with("/proc/") || file.starts_with("/sys/")) &&
                             !file.starts_with("/proc/self/") &&
                             !file.starts_with("/proc/thread-self/") &&
                             file != "/sys/devices/system/cpu/online" &&
                             file != "/sys/devices/system/cpu/possible";
            if (own)
                touched.read.insert(file);
        }
    }
    return touched;
}

}  // namespace support
