#!/usr/bin/env bash
# Proves that the benchmark of the totals still builds and starts: one quick round of
# bench/tidewell-sum-vs-likwid.sh over L1 and L2, in which each class has a row of figures
# and ratios for two processes and for one. Two processes need two processors: with one,
# the script is not run.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
cd "$ROOT" # a relative build folder is taken from the top of the tree
build=${1:-build} # the default build to use: scripts/check passes its own
two_processors bench-smoke-sum "total of two to compare" || exit 0
bench_smoke bench-smoke-sum bench/total_reference bench/tidewell-sum-vs-likwid.sh 4 \
    '^L[12] +[0-9]+ +[0-9]+ +[0-9]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ ' "$build"
