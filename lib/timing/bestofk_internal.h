// Inside view of the K-best measurement: the seam through which it takes its samples, the
// sample store that the cycles-per-element finder shares, and the cache clearing, so that
// tests can drive each with known values.
#pragma once

#include "bestofk.h"

namespace groundwork::timing {

// One sample: the cycles of one call f(param).
using sampler_t = double (*)(measured_fun_t f, long param);

// bestofk taking its samples from `sample` in place of the cycle counter.
double bestofk_sampled(measured_fun_t f, long param, sampler_t sample);

// `count` doubles set to 0.0, to be released with free; ends the process with status 1
// when they cannot be allocated.
double *alloc_samples(long count);

// The clearing step that precedes every sample when clearing is on.
void clear();
// The clearing buffer (null until the first clearing after a size change) and the running
// sum of the words read from it. Every word of the buffer holds 1, so each clearing adds
// the number of words it read.
const long *cache_buffer();
long cache_sink();

}  // namespace groundwork::timing
