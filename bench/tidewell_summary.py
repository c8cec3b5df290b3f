#!/usr/bin/env python3
"""The summary of bench/tidewell-vs-reference.sh: per working-set class and test, the steady
rate and each ratio's median and spread over the rounds.

    tidewell_summary.py WORK ROUNDS SMOKE ITERS "CLASSES" "SIZES"

WORK/roundK/RUN holds one run's table: lines "bytes load-sum const-store load-copy
copy-store [const-store-cached]" in MB/s, one per size asked for; a run that was not made
has no file."""
import statistics
import sys

work, rounds, smoke, iters = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1", sys.argv[4]
classes, sizes = sys.argv[5].split(), [int(s) for s in sys.argv[6].split()]
tests = ["load sum", "const store", "load copy", "copy store"]
runs = ["tidewell", "tidewell_i", "steady", "allowed", "allowed_i", "no_warmup", "long_calls",
        "alone", "cold"]


def load(round_, run):
    """{size: [rates]} of one run; the reference's fifth column (const store with cached
    stores only) comes along."""
    table = {}
    try:
        with open("%s/round%d/%s" % (work, round_, run)) as f:
            for line in f:
                cols = line.split()
                table[int(cols[0])] = [float(c) for c in cols[1:]]
    except FileNotFoundError:
        pass
    return table


data = {r: [load(k, r) for k in range(1, rounds + 1)] for r in runs}


def ratios(num, den, size, test, den_col=None):
    """num's rate over den's, round by round, where both measured the size."""
    col = test if den_col is None else den_col
    out = []
    for k in range(rounds):
        a, b = data[num][k].get(size), data[den][k].get(size)
        if a and b and b[col] > 0:
            out.append(a[test] / b[col])
    return out


def spread(values):
    """(max - min) / median in percent."""
    m = statistics.median(values)
    return (max(values) - min(values)) / m * 100 if m else 0.0


def show(values):
    if not values:
        return "%12s" % "-"
    return "%6.2f %4.0f%%" % (statistics.median(values), spread(values))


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
        if steady:
            row = "%-12s %8.0f %4.0f%%" % (name, statistics.median(steady), spread(steady))
        else:
            row = "%-12s %14s" % (name, "-")
        cells = {}
        for title, num, den in columns:
            cells[title] = ratios(num, den, size, t)
            row += " " + show(cells[title])
        print(row)
        tw, allowed = cells["tidewell"], cells["allowed"]
        if tw and allowed:
            verdicts.append((cls, name, statistics.median(tw), statistics.median(allowed),
                             statistics.median(cells["tw/allowed"])))
    if not smoke:
        stored = ratios("steady", "steady", size, 1, den_col=4)
        print("%-12s const store with cached stores only: %s of the steady const store"
              % ("", show([1 / r for r in stored]) if stored else "-"))

print("\nratio columns: median over the rounds, then (max - min) / median; below 1 is a loss.")
print("tidewell, tw -i N: the tool against steady state; allowed: the tool's own sweep with the")
print("reference's kernels, a busy core; warm-up pass, iter table, sizes before: allowed against")
print("the same sweep without that one handicap; idle core: the sweep on an idle core against")
print("allowed; tw/allowed: what the tool loses beyond what its own sweep imposes.")
if not smoke:
    print("\ntarget: tidewell >= 0.95 of steady where allowed >= 0.95, else >= 0.95 of allowed")
    for cls, name, tw, allowed, twa in verdicts:
        ok = tw >= 0.95 if allowed >= 0.95 else twa >= 0.95
        print("  %-5s %-12s tidewell %.2f, allowed %.2f, tidewell/allowed %.2f: %s"
              % (cls, name, tw, allowed, twa, "met" if ok else "NOT met"))
