# Sourced by the timing benchmarks' scripts: reads [--rounds N] [--smoke] [BUILD_DIR],
# finds the benchmark program and says on which machine (machinefacts) and under what load
# it runs.
# The caller sets `program` (its name in BUILD_DIR/bench) and `usage` first.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
args=()
while [ $# -gt 0 ]; do
    case $1 in
        --rounds) args+=(--rounds "$2"); shift 2 ;;
        --smoke) args+=(--smoke); shift ;;
        -*) echo "usage: $usage [--rounds N] [--smoke] [BUILD_DIR]" >&2; exit 2 ;;
        *) build=$1; shift ;;
    esac
done
binary=$build/bench/$program
if [ ! -x "$binary" ]; then
    echo "$program: $binary is not built (cmake --build $build --target $program)" >&2
    exit 1
fi
source "$root/bench/facts.sh"
load_facts "$build" || exit 1
echo "machine: $(fact processor), $(nproc) processors, nominal $(fact nominal_mhz) MHz;" \
    "load average at start $(cut -d' ' -f1-3 /proc/loadavg)"
