/*
 * Maps anonymous working sets, aligned and advised for transparent huge pages when asked, then
 * reads an smaps file to learn how many of their bytes the kernel really backed with huge pages,
 * and turns that into the pages note. A Region owns its mapping until destruction; a failed mmap
 * leaves both of its sizes zero.
 */
#include "working_sets.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tidewell::placement {

std::size_t Region::held_for(std::size_t bytes, bool huge) {
    // Huge sets round up to whole huge pages; with 2 MiB pages, 3 MiB holds 4 MiB. A zero request
    // holds one byte, because mmap refuses a zero length.
    const std::size_t held =
        huge ? (bytes + huge_page_bytes - 1) / huge_page_bytes * huge_page_bytes : bytes;
    return held == 0 ? 1 : held;
}

Region::Region(std::size_t bytes, bool huge) {
    const std::size_t align = huge ? huge_page_bytes : 1;
    bytes_ = held_for(bytes, huge);
    // Mapped with room to slide to the boundary; what lies outside is given back.
    mapped_ = bytes_ + (huge ? align : 0);
    void *p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        bytes_ = 0;
        mapped_ = 0;
        return;
    }
    char *start = static_cast<char *>(p);
    if (huge) {
        const auto at = reinterpret_cast<std::uintptr_t>(start);
        // Distance to the next boundary: 0 when already aligned, otherwise align minus the offset,
        // so 4 KiB past a 2 MiB boundary moves forward 2 MiB minus 4 KiB.
        char *aligned = start + ((align - at % align) % align);
        const std::size_t head = static_cast<std::size_t>(aligned - start);
        if (head != 0) {
            munmap(start, head);
        }
        // The extra align bytes split into head and tail, so the kept range is exactly bytes_ long
        // and matches what the destructor unmaps.
        const std::size_t tail = mapped_ - head - bytes_;
        if (tail != 0) {
            munmap(aligned + bytes_, tail);
        }
        start = aligned;
        mapped_ = bytes_;
    }
    data_ = start;
    // Refused where the kernel has no transparent huge pages; the memory serves all the same.
    madvise(data_, bytes_, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
}

Region::~Region() {
    if (data_ != nullptr) {
        munmap(data_, mapped_);
    }
}

std::size_t huge_bytes_in(const void *start, std::size_t bytes, const char *smaps) {
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(smaps, "re"),
                                                                  &std::fclose);
    if (!file) {
        return 0;
    }
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t end = first + bytes;
    bool inside = false;
    std::size_t huge = 0;
    char line[512];
    while (std::fgets(line, sizeof line, file.get()) != nullptr) {
        std::uintmax_t low = 0;
        std::uintmax_t high = 0;
        unsigned long long kib = 0;
        // A mapping's first line is its range ("7f01...-7f02... rw-p ..."); its fields
        // follow, one per line, and none of them reads as a range.
        if (std::sscanf(line, "%jx-%jx ", &low, &high) == 2) {
            // Any overlap with the set marks the mapping, so a mapping reaching beyond the set
            // counts in full.
            inside = low < end && high > first;
            continue;
        }
        if (inside && std::sscanf(line, "AnonHugePages: %llu kB", &kib) == 1) {
            huge += static_cast<std::size_t>(kib) * 1024;
        }
    }
    // Capped at the set's size, since overlapping mappings can report more than the set holds.
    return std::min(huge, bytes);
}

std::string pages_note(double huge_bytes, double bytes) {
    if (huge_bytes <= 0 || bytes <= 0) {
        return "4K";
    }
    if (huge_bytes >= bytes) {
        return "2M";
    }
    char text[64];
    // Rounded down, so 99.6 % shows as 99 and only full cover reads 2M.
    std::snprintf(text, sizeof text, "2M and 4K (2M for %.0f %%)",
                  std::floor(100 * huge_bytes / bytes));
    return text;
}

}  // namespace tidewell::placement
