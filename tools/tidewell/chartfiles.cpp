#include "chartfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "handover.h"
#include "test_table.h"

namespace tidewell {
namespace {

// A one-character field: '0' plus the value, modulo 256, so 10 gives ':'.
char field(int base, int value) {
    return static_cast<char>(static_cast<unsigned char>(base + value));
}

// Only a regular file will do. Non-blocking, so that a FIFO at the name cannot hold the
// open up for ever (one opened for writing without a reader fails at once); blocking again
// once the file is known to be regular.
std::FILE *open_stream(const std::string &name, int flags, const char *mode) {
    const int fd = open(name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
    }
    if (!S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    std::FILE *stream = fdopen(fd, mode);
    if (stream == nullptr) {
        close(fd);
    }
    return stream;
}

}  // namespace

std::string temp_file_name(int mode, int nproc, int rep, int cid) {
    return std::string("chart.m") + field('0', mode) + ".p" + field('0', nproc) + ".out.r" +
           field('0', rep) + "." + field('1', cid) + "f";
}

std::string kind_file_name(int mode, int nproc, Result kind) {
    return std::string("chart.m") + field('0', mode) + ".p" + field('0', nproc) +
           result_kind(kind).suffix;
}

std::string result_file_name(int mode, int nproc) {
    // A latency table has a name of its own: nanoseconds are never taken for MB/s.
    const Test *test = find_test(mode);
    return kind_file_name(mode, nproc, test != nullptr ? test->result : Result::bandwidth);
}

std::string draft_file_name(const std::string &result_name, long pid) {
    return result_name + "." + std::to_string(pid) + ".new";
}

int taken(const std::string &name) {
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    return S_ISREG(st.st_mode) ? EEXIST : not_regular;
}

bool draft_pid(const std::string &name, long long *pid) {
    // chart.m<test>.p<processes>.max: the fields are one character each, at the places 7 and
    // 10, '0' plus the test or the process count ('0' to '@' for the counts the tool runs,
    // to 'p' for the processors of a core-to-core table). The name must be the result name
    // of its own fields.
    const auto field_at = [&](std::size_t at, int largest) {
        return at < name.size() && name[at] >= '0' && name[at] <= '0' + largest;
    };
    if (!field_at(7, MAXPROC)) {
        return false;
    }
    const bool core_to_core = name[7] - '0' == number(test::core_to_core);
    if (!field_at(10, core_to_core ? handover::max_processors : MAXPROC)) {
        return false;
    }
    // The draft of a result, of the totals of a run of several processes, or of a curve.
    std::string prefix = result_file_name(name[7] - '0', name[10] - '0') + ".";
    for (const Result other : {Result::total, Result::curve}) {
        if (const std::string named = kind_file_name(name[7] - '0', name[10] - '0', other) + ".";
            name.starts_with(named)) {
            prefix = named;
        }
    }
    const std::string suffix = ".new";
    if (!name.starts_with(prefix) || !name.ends_with(suffix) ||
        name.size() <= prefix.size() + suffix.size()) {
        return false;
    }
    const std::string digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Ten digits hold every process id and still fit the result.
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *pid = 0;
    for (const char d : digits) {
        *pid = *pid * 10 + (d - '0');
    }
    return true;
}

int create_new_fd(const std::string &name) {
    // O_EXCL already refuses a link at the name; O_NOFOLLOW says so for the reader.
    return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

std::FILE *create_new_file(const std::string &name) {
    return open_stream(name, O_WRONLY | O_CREAT | O_EXCL, "w");
}

std::FILE *open_file(const std::string &name) {
    return open_stream(name, O_RDONLY, "r");
}

}  // namespace tidewell
