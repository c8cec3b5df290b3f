#!/usr/bin/env bash
# The Debian packages as a user meets them. Made with cpack from a build of their own,
# configured as the `package` preset (prefix /usr, Debian's hardening flags, warnings as
# errors) in BUILD-package beside the default build that scripts/check has just built (its
# argument; build/ when run alone), they are checked by lintian and by their control fields
# and layout, then installed for real with apt-get against this system's own package
# database, in a throwaway root: an overlay of / in a private mount namespace, so that the
# real system is never touched. There a command runs from PATH, man finds every page (a
# library's also by its functions' names), every file of ours that a page names is there,
# C and C++ programs build against the development package through pkg-config and CMake
# with every target, in one order and the other; then both packages are purged, and nothing
# of them may remain and nothing of the system change.
# Needs root (mount namespace, overlay, dpkg).
set -euo pipefail
self=$(realpath "$0")
source_dir=$(realpath "$(dirname "$0")/../..")
cd "$source_dir"

fail() {
    echo "package: $*" >&2
    exit 1
}

# The commands that must be on PATH, and the libraries with a section 3 page.
commands=(tidewell tideplot branchcost mhzwatch raceprobe machinefacts)
libraries=(clock bestofk linefit elemcost sturdy)
# Functions whose name finds their library's page, and the system's pages that those
# names, in another case, must not hide.
function_pages=(Rio_readn:sturdy open_clientfd:sturdy Fork:sturdy sio_puts:sturdy
    start_counter:clock find_elemcost:elemcost)
system_pages=(fork:2 open:2 free:3 gai_error:3)
# Every library target and pkg-config module, in the order of one consumer, and reversed.
modules=(groundwork-sturdy groundwork-netsnippets groundwork-clock groundwork-bestofk
    groundwork-linefit groundwork-elemcost)

# --- Outside the throwaway root: build the packages, read their fields, run lintian. ---
make_and_inspect() { # BUILD
    local build=$1-package
    [ "$(id -u)" -eq 0 ] || fail "needs root: it installs the packages in a private overlay of /"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    local started=$SECONDS
    # In the tree, at a fixed place, so that the compiler cache serves the next run.
    rm -rf "$build"
    {
        cmake --preset package -B "$build" -DTOOLKIT_WERROR=ON &&
            cmake --build "$build" -j "$(nproc)" &&
            (cd "$build" && cpack -G DEB -B "$work/out")
    } >"$work/build.log" 2>&1 || {
        tail -n 40 "$work/build.log"
        fail "the packaged build or cpack failed"
    }
    programs_deb=$(find "$work/out" -maxdepth 1 -name 'groundwork_*.deb')
    dev_deb=$(find "$work/out" -maxdepth 1 -name 'groundwork-dev_*.deb')
    [ -f "$programs_deb" ] || fail "cpack made no groundwork_*.deb"
    [ -f "$dev_deb" ] || fail "cpack made no groundwork-dev_*.deb"
    echo "package: $(basename "$programs_deb") $(basename "$dev_deb")"

    check_dependencies
    check_layout
    # No tag is suppressed here: the packages carry their overrides, each with its reason.
    lintian --allow-root -EvI --pedantic --fail-on error,warning "$programs_deb" "$dev_deb" \
        >"$work/lintian.log" 2>&1 || {
        cat "$work/lintian.log"
        fail "lintian found errors or warnings in the packages"
    }
    # What it still says (information, overridden tags), for the record.
    grep -E '^[A-Z]: ' "$work/lintian.log" | sed 's/^/lintian: /' || true

    unshare -m --propagation private bash "$self" --in-namespace "$work" "$programs_deb" "$dev_deb"
    echo "package: passed in $((SECONDS - started)) s"
}

field() { dpkg-deb -f "$1" "$2"; }

# The ELF files of an unpacked package of one class (1: 32-bit, 2: 64-bit).
elf_files() { # ROOT CLASS
    find "$1" -type f -print0 | while IFS= read -r -d '' file; do
        [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] &&
            [ "$(od -An -tu1 -j4 -N1 "$file" | tr -d ' ')" = "$2" ] && echo "$file"
    done
}

# Depends names each package whose libraries the native programs link, at a version at
# least as high as dpkg-shlibdeps asks; the 32-bit run-time that only the i386 builds
# need is recommended, never a dependency; the development package needs no programs.
check_dependencies() {
    local root=$work/root depends recommends needed
    dpkg-deb -x "$programs_deb" "$root"
    depends=$(field "$programs_deb" Depends)
    recommends=$(field "$programs_deb" Recommends)
    mapfile -t native < <(elf_files "$root" 2)
    mapfile -t i386 < <(elf_files "$root" 1)
    [ ${#native[@]} -gt 0 ] && [ ${#i386[@]} -gt 0 ] || fail "no native or no i386 programs"
    mkdir -p "$work/shlibs/debian"
    touch "$work/shlibs/debian/control"
    needed=$(cd "$work/shlibs" && dpkg-shlibdeps -O "${native[@]}" 2>/dev/null |
        sed -n 's/^shlibs:Depends=//p')
    [ -n "$needed" ] || fail "dpkg-shlibdeps found nothing that the programs link"
    local entry package version declared
    while read -r entry; do
        package=${entry%% *}
        version=$(sed -n 's/.*(>= \(.*\))/\1/p' <<<"$entry")
        declared=$(tr ',' '\n' <<<"$depends" | sed -n "s/^ *$package (>= \(.*\))/\1/p")
        [ -n "$declared" ] || fail "the programs link $package, which Depends ($depends) lacks"
        [ -z "$version" ] || dpkg --compare-versions "$declared" ge "$version" ||
            fail "Depends asks $package >= $declared, the programs need >= $version"
    done < <(tr ',' '\n' <<<"$needed" | sed 's/^ *//')

    local soname owner
    for soname in $(objdump -p "${i386[@]}" | awk '$1 == "NEEDED" { print $2 }' | sort -u); do
        # By its exact path: /lib32 is a link to /usr/lib32, and a package lists one of them.
        owner=$({ dpkg -S "/lib32/$soname" || dpkg -S "/usr/lib32/$soname"; } 2>/dev/null |
            cut -d: -f1) || fail "no package has the 32-bit $soname that the i386 builds link"
        [[ ", $recommends," == *", $owner,"* ]] ||
            fail "the i386 builds link $soname of $owner, which Recommends ($recommends) lacks"
        [[ ", $depends," != *", $owner"[\ ,]* ]] ||
            fail "Depends names $owner, which only the i386 builds need"
    done
    [[ $recommends == *gnuplot-nox* ]] || fail "Recommends ($recommends) has no gnuplot-nox"
    local dev_depends
    dev_depends=$(field "$dev_deb" Depends)
    [[ $dev_depends != *groundwork* && $dev_depends != *libstdc++* ]] ||
        fail "groundwork-dev depends on more than it needs: $dev_depends"
}

# Where the packages put things, and the fields that say how they may be installed.
check_layout() {
    local multiarch listing
    multiarch=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    listing=$(dpkg-deb -c "$dev_deb")
    local file
    for file in "$multiarch/groundwork/libsturdy.a" "$multiarch/groundwork/netsnippets.o" \
        "$multiarch/pkgconfig/groundwork-sturdy.pc" "$multiarch/pkgconfig/groundwork-netsnippets.pc" \
        "$multiarch/cmake/groundwork/groundworkConfig.cmake" usr/share/man/man3/Rio_readn.3groundwork.gz; do
        grep -q " \./$file\( ->\|$\)" <<<"$listing" || fail "groundwork-dev has no /$file"
    done
    # Nothing of ours directly in a folder where the linker looks for every program.
    local stray
    stray=$(awk '{ print $6 }' <<<"$listing" |
        grep -E "^\./usr/lib/([^/]+/)?[^/]+\.(a|o|so)$|^\./usr/lib/pkgconfig/" || true)
    [ -z "$stray" ] || fail "groundwork-dev puts files in the linker's folder: $stray"
    local macho
    macho=$(dpkg-deb -c "$programs_deb" | grep ' \./usr/libexec/groundwork/macos/gcdforms$') ||
        fail "groundwork has no Mach-O gcdforms"
    [[ $macho == -rw-r--r--* ]] || fail "the Mach-O gcdforms is not installed 0644: $macho"
    [ "$(field "$dev_deb" Multi-Arch)" = same ] || fail "groundwork-dev is not Multi-Arch: same"
    [ "$(field "$programs_deb" Multi-Arch)" = foreign ] ||
        fail "groundwork is not Multi-Arch: foreign"
    [[ $(field "$programs_deb" Suggests) == *qemu-user* ]] ||
        fail "groundwork does not suggest qemu-user"
    [[ $(field "$programs_deb" Recommends) != *qemu-user* ]] || fail "groundwork recommends qemu-user"
}

# --- In a private mount namespace: an overlay of / with its changes in memory. ---
in_namespace() { # WORK PROGRAMS_DEB DEV_DEB
    local work=$1 layer root
    layer=$work/layer
    mkdir -p "$layer"
    mount -t tmpfs -o size=2g tmpfs "$layer"
    mkdir "$layer/upper" "$layer/work" "$layer/root"
    root=$layer/root
    mount -t overlay overlay -o "lowerdir=/,upperdir=$layer/upper,workdir=$layer/work" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs tmpfs "$root/tmp"
    # The tree may lie below /tmp, which the root gets empty: this script and the consumers'
    # sources are read from it there too.
    mkdir -p "$root$source_dir"
    mount --bind "$source_dir" "$root$source_dir"
    mkdir -p "$root$work"
    mount --bind "$work" "$root$work"
    # What was changed before the packages came: the baseline of the comparison.
    changed() { (cd "$layer/upper" && find . -path ./tmp -prune -o -print | sort); }
    changed >"$work/before"
    chroot "$root" bash "$self" --in-root "$2" "$3" || exit 1
    changed >"$work/after"
    # After the purge only the package database's own records and logs may differ. A
    # folder of the system that dpkg wrote into is copied up and stays: the same folder as
    # before. A file, a new folder, or a whiteout (a system file deleted) is a change.
    local entry left=""
    while read -r entry; do
        [ -d "$layer/upper/$entry" ] && [ ! -L "$layer/upper/$entry" ] && [ -d "/$entry" ] &&
            continue
        left+=" ${entry#./}"
    done < <(comm -13 "$work/before" "$work/after" |
        grep -Ev '^\./(var/lib/(dpkg|apt)|var/log|var/cache|root|run|tmp)(/|$)')
    [ -z "$left" ] || fail "the purge changed the system:$left"
}

# --- Inside the throwaway root: what a user does. ---
in_root() { # PROGRAMS_DEB DEV_DEB
    export DEBIAN_FRONTEND=noninteractive
    # The 32-bit run-time is only recommended: installing without recommends must work.
    apt-get install -y -qq --no-install-recommends "$1" "$2" >/tmp/apt.log 2>&1 || {
        cat /tmp/apt.log
        fail "apt-get install of both packages failed"
    }
    local files
    files=$(dpkg -L groundwork groundwork-dev)

    local command
    for command in "${commands[@]}"; do
        [ "$(command -v "$command")" = "/usr/bin/$command" ] ||
            fail "$command is not the one in /usr/bin on PATH"
        man -w "$command" >/dev/null || fail "man does not find the page of $command"
    done
    local library
    for library in "${libraries[@]}"; do
        man -w 3 "groundwork-$library" >/dev/null ||
            fail "man does not find the page groundwork-$library(3)"
    done
    local entry name page
    for entry in "${function_pages[@]}"; do
        name=${entry%%:*} library=${entry#*:}
        page=$(realpath "$(man -w "$name")") || fail "man does not find $name"
        [ "$page" = "/usr/share/man/man3/groundwork-$library.3.gz" ] ||
            fail "man $name finds $page, not groundwork-$library(3)"
    done
    local section
    for entry in "${system_pages[@]}"; do
        name=${entry%%:*} section=${entry#*:}
        [ ! -e "/usr/share/man/man$section/$name.$section.gz" ] && continue
        page=$(man -w "$name") || fail "man does not find $name"
        [[ $page != *groundwork* ]] || fail "man $name finds $page, not $name($section)"
    done
    # Every file of ours that a page names (a path with a groundwork folder in it: the
    # headers, the libraries' folder, the fragments object, an i386 build) is installed.
    local path
    while read -r page; do
        [ -L "$page" ] && continue
        while read -r path; do
            [ -e "$path" ] || fail "$page names $path, which the packages did not install"
        done < <(MANWIDTH=1000 man -l "$page" |
            grep -oE '(^|[[:space:]("])(-[IL])?/[^[:space:]]*/groundwork(/[^[:space:]]*)?' |
            sed -E 's/^[[:space:]("]*(-[IL])?//; s/[.,;:)"]+$//' | grep -v '[<*]')
    done < <(grep -E '^/usr/share/man/man[0-9]/[^/]+\.gz$' <<<"$files")
    local dir
    dir=$(mktemp -d)
    (cd "$dir" && tidewell -m 0 -c 1 -s 1 -n 10 >/dev/null) ||
        fail "tidewell from PATH ended with status $?"
    [ -s "$dir/chart.m0.p1.max" ] || fail "tidewell from PATH wrote no chart.m0.p1.max"
    tideplot --help >/dev/null || fail "tideplot --help from PATH failed"

    build_consumers "$dir"

    apt-get purge -y -qq groundwork groundwork-dev >/tmp/apt.log 2>&1 || {
        cat /tmp/apt.log
        fail "apt-get purge failed"
    }
    local file
    while read -r file; do
        [ -d "$file" ] || [ ! -e "$file" ] || fail "$file is still there after the purge"
    done <<<"$files"
    [ ! -e /usr/libexec/groundwork ] || fail "/usr/libexec/groundwork is still there"
    [ "$(readlink /usr/bin/i386)" = setarch ] && [ "$(readlink /usr/bin/x86_64)" = setarch ] ||
        fail "/usr/bin/i386 or /usr/bin/x86_64 is no longer util-linux's link to setarch"
    [ -z "$(dpkg --audit)" ] || fail "dpkg --audit: $(dpkg --audit)"
    [ -z "$(dpkg -V util-linux)" ] || fail "util-linux changed: $(dpkg -V util-linux)"
}

# A C and a C++ program against the installed development package, which pkg-config and
# CMake find in /usr with no path given, each linking every library and the fragments object
# named in one order and in the other.
build_consumers() { # DIR
    local expected="slope 2.0 intercept 1.0 counted yes socket yes" dir=$1
    check_output() { # PROGRAM WHAT
        local got
        got=$("$1") || fail "$2 ended with status $?"
        [ "$got" = "$expected" ] || fail "$2 printed \"$got\", not \"$expected\""
    }
    cmake -S tests/package -B "$dir/cmake" >"$dir/cmake.log" 2>&1 &&
        cmake --build "$dir/cmake" >>"$dir/cmake.log" 2>&1 || {
        cat "$dir/cmake.log"
        fail "the consumers do not build through find_package(groundwork)"
    }
    local program
    for program in consumer_c consumer_c_reversed consumer_cxx consumer_cxx_reversed; do
        check_output "$dir/cmake/$program" "$program (find_package)"
    done
    local reversed=() i flags order
    for ((i = ${#modules[@]} - 1; i >= 0; i--)); do
        reversed+=("${modules[i]}")
    done
    for order in forward reversed; do
        if [ $order = forward ]; then
            flags=$(pkg-config --cflags --libs "${modules[@]}")
        else
            flags=$(pkg-config --cflags --libs "${reversed[@]}")
        fi || fail "pkg-config does not know every module: ${modules[*]}"
        # The C program with the C compiler, which brings no C++ runtime.
        # shellcheck disable=SC2086 # the flags are words
        gcc -std=c11 tests/package/consumer.c -o "$dir/pc_c" $flags ||
            fail "the C consumer does not link with gcc $flags"
        check_output "$dir/pc_c" "the C consumer (pkg-config, $order)"
        # shellcheck disable=SC2086
        g++ -std=c++17 tests/package/consumer.cpp -o "$dir/pc_cxx" $flags ||
            fail "the C++ consumer does not link with g++ $flags"
        check_output "$dir/pc_cxx" "the C++ consumer (pkg-config, $order)"
    done
}

case "${1:-}" in
    --in-namespace)
        shift
        in_namespace "$@"
        ;;
    --in-root)
        shift
        in_root "$@"
        ;;
    *) make_and_inspect "${1:-build}" ;;
esac
