// Working sets mapped on their own, on the pages asked for, and what the kernel really gave.
#pragma once

#include <cstddef>
#include <string>

namespace tidewell::placement {

inline constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

// Anonymous memory of its own mapping. Asked for huge pages, it starts on a 2 MiB boundary,
// spans whole 2 MiB pages and is advised for transparent huge pages; otherwise it is advised
// against them, so that a run without the option measures 4 KiB pages even where the kernel
// hands out huge pages unasked. The advice is a wish: pages() says what came of it.
class Region {
  public:
    Region(std::size_t bytes, bool huge);
    ~Region();
    Region(const Region &) = delete;
    Region &operator=(const Region &) = delete;

    // The bytes a region asked for `bytes` holds: whole huge pages where it is on them.
    static std::size_t held_for(std::size_t bytes, bool huge);

    // nullptr when the memory could not be mapped.
    char *data() const { return data_; }
    std::size_t bytes() const { return bytes_; }

  private:
    char *data_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t mapped_ = 0;
};

// How much of a range the kernel backs with huge pages, as /proc/self/smaps tells it for
// the mappings the range overlaps (AnonHugePages), at most the range itself. Meaningful once
// the range has been touched. 0 when smaps cannot be read.
std::size_t huge_bytes_in(const void *start, std::size_t bytes,
                          const char *smaps = "/proc/self/smaps");

// The note on the pages of all working sets together: "4K" when none was on huge pages,
// "2M" when all were, else "2M and 4K (2M for P %)".
std::string pages_note(double huge_bytes, double bytes);

}  // namespace tidewell::placement
