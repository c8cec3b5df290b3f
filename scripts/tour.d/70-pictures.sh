# Pictures: a short native tidewell run of all four tests into build/tour-pictures, drawn by
# tideplot, and the fit of a cycles-per-element measurement made by a small C program
# linked against the installed libraries.
pictures="$ROOT/build/tour-pictures"
rm -rf "$pictures"
mkdir -p "$pictures"
(
    cd "$pictures"
    show "tidewell: all four tests (-m 9) natively, 2 repetitions, working sets 512 B to 8 MiB, for the pictures" \
        x86_64/tidewell -m 9 -c 2 -p 1 -n 20 -r 6
    show "tideplot: the load-sum surface and heat map, with this machine's cache sizes marked" \
        tideplot -o load-sum.png chart.m0.p1.max
    show "tideplot: the four tests side by side on one colour scale" \
        tideplot -o four-tests.png chart.m0.p1.max chart.m1.p1.max chart.m2.p1.max chart.m3.p1.max
    show "tideplot: the four tests at stride 1, as lines" \
        tideplot --lines -o stride1.png chart.m0.p1.max chart.m1.p1.max chart.m2.p1.max chart.m3.p1.max
    show "tideplot: the same load-sum table as CSV, for a spreadsheet (its first lines)" \
        tideplot --csv -o load-sum.csv chart.m0.p1.max
    head -n 4 load-sum.csv
    show "tidewell: load sum in 2 processes, stride 1, 512 B to 8 MiB: their totals (.sum) beside the maxima" \
        x86_64/tidewell -m 0 -c 2 -p 2 -s 1 -n 20 -r 6
    show "tideplot: the total of 2 processes over 1 process's maximum, as lines: how load bandwidth scales with cores" \
        tideplot --lines -o scaling.png chart.m0.p1.max chart.m0.p2.sum
)

# A C program that measures a summing loop with find_elemcost_full at verbosity 2, built
# against an installed copy of the libraries through pkg-config.
cmake --install build --prefix "$pictures/prefix" >/dev/null
cat >"$pictures/sumloop.c" <<'PROGRAM'
#include <elemcost.h>

static double data[50000];
static volatile double sink;

static void sum(long count) {
    double s = 0;
    for (long i = 0; i < count; i++)
        s += data[i];
    sink = s;
}

int main(void) {
    find_elemcost_full(sum, 50000, 60, stdout, 1, 2, 0.1);
    return 0;
}
PROGRAM
# shellcheck disable=SC2046 # the flags are words
cc -std=c11 -O1 "$pictures/sumloop.c" -o "$pictures/sumloop" \
    $(PKG_CONFIG_PATH="$pictures/prefix/lib/pkgconfig" pkg-config --cflags --libs groundwork-elemcost)
printf '\n=== %s\n$ %s\n' \
    "elemcost: cycles per element of a summing loop, measured at 60 counts and fitted by a line; tideplot draws the fit" \
    "sumloop | tideplot --fit -o elemcost-fit.png -"
"$pictures/sumloop" | tee "$pictures/sumloop.txt" | "$BIN/tideplot" --fit -o "$pictures/elemcost-fit.png" -
tail -n 1 "$pictures/sumloop.txt"
rm -rf "$pictures/prefix" "$pictures/sumloop" "$pictures/sumloop.c"

printf '\nPictures: %s (load-sum.png, four-tests.png, stride1.png, scaling.png, elemcost-fit.png)\n' \
    "$pictures/"
