#!/bin/bash
# Builds the Debian package twice, from two fresh clones of this repository's HEAD in two
# different directories, at least a minute apart and under different umasks, time zones and
# locales, and checks that the two packages, and any package given, are the same byte for byte
# (reproducible-builds.org).
# Usage: tests/check-reproducible.sh [PACKAGE ...]
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Clones into $1 and makes the package there, under the umask $2 and the environment after it.
# The suite is not built: it is not in the package.
build() {
    local directory=$1 mask=$2
    shift 2
    git clone -q "$repository" "$directory"
    (cd "$directory" && umask "$mask" && env "$@" bash -c '
        cmake --preset package -DBUILD_TESTING=OFF >/dev/null &&
        cmake --build --preset package >/dev/null &&
        cpack --preset package >/dev/null') ||
        { echo "check-reproducible: the build in $directory failed" >&2; exit 1; }
    ls "$directory"/build/package/quillmark_*.deb
}

# Says where two packages differ, member by member.
explain() {
    for package in "$1" "$2"; do
        echo "== $package"
        ar tv "$package"
        dpkg-deb -I "$package"
        dpkg-deb --fsys-tarfile "$package" | tar -tv --full-time
    done
    cmp -l "$1" "$2" | head -n 20
}

started=$SECONDS
first=$(build "$work/one" 022 TZ=UTC LC_ALL=C)
sleep $((started + 60 - SECONDS > 0 ? started + 60 - SECONDS : 0))
second=$(build "$work/a/second/directory/with/a/longer/name" 002 TZ=Pacific/Kiritimati LC_ALL=C.UTF-8)

status=0
for other in "$second" "$@"; do
    if cmp -s "$first" "$other"; then
        echo "same bytes: $other"
    else
        echo "check-reproducible: $first and $other differ" >&2
        explain "$first" "$other" >&2
        status=1
    fi
done
[ "$status" = 0 ] && echo "the package is reproducible: $(sha256sum "$first" | cut -d' ' -f1)"
exit "$status"
