#!/bin/bash
# Rebuilds a release from its own source archive, as a distributor would, and checks that it gives
# the release's files byte for byte (reproducible-builds.org). The archive is extracted, with no
# git, into a longer path that holds spaces, every file dated 2000-01-01, long before any commit,
# and built with no network, where this machine can cut it, under another language (French, from a
# locale made here, so that the linker and the other tools print their messages translated), time
# zone and umask, in an environment of nothing but that: the packages and static archive of each
# preset a release runs (cmake/targets.cmake), without the tests that the release ran and that
# .ci/fresh-root --rebuild runs again on the package workflow, as BUILDING.md says to rebuild, in a
# fresh root and the same language, time zone and umask; the source RPM of the archive
# (release/source_rpm.py); then what publishing them unsigned writes (release/publish.py): the
# bill of materials, SHA256SUMS and the apt and RPM repositories. They must be the release's in
# DIST (build/dist, unsigned), made in a git checkout: each RPM by the digests of its header and
# payload, every other file byte for byte (tests/explain.sh). It names every file that differs,
# and where, and then fails.
# With --preset PRESET, the same for that preset's packages and archive alone, built without their
# tests, against those of a fresh clone of HEAD built in the C locale, UTC and umask 022, whose
# source archive is the one rebuilt.
# Usage: tests/check-reproducible.sh DIST | --preset PRESET
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tests/need.sh
. "$(dirname "$0")/need.sh"
# shellcheck source=tests/explain.sh
. "$(dirname "$0")/explain.sh"
only=
if [ "${1:-}" = --preset ]; then
    only=$2
    shift 2
fi
dist=${1:+$(cd "$1" && pwd)}
[ -n "$only" ] || [ -n "$dist" ] || { echo "usage: $0 DIST | --preset PRESET" >&2; exit 2; }
need localedef cpack git
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The clones build from this checkout's pinned inputs, fetched by cmake/fetch.cmake, not again.
QUILLMARK_INPUTS=$(realpath -m "${QUILLMARK_INPUTS:-$repository/build/inputs}")
export QUILLMARK_INPUTS

# What the build takes from outside the sources: the pinned inputs above, and the static programs'
# glibc as this checkout's builds laid it out or built it from them in build/glibc, so that a
# build needs no network, nor to build glibc again.
[ -d "$repository/build/glibc" ] ||
    { echo "check-reproducible: $repository/build/glibc is missing: build the package preset first" >&2; exit 1; }
inputs() {
    mkdir -p "$1/build"
    ln -s "$repository/build/glibc" "$1/build/glibc"
}

# Builds the sources in the current directory, the presets $ONLY or a release's, into ./files,
# under the environment its caller gives, without their tests.
# shellcheck disable=SC2016 # expanded by the bash that runs it, in the sources
build='
    # Each step quiet, but for what a failure said.
    quiet() { "$@" >>build.log 2>&1 || { tail -n 40 build.log; echo "failed: $*"; return 1; }; }
    mkdir files
    for preset in ${ONLY:-$(cmake -P cmake/targets.cmake)}; do
        quiet cmake --preset "$preset" -DBUILD_TESTING=OFF
        quiet cmake --build --preset "$preset"
        quiet cpack --config build/"$preset"/CPackConfig.cmake -B build/"$preset"
        # The RPM, where the architecture is one that RPM distributions ship, made as the
        # workflow makes it: rpmbuild takes no path with a space.
        if grep -q "^set(CPACK_RPM_PACKAGE_ARCHITECTURE \"[^\"]" build/"$preset"/CPackConfig.cmake; then
            quiet bash tests/check-rpm.sh make build/"$preset"
        fi
        # What a release ships of what a workflow makes, as the table of BUILDING.md names it:
        # not the bare program the Windows build leaves beside them.
        globs=$(. tests/table.sh && table BUILDING.md made-by=workflow file | sed "s/<[^>]*>/*/g")
        while read -r glob; do
            # Unquoted, the glob expands in the build folder.
            cp build/"$preset"/$glob files/ 2>/dev/null || true
        done <<<"$globs"
    done'

# The reference, without a release: a fresh clone, and the source archive a release makes of it.
if [ -z "$dist" ]; then
    git clone -q "$repository" "$work/clone"
    inputs "$work/clone"
    (cd "$work/clone" && umask 022 && env TZ=UTC LC_ALL=C ONLY="$only" bash -euo pipefail -c "$build") ||
        { echo "check-reproducible: the build of a fresh clone failed" >&2; exit 1; }
    version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$work/clone/build/$only/CPackConfig.cmake")
    "$work/clone/release/source_archive.py" "$work/clone/files" "$version"
    dist=$work/clone/files
fi
archive=$(find "$dist" -maxdepth 1 -regex '.*/quillmark-[0-9.]*[0-9]\.tar\.gz')
if [ -z "$archive" ] || [ "$(wc -l <<<"$archive")" != 1 ]; then
    echo "check-reproducible: $dist holds no one source archive quillmark-<version>.tar.gz" >&2
    exit 1
fi

# The rebuild: its own locale, home and temporary folder, and nothing of this environment but
# the path; no network, where a network namespace of its own can be had (as root). What this
# machine has installed it still sees: .ci/fresh-root --rebuild takes that away too.
rebuild="$work/a longer path/with spaces/for the rebuild"
mkdir -p "$rebuild" "$work/locale" "$work/home" "$work/tmp"
localedef -i fr_FR -f UTF-8 "$work/locale/fr_FR.UTF-8"
offline=()
! unshare -n true 2>/dev/null || offline=(unshare -n)
environment=("${offline[@]}" env -i "PATH=$PATH" "HOME=$work/home" "TMPDIR=$work/tmp" "LOCPATH=$work/locale"
    "QUILLMARK_INPUTS=$QUILLMARK_INPUTS"
    LC_ALL=fr_FR.UTF-8 LANGUAGE=fr TZ=Pacific/Kiritimati)
tar -xzf "$archive" -C "$rebuild"
sources=$rebuild/$(basename "$archive" .tar.gz)
find "$sources" -exec touch -h -d 2000-01-01 {} +
inputs "$sources"
(cd "$sources" && umask 002 && "${environment[@]}" ONLY="$only" bash -euo pipefail -c "$build") ||
    { echo "check-reproducible: the rebuild in $sources failed" >&2; exit 1; }
if [ -z "$only" ]; then
    # Published beside what the release has and the rebuild cannot make: the source archive and
    # the glibc source it was built with; and the source RPM, made from that archive as the
    # release makes it.
    cp "$archive" "$dist"/glibc-source_*_all.deb "$sources/files/"
    version=$(basename "$archive" .tar.gz)
    (cd "$sources" && umask 002 && "${environment[@]}" release/source_rpm.py files "${version#quillmark-}" \
        >/dev/null) ||
        { echo "check-reproducible: making the source RPM of the rebuild failed" >&2; exit 1; }
    (cd "$sources" && "${environment[@]}" release/publish.py files >/dev/null) ||
        { echo "check-reproducible: publishing the rebuild failed" >&2; exit 1; }
fi
rebuilt=$sources/files

# Every file the rebuild made is the release's, and the release has no other but its inputs.
status=0
names=$(cd "$rebuilt" && find . -type f ! -name "$(basename "$archive")" ! -name 'glibc-source_*' | sort)
[ -n "$names" ] || { echo "check-reproducible: the rebuild made no file" >&2; exit 1; }
released=$(cd "$dist" && find . -type f ! -name "$(basename "$archive")" ! -name 'glibc-source_*' | sort)
if [ "$names" != "$released" ]; then
    echo "check-reproducible: the rebuild and $dist hold other files:" >&2
    diff <(echo "$released") <(echo "$names") >&2 || true
    status=1
fi
for name in $names; do
    if ! same "$dist/$name" "$rebuilt/$name"; then
        echo "check-reproducible: $name differs: $rebuilt/$name" >&2
        explain "$dist/$name" "$rebuilt/$name" >&2 || true
        status=1
    fi
done
if [ "$status" = 0 ]; then
    echo "every file is the release's, each RPM by its digests and every other byte for byte:"
    (cd "$rebuilt" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
else
    echo "check-reproducible: the files above differ" >&2
fi
exit "$status"
