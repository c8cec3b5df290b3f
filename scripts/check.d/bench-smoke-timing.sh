#!/usr/bin/env bash
# Proves that the timing benchmarks still build and start: one short run of each script in
# bench/ (the clock's cost, the core's rate, elemcost against Google Benchmark). Their
# figures are not checked (a benchmark is not a test), only that every row is there.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build} # the default build to use: scripts/check passes its own

failed=0
expect_rows() {  # script, number of rows, pattern of a row
    local out rows
    out=$("bench/$1" --smoke "$build" 2>&1) || {
        echo "$out"
        echo "bench-smoke-timing: $1 failed"
        failed=1
        return
    }
    rows=$(grep -cE "$3" <<<"$out" || true)
    if [ "$rows" -ne "$2" ]; then
        echo "$out"
        echo "bench-smoke-timing: $1: expected $2 table rows, got $rows"
        failed=1
    fi
}
number='-?([0-9]+\.?[0-9]*|nan|inf)'
expect_rows clock-cost.sh 4 "^(start_counter|rdtsc|clock_gettime|get_counter).* $number +$number +$number%"
expect_rows corerate.sh 4 "^(nominal|core rate|time-stamp).* $number "
if [ -x "$build/bench/elemcost_vs_gbench" ]; then
    expect_rows elemcost-vs-gbench.sh 3 "^(add chain|array sum|strided sum) +$number +$number +$number "
else
    echo "bench-smoke-timing: Google Benchmark not found at configure time, elemcost-vs-gbench not run"
fi
[ "$failed" -eq 0 ] || exit 1
echo "bench-smoke-timing: passed"
