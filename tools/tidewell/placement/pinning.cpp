/*
 * Reads the calling process's affinity mask into a sorted list of processor numbers, maps process
 * k onto that list in turn, binds to one processor or restores the whole list, and formats the
 * mapping as a note. Failures come back as errno values for the caller to report.
 */
#include "pinning.h"

#include <sched.h>

#include <cerrno>

namespace tidewell::placement {
namespace {

int set_mask(const cpu_set_t &set) {
    // Pid 0 means the calling process; errno is read straight after the failed call, before
    // anything can overwrite it.
    return sched_setaffinity(0, sizeof set, &set) == 0 ? 0 : errno;
}

}  // namespace

std::vector<int> affinity_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> processors;
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return processors;
    }
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            processors.push_back(cpu);
        }
    }
    return processors;
}

int processor_for(const std::vector<int> &processors, int k) {
    if (processors.empty() || k < 0) {
        return -1;
    }
    // Counted round: with processors {2, 5} and k = 3, 3 % 2 = 1 gives processor 5.
    return processors[static_cast<std::size_t>(k) % processors.size()];
}

int pin_to(int processor) {
    if (processor < 0 || processor >= CPU_SETSIZE) {
        return EINVAL;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    return set_mask(set);
}

int unpin(const std::vector<int> &processors) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : processors) {
        CPU_SET(cpu, &set);
    }
    // An empty list, as when the mask could not be read, changes nothing and counts as success.
    return processors.empty() ? 0 : set_mask(set);
}

std::string pinning_note(const std::vector<int> &processors, int processes, bool pinned) {
    if (!pinned) {
        return "no";
    }
    std::string note;
    for (int k = 0; k < processes; ++k) {
        note += (k == 0 ? "" : ",") + std::to_string(processor_for(processors, k));
    }
    return note;
}

}  // namespace tidewell::placement
