#!/bin/bash
# Checks the static program's archive:
#   check-archive.sh ARCHIVE MAP [LAUNCHER ...]
# It holds one top directory named as the archive, with the files of cmake/shipped-files.txt's
# archive rows, of their modes, owned by root, and nothing else, those copied from the sources
# the same bytes; its README is the sources', but that each link resolves inside the archive, a
# link to a file it lacks being that file's name and the source archive's; the notices are
# complete for the link that MAP describes (release/notices_check.sh); the program is statically
# linked and stripped, and runs the dialogue from an otherwise empty directory, under LAUNCHER
# when it is another architecture's, given no library path; and its --version names the
# libraries of QUILLMARK_LINKED_IN (release/notices_linked_in.sh), glibc by the version the
# notices give, and the notices file in the program's folder. Installed into a scratch home by the
# README's line for it, run from the download's folder, the program runs from ~/.local/bin, where
# the command is a link, and the folder --version names for the installed notices holds them; the
# README's removal line then leaves the home as it was, in a home that held nothing and in one
# whose folders of ~/.local held a file of someone else's.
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
version=${name#quillmark-}
version=${version%%-*}
links=$(grep -o '\]([^)]*)' "$work/$name/README.md" | sed 's/^](\(.*\))$/\1/' | grep -v '^[a-z]*:\|^#' || true)
while read -r target; do
    [ -z "$target" ] || [ -e "$work/$name/${target%%#*}" ] || fail "its README.md links to $target, which it does not hold"
done <<<"$links"
unlinked() { sed -E 's/\[([^]]*)\]\([^)]*\)/\1/g' "$@"; }
diff <(unlinked "$(dirname "$0")/../README.md") \
    <(sed "s/ (in quillmark-$version\.tar\.gz)//g" "$work/$name/README.md" | unlinked) ||
    fail "its README.md is not the sources' with the links to files it lacks pointing at quillmark-$version.tar.gz"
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

# The README's install table: the row whose install line unpacks an archive.
readme=$(dirname "$0")/../README.md
lines=$(paste <(table "$readme" install) <(table "$readme" remove) | grep -F 'tar -xzf ') ||
    fail "$readme's install table has no line that unpacks the static archive"
IFS=$'\t' read -r install remove <<<"$lines"
mkdir "$work/downloads"
cp "$archive" "$work/downloads/"
for held in '' .local/bin/theirs .local/share/man/man1/theirs.1 .local/share/theirs/file; do
    home=$work/home
    rm -rf "$home"
    mkdir "$home"
    if [ -n "$held" ]; then
        mkdir -p "$home/$(dirname "$held")"
        touch "$home/$held"
    fi
    before=$(cd "$home" && find . | LC_ALL=C sort)
    (cd "$work/downloads" && HOME=$home bash -euo pipefail -c "$install") || fail "the README's line failed: $install"
    link="$home/.local/bin/quillmark"
    [ -L "$link" ] || fail "the README's line made no link $link"
    runs_a_dialogue "$@" "$link"
    shown=$("$@" "$link" --version | tr '\n' ' ') || fail "$link --version failed"
    installed=$(notices_installed "$shown") || fail "$link --version names no folder that it is installed in: $shown"
    [ -f "$home/${installed#\~/}/THIRD-PARTY-NOTICES.txt" ] ||
        fail "$link --version names $installed as the notices' folder, which holds no THIRD-PARTY-NOTICES.txt"
    (cd "$work/downloads" && HOME=$home bash -euo pipefail -c "$remove") || fail "the README's line failed: $remove"
    after=$(cd "$home" && find . | LC_ALL=C sort)
    [ "$after" = "$before" ] ||
        fail "the README's lines, in a home that held ${held:-nothing}, leave:"$'\n'"$(diff <(echo "$before") <(echo "$after") || true)"
done
echo "$(basename "$archive") holds $name/ with the static program, which runs, its documents and its notices;"
echo "the README's line installs it, with the notices where --version says, and its removal line leaves the home as it was"
