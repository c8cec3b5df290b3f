#!/usr/bin/env bash
# The Debian package, made with cpack from the default build that scripts/check has just
# built: unpacked with dpkg-deb -x into a scratch root, it must hold the programs,
# libraries, headers, pkg-config and CMake package files, declare what its x86-64 programs
# link, and serve a C and a C++ program through find_package and through pkg-config.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build} # the default build to use: scripts/check passes its own

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "package: $*" >&2
    exit 1
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log"
    fail "cpack failed"
}
debs=("$work"/out/groundwork_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no groundwork_*.deb"
deb=${debs[0]}
echo "package: $(basename "$deb")"

dpkg-deb -x "$deb" "$work/root"
usr="$work/root/usr"
for file in bin/tideplot bin/tidewell bin/x86_64/tidewell bin/branchcost \
    include/groundwork/sturdy.h include/groundwork/elemcost.h \
    lib/libsturdy.a lib/libelemcost.a lib/netsnippets.o \
    lib/pkgconfig/sturdy.pc lib/pkgconfig/elemcost.pc \
    lib/cmake/groundwork/groundworkConfig.cmake; do
    [ -e "$usr/$file" ] || fail "/usr/$file is not in the package"
done

# Every shared library that the x86-64 programs link belongs to a package in Depends;
# tideplot's gnuplot is recommended.
field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
recommends=$(field Recommends)
mkdir "$work/shlibs" "$work/shlibs/debian"
touch "$work/shlibs/debian/control"
elf64=()
for program in "$usr"/bin/* "$usr"/bin/x86_64/*; do
    [ -f "$program" ] && [ "$(od -An -tx1 -j4 -N1 "$program" | tr -d ' ')" = 02 ] &&
        elf64+=("$program")
done
needed=$(cd "$work/shlibs" && dpkg-shlibdeps -O "${elf64[@]}" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p')
[ -n "$needed" ] || fail "dpkg-shlibdeps found nothing that the programs link"
for dep in $(echo "$needed" | sed 's/([^)]*)//g; s/,/ /g'); do
    [[ ", $depends" == *", $dep "* || ", $depends," == *", $dep,"* ]] ||
        fail "the programs link $dep, which Depends ($depends) does not name"
done
[[ $recommends == *gnuplot-nox* ]] || fail "Recommends ($recommends) has no gnuplot-nox"

# The programs run from the unpacked tree.
"$usr/bin/tideplot" --help >/dev/null || fail "the packaged tideplot does not run"

expected="slope 2.0 intercept 1.0 counted yes"
check_output() { # PROGRAM WHAT
    local got
    got=$("$1") || fail "$2 ended with status $?"
    [ "$got" = "$expected" ] || fail "$2 printed \"$got\", not \"$expected\""
}

# Through the CMake package files.
cmake -S tests/package -B "$work/cmake" -DCMAKE_PREFIX_PATH="$usr" >"$work/cmake.log" 2>&1 &&
    cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1 || {
    cat "$work/cmake.log"
    fail "the consumers do not build through find_package(groundwork)"
}
check_output "$work/cmake/consumer_c" "the C consumer (find_package)"
check_output "$work/cmake/consumer_cxx" "the C++ consumer (find_package)"

# Through pkg-config: the C program with the C compiler, which brings no C++ runtime.
export PKG_CONFIG_PATH="$usr/lib/pkgconfig"
flags=$(pkg-config --cflags --libs elemcost sturdy)
# shellcheck disable=SC2086 # the flags are words
gcc -std=c11 tests/package/consumer.c -o "$work/pc_c" $flags ||
    fail "the C consumer does not link with gcc $flags"
check_output "$work/pc_c" "the C consumer (pkg-config)"
# shellcheck disable=SC2086
g++ -std=c++17 tests/package/consumer.cpp -o "$work/pc_cxx" $flags ||
    fail "the C++ consumer does not link with g++ $flags"
check_output "$work/pc_cxx" "the C++ consumer (pkg-config)"
echo "package: passed"
