#!/bin/bash
# Makes every file of a release twice, from two fresh clones of this repository's HEAD in two
# different directories, the second with every file dated 2000-01-01, long before any commit, at
# least a minute apart and under different umasks, time zones and locales, and checks that the
# two sets, and the release in DIST (build/dist), are the same byte for byte
# (reproducible-builds.org): the packages and static archive of each preset a release runs
# (cmake/targets.cmake), the source archive, the static programs' glibc source as the builds
# fetched it, and what publishing them unsigned writes (cmake/publish.cmake): the bill of
# materials, SHA256SUMS and the apt and RPM repositories. The tests are not built: nothing of
# them is shipped. It names every file that differs, and where, and then fails.
# With --preset PRESET, the same for that preset's packages and archive alone, at once.
# Usage: tests/check-reproducible.sh [--preset PRESET] [DIST]
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)
only=
if [ "${1:-}" = --preset ]; then
    only=$2
    shift 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Clones into $1, dated $2 unless it is "-", and makes the release's files there, under the umask
# $3 and the environment after it, into $1/files.
build() {
    local directory=$1 date=$2 mask=$3
    shift 3
    git clone -q "$repository" "$directory"
    if [ "$date" != - ]; then
        find "$directory" -path "$directory/.git" -prune -o -exec touch -h -d "$date" {} +
    fi
    # shellcheck disable=SC2016 # expanded by the bash that runs it, in the clone
    (cd "$directory" && umask "$mask" && env ONLY="$only" "$@" bash -euo pipefail -c '
        mkdir files
        for preset in ${ONLY:-$(cmake -P cmake/targets.cmake)}; do
            cmake --preset "$preset" -DBUILD_TESTING=OFF >/dev/null
            cmake --build --preset "$preset" >/dev/null
            cpack --config build/"$preset"/CPackConfig.cmake -B build/"$preset" >/dev/null
            # The RPM, where the architecture is one that RPM distributions ship.
            if grep -q "^set(CPACK_RPM_PACKAGE_ARCHITECTURE \"[^\"]" build/"$preset"/CPackConfig.cmake; then
                cpack -G RPM --config build/"$preset"/CPackConfig.cmake -B build/"$preset" >/dev/null
            fi
            # What a release ships: not the bare program the Windows build leaves beside them.
            cp build/"$preset"/quillmark_*.deb build/"$preset"/quillmark-*.rpm \
                build/"$preset"/quillmark-*.zip build/"$preset"/quillmark-*.exe \
                build/"$preset"/quillmark-*.tar.gz files/ 2>/dev/null || true
        done
        if [ -z "$ONLY" ]; then
            # The source of the glibc in the static programs, as the builds fetched it.
            cp build/glibc/*/glibc-source_*_all.deb files/
            version=$(build/package/quillmark --version | sed -n "1s/^quillmark //p")
            git archive --format=tar "--prefix=quillmark-$version/" HEAD | gzip -9n >"files/quillmark-$version.tar.gz"
            env -u QUILLMARK_SIGNING_KEY cmake -DDIST=files -P cmake/publish.cmake >/dev/null
        fi') ||
        { echo "check-reproducible: the build in $directory failed" >&2; exit 1; }
}

# Says where two files differ: their members, with their times, and the first bytes that differ.
explain() {
    case $1 in
    *.deb)
        for package in "$1" "$2"; do
            echo "== $package"
            ar tv "$package"
            dpkg-deb --fsys-tarfile "$package" | tar -tv --full-time
        done
        ;;
    *.rpm)
        for package in "$1" "$2"; do
            echo "== $package"
            rpm -qp --dump "$package"
        done
        ;;
    *.tar.gz)
        for archive in "$1" "$2"; do
            echo "== $archive"
            tar -tzv --full-time -f "$archive"
        done
        ;;
    esac
    # cmp stops at the pipe's end once head has its lines: that is no failure here.
    { cmp -l "$1" "$2" || true; } | head -n 20
}

started=$SECONDS
build "$work/one" - 022 TZ=UTC LC_ALL=C
[ -n "$only" ] || sleep $((started + 60 - SECONDS > 0 ? started + 60 - SECONDS : 0))
build "$work/a/second/directory/with/a/longer/name" 2000-01-01 002 TZ=Pacific/Kiritimati LC_ALL=C.UTF-8
first=$work/one/files
second=$work/a/second/directory/with/a/longer/name/files

status=0
names=$(cd "$first" && find . -type f | sort)
[ -n "$names" ] || { echo "check-reproducible: the builds made no file" >&2; exit 1; }
[ "$names" = "$(cd "$second" && find . -type f | sort)" ] || { echo "check-reproducible: the two builds made other files" >&2; status=1; }
for name in $names; do
    for other in "$second/$name" ${1:+"$1/$name"}; do
        if ! cmp -s "$first/$name" "$other"; then
            echo "check-reproducible: $name differs: $other" >&2
            explain "$first/$name" "$other" >&2 || true
            status=1
        fi
    done
done
if [ "$status" = 0 ]; then
    echo "every file is the same byte for byte:"
    (cd "$first" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
else
    echo "check-reproducible: the files above differ" >&2
fi
exit "$status"
