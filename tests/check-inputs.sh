#!/bin/bash
# Checks the build's pinned inputs, with no network:
#   cmake/inputs.txt gives each file its snapshot.debian.org address by SHA-1, the file's own
#   where the inputs are fetched;
#   cmake/fetch.cmake, run in a scratch copy of cmake/ whose list pins two small files at file://
#   addresses, an archive's and a snapshot's, fetches what is missing, fetches again a file that
#   is not the pinned one, keeps one that is; takes the file from the snapshot's address when the
#   archive's fails or serves another file, and fails when neither serves the pinned file, leaving
#   nothing under the pinned name; refuses a list whose snapshot address is not the file's SHA-1,
#   or a row it cannot read; and a configuration of the static build, with an inputs folder that
#   lacks them or holds another file in place of one, fails in one line saying what to run.
# Usage: tests/check-inputs.sh WORK_DIR
set -euo pipefail
source=$(realpath "$(dirname "$0")/..")
work=$1
rm -rf "$work"
mkdir -p "$work"
# shellcheck source=tests/need.sh
. "$(dirname "$0")/need.sh"
need cmake sha1sum sha256sum

fail() {
    echo "check-inputs: $*" >&2
    exit 1
}

# The list's own snapshot addresses, and those of the files fetched, when they are.
inputs=${QUILLMARK_INPUTS:-$source/build/inputs}
checked=0
while read -r file snapshot; do
    [[ $snapshot =~ ^https://snapshot\.debian\.org/file/[0-9a-f]{40}$ ]] ||
        fail "cmake/inputs.txt gives $file the snapshot address $snapshot, not https://snapshot.debian.org/file/<sha1>"
    [ -f "$inputs/$file" ] || continue
    sha1=$(sha1sum "$inputs/$file" | cut -d ' ' -f 1)
    [ "$snapshot" = "https://snapshot.debian.org/file/$sha1" ] ||
        fail "cmake/inputs.txt gives $file the snapshot address $snapshot, but its SHA-1 is $sha1"
    checked=$((checked + 1))
done < <(table "$source/cmake/inputs.txt" file snapshot)
wait $!
echo "cmake/inputs.txt gives each file a snapshot address by SHA-1, the file's own for the $checked fetched in $inputs"

# The scratch tree: fetch.cmake and what it reads as they are, a list of their own. Each file is
# served at an archive's address and at a snapshot's, named by its SHA-1 as snapshot.debian.org
# names it.
mkdir -p "$work/tree/cmake" "$work/served" "$work/snapshot/file"
cp "$source/cmake/fetch.cmake" "$source/cmake/inputs.cmake" "$source/cmake/table.cmake" "$work/tree/cmake/"
sum() { sha256sum "$1" | cut -d ' ' -f 1; }
declare -A sha1s
for file in one.deb two.deb; do
    echo "${file%.deb}" >"$work/served/$file"
    sha1s[$file]=$(sha1sum "$work/served/$file" | cut -d ' ' -f 1)
    cp "$work/served/$file" "$work/snapshot/file/${sha1s[$file]}"
done
# serve FILE WHAT [AT]: the file itself, another file, or nothing, at the archive's address
# (served), the snapshot's (snapshot), or both.
serve() {
    local file=$1 what=$2 at path
    for at in ${3:-served snapshot}; do
        path=$work/served/$file
        [ "$at" = served ] || path=$work/snapshot/file/${sha1s[$file]}
        case $what in
        file) echo "${file%.deb}" >"$path" ;;
        another) echo "not ${file%.deb}" >"$path" ;;
        gone) rm -f "$path" ;;
        esac
    done
}
# pin FILE...: the list pins them, with the sums they have now, at both addresses.
# An address, so a space or a letter outside ASCII in the build's path is written %XX, byte by
# byte: the list is ASCII.
address() {
    local LC_ALL=C path=$1 i byte encoded=
    for ((i = 0; i < ${#path}; i++)); do
        byte=${path:i:1}
        case $byte in
        [A-Za-z0-9/._~-]) encoded+=$byte ;;
        *) printf -v byte '%%%02X' "'$byte" && encoded+=$byte ;;
        esac
    done
    echo "file://$encoded"
}
url=$(address "$work")
pin() {
    printf '# a fixture\nfile sha256 url snapshot\n' >"$work/tree/cmake/inputs.txt"
    for file in "$@"; do
        echo "$file $(sum "$work/served/$file") $(address "$work/served/$file") $(address "$work/snapshot/file/${sha1s[$file]}")" \
            >>"$work/tree/cmake/inputs.txt"
    done
}
fetch() { QUILLMARK_INPUTS=$work/inputs cmake -P "$work/tree/cmake/fetch.cmake" >"$work/fetch.log" 2>&1; }
# The address the fetch tried last.
tried_last() { sed -n 's/^-- fetch: \(file:[^ ]*\)$/\1/p' "$work/fetch.log" | tail -n 1; }

pin one.deb two.deb
fetch || fail "fetch failed: $(cat "$work/fetch.log")"
for file in one.deb two.deb; do
    cmp -s "$work/served/$file" "$work/inputs/$file" || fail "fetch did not fetch the pinned $file"
done
grep -q '2 files fetched and 0 kept' "$work/fetch.log" || fail "a first fetch says: $(cat "$work/fetch.log")"
! grep -q snapshot/file "$work/fetch.log" ||
    fail "fetch tried the snapshot's address though the archive's served the file: $(cat "$work/fetch.log")"

# A file of the pinned name but not its sum is fetched again; the other is kept.
printf 'tampered\n' >"$work/inputs/one.deb"
fetch || fail "fetch failed: $(cat "$work/fetch.log")"
cmp -s "$work/served/one.deb" "$work/inputs/one.deb" || fail "fetch kept a file that is not the pinned one"
grep -q '1 files fetched and 1 kept' "$work/fetch.log" || fail "a second fetch says: $(cat "$work/fetch.log")"

# Each case: what the archive's address and the snapshot's serve, and which one the fetch must
# take the pinned file from, or what it must say when it fails.
while IFS='|' read -r archive snapshot expected; do
    case="archive: $archive, snapshot: $snapshot"
    pin one.deb
    rm -rf "$work/inputs"
    serve one.deb "$archive" served
    serve one.deb "$snapshot" snapshot
    case $expected in
    served | snapshot)
        fetch || fail "$case: fetch failed: $(cat "$work/fetch.log")"
        [ "$(cat "$work/inputs/one.deb")" = one ] || fail "$case: fetch did not fetch the pinned one.deb"
        [[ $(tried_last) == "$url/$expected/"* ]] ||
            fail "$case: fetch took one.deb from $(tried_last), not the $expected address"
        ;;
    *)
        ! fetch || fail "$case: fetch succeeded"
        grep -q -- "$expected" "$work/fetch.log" || fail "$case: fetch does not say \"$expected\": $(cat "$work/fetch.log")"
        [ -z "$(ls -A "$work/inputs")" ] || fail "$case: fetch left $(ls "$work/inputs")"
        ;;
    esac
    serve one.deb file
done <<'CASES'
gone|file|snapshot
another|file|snapshot
file|another|served
gone|another|served/one.deb: .*; .*snapshot/file/[0-9a-f]*: it has the SHA-256 [0-9a-f]*, not the [0-9a-f]* cmake/inputs.txt pins
another|gone|no address serves one.deb with its pinned SHA-256: .*served/one.deb: it has the SHA-256
gone|gone|no address serves one.deb .*; for a new release, `cmake -P cmake/update-inputs.cmake`
CASES

# Each case: a list spoilt one way (sed's pattern and replacement on its row), and what the
# fetch must say, with the file in the inputs folder and without it.
while IFS='|' read -r case from to said; do
    for inputs in kept fetched; do
        pin one.deb
        [ "$inputs" = fetched ] || fetch || fail "$case: the fetch before it failed: $(cat "$work/fetch.log")"
        [ "$inputs" = kept ] || rm -rf "$work/inputs"
        sed -i "s|$from|$to|" "$work/tree/cmake/inputs.txt"
        ! fetch || fail "$case, $inputs: fetch succeeded"
        grep -q -- "$said" "$work/fetch.log" || fail "$case, $inputs: fetch does not say \"$said\": $(cat "$work/fetch.log")"
    done
done <<CASES
another file's SHA-1 in the snapshot address|file/${sha1s[one.deb]}|file/${sha1s[two.deb]}|one.deb has the SHA-1 ${sha1s[one.deb]}, but cmake/inputs.txt gives it the snapshot address
a snapshot address by no SHA-1|file/${sha1s[one.deb]}|one.deb|snapshot address does not end in /file/<sha1>: $url/snapshot/one.deb
a row without its snapshot address| [^ ]*snapshot/file/.*||not a row of the columns
CASES

# The configuration of the static build, without the real inputs: each case a folder, and what
# its one line must say.
mkdir -p "$work/empty" "$work/tampered"
glibc_source=$(table "$source/cmake/inputs.txt" file | grep '^glibc-source_')
printf 'not glibc\n' >"$work/tampered/$glibc_source"
while IFS='|' read -r folder said; do
    if cmake -S "$source" -B "$work/build-$folder" -DQUILLMARK_STATIC=ON -DBUILD_TESTING=OFF \
        "-DQUILLMARK_INPUTS=$work/$folder" >"$work/configure.log" 2>&1; then
        fail "$folder: the configuration succeeded"
    fi
    line=$(grep -A1 '^CMake Error' "$work/configure.log" | tail -n 1)
    expected="$said: run \`QUILLMARK_INPUTS='$work/$folder' cmake -P cmake/fetch.cmake\`"
    [ "$line" = "   $expected" ] || fail "$folder: the configuration says, not \"$expected\":"$'\n'"$(cat "$work/configure.log")"
done <<CASES
empty|The build's pinned inputs are not in $work/empty (no $glibc_source)
tampered|$work/tampered/$glibc_source is not the file cmake/inputs.txt pins
CASES
echo "fetch fetches, keeps, falls back to the snapshot's address and refuses as it must;" \
    "the configuration without the inputs says what to run"
