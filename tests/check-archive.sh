#!/bin/bash
# Checks the static program's archive:
#   check-archive.sh ARCHIVE MAP [LAUNCHER ...]
# It holds one top directory named as the archive, with the files of cmake/shipped-files.txt's
# archive rows, of their modes, owned by root, and nothing else, those copied from the sources
# the same bytes; the notices are complete for the link that MAP describes
# (release/notices_check.sh); the program is statically linked and stripped, and runs the
# dialogue from an otherwise empty directory, under LAUNCHER when it is another architecture's,
# given no library path; and its --version names the libraries of QUILLMARK_LINKED_IN
# (release/notices_linked_in.sh), glibc by the version the notices give, and the notices file
# beside it.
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
# shellcheck source=tests/shipped.sh
. "$(dirname "$0")/shipped.sh"
# shellcheck source=release/notices_linked_in.sh
. "$(dirname "$0")/../release/notices_linked_in.sh"
need file

name=$(basename "$archive" .tar.gz)
listed=$(tar -tzvf "$archive" | awk '{ print $1, $NF }' | LC_ALL=C sort -k 2)
wanted=$({ echo "drwxr-xr-x $name/"; shipped archive "$name/"; } | LC_ALL=C sort -k 2)
[ "$listed" = "$wanted" ] || fail "$archive holds:"$'\n'"$listed"$'\n'"not:"$'\n'"$wanted"
owners=$(tar -tzvf "$archive" | awk '{ print $2 }' | sort -u)
[ "$owners" = 0/0 ] || fail "$archive's members are owned by $owners, not root alone (0/0)"

tar -xzf "$archive" -C "$work"
copies=$(shipped_copies archive "$work/$name") || fail "$copies"
"$(dirname "$0")/../release/notices_check.sh" "$work/$name/THIRD-PARTY-NOTICES.txt" "$map"
program="$work/$name/quillmark"
kind=$(file -b "$program")
grep -q 'statically linked' <<<"$kind" || fail "the program is not statically linked: $kind"
grep -q ', stripped' <<<"$kind" || fail "the program is not stripped: $kind"
(cd "$work/$name" && runs_a_dialogue "$@" ./quillmark)
shown=$(cd "$work/$name" && "$@" ./quillmark --version | tr '\n' ' ') || fail "quillmark --version failed"
notices=$(cat "$work/$name/THIRD-PARTY-NOTICES.txt")
glibc=$(grep -oE 'source package glibc [^ ,]+' <<<"$notices" | head -n 1 | cut -d' ' -f4)
[ -n "$glibc" ] || fail "the notices name no glibc source package"
linked_in "$shown" "$glibc" "$work/$name"
echo "$(basename "$archive") holds $name/ with the static program, which runs, its documents and its notices"
