#!/bin/bash
# Checks a statically linked program's third-party notices (release/notices.py) against its
# link, independently of the script that wrote them:
#   notices_check.sh NOTICES MAP
# Every archive the linker took a member from, and every start-up object it loaded, as the
# linker's map names them, is listed under the Debian package that ships it, at the version
# dpkg gives; each such package's copyright file is there whole; and so is every licence of
# /usr/share/common-licenses that a copyright file points to instead of quoting it. A Linux
# program's C library comes from the sysroot QUILLMARK_SYSROOT, extracted from the package
# QUILLMARK_SYSROOT_DEB, or, where that is empty, built from the source of glibc
# QUILLMARK_GLIBC_VERSION (cmake/glibc.cmake). The checks of the static archive and of the
# Windows zip run it on the notices they hold.
set -euo pipefail
notices_file=$1
map=$2

fail() {
    echo "notices_check: $*" >&2
    exit 1
}

# What dpkg says, and the map's bytes, untranslated and whatever letters a build path has.
export LC_ALL=C
unset LANGUAGE
command -v dpkg-query >/dev/null || { echo "dpkg-query is not installed (apt-get install dpkg)"; exit 77; }

notices=$(cat "$notices_file")
contains() {
    [[ $notices == *"$1"* ]]
}

taken=$(sed -n '/^Archive member included/,/^\(Allocating common symbols\|Discarded input sections\|Memory Configuration\)/s/^\(\/[^(]*\.a\)(.*/\1/p' "$map"
    sed -n 's/^LOAD \(\/.*\.o\)$/\1/p' "$map")
[ -n "$taken" ] || fail "$map names nothing the link took"
sysroot=${QUILLMARK_SYSROOT:+$(realpath "$QUILLMARK_SYSROOT")}
count=0
licences=()
while read -r file; do
    real=$(realpath "$file")
    if [ -n "$sysroot" ] && [[ $real == "$sysroot"/* ]]; then
        # The copyright file by the path it has in its package.
        if [ -n "${QUILLMARK_SYSROOT_DEB:-}" ]; then
            bare=$(dpkg-deb -f "$QUILLMARK_SYSROOT_DEB" Package)
            origin="  Debian package $bare $(dpkg-deb -f "$QUILLMARK_SYSROOT_DEB" Version) "
        else
            bare=glibc-source
            origin="  built for this program from Debian's source package glibc $QUILLMARK_GLIBC_VERSION "
        fi
        copyright=/usr/share/doc/$bare/copyright
        text=$(cat "$sysroot$copyright")
        lines=2
    else
        owner=$(dpkg-query --search "$real" | head -n 1)
        package=${owner%%: *}
        bare=${package%%:*}
        origin="  Debian package $bare $(dpkg-query -W -f='${Version}' "$package"), "
        copyright=$(realpath "/usr/share/doc/$bare/copyright")
        text=$(cat "$copyright")
        lines=1
    fi
    # The package's entry, and the line of what was linked in from it just after it.
    entry=$(grep -A"$lines" -F "$origin" <<<"$notices" || true)
    [ -n "$entry" ] || fail "no entry for${origin#* package}, which $real comes from"
    grep -q "^  linked in: \(.* \)\{0,1\}$(basename "$real")\( \|$\)" <<<"$entry" ||
        fail "$(basename "$real") is not listed under $bare:"$'\n'"$entry"
    contains "======== $copyright"$'\n\n'"$text" || fail "$copyright is not there whole"
    mapfile -t -O "${#licences[@]}" licences < <(grep -oE '/usr/share/common-licenses/[A-Za-z0-9.+_-]*[A-Za-z0-9+_-]' <<<"$text" || true)
    count=$((count + 1))
done < <(sort -u <<<"$taken")

# The libraries' own licences, such as the GNU C Library's LGPL 2.1, which its copyright file
# names by its path here.
[ ${#licences[@]} -gt 0 ] || fail "no copyright file the notices hold names a licence of /usr/share/common-licenses"
for licence in $(printf '%s\n' "${licences[@]}" | LC_ALL=C sort -u); do
    [ -f "$licence" ] || continue
    contains "$(cat "$licence")" || fail "$licence, which a copyright file names, is not there whole"
done
echo "the notices name each of the $count files the link took, with its package, copyright and licences"
