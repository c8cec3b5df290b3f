// The machine's page sizes: the base page, the huge page sizes the kernel offers, and the
// mode of its transparent huge pages (whether a program's large mappings get them always,
// only where it asks with madvise, or never).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace groundwork::platform {

// Where the kernel describes its memory management.
inline constexpr char sysfs_mm_path[] = "/sys/kernel/mm";

struct page_facts {
    std::int64_t base_bytes = 0;           // 0 when unknown
    std::vector<std::int64_t> huge_bytes;  // ascending; empty when the kernel offers none
    bool huge_known = false;               // whether the kernel's list could be read at all
    std::string transparent_mode;          // "always", "madvise", "never"; "" when unknown

    // Read from the kernel's description under `sysfs_mm` (hugepages/hugepages-NkB,
    // transparent_hugepage/enabled), with `base_bytes` the base page.
    static page_facts read(const std::string &sysfs_mm, std::int64_t base_bytes);
    // This machine's, read on the first call and kept for the process.
    static const page_facts &get();
};

}  // namespace groundwork::platform
