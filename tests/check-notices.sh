#!/bin/bash
# Checks a statically linked program's third-party notices against its link:
#   check-notices.sh NOTICES MAP
# Every archive the linker took a member from, and every start-up object it loaded, as the
# linker's map names them, is listed under the Debian package that ships it, at the version
# dpkg gives; each such package's copyright file is there whole; and so is the text of the
# licences the libraries ask to go along: the LGPL 2.1 for the GNU C Library, the GCC Runtime
# Library Exception for GCC's libraries, and winpthreads' notice for winpthreads.
set -euo pipefail
notices_file=$1
map=$2

fail() {
    echo "check-notices: $*" >&2
    exit 1
}

# shellcheck source=tests/need.sh
. "$(dirname "$0")/need.sh"
need dpkg-query

notices=$(cat "$notices_file")
contains() {
    [[ $notices == *"$1"* ]]
}

taken=$(sed -n '/^Archive member included/,/^\(Allocating common symbols\|Discarded input sections\|Memory Configuration\)/s/^\(\/[^(]*\.a\)(.*/\1/p' "$map"
    sed -n 's/^LOAD \(\/.*\.o\)$/\1/p' "$map")
[ -n "$taken" ] || fail "$map names nothing the link took"
count=0
while read -r file; do
    real=$(realpath "$file")
    owner=$(dpkg-query --search "$real" | head -n 1)
    package=${owner%%: *}
    bare=${package%%:*}
    version=$(dpkg-query -W -f='${Version}' "$package")
    # The package's entry, and the line of what was linked in from it just after it.
    entry=$(grep -A1 -F "  Debian package $bare $version, " <<<"$notices" || true)
    [ -n "$entry" ] || fail "no entry for $bare $version, which $real comes from"
    grep -q "^  linked in: \(.* \)\{0,1\}$(basename "$real")\( \|$\)" <<<"$entry" ||
        fail "$(basename "$real") is not listed under $bare:"$'\n'"$entry"
    copyright=$(realpath "/usr/share/doc/$bare/copyright")
    contains "======== $copyright"$'\n\n'"$(cat "$copyright")" || fail "$copyright is not there whole"
    count=$((count + 1))
done < <(sort -u <<<"$taken")

if contains "the GNU C Library"; then
    contains "$(cat /usr/share/common-licenses/LGPL-2.1)" || fail "the GNU C Library without the LGPL 2.1"
fi
if grep -q '/lib\(stdc++\|gcc\)\.a$' <<<"$taken"; then
    contains "GCC RUNTIME LIBRARY EXCEPTION" || fail "GCC's libraries without the Runtime Library Exception"
fi
if grep -q '/lib\(win\)\{0,1\}pthread\.a$' <<<"$taken"; then
    contains "Files: mingw-w64-libraries/winpthreads/*" || fail "winpthreads without its notice"
fi
echo "the notices name each of the $count files the link took, with its package, copyright and licences"
