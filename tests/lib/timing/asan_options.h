// Included by exactly one source of a test that makes allocations fail on purpose: under
// AddressSanitizer an impossible allocation must come back as null, as it does without it,
// instead of ending the test (it still
// warns on standard error first).
#pragma once

extern "C" const char *__asan_default_options() {
    return "allocator_may_return_null=1";
}
