#!/bin/bash
# Checks the build's pinned inputs, with no network:
#   cmake/fetch.cmake, run in a scratch copy of cmake/ whose list pins two small files at file://
#   addresses, fetches what is missing, fetches again a file that is not the pinned one, keeps one
#   that is, and refuses a file whose sum is not the pinned one or that it cannot fetch, leaving
#   nothing under the pinned name; and a configuration of the static build, with an inputs folder
#   that lacks them or holds another file in place of one, fails in one line saying what to run.
# Usage: tests/check-inputs.sh WORK_DIR
set -euo pipefail
source=$(realpath "$(dirname "$0")/..")
work=$1
rm -rf "$work"
mkdir -p "$work"
# shellcheck source=tests/need.sh
. "$(dirname "$0")/need.sh"
need cmake sha256sum

fail() {
    echo "check-inputs: $*" >&2
    exit 1
}

# The scratch tree: fetch.cmake and inputs.cmake as they are, a list of their own.
mkdir -p "$work/tree/cmake" "$work/served"
cp "$source/cmake/fetch.cmake" "$source/cmake/inputs.cmake" "$work/tree/cmake/"
printf 'one\n' >"$work/served/one.deb"
printf 'two\n' >"$work/served/two.deb"
sum() { sha256sum "$1" | cut -d ' ' -f 1; }
pin() {
    printf '# a fixture\n' >"$work/tree/cmake/inputs.txt"
    for file in "$@"; do
        # An address, so a space in the build's path is written %20.
        echo "$file $(sum "$work/served/$file") file://${work// /%20}/served/$file" >>"$work/tree/cmake/inputs.txt"
    done
}
fetch() { QUILLMARK_INPUTS=$work/inputs cmake -P "$work/tree/cmake/fetch.cmake" >"$work/fetch.log" 2>&1; }

pin one.deb two.deb
fetch || fail "fetch failed: $(cat "$work/fetch.log")"
for file in one.deb two.deb; do
    cmp -s "$work/served/$file" "$work/inputs/$file" || fail "fetch did not fetch the pinned $file"
done
grep -q '2 files fetched and 0 kept' "$work/fetch.log" || fail "a first fetch says: $(cat "$work/fetch.log")"

# A file of the pinned name but not its sum is fetched again; the other is kept.
printf 'tampered\n' >"$work/inputs/one.deb"
fetch || fail "fetch failed: $(cat "$work/fetch.log")"
cmp -s "$work/served/one.deb" "$work/inputs/one.deb" || fail "fetch kept a file that is not the pinned one"
grep -q '1 files fetched and 1 kept' "$work/fetch.log" || fail "a second fetch says: $(cat "$work/fetch.log")"

# Each case: what the address serves differs from the list, and what the fetch must say.
while IFS='|' read -r case said; do
    pin one.deb
    rm -rf "$work/inputs"
    case $case in
    changed) printf 'changed\n' >"$work/served/one.deb" ;;
    gone) rm "$work/served/one.deb" ;;
    esac
    ! fetch || fail "$case: fetch succeeded"
    grep -q -- "$said" "$work/fetch.log" || fail "$case: fetch does not say \"$said\": $(cat "$work/fetch.log")"
    [ -z "$(ls -A "$work/inputs")" ] || fail "$case: fetch left $(ls "$work/inputs")"
    printf 'one\n' >"$work/served/one.deb"
done <<'EOF'
changed|has the SHA-256 [0-9a-f]*, not the [0-9a-f]* cmake/inputs.txt pins
gone|cmake -P cmake/update-inputs.cmake
EOF

# The configuration of the static build, without the real inputs: each case a folder, and what
# its one line must say.
mkdir -p "$work/empty" "$work/tampered"
glibc_source=$(awk '$1 ~ /^glibc-source_/ { print $1 }' "$source/cmake/inputs.txt")
printf 'not glibc\n' >"$work/tampered/$glibc_source"
while IFS='|' read -r folder said; do
    if cmake -S "$source" -B "$work/build-$folder" -DQUILLMARK_STATIC=ON -DBUILD_TESTING=OFF \
        "-DQUILLMARK_INPUTS=$work/$folder" >"$work/configure.log" 2>&1; then
        fail "$folder: the configuration succeeded"
    fi
    line=$(grep -A1 '^CMake Error' "$work/configure.log" | tail -n 1)
    expected="$said: run \`QUILLMARK_INPUTS='$work/$folder' cmake -P cmake/fetch.cmake\`"
    [ "$line" = "   $expected" ] || fail "$folder: the configuration says, not \"$expected\":"$'\n'"$(cat "$work/configure.log")"
done <<EOF
empty|The build's pinned inputs are not in $work/empty (no $glibc_source)
tampered|$work/tampered/$glibc_source is not the file cmake/inputs.txt pins
EOF
echo "fetch fetches, keeps and refuses as it must; the configuration without the inputs says what to run"
