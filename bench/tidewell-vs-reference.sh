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
#                      bandwidth_reference -M: the sweep the tool is specified to make,
#                      with the reference's kernels and a busy core: the most the tool can
#                      reach at that -i
#   and the sweep model with one specified handicap lifted at a time: the warm-up pass
#   (-W), the iteration table with its single pass for the largest sets (-P), the smaller
#   sizes swept first (-O); and with the core left idle until the first timed call (-C),
#   which nothing in the specified sweep requires.
# --smoke: one quick round over L1 and L2 only, to prove that everything builds and starts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=5
iters=256
smoke=0
build=$root/build
while [ $# -gt 0 ]; do
    case $1 in
        --rounds) rounds=$2; shift 2 ;;
        --iters) iters=$2; shift 2 ;;
        --smoke) smoke=1; shift ;;
        -*) echo "usage: $0 [--rounds N] [--iters M] [--smoke] [BUILD_DIR]" >&2; exit 2 ;;
        *) build=$1; shift ;;
    esac
done
build=$(cd "$build" && pwd)
reference=$build/bench/bandwidth_reference
tidewell=$build/bin/x86_64/tidewell
for program in "$reference" "$tidewell"; do
    if [ ! -x "$program" ]; then
        echo "tidewell-vs-reference: $program is not built" >&2
        exit 1
    fi
done

# Cache sizes in bytes: sysfs first, then the C library's view.
cache_size() {  # level
    local dir size
    for dir in /sys/devices/system/cpu/cpu0/cache/index*; do
        [ -r "$dir/level" ] || continue
        [ "$(cat "$dir/level")" = "$1" ] || continue
        [ "$(cat "$dir/type")" = Instruction ] && continue
        size=$(cat "$dir/size")
        case $size in
            *K) echo $((${size%K} * 1024)); return ;;
            *M) echo $((${size%M} * 1048576)); return ;;
            *) echo "$size"; return ;;
        esac
    done
    case $1 in
        1) size=$(getconf LEVEL1_DCACHE_SIZE 2>/dev/null || true) ;;
        *) size=$(getconf LEVEL$1_CACHE_SIZE 2>/dev/null || true) ;;
    esac
    echo "${size:-0}"
}
floor_pow2() {  # largest power of two <= $1, at least 512
    local p=512
    while [ $((p * 2)) -le "$1" ]; do p=$((p * 2)); done
    echo $p
}
l1=$(cache_size 1)
l2=$(cache_size 2)
l3=$(cache_size 3)
[ "$l1" -gt 0 ] || l1=32768
[ "$l2" -gt 0 ] || l2=$((8 * l1))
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
# Some virtual machines report the last-level cache of the whole host; past 128 MiB per
# array a round would take minutes, and 128 MiB is beyond any one core's share.
if [ "$size_dram" -gt $((128 << 20)) ]; then
    size_dram=$((128 << 20))
    note="(the reported last-level cache of $((l3 >> 20)) MiB looks like the host's; DRAM class capped at 128 MiB)"
fi
classes="L1 L2 L3 DRAM"
sizes="$size_l1 $size_l2 $size_l3 $size_dram"
steady_opts=""
reps=3
if [ "$smoke" = 1 ]; then
    rounds=1
    classes="L1 L2"
    sizes="$size_l1 $size_l2"
    steady_opts="-s 2 -d 1 -t 20 -w 10"
    reps=1
fi
largest=${sizes##* }
exponent=0
while [ $((8 << exponent)) -lt "$largest" ]; do exponent=$((exponent + 1)); done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run of tidewell: its stride-1 row of each test's result file, as "bytes value" lines
# of the sizes asked for (the same layout as the reference's lines).
run_tidewell() {  # output-file extra-options...
    local out=$1
    shift
    (cd "$work" && "$tidewell" -m 9 -s 1 -n "$exponent" -c $reps "$@" >tidewell.log)
    python3 - "$work" $sizes >"$out" <<'PY'
import re, sys
work, sizes = sys.argv[1], [int(s) for s in sys.argv[2:]]
columns = {}
for test in range(4):
    with open("%s/chart.m%d.p1.max" % (work, test)) as f:
        header, first = f.readline(), f.readline()
    labels = re.findall(r"(\d+(?:\.\d)?) ([KM])", header[11:])
    values = [float(v) for v in re.findall(r"-?\d+\.\d\d|-?inf|-?nan", first[11:])]
    if int(first[:11]) != 1 or len(labels) != len(values):
        sys.exit("tidewell-vs-reference: unexpected layout in chart.m%d.p1.max" % test)
    for (number, unit), value in zip(labels, values):
        size = int(float(number) * (1024 if unit == "K" else 1048576))
        columns.setdefault(size, [0.0] * 4)[test] = value
for size in sizes:
    print(size, *columns[size])
PY
}
run_reference() {  # output-file options...
    local out=$1
    shift
    "$reference" "$@" $sizes >"$out.raw"
    grep -v '^#' "$out.raw" >"$out"
}

echo "tidewell-vs-reference: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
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

python3 - "$work" "$rounds" "$smoke" "$iters" "$classes" "$sizes" <<'PY'
import statistics, sys

work, rounds, smoke, iters = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1", sys.argv[4]
classes, sizes = sys.argv[5].split(), [int(s) for s in sys.argv[6].split()]
tests = ["load sum", "const store", "load copy", "copy store"]

def load(round_, run):
    """{size: [four rates]} of one run; the reference's fifth column (const store with
    cached stores only) is kept apart."""
    table = {}
    try:
        with open("%s/round%d/%s" % (work, round_, run)) as f:
            for line in f:
                cols = line.split()
                table[int(cols[0])] = [float(c) for c in cols[1:]]
    except FileNotFoundError:
        pass
    return table

runs = ["tidewell", "tidewell_i", "steady", "allowed", "allowed_i", "no_warmup", "long_calls",
        "alone", "cold"]
data = {r: [load(k, r) for k in range(1, rounds + 1)] for r in runs}

def ratios(num, den, size, test, den_col=None):
    out = []
    for k in range(rounds):
        a, b = data[num][k].get(size), data[den][k].get(size)
        if a and b and b[test if den_col is None else den_col] > 0:
            out.append(a[test] / b[test if den_col is None else den_col])
    return out

def show(values):
    if not values:
        return "%12s" % "-"
    m = statistics.median(values)
    spread = (max(values) - min(values)) / m * 100 if m else 0.0
    return "%6.2f %4.0f%%" % (m, spread)

# What each column is the ratio of (numerator, denominator): a ratio below 1 is a loss.
columns = [("tidewell", "tidewell", "steady"), ("tw -i " + iters, "tidewell_i", "steady"),
           ("allowed", "allowed", "steady"), ("allowed -i", "allowed_i", "steady"),
           ("tw/allowed", "tidewell", "allowed"),
           ("warm-up pass", "allowed", "no_warmup"), ("iter table", "allowed", "long_calls"),
           ("sizes before", "allowed", "alone"), ("idle core", "cold", "allowed")]
if smoke:
    columns = columns[:3] + columns[4:5]
verdicts = []
for cls, size in zip(classes, sizes):
    label = "%d MiB" % (size >> 20) if size >= 1 << 20 else "%d KiB" % (size >> 10)
    print("\n%s: %s per array" % (cls, label))
    print("%-12s %14s" % ("test", "steady MB/s") + "".join(" %12s" % c[0] for c in columns))
    for t, name in enumerate(tests):
        steady = [d[size][t] for d in data["steady"] if size in d]
        cells = {}
        row = "%-12s %14s" % (name, show(steady).replace("  ", " ") if steady else "-")
        if steady:
            row = "%-12s %8.0f %4.0f%%" % (name, statistics.median(steady),
                                         (max(steady) - min(steady)) / statistics.median(steady) * 100)
        for title, num, den in columns:
            cells[title] = ratios(num, den, size, t)
            row += " " + show(cells[title])
        print(row)
        tw, allowed = cells["tidewell"], cells["allowed"]
        if tw and allowed:
            verdicts.append((cls, name, statistics.median(tw), statistics.median(allowed),
                             statistics.median(cells["tw/allowed"])))
    if not smoke:
        stored = [ratios("steady", "steady", size, 1, den_col=4)]
        print("%-12s const store with cached stores only: %s of the steady const store"
              % ("", show([1 / r for r in stored[0]]) if stored[0] else "-"))

print("\nratio columns: median over the rounds, then (max - min) / median; below 1 is a loss.")
print("tidewell, tw -i N: the tool against steady state; allowed: the specified sweep with the")
print("reference's kernels, a busy core; warm-up pass, iter table, sizes before: allowed against")
print("the same sweep without that one handicap; idle core: the sweep on an idle core against")
print("allowed; tw/allowed: what the tool loses beyond what its specified sweep imposes.")
if not smoke:
    print("\ntarget: tidewell >= 0.95 of steady where allowed >= 0.95, else >= 0.95 of allowed")
    for cls, name, tw, allowed, twa in verdicts:
        ok = tw >= 0.95 if allowed >= 0.95 else twa >= 0.95
        print("  %-5s %-12s tidewell %.2f, allowed %.2f, tidewell/allowed %.2f: %s"
              % (cls, name, tw, allowed, twa, "met" if ok else "NOT met"))
PY
