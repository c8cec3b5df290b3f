#include "tempfiles.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>

#include "chartfiles.h"

namespace tidewell::temp_files {
namespace {

struct Created {
    bool held;  // created by this run and not yet consumed
    int mode;
    int nproc;
    dev_t device;
    ino_t inode;
};

// Slot (rep - 1, cid). Written by the process that created the file; read by the one that
// goes on, after the others have ended.
struct Record {
    Created file[MAXREP][MAXPROC];
    int short_io;
};

Record own{};
Record *record = &own;

Created *slot(int rep, int cid) {
    if (rep < 1 || rep > MAXREP || cid < 0 || cid >= MAXPROC) {
        return nullptr;
    }
    return &record->file[rep - 1][cid];
}

}  // namespace

bool share() {
    if (record != &own) {
        return true;
    }
    void *page =
        mmap(nullptr, sizeof(Record), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        return false;
    }
    record = new (page) Record(own);
    return true;
}

std::FILE *create(const memparm &p) {
    std::FILE *file = create_new_file(temp_file_name(p.mode, p.nProc, p.rep, p.cid));
    struct stat st {};
    Created *s = slot(p.rep, p.cid);
    if (file != nullptr && s != nullptr && fstat(fileno(file), &st) == 0) {
        *s = {true, p.mode, p.nProc, st.st_dev, st.st_ino};
    }
    return file;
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

void remove_created() {
    for (int r = 0; r < MAXREP; ++r) {
        for (int q = 0; q < MAXPROC; ++q) {
            Created &c = record->file[r][q];
            if (!c.held) {
                continue;
            }
            c.held = false;
            const std::string name = temp_file_name(c.mode, c.nproc, r + 1, q);
            struct stat st {};
            if (lstat(name.c_str(), &st) == 0 && st.st_dev == c.device && st.st_ino == c.inode) {
                unlink(name.c_str());
            }
        }
    }
}

void note_short() {
    __atomic_store_n(&record->short_io, 1, __ATOMIC_RELAXED);
}

bool any_short() {
    return __atomic_load_n(&record->short_io, __ATOMIC_RELAXED) != 0;
}

}  // namespace tidewell::temp_files
