# Sourced by the benchmarks of tidewell (bandwidth and latency against their references):
# their arguments, the line that says where they run, the working-set classes, tidewell's
# size exponent and its figures read through tideplot's CSV; and the machine's facts
# (facts.sh). The caller sets `root` (the top of the tree) first.
source "$root/bench/facts.sh"

# bench_arguments SCRIPT "--NAME WORD"... -- ARG...: reads a benchmark's arguments,
# `[--NAME WORD]... [--smoke] [BUILD_DIR]`. Each "--NAME WORD" is an option taking a whole
# number above 0 into the variable NAME (WORD names it in the usage line; the caller sets
# its default first). Sets smoke (0 or 1) and build (absolute; the tree's build/ by
# default). Anything else, or an option without its number, is refused with the usage line
# and status 2.
bench_arguments() {
    local script=$1 usage="" options=() name
    shift
    while [ "$1" != -- ]; do
        options+=("${1%% *}")
        usage+="[$1] "
        shift
    done
    shift
    usage="usage: $script ${usage}[--smoke] [BUILD_DIR]"
    smoke=0
    build=$root/build
    while [ $# -gt 0 ]; do
        case $1 in
            --smoke) smoke=1; shift ;;
            -*)
                name=$1
                if [[ " ${options[*]} " != *" $name "* || $# -lt 2 || ! $2 =~ ^[1-9][0-9]*$ ]]; then
                    echo "$usage" >&2
                    exit 2
                fi
                printf -v "${name#--}" '%s' "$2"
                shift 2
                ;;
            *) build=$1; shift ;;
        esac
    done
    build=$(cd "$build" && pwd)
}

# bench_heading SCRIPT: the first line of a benchmark's output, the machine and its load.
bench_heading() {
    echo "$1: $(fact processor), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
}

# size_exponent BYTES: tidewell's -n/-r exponent e of a working set, 8 * 2^e >= BYTES.
size_exponent() {
    local e=0
    while [ $((8 << e)) -lt "$1" ]; do e=$((e + 1)); done
    echo $e
}

# bench_classes L1-BYTES L2-BYTES L3-BYTES DRAM-BYTES: sets classes and sizes to the four
# working-set classes and their sizes, and reps (tidewell's -c) to 3; under --smoke, one
# round (rounds) over L1 and L2 only, with one repetition.
bench_classes() {
    classes="L1 L2 L3 DRAM"
    sizes="$*"
    reps=3
    if [ "$smoke" = 1 ]; then
        rounds=1
        classes="L1 L2"
        sizes="$1 $2"
        reps=1
    fi
}

# tidewell_figures SCRIPT RESULT-FILE [STRIDE]: the figures of one of tidewell's result files
# at the sizes in $sizes, as "bytes figure" lines in that order, read through tideplot's CSV
# ($tideplot); only the cells of STRIDE where it is given (a latency file of -m 4 has one
# row). Fails with a line naming SCRIPT and the size where a size has no figure.
tidewell_figures() {
    "$tideplot" --csv "$2" | awk -F, -v script="$1" -v file="${2##*/}" -v stride="${3:-}" \
        -v sizes="$sizes" '
        NR > 1 && (stride == "" || $2 == stride) { figure[$1] = $3 }
        END {
            n = split(sizes, size, " ")
            for (k = 1; k <= n; ++k) {
                if (!(size[k] in figure)) {
                    print script ": no figure" (stride == "" ? "" : " of stride " stride) \
                        " for " size[k] " bytes in " file > "/dev/stderr"
                    exit 1
                }
                print size[k], figure[size[k]]
            }
        }'
}
