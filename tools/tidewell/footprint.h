// The memory the processes of a run map for their working sets, counted before the first
// measurement from the very allocations the measurement makes, so that a run that cannot
// hold its sets is refused at once instead of failing a process in the middle of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "memparm.h"
#include "run.h"
#include "working_sets.h"

namespace tidewell {

// The two arrays of one bandwidth process: a, and b with its slack beyond the used
// elements. On huge pages (-H) each is a mapping of its own; otherwise they come from the
// heap as ever, each starting on a cache line (line_alignment): with the heap's own 16
// bytes every other vector load would straddle two lines in some runs and not in others, as
// the allocator's choice of heap or mapping moves with the largest set (-n). Left
// uninitialised; both null when either could not be had.
class BandwidthArrays {
  public:
    BandwidthArrays(std::int64_t elements, bool huge_pages);

    double *a() const { return a_; }
    double *b() const { return b_; }
    // The bytes asked for each array.
    std::size_t a_bytes() const { return a_bytes_; }
    std::size_t b_bytes() const { return b_bytes_; }

    // Where each array starts: the widest vector the kernels load, and a cache line.
    static constexpr std::size_t line_alignment = 64;

  private:
    struct AlignedDelete {
        void operator()(double *p) const;
    };
    std::size_t a_bytes_;
    std::size_t b_bytes_;
    std::unique_ptr<double[], AlignedDelete> plain_a_;
    std::unique_ptr<double[], AlignedDelete> plain_b_;
    std::optional<placement::Region> huge_a_;
    std::optional<placement::Region> huge_b_;
    double *a_ = nullptr;
    double *b_ = nullptr;
};

// The machine's physical memory in bytes.
std::uint64_t physical_memory();

// Why the working sets of the tests that the run's selector runs cannot be had, for the master
// record whose sizes are still exponents: one process's sets do not fit this process's
// address space as the measurement maps them (each process of a run starts as a copy of
// this one), or those of all processes together exceed `memory`, where a measurement that
// pages out would measure the disk. Names the loader of a latency test when its set is
// what does not fit. Empty when they fit.
std::string memory_refusal(const memparm &master, const Run &run, std::uint64_t memory);

}  // namespace tidewell
