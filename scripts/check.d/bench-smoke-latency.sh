#!/usr/bin/env bash
# Proves that the latency benchmark still builds and starts: one quick round of
# bench/tidewell-latency-vs-reference.sh over the first two cache levels. Its figures are
# not checked (a benchmark is not a test). Skips where the native reference is not built.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build} # the default build to use: scripts/check passes its own

if [ ! -x "$build/bench/latency_reference" ]; then
    echo "bench-smoke-latency: no native latency reference for this host (x86-64 only), not run"
    exit 0
fi
out=$(bench/tidewell-latency-vs-reference.sh --smoke "$build" 2>&1) || {
    echo "$out"
    echo "bench-smoke-latency: failed"
    exit 1
}
# Both levels have a row with both latencies and their ratio.
rows=$(grep -cE '^L[12] +[0-9]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ ' <<<"$out" || true)
if [ "$rows" -ne 2 ]; then
    echo "$out"
    echo "bench-smoke-latency: expected 2 table rows, got $rows"
    exit 1
fi
echo "bench-smoke-latency: passed"
