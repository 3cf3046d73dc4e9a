#!/bin/bash
# Checks that a static program carries the one glibc whose source goes with the release:
#   check-glibc.sh MAP SYSROOT VERSION SOURCE GCC_DIR
# Every file the link took, as the linker's map names it, is GCC's own (under GCC_DIR) or the
# C library's from SYSROOT, and its start-up file and libc.a are among them; SYSROOT's libc.a
# is glibc VERSION as Debian's source names its builds ("Debian GLIBC VERSION"); and SOURCE is
# Debian's glibc-source package of that very version.
set -euo pipefail
map=$1
sysroot=$(realpath "$2")
version=$3
source=$4
gcc_dir=$(realpath "$5")

fail() {
    echo "check-glibc: $*" >&2
    exit 1
}

# shellcheck source=tests/need.sh
. "$(dirname "$0")/need.sh"
need dpkg-deb

taken=$(sed -n '/^Archive member included/,/^\(Allocating common symbols\|Discarded input sections\|Memory Configuration\)/s/^\(\/[^(]*\.a\)(.*/\1/p' "$map"
    sed -n 's/^LOAD \(\/.*\.o\)$/\1/p' "$map")
[ -n "$taken" ] || fail "$map names nothing the link took"
libraries=""
while read -r file; do
    real=$(realpath "$file")
    case $real in
    "$gcc_dir"/*) ;;
    "$sysroot"/*) libraries+="${libraries:+ }$(basename "$real")" ;;
    *) fail "the link took $real, neither GCC's own ($gcc_dir) nor from the sysroot of glibc $version ($sysroot)" ;;
    esac
done < <(sort -u <<<"$taken")
for wanted in crt1.o libc.a; do
    [[ " $libraries " == *" $wanted "* ]] || fail "the link took no $wanted from $sysroot: $libraries"
done

libc=$(echo "$sysroot"/usr/lib/*/libc.a)
[ -f "$libc" ] || fail "no libc.a in $sysroot/usr/lib"
grep -aqF "GNU C Library (Debian GLIBC $version)" "$libc" ||
    fail "$libc is not glibc $version: $(grep -aoE 'GNU C Library \([^)]*\)' "$libc" | head -n 1)"

package=$(dpkg-deb -f "$source" Package)
source_version=$(dpkg-deb -f "$source" Version)
[ "$package $source_version" = "glibc-source $version" ] ||
    fail "$(basename "$source") is $package $source_version, not glibc-source $version"
echo "the program carries glibc $version alone ($libraries), from $sysroot; $(basename "$source") is its source"
