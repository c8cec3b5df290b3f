// Inside view of the cycles-per-element finder: the seam through which it measures a
// count, so that tests can give it functions of exactly known cost.
#pragma once

#include <cstdio>

#include "bestofk.h"

namespace groundwork::timing {

// The cycles of one call f(count).
using measure_t = double (*)(measured_fun_t f, long count);

// find_elemcost_full measuring each count with `measure` in place of bestofk.
double find_elemcost_measured(measure_t measure, measured_fun_t f, long n, long samples,
                              std::FILE *stream, int method, long verbosity, double fraction);

}  // namespace groundwork::timing
