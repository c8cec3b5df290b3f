/*
 * Checks, before any measurement, whether the working sets of the tests the selector picks can be
 * had: first the size against the address space, then the sum of every process's sets against
 * `memory`, then one real allocation of a process's sets, freed at once. Bandwidth and latency
 * tests are checked in turn, and the first reason found is returned. BandwidthArrays is the
 * allocation used for the bandwidth trial.
 */
#include "footprint.h"

#include <unistd.h>

#include <cstdint>
#include <new>
#include <string>

#include "latency_run.h"
#include "sweep.h"
#include "test_table.h"
#include "working_sets.h"

namespace tidewell {

// Each array is `elements` doubles, and b adds b_slack_bytes beyond them; for example, 2^20
// elements give an a_bytes of 8 MiB.
BandwidthArrays::BandwidthArrays(std::int64_t elements, bool huge_pages)
    : a_bytes_(static_cast<std::size_t>(elements * 8)),
      b_bytes_(static_cast<std::size_t>(elements * 8 + b_slack_bytes)) {
    if (huge_pages) {
        huge_a_.emplace(a_bytes_, true);
        huge_b_.emplace(b_bytes_, true);
        a_ = reinterpret_cast<double *>(huge_a_->data());
        b_ = reinterpret_cast<double *>(huge_b_->data());
    } else {
        const std::align_val_t line{line_alignment};
        // With nothrow, a refused allocation gives null instead of throwing, and the check below
        // turns that null into a refusal.
        plain_a_.reset(new (line, std::nothrow) double[a_bytes_ / sizeof(double)]);
        plain_b_.reset(new (line, std::nothrow) double[b_bytes_ / sizeof(double)]);
        a_ = plain_a_.get();
        b_ = plain_b_.get();
    }
    // When either allocation fails, both pointers are made null so that a() alone tells success.
    // The allocation that did succeed stays owned and is freed with the object.
    if (a_ == nullptr || b_ == nullptr) {
        a_ = nullptr;
        b_ = nullptr;
    }
}

// This must match the aligned array new in the constructor, so the same alignment is passed back.
void BandwidthArrays::AlignedDelete::operator()(double *p) const {
    ::operator delete[](p, std::align_val_t{line_alignment});
}

std::uint64_t physical_memory() {
    return static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
           static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

namespace {

std::string exponent_of(const memparm &m) {
    return "2^" + std::to_string(m.mxsize) + " elements (-n)";
}

bool fits_address_space(std::uint64_t bytes) {
    // A size beyond PTRDIFF_MAX cannot be one object's size, so this is checked before anything is
    // counted or allocated.
    return bytes <= static_cast<std::uint64_t>(PTRDIFF_MAX);
}

std::uint64_t held(std::uint64_t bytes, bool huge_pages) {
    return placement::Region::held_for(static_cast<std::size_t>(bytes), huge_pages);
}

// Every bandwidth process holds both arrays at once.
std::string bandwidth_refusal(const memparm &m, bool huge, std::uint64_t memory) {
    const std::uint64_t a_bytes = (std::uint64_t{1} << m.mxsize) * 8;
    if (!fits_address_space(a_bytes + b_slack_bytes)) {
        return "a working set of " + exponent_of(m) + " does not fit the address space";
    }
    // The bytes held for one process's two arrays, as pages round them, times the process count.
    const std::uint64_t process = held(a_bytes, huge) + held(a_bytes + b_slack_bytes, huge);
    // The trial allocation runs only when the sum fits, because of the short-circuit. The sum can
    // fit memory while the allocation is still refused.
    if (process * static_cast<std::uint64_t>(m.nProc) > memory ||
        BandwidthArrays(std::int64_t{1} << m.mxsize, huge).a() == nullptr) {
        return "the working sets of " + std::to_string(m.nProc) + " process(es) of " +
               exponent_of(m) + " cannot be allocated";
    }
    return {};
}

// One process chases through one set; each of the others loads memory with a set of its own.
std::string latency_refusal(const memparm &m, bool huge, std::uint64_t memory) {
    const std::uint64_t chase_bytes = (std::uint64_t{1} << m.mxsize) * 8;
    if (!fits_address_space(chase_bytes)) {
        return "a working set of " + exponent_of(m) + " does not fit the address space";
    }
    const std::string chase_refusal =
        "the chase's working set of " + exponent_of(m) + " cannot be allocated";
    if (held(chase_bytes, huge) > memory) {
        return chase_refusal;
    }
    // With -p 1 there are no loaders, so their sum is 0 and the trial of a loader below is
    // skipped.
    const int loaders = m.nProc - 1;
    const std::uint64_t loader_bytes = latency::loader_bytes();
    const std::string loader_size = std::to_string(loader_bytes >> 20) + " MiB";
    if (held(chase_bytes, huge) + held(loader_bytes, huge) * static_cast<std::uint64_t>(loaders) >
        memory) {
        return "the working sets of the chase, " + exponent_of(m) + ", and of " +
               std::to_string(loaders) + " loader(s) (-p), " + loader_size +
               " each, exceed the machine's memory";
    }
    if (placement::Region(latency::set_bytes(std::int64_t{1} << m.mxsize, 0), huge).data() ==
        nullptr) {
        return chase_refusal;
    }
    if (loaders > 0 && placement::Region(loader_bytes, huge).data() == nullptr) {
        return "the working set of a loader (-p), " + loader_size + ", cannot be allocated";
    }
    return {};
}

}  // namespace

std::string memory_refusal(const memparm &master, const Run &run, std::uint64_t memory) {
    if (selects_any(run.selector, Result::bandwidth)) {
        if (std::string why = bandwidth_refusal(master, run.huge_pages, memory); !why.empty()) {
            return why;
        }
    }
    // A bandwidth refusal wins when both kinds are selected; an empty reason means every selected
    // set fits.
    return selects_any(run.selector, Result::latency)
               ? latency_refusal(master, run.huge_pages, memory)
               : std::string{};
}

}  // namespace tidewell
