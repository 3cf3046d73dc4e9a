#!/bin/bash
# Makes every file of a release twice, from two fresh clones of this repository's HEAD in two
# different directories, at least a minute apart and under different umasks, time zones and
# locales, and checks that the two sets, and the release in DIST (build/dist), are the same
# byte for byte (reproducible-builds.org): the packages and static archive of each preset a
# release runs (cmake/targets.cmake), and the source archive. The tests are not built: nothing
# of them is shipped.
# Usage: tests/check-reproducible.sh [DIST]
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Clones into $1 and makes the release's files there, under the umask $2 and the environment
# after it, into $1/files.
build() {
    local directory=$1 mask=$2
    shift 2
    git clone -q "$repository" "$directory"
    # shellcheck disable=SC2016 # expanded by the bash that runs it, in the clone
    (cd "$directory" && umask "$mask" && env "$@" bash -euo pipefail -c '
        mkdir files
        for preset in $(cmake -P cmake/targets.cmake); do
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
        version=$(build/package/quillmark --version | sed -n "1s/^quillmark //p")
        git archive --format=tar "--prefix=quillmark-$version/" HEAD | gzip -9n >"files/quillmark-$version.tar.gz"') ||
        { echo "check-reproducible: the build in $directory failed" >&2; exit 1; }
}

# Says where two files differ.
explain() {
    case $1 in
    *.deb)
        for package in "$1" "$2"; do
            echo "== $package"
            ar tv "$package"
            dpkg-deb --fsys-tarfile "$package" | tar -tv --full-time
        done
        ;;
    *.tar.gz)
        for archive in "$1" "$2"; do
            echo "== $archive"
            tar -tzv --full-time -f "$archive"
        done
        ;;
    esac
    cmp -l "$1" "$2" | head -n 20
}

started=$SECONDS
build "$work/one" 022 TZ=UTC LC_ALL=C
sleep $((started + 60 - SECONDS > 0 ? started + 60 - SECONDS : 0))
build "$work/a/second/directory/with/a/longer/name" 002 TZ=Pacific/Kiritimati LC_ALL=C.UTF-8
first=$work/one/files
second=$work/a/second/directory/with/a/longer/name/files

status=0
names=$(cd "$first" && ls)
[ "$names" = "$(cd "$second" && ls)" ] || { echo "check-reproducible: the two builds made other files" >&2; status=1; }
for name in $names; do
    for other in "$second/$name" ${1:+"$1/$name"}; do
        if ! cmp -s "$first/$name" "$other"; then
            echo "check-reproducible: $name differs: $other" >&2
            explain "$first/$name" "$other" >&2
            status=1
        fi
    done
done
[ "$status" = 0 ] && echo "every file is the same byte for byte:" && (cd "$first" && sha256sum -- *)
exit "$status"
