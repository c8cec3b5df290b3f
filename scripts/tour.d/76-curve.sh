# Latency under load: the chase at 32 MiB while a loader streams through memory at five
# levels from none to flat out (a short -L 5 run into build/tour-curve, once on 4 KiB pages
# and once on huge pages), both curves in one picture.
curve_dir="$ROOT/build/tour-curve"
rm -rf "$curve_dir"
mkdir -p "$curve_dir/huge"
(
    cd "$curve_dir"
    show "tidewell: the random chase over 32 MiB beside one loader at 5 levels of load, 2 repetitions" \
        x86_64/tidewell -m 4 -p 2 -L 5 -c 2 -r 22 -n 22
    [ ! -e chart.m4.p2.curve ] || cat chart.m4.p2.curve
    cd huge
    show "tidewell: the same on huge pages, where the chase's page walks are gone" \
        x86_64/tidewell -m 4 -p 2 -L 5 -c 2 -r 22 -n 22 -H
    cd ..
    show "tideplot: both curves in one picture, the chase's nanoseconds against the loader's GB/s" \
        tideplot -o curve.png chart.m4.p2.curve huge/chart.m4.p2.curve
    show "tideplot: the 4 KiB curve as CSV" tideplot --csv chart.m4.p2.curve
)
printf '\nPicture: %s\n' "$curve_dir/curve.png"
