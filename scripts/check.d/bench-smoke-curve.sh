#!/usr/bin/env bash
# Proves that the benchmark of the loaded-latency curve still runs: one round of
# bench/curve-vs-loaded.sh, whose three ratios each have a row of figures.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
cd "$ROOT" # a relative build folder is taken from the top of the tree
build=${1:-build} # the default build to use: scripts/check passes its own
bench_smoke bench-smoke-curve bin/x86_64/tidewell bench/curve-vs-loaded.sh 3 \
    '^(idle|top) level / .* +[0-9.]+ +[0-9.]+ +[0-9.]+$' "$build"
