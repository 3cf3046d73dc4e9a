#!/bin/bash
# Checks the static program's archive:
#   check-archive.sh ARCHIVE MAP [LAUNCHER ...]
# It holds one top directory named as the archive, with the program, its manual page, README.md,
# LICENSE and THIRD-PARTY-NOTICES.txt and nothing else; the notices are complete for the link
# that MAP describes (check-notices.sh); the program is statically linked and stripped, and runs
# the dialogue from an otherwise empty directory, under LAUNCHER when it is another
# architecture's, given no library path.
set -euo pipefail
archive=$1
map=$2
shift 2

fail() {
    echo "check-archive: $*" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=tests/dialogue.sh
. "$(dirname "$0")/dialogue.sh"
# shellcheck source=tests/need.sh
. "$(dirname "$0")/need.sh"
need file

name=$(basename "$archive" .tar.gz)
listed=$(tar -tzvf "$archive" | awk '{ print $1, $2, $NF }')
wanted="drwxr-xr-x 0/0 $name/
-rw-r--r-- 0/0 $name/LICENSE
-rw-r--r-- 0/0 $name/README.md
-rw-r--r-- 0/0 $name/THIRD-PARTY-NOTICES.txt
-rwxr-xr-x 0/0 $name/quillmark
-rw-r--r-- 0/0 $name/quillmark.1"
[ "$listed" = "$wanted" ] || fail "$archive holds:"$'\n'"$listed"$'\n'"not:"$'\n'"$wanted"

tar -xzf "$archive" -C "$work"
bash "$(dirname "$0")/check-notices.sh" "$work/$name/THIRD-PARTY-NOTICES.txt" "$map"
program="$work/$name/quillmark"
kind=$(file -b "$program")
grep -q 'statically linked' <<<"$kind" || fail "the program is not statically linked: $kind"
grep -q ', stripped' <<<"$kind" || fail "the program is not stripped: $kind"
(cd "$work/$name" && runs_a_dialogue "$@" ./quillmark)
echo "$(basename "$archive") holds $name/ with the static program, which runs, its documents and its notices"
