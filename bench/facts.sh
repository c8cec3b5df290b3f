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
