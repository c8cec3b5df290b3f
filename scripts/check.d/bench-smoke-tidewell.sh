#!/usr/bin/env bash
# Proves that the tidewell benchmark still builds and starts: one quick round of
# bench/tidewell-vs-reference.sh over the first two cache levels. Its figures are not
# checked (a benchmark is not a test). Skips where the native reference is not built.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build} # the default build to use: scripts/check passes its own

if [ ! -x "$build/bench/bandwidth_reference" ]; then
    echo "bench-smoke-tidewell: no native bandwidth reference for this host (x86-64 only), not run"
    exit 0
fi
out=$(bench/tidewell-vs-reference.sh --smoke "$build" 2>&1) || {
    echo "$out"
    echo "bench-smoke-tidewell: failed"
    exit 1
}
# Every test of both classes has a row with a steady rate and the tool's ratio.
rows=$(grep -cE '^(load sum|const store|load copy|copy store) +[0-9]+ +[0-9]+% +[0-9.]+ ' <<<"$out" || true)
if [ "$rows" -ne 8 ]; then
    echo "$out"
    echo "bench-smoke-tidewell: expected 8 table rows, got $rows"
    exit 1
fi
echo "bench-smoke-tidewell: passed"
