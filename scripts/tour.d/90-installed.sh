# Installed (`cmake --install build --prefix DIR`, or the Debian packages with DIR = /usr),
# only the measuring commands are on PATH; every demonstration, and the i386 and macOS
# builds, are run from the package's own folder DIR/libexec/groundwork. What a program links
# is in DIR/lib/groundwork (in the packages, the multiarch /usr/lib/x86_64-linux-gnu/groundwork).
installed=$(mktemp -d)
cmake --install build --prefix "$installed" >/dev/null
printf '\n=== %s\n$ ls DIR/bin DIR/libexec/groundwork\n' \
    "Installed: the commands on PATH, with manual pages; the rest in the package's folder"
(cd "$installed" && ls bin libexec/groundwork)
printf '\n=== %s\n$ ls DIR/lib/groundwork DIR/lib/pkgconfig\n' \
    "What a program of one's own links, in the project's own folder, and how it is found"
(cd "$installed" && ls lib/groundwork lib/pkgconfig)
printf '\n=== %s\n$ DIR/libexec/groundwork/greeting\n' "A demonstration run from there"
"$installed/libexec/groundwork/greeting"
printf '\n=== %s\n$ man tidewell\n' "The manual page of a command (here read with man -l)"
MANWIDTH=80 man -l "$installed/share/man/man1/tidewell.1.gz" | sed -n 1,12p
rm -rf "$installed"
