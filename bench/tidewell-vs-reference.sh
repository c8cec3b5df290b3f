#!/usr/bin/env bash
# tidewell's stride-1 bandwidth against what this machine can do, per working-set class
# (L1, L2, L3, DRAM), for all four tests, as ratios measured side by side in each round;
# medians and spreads over several rounds (the machine is shared: absolute figures wander,
# ratios much less).
#
#   bench/tidewell-vs-reference.sh [--rounds N] [--iters M] [--smoke] [BUILD_DIR]
#
# Every round runs, one after the other:
#   tidewell           the native tool at its defaults (-m 9 -s 1, -n large enough for DRAM)
#   tidewell -i M      the same with a larger base iteration count (default M = 256)
#   steady             bandwidth_reference: steady state, no handicap
#   allowed, allowed -i M
#                      bandwidth_reference -M: the sweep the tool makes by its design, with
#                      the reference's kernels and a busy core: the most the tool can reach
#                      at that -i
#   and the sweep model with one of the sweep's handicaps lifted at a time: the warm-up pass
#   (-W), the iteration table with its single pass for the largest sets (-P), the smaller
#   sizes swept first (-O); and with the core left idle until the first timed call (-C),
#   which nothing in the tool's sweep requires.
# The cache sizes are the ones the toolkit believes (machinefacts), tidewell's result files
# are read through tideplot's CSV, and bench/tidewell_summary.py makes the tables.
# --smoke: one quick round over L1 and L2 only, to prove that everything builds and starts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/tidewell_common.sh"
rounds=5
iters=256
bench_arguments "$0" "--rounds N" "--iters M" -- "$@"
reference=$build/bench/bandwidth_reference
tidewell=$build/bin/x86_64/tidewell
tideplot=$build/bin/tideplot
require_built tidewell-vs-reference "$reference" "$tidewell" "$tideplot" || exit 1
load_facts "$build" || exit 1
cache_facts
# A copy holds two arrays and the caches keep a little of everything else: one array
# takes at most a third of the first-level cache and a quarter of the others. The L3 class
# is four times the second-level cache, the DRAM class four times the last level.
size_l1=$(floor_pow2 $((l1 / 3)))
size_l2=$(floor_pow2 $((l2 / 4)))
size_l3=$(floor_pow2 $((4 * l2)))
note=""
if [ "$l3" -gt 0 ]; then
    [ "$size_l3" -le $((l3 / 4)) ] || size_l3=$(floor_pow2 $((l3 / 4)))
    size_dram=$(($(floor_pow2 "$l3") * 4))
else
    size_dram=$((64 << 20))
fi
# Where the kernel describes no caches, sysconf may give the last-level cache of the whole
# host; past 128 MiB per array a round would take minutes, and 128 MiB is beyond any one
# core's share.
if [ "$size_dram" -gt $((128 << 20)) ]; then
    size_dram=$((128 << 20))
    note="(the reported last-level cache of $((l3 >> 20)) MiB looks like the host's; DRAM class capped at 128 MiB)"
fi
bench_classes "$size_l1" "$size_l2" "$size_l3" "$size_dram"
steady_opts=""
[ "$smoke" = 0 ] || steady_opts="-s 2 -d 1 -t 20 -w 10"
exponent=$(size_exponent "${sizes##* }")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run of tidewell: the stride-1 figures of each test's result file, as "bytes value"
# lines of the sizes asked for, one column per test (the layout of the reference's lines).
run_tidewell() {  # output-file extra-options...
    local out=$1 test
    shift
    (cd "$work" && "$tidewell" -m 9 -s 1 -n "$exponent" -c $reps "$@" >tidewell.log)
    for test in 0 1 2 3; do
        tidewell_figures tidewell-vs-reference "$work/chart.m$test.p1.max" 1 |
            cut -d' ' -f2 >"$work/test$test"
    done
    tr ' ' '\n' <<<"$sizes" | paste -d' ' - "$work"/test[0-3] >"$out"
}
run_reference() {  # output-file options...
    local out=$1
    shift
    "$reference" "$@" $sizes >"$out.raw"
    grep -v '^#' "$out.raw" >"$out"
}

bench_heading tidewell-vs-reference
echo "caches: L1d $((l1 >> 10)) KiB, L2 $((l2 >> 10)) KiB, L3 $((l3 >> 20)) MiB $note"
echo "rounds: $rounds; tidewell -m 9 -s 1 -n $exponent -c $reps, and with -i $iters"
for round in $(seq 1 "$rounds"); do
    dir=$work/round$round
    mkdir "$dir"
    run_tidewell "$dir/tidewell"
    run_tidewell "$dir/tidewell_i" -i "$iters"
    run_reference "$dir/steady" $steady_opts
    [ "$round" = 1 ] && sed -n 's/^# //p' "$dir/steady.raw"
    # The sweep model repeats like the tool (-c), so that both keep the best of as many
    # calls per size.
    run_reference "$dir/allowed" -M -c $reps
    if [ "$smoke" = 0 ]; then
        run_reference "$dir/allowed_i" -M -i "$iters" -c $reps
        run_reference "$dir/no_warmup" -M -W -c $reps
        run_reference "$dir/long_calls" -M -P -c $reps
        run_reference "$dir/alone" -M -O -c $reps
        run_reference "$dir/cold" -M -C -c $reps
    fi
    echo "round $round of $rounds done" >&2
done

python3 "$root/bench/tidewell_summary.py" "$work" "$rounds" "$smoke" "$iters" "$classes" "$sizes"
