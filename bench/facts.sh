# Sourced by the benchmarks' scripts: the machine as the toolkit believes it, from
# BUILD_DIR/bin/machinefacts --keys (the platform module's facts), read once.

# load_facts BUILD_DIR: reads the facts; fails with a line on standard error when
# machinefacts is not built or fails.
load_facts() {
    local program=$1/bin/machinefacts
    if [ ! -x "$program" ]; then
        echo "$program is not built (cmake --build $1 --target machinefacts)" >&2
        return 1
    fi
    FACTS=$("$program" --keys) || return 1
}

# fact KEY: the value of one key (the rest of its line); fails for a key it does not give.
fact() {
    awk -v key="$1" '$1 == key { sub(/^[^ ]* ?/, ""); print; found = 1 } END { exit !found }' \
        <<<"$FACTS"
}

# require_built SCRIPT PROGRAM...: fails with a line on standard error naming the first
# program that is not built.
require_built() {
    local script=$1 program
    shift
    for program in "$@"; do
        if [ ! -x "$program" ]; then
            echo "$script: $program is not built" >&2
            return 1
        fi
    done
}

# cache_facts: sets l1, l2 and l3 to the cache sizes in bytes that the toolkit believes;
# 32 KiB and eight times that where L1 and L2 are unknown, 0 for an unknown L3.
cache_facts() {
    l1=$(fact l1d_bytes)
    l2=$(fact l2_bytes)
    l3=$(fact l3_bytes)
    [ "$l1" -gt 0 ] || l1=32768
    [ "$l2" -gt 0 ] || l2=$((8 * l1))
}

# floor_pow2 N [LEAST]: the largest power of two <= N, at least LEAST (default 512).
floor_pow2() {
    local p=${2:-512}
    while [ $((p * 2)) -le "$1" ]; do p=$((p * 2)); done
    echo "$p"
}
