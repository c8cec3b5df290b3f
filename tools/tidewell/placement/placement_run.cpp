#include "placement_run.h"

#include <cstdio>
#include <cstring>

#include "pages.h"
#include "pinning.h"
#include "shared_record.h"
#include "working_sets.h"

namespace tidewell::placement {

namespace {

// What one process of a repetition leaves for the driver.
struct ProcessPages {
    double set_bytes;   // working-set bytes it mapped
    double huge_bytes;  // of them on huge pages, as smaps says
};

struct Shared {
    ProcessPages process[MAXPROC];
};

// Without share() (a test in one process), the record is this process's own.
Shared own;
Shared *shared = &own;

}  // namespace

bool share() {
    return share_record(shared);
}

void begin_repetition() {
    std::memset(static_cast<void *>(shared->process), 0, sizeof shared->process);
}

Failure pin_process(const Run &run, int cid) {
    if (!run.pinning) {
        return {};
    }
    const int processor = processor_for(run.mask, cid);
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

void end_repetition(const memparm &master, const Run &run, TestFacts &facts, bool &refusal_said) {
    // The driver was process 0: it has the whole mask again for whatever comes next.
    if (run.pinning) {
        unpin(run.mask);
    }
    double repetition_set = 0;
    double repetition_huge = 0;
    for (int q = 0; q < master.nProc && q < MAXPROC; ++q) {
        repetition_set += shared->process[q].set_bytes;
        repetition_huge += shared->process[q].huge_bytes;
    }
    facts.set_bytes += repetition_set;
    facts.huge_bytes += repetition_huge;
    if (run.huge_pages && repetition_set > 0 && repetition_huge == 0 && !refusal_said) {
        refusal_said = true;
        const std::string &mode = groundwork::platform::page_facts::get().transparent_mode;
        std::fprintf(stderr,
                     "tidewell: the kernel gave no huge pages (transparent huge pages: %s); "
                     "the run goes on with 4 KiB pages\n",
                     mode.empty() ? "not available" : mode.c_str());
    }
}

bool noted(const Run &run) {
    return run.huge_pages || run.pinning;
}

std::vector<std::string> notes(const memparm &master, const Run &run, const TestFacts &facts) {
    return {
        "# pages " + pages_note(facts.huge_bytes, facts.set_bytes) + "\n",
        "# pinned " + pinning_note(run.mask, master.nProc, run.pinning) + "\n",
    };
}

}  // namespace tidewell::placement
