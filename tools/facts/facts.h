// What machinefacts says: the facts gathered once, and the two forms it prints them in (the
// plain text and the `key value` lines of --keys), each a function of the facts alone and
// both printed from one list of rows, so that a fact is added in one place.
#pragma once

#include <string>
#include <vector>

#include "caches.h"
#include "cpufeatures.h"
#include "cpuinfo.h"
#include "i386_probe.h"
#include "measured_caches.h"
#include "pages.h"
#include "rates.h"

namespace facts {

struct Facts {
    std::string processor;
    groundwork::platform::first_line_rate first_line;  // as found, usable or not
    double first_line_mhz = 0.0;                       // 0: no usable rate
    bool front_found = false;
    double front_mhz = 0.0;
    std::vector<double> line_rates;  // every processor's "cpu MHz"
    double tsc_mhz = 0.0;
    groundwork::platform::core_rate core;
    groundwork::platform::cache_facts caches;
    MeasuredLevels measured;  // L1d, L2, L3 where the chase stepped up
    groundwork::platform::page_facts pages;
    int isa = VECTOR_SCALAR;
    I386Answer i386;
    RuntimeAnswer runtime;
};

std::string plain_text(const Facts &f);
std::string keys_text(const Facts &f);

// The text with every control character (C0, DEL and C1, whether a raw byte or the two
// bytes of its UTF-8 form) shown as '?', so that a file cannot drive the terminal it is
// printed on; other bytes, valid UTF-8 or not, pass as they are.
std::string printable(const std::string &text);

}  // namespace facts
