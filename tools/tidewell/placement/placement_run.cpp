#include "placement_run.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "pages.h"
#include "pinning.h"
#include "working_sets.h"

namespace tidewell::placement {

bool huge_pages = false;
bool pinning = false;

namespace {

// What one process of a repetition leaves for the driver.
struct ProcessPages {
    double set_bytes;   // working-set bytes it mapped
    double huge_bytes;  // of them on huge pages, as smaps says
};

struct Shared {
    ProcessPages process[MAXPROC];
};

// What the driver gathers over the repetitions of the test it runs now.
struct TestPages {
    int mode = -1;
    double set_bytes = 0;
    double huge_bytes = 0;
};

// Without share() (a test in one process), the record is this process's own.
Shared own;
Shared *shared = &own;
TestPages gathered;
bool refusal_said = false;
std::vector<int> mask;

}  // namespace

bool share() {
    void *memory =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return false;
    }
    shared = new (memory) Shared{};
    mask = affinity_processors();
    return true;
}

void begin_repetition() {
    std::memset(static_cast<void *>(shared->process), 0, sizeof shared->process);
}

Failure pin_process(int cid) {
    if (!pinning) {
        return {};
    }
    const int processor = processor_for(mask, cid);
    const int error = pin_to(processor);
    if (error != 0) {
        return failure(Failure::Kind::cannot_pin, "process " + std::to_string(cid), processor,
                       error);
    }
    return {};
}

void note_pages(int cid, const void *data, std::size_t bytes) {
    ProcessPages &p = shared->process[cid];
    p.set_bytes += static_cast<double>(bytes);
    p.huge_bytes += static_cast<double>(huge_bytes_in(data, bytes));
}

void end_repetition(const memparm &master) {
    // The driver was process 0: it has the whole mask again for whatever comes next.
    if (pinning) {
        unpin(mask);
    }
    if (gathered.mode != master.mode) {
        gathered = TestPages{};
        gathered.mode = master.mode;
    }
    double repetition_set = 0;
    double repetition_huge = 0;
    for (int q = 0; q < master.nProc && q < MAXPROC; ++q) {
        repetition_set += shared->process[q].set_bytes;
        repetition_huge += shared->process[q].huge_bytes;
    }
    gathered.set_bytes += repetition_set;
    gathered.huge_bytes += repetition_huge;
    if (huge_pages && repetition_set > 0 && repetition_huge == 0 && !refusal_said) {
        refusal_said = true;
        const std::string &mode = groundwork::platform::page_facts::get().transparent_mode;
        std::fprintf(stderr,
                     "tidewell: the kernel gave no huge pages (transparent huge pages: %s); "
                     "the run goes on with 4 KiB pages\n",
                     mode.empty() ? "not available" : mode.c_str());
    }
}

bool noted() {
    return huge_pages || pinning;
}

std::vector<std::string> notes(const memparm &master) {
    const bool this_test = gathered.mode == master.mode;
    return {
        "# pages " +
            pages_note(this_test ? gathered.huge_bytes : 0, this_test ? gathered.set_bytes : 0) +
            "\n",
        "# pinned " + pinning_note(mask, master.nProc, pinning) + "\n",
    };
}

}  // namespace tidewell::placement
