#!/bin/bash
# Checks the static program's archive:
#   check-archive.sh ARCHIVE MAP [LAUNCHER ...]
# It holds one top directory named as the archive, with the files of cmake/shipped-files.txt's
# archive rows, of their modes, owned by root, and nothing else; the notices are complete for the link
# that MAP describes (check-notices.sh); the program is statically linked and stripped, and runs
# the dialogue from an otherwise empty directory, under LAUNCHER when it is another
# architecture's, given no library path; and its --version names the libraries the notices
# list, glibc by the version they give, and the notices file.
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
need file

name=$(basename "$archive" .tar.gz)
listed=$(tar -tzvf "$archive" | awk '{ print $1, $NF }' | LC_ALL=C sort -k 2)
wanted=$({ echo "drwxr-xr-x $name/"; shipped archive "$name/"; } | LC_ALL=C sort -k 2)
[ "$listed" = "$wanted" ] || fail "$archive holds:"$'\n'"$listed"$'\n'"not:"$'\n'"$wanted"
owners=$(tar -tzvf "$archive" | awk '{ print $2 }' | sort -u)
[ "$owners" = 0/0 ] || fail "$archive's members are owned by $owners, not root alone (0/0)"

tar -xzf "$archive" -C "$work"
bash "$(dirname "$0")/check-notices.sh" "$work/$name/THIRD-PARTY-NOTICES.txt" "$map"
program="$work/$name/quillmark"
kind=$(file -b "$program")
grep -q 'statically linked' <<<"$kind" || fail "the program is not statically linked: $kind"
grep -q ', stripped' <<<"$kind" || fail "the program is not stripped: $kind"
(cd "$work/$name" && runs_a_dialogue "$@" ./quillmark)
shown=$(cd "$work/$name" && "$@" ./quillmark --version | tr '\n' ' ') || fail "quillmark --version failed"
notices=$(cat "$work/$name/THIRD-PARTY-NOTICES.txt")
glibc=$(grep -oE 'source package glibc [^ ,]+' <<<"$notices" | head -n 1 | cut -d' ' -f4)
wanted=("THIRD-PARTY-NOTICES.txt")
[ -z "$glibc" ] || wanted+=("the GNU C Library $glibc (LGPL 2.1 or later)")
if grep -q '^  linked in: .*libstdc++\.a' <<<"$notices"; then
    wanted+=("GCC's libstdc++ and libgcc (GPL 3 or later with the GCC Runtime Library Exception)")
fi
for text in "${wanted[@]}"; do
    [[ $shown == *"$text"* ]] || fail "quillmark --version does not name $text: $shown"
done
echo "$(basename "$archive") holds $name/ with the static program, which runs, its documents and its notices"
