// A record that the processes of later parallel sections share with the process that makes
// it: each starts as a copy of the maker's memory, so only a shared mapping made before the
// section is seen by all of them, and their writes by the driver afterwards.
#pragma once

#include <sys/mman.h>

#include <new>

namespace tidewell {

// Points `record` at a T made from `args` in anonymous shared memory, never unmapped (it
// lasts the run). False, leaving `record` as it was, when no memory can be mapped.
template <class T, class... Args>
bool share_record(T *&record, const Args &...args) {
    void *memory =
        mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return false;
    }
    record = new (memory) T(args...);
    return true;
}

}  // namespace tidewell
