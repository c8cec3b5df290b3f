// A size in bytes as the tools show it: in the largest unit of 1024 that divides it, so
// that no figure is rounded ("48 K", "1536 K", "508 M"), in either of the two spellings.
#pragma once

#include <cstdint>
#include <string>

namespace groundwork::platform {

enum class size_units {
    letters,  // "48 K", "1 M", "100 B": the marks on a picture's working-set axis
    binary,   // "48 KiB", "1 MiB", "100 B": sizes in a sentence or a table
};

std::string size_text(std::int64_t bytes, size_units units);

}  // namespace groundwork::platform
