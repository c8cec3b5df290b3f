#include "tempfiles.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "chartfiles.h"
#include "ending_signals.h"
#include "shared_record.h"
#include "test_table.h"

namespace tidewell::temp_files {
namespace {

// The longest name is a draft's: chart.m0.p1.max, a dot, a pid of up to 10 digits, .new.
constexpr std::size_t name_bytes = 48;

struct Created {
    bool held;  // created by this run and not yet consumed
    dev_t device;
    ino_t inode;
    // The name as created, so that the signal handler removes it without building it.
    char name[name_bytes];
};

// Slot (rep - 1, cid) of the data files, slot mode of the drafts. A data file's slot is
// written by the process that created the file and read by the one that goes on, after
// the others have ended; the drafts are the driver's alone.
struct Record {
    Created file[MAXREP][MAXPROC];
    // The result's, then the totals' (totals_draft), then the curve's (curve_draft).
    Created draft[3 * test_count];
    int draft_fd[3 * test_count];  // the open draft, -1 when there is none or it was released
    int lost[test_count];          // a process of the test could not write all of its data
    int failed;
};

Record own = [] {
    Record r{};
    for (int &fd : r.draft_fd) {
        fd = -1;
    }
    return r;
}();
Record *record = &own;

// A result draft's key: a test's number, or totals_draft or curve_draft of it.
bool is_draft(int key) {
    return key >= 0 && key < 3 * test_count;
}

Created *slot(int rep, int cid) {
    if (rep < 1 || rep > MAXREP || cid < 0 || cid >= MAXPROC) {
        return nullptr;
    }
    return &record->file[rep - 1][cid];
}

// Runs `make` (which returns a descriptor or -1) with the ending signals held back, and
// records what it made in `s`; a signal that came meanwhile ends the run after that.
template <typename Make>
int create_recorded(const std::string &name, Created *s, Make make) {
    const sigset_t ending = groundwork::ending_signals();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &ending, &previous);
    const int fd = make();
    struct stat st {};
    if (fd >= 0 && s != nullptr && name.size() < name_bytes && fstat(fd, &st) == 0) {
        s->device = st.st_dev;
        s->inode = st.st_ino;
        std::memcpy(s->name, name.c_str(), name.size() + 1);
        s->held = true;
    }
    const int saved = errno;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = saved;
    return fd;
}

// Removes the file if the name still holds it. Unlinks before letting go, so that a
// signal handler that interrupts this finds it either still held or already gone.
void remove_if_same(Created &c) {
    if (!c.held) {
        return;
    }
    struct stat st {};
    if (lstat(c.name, &st) == 0 && st.st_dev == c.device && st.st_ino == c.inode) {
        unlink(c.name);
    }
    c.held = false;
}

}  // namespace

bool share() {
    if (record != &own) {
        return true;
    }
    return share_record(record, own);
}

std::FILE *create(const memparm &p) {
    const std::string name = temp_file_name(p.mode, p.nProc, p.rep, p.cid);
    std::FILE *file = nullptr;
    create_recorded(name, slot(p.rep, p.cid), [&] {
        file = create_new_file(name);
        return file == nullptr ? -1 : fileno(file);
    });
    return file;
}

void note_lost_data(int mode) {
    if (find_test(mode) != nullptr) {
        __atomic_store_n(&record->lost[mode], 1, __ATOMIC_RELAXED);
    }
}

bool lost_data(int mode) {
    return find_test(mode) != nullptr &&
           __atomic_load_n(&record->lost[mode], __ATOMIC_RELAXED) != 0;
}

void forget(int rep, int cid) {
    if (Created *s = slot(rep, cid)) {
        s->held = false;
    }
}

void keep_unread() {
    for (auto &rep : record->file) {
        for (Created &c : rep) {
            c.held = false;
        }
    }
}

int result_draft(int mode, int nproc) {
    if (!is_draft(mode)) {
        errno = EINVAL;
        return -1;
    }
    int &fd = record->draft_fd[mode];
    if (fd < 0) {
        const int test = mode % test_count;
        const std::string result = mode < test_count       ? result_file_name(test, nproc)
                                   : mode < 2 * test_count ? total_file_name(test, nproc)
                                                           : curve_file_name(test, nproc);
        const std::string name = draft_file_name(result, getpid());
        fd = create_recorded(name, &record->draft[mode], [&] { return create_new_fd(name); });
    }
    return fd;
}

std::string draft_name(int mode) {
    if (!is_draft(mode) || !record->draft[mode].held) {
        return {};
    }
    return record->draft[mode].name;
}

void release_draft(int mode) {
    if (is_draft(mode)) {
        record->draft[mode].held = false;
        record->draft_fd[mode] = -1;
    }
}

void discard_draft(int mode) {
    if (is_draft(mode)) {
        remove_if_same(record->draft[mode]);
        record->draft_fd[mode] = -1;
    }
}

void remove_created() {
    for (auto &rep : record->file) {
        for (Created &c : rep) {
            remove_if_same(c);
        }
    }
    for (Created &c : record->draft) {
        remove_if_same(c);
    }
}

void note_failure() {
    __atomic_store_n(&record->failed, 1, __ATOMIC_RELAXED);
}

bool any_failure() {
    return __atomic_load_n(&record->failed, __ATOMIC_RELAXED) != 0;
}

}  // namespace tidewell::temp_files
