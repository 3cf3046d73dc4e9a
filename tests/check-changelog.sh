#!/bin/bash
# Checks cmake/changelog.cmake on a small NEWS.md: the Debian and RPM changelogs it makes are the
# ones written out beside it, the entry not released yet dated SOURCE_DATE_EPOCH, and a second
# run, which changes nothing, leaves the files as they were.
# Usage: check-changelog.sh SOURCE_DIR FIXTURE_DIR
set -euo pipefail
source=$1 fixture=$2

fail() {
    echo "check-changelog: $*" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make() {
    SOURCE_DATE_EPOCH=1735700000 cmake "-DNEWS=$fixture/NEWS.md" "-DCONTACT=A Packager <packager@example.org>" \
        "-DSOURCE_DIR=$source" -DFORMAT="$1" -DRPM_RELEASE=3 "-DOUTPUT=$work/$1" -P "$source/cmake/changelog.cmake"
}
for format in debian rpm; do
    make "$format"
    diff -u "$fixture/$format" "$work/$format" || fail "the $format changelog is not $fixture/$format"
done
gzip -dc "$work/debian.gz" | cmp -s - "$work/debian" || fail "debian.gz is not the changelog compressed"
touch -d @0 "$work/debian" "$work/debian.gz"
make debian
[ -z "$(find "$work" -name 'debian*' -newermt @0)" ] || fail "a run that changes nothing rewrote the changelog"
echo "the Debian and RPM changelogs made from $fixture/NEWS.md are the ones beside it"
