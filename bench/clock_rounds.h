// What the timing benchmarks print about a figure measured once per round: its median and
// its spread over the rounds (the machine is shared, so no single round is believed).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

struct Spread {
    double median, cv, min, max;  // cv: standard deviation over mean
};

inline Spread spread_of(std::vector<double> v) {
    if (v.empty())
        return {NAN, NAN, NAN, NAN};
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    double mean = 0, var = 0;
    for (double x : v)
        mean += x;
    mean /= static_cast<double>(n);
    for (double x : v)
        var += (x - mean) * (x - mean);
    double cv = n > 1 ? std::sqrt(var / static_cast<double>(n - 1)) / mean : 0.0;
    return {median, cv, v.front(), v.back()};
}

// Each element of a divided by the same element of b: ratios taken side by side, round by
// round.
inline std::vector<double> ratios(const std::vector<double> &a, const std::vector<double> &b) {
    std::vector<double> r;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        r.push_back(a[i] / b[i]);
    return r;
}

// The options every timing benchmark takes: [--rounds N] [--smoke]. A smoke run makes two
// short rounds, only to prove that the benchmark builds and starts.
struct Options {
    int rounds = 10;
    bool smoke = false;
    bool ok = true;  // false after anything else, with the usage line on standard error
};

inline Options read_options(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            o.rounds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--smoke") == 0) {
            o.smoke = true;
        } else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--smoke]\n", argv[0]);
            o.ok = false;
        }
    }
    if (o.smoke)
        o.rounds = 2;
    return o;
}
