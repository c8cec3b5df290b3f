# tidewell: a short native run (the i386 deliverable would only be emulated here) in a
# scratch directory, then the table of maxima it leaves there.
tidewell_dir=$(mktemp -d)
(
    cd "$tidewell_dir"
    show "tidewell: load-sum bandwidth of 2 processes, 2 repetitions, strides 1-4, working sets 512 B to 64 KiB" \
        x86_64/tidewell -m 0 -c 2 -p 2 -s 4 -n 13 -r 6
)
printf '\n=== %s\n$ cat chart.m0.p2.max\n' \
    "tidewell: its result file, the best of all processes and repetitions in bytes per microsecond (MB/s); one line per stride, one column per working set"
cat "$tidewell_dir/chart.m0.p2.max"
rm -rf "$tidewell_dir"
