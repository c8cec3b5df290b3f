#!/usr/bin/env bash
# Proves that the latency benchmark still builds and starts: one quick round of
# bench/tidewell-latency-vs-reference.sh over the first two cache levels, in which both
# levels have a row with both latencies and their ratio.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
cd "$ROOT" # a relative build folder is taken from the top of the tree
bench_smoke bench-smoke-latency bench/latency_reference bench/tidewell-latency-vs-reference.sh 2 \
    '^L[12] +[0-9]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ ' \
    "${1:-build}" # the default build to use: scripts/check passes its own
