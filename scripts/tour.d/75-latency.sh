# Latency: a short native chase of dependent loads (random order over every line, then the
# same within each 4 KiB page) into build/tour-latency, drawn by tideplot with the cache
# levels marked, both tests in one picture.
latency_dir="$ROOT/build/tour-latency"
rm -rf "$latency_dir"
mkdir -p "$latency_dir"
(
    cd "$latency_dir"
    show "tidewell: latency of dependent loads, a random chase over every line, 2 KiB to 64 MiB, 2 repetitions" \
        x86_64/tidewell -m 4 -c 2 -r 8 -n 23
    show "tidewell: the same lines visited page by page, pages in random order: the prefetchers serve lines near the one just loaded" \
        x86_64/tidewell -m 5 -c 2 -r 8 -n 23
)
printf '\n=== %s\n$ cat chart.m4.p1.lat\n' \
    "tidewell: the latency table, nanoseconds per load (the smallest of all repetitions), after its notes"
cat "$latency_dir/chart.m4.p1.lat"
(
    cd "$latency_dir"
    show "tideplot: both latency tables in one picture, nanoseconds per load against working set, cache levels marked" \
        tideplot -o latency.png chart.m4.p1.lat chart.m5.p1.lat
)
printf '\nPicture: %s\n' "$latency_dir/latency.png"
