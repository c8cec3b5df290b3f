# Core-to-core latency: the one-way hand-over of a cache line between every pair of this
# process's processors (a short -m 7 -c 2 into build/tour-c2c), and its heat map.
c2c_dir="$ROOT/build/tour-c2c"
rm -rf "$c2c_dir"
mkdir -p "$c2c_dir"
(
    cd "$c2c_dir"
    show "tidewell: core-to-core latency, a plain store on one processor seen by a load spinning on another, every pair, 2 repetitions" \
        x86_64/tidewell -m 7 -c 2
    for table in chart.m7.p*.c2c; do
        [ -e "$table" ] || continue
        cat "$table"
        show "tideplot: the table as a heat map, from (rows) and to (columns), the nanoseconds in the cells" \
            tideplot -o c2c.png "$table"
        printf '\nPicture: %s\n' "$c2c_dir/c2c.png"
    done
)
