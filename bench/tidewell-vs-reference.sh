#!/usr/bin/env bash
# tidewell's stride-1 bandwidth against the best this machine can do, for one working set
# in the first-level cache, one in the second-level cache and one beyond the last-level
# cache, as ratios measured in the same run (the machine is shared: absolute figures
# wander, ratios much less).
#
#   bench/tidewell-vs-reference.sh [BUILD_DIR]      (default: build)
#
# Runs BUILD_DIR/bench/bandwidth_reference and the native BUILD_DIR/bin/x86_64/tidewell
# -m 9 -c 3, with -n 23 so that the sweep reaches 64 MiB per array, beyond the last-level
# cache. tidewell writes its result files into the current directory: it runs in a
# temporary one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
reference=$build/bench/bandwidth_reference
tidewell=$build/bin/x86_64/tidewell
for program in "$reference" "$tidewell"; do
    if [ ! -x "$program" ]; then
        echo "tidewell-vs-reference: $program is not built" >&2
        exit 1
    fi
done

# Bytes per array: copies touch two arrays, so 16 KiB stays inside a 48 KiB first-level
# data cache and 256 KiB inside a 1 MiB second-level cache; 64 MiB is beyond any
# last-level cache of this machine.
sizes="16384 262144 67108864"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$tidewell" -m 9 -c 3 -n 23 >tidewell.out)
"$reference" $sizes >"$work/reference.out"

python3 - "$work" $sizes <<'PY'
import re, sys

work, sizes = sys.argv[1], [int(s) for s in sys.argv[2:]]

def label(size):
    return "%d M" % (size >> 20) if size >= 1 << 20 else "%d K" % (size >> 10)

def stride_one(test):
    """The stride-1 figure of every working set in tidewell's result file of a test."""
    with open("%s/chart.m%d.p1.max" % (work, test)) as f:
        header, first = f.readline(), f.readline()
    labels = re.findall(r"\d+(?:\.\d)? [KM]", header[11:])
    values = [float(v) for v in re.findall(r"-?\d+\.\d\d", first[11:])]
    if int(first[:11]) != 1 or len(labels) != len(values):
        sys.exit("tidewell-vs-reference: unexpected layout in chart.m%d.p1.max" % test)
    return dict(zip(labels, values))

with open(work + "/reference.out") as f:
    next(f)
    best = {int(cols[0]): [float(c) for c in cols[1:]] for cols in (l.split() for l in f)}

load_sum, const_store, load_copy, copy_store = (stride_one(t) for t in range(4))
classes = ["L1", "L2", "beyond LLC"]
print("%-11s %-8s %-12s %12s %12s %7s" % ("class", "size", "test", "tidewell", "reference",
                                          "ratio"))
for cls, size in zip(classes, sizes):
    ref_ls, ref_vs, ref_cp = best[size]
    rows = [("load sum", load_sum, ref_ls), ("const store", const_store, ref_vs),
            ("load copy", load_copy, ref_cp), ("copy store", copy_store, ref_cp)]
    for name, chart, ref in rows:
        got = chart[label(size)]
        print("%-11s %-8s %-12s %12.0f %12.0f %7.2f" % (cls, label(size) + "iB", name, got, ref,
                                                        got / ref))
print("(bytes per microsecond; copies count the bytes copied, as tidewell does)")
PY
