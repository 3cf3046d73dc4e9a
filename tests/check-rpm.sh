#!/bin/bash
# Checks of the RPM. One check a call:
#   check-rpm.sh make BUILD_DIR                cpack makes BUILD_DIR/quillmark-<version>-1.<arch>.rpm
#   check-rpm.sh lint RPM CONFIG               rpmlint, with the repository's CONFIG, reports
#                                              nothing but the missing signature
#   check-rpm.sh fields RPM GLIBC URL PACKAGER the RPM installs where it was built for, names URL
#                                              and PACKAGER, and needs glibc GLIBC, no newer,
#                                              as its description says
#   check-rpm.sh install RPM [LAUNCHER ...]    rpm installs it into a scratch root, where it holds
#                                              the files of cmake/shipped-files.txt, the
#                                              program runs (under LAUNCHER, if foreign), and
#                                              rpm erases it again, leaving nothing
#   check-rpm.sh glibc RPM README              the README's install table names the newest
#                                              GNU C Library version the RPM requires
# Exits 77 (skipped) when a tool the check needs is not installed.
set -euo pipefail
check=$1
shift

fail() {
    echo "check-rpm $check: $*" >&2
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

case $check in
make)
    need cpack rpmbuild
    rm -f "$1"/*.rpm
    # rpmbuild cannot work in a directory whose path has a space, which the build's may have: it
    # works in one of its own, under /tmp where the temporary folder's path has one.
    case ${TMPDIR:-/tmp} in *' '*) scratch=$(TMPDIR=/tmp mktemp -d) ;; *) scratch=$(mktemp -d) ;; esac
    trap 'rm -rf "$work" "$scratch"' EXIT
    cpack -G RPM --config "$1/CPackConfig.cmake" -B "$scratch" >"$work/cpack.log" ||
        { cat "$work/cpack.log"; fail "cpack failed"; }
    mv "$scratch"/*.rpm "$1"/
    ls "$1"/*.rpm
    ;;
lint)
    need rpmlint
    # Its spelling checker keeps a dictionary in the home directory: here, a scratch one.
    HOME=$work XDG_CONFIG_HOME=$work rpmlint -c "$2" "$1" >"$work/rpmlint.log" 2>&1 || true
    cat "$work/rpmlint.log"
    found=$(grep -E '^[^ ]+: [EW]: ' "$work/rpmlint.log" | grep -v ': E: no-signature$' || true)
    [ -z "$found" ] || fail "rpmlint reports:"$'\n'"$found"
    grep -q ': E: no-signature$' "$work/rpmlint.log" || fail "rpmlint did not check the package"
    echo "rpmlint reports nothing on $(basename "$1") but the missing signature"
    ;;
fields)
    need rpm
    # rpm says "(not relocatable)" for a package with no prefixes.
    shown=$(rpm -qp --queryformat '%{PREFIXES}|%{URL}|%{PACKAGER}' "$1")
    [ "$shown" = "(none)|$3|$4" ] || fail "prefixes, URL and packager are $shown, not (none)|$3|$4"
    newest=$(rpm -qpR "$1" | sed -n 's/^libc\.so\.6(GLIBC_\([0-9.]*\)).*/\1/p' | sort -V | tail -n 1)
    [ "$newest" = "$2" ] || fail "it needs glibc $newest, not $2"
    rpm -qp --queryformat '%{DESCRIPTION}' "$1" | grep -qF "libc.so.6(GLIBC_$2)" ||
        fail "its description does not name libc.so.6(GLIBC_$2)"
    echo "$(basename "$1") is not relocatable, names $3 and $4, and needs glibc $2, as it says"
    ;;
install)
    need rpm
    package=$1
    shift
    root="$work/root"
    rpm=(rpm --root "$root" --dbpath /var/lib/rpm)
    "${rpm[@]}" --initdb
    # The libraries it needs are this system's, not the empty root's, and may be another
    # architecture's.
    "${rpm[@]}" -i --nodeps --ignorearch "$package" || fail "rpm -i failed"
    "${rpm[@]}" -q quillmark >/dev/null || fail "rpm -q: not installed"
    listed=$("${rpm[@]}" -q --queryformat '[%{FILEMODES:perms} %{FILENAMES}\n]' quillmark | LC_ALL=C sort -k 2)
    wanted=$({ shipped linux /usr/; shipped rpm-dir /usr/; } | LC_ALL=C sort -k 2)
    [ "$listed" = "$wanted" ] || fail "the RPM holds:"$'\n'"$listed"$'\n'"not:"$'\n'"$wanted"
    licence=$("${rpm[@]}" -qL quillmark)
    [ "$licence" = /usr/share/doc/quillmark/copyright ] || fail "its %license is: $licence"
    runs_a_dialogue "$@" "$root/usr/bin/quillmark"
    "${rpm[@]}" -e quillmark || fail "rpm -e failed"
    left=$(find "$root" -type f ! -path "$root/var/lib/rpm/*")
    [ -z "$left" ] || fail "rpm -e left: $left"
    echo "rpm installs $(basename "$package") into a scratch root and erases it again"
    ;;
glibc)
    package=$1 readme=$2
    need rpm
    # The distributions the table names are those that have this version.
    wanted=$(rpm -qp --requires "$package" | sed -n 's/^libc\.so\.6(GLIBC_\([0-9.]*\)).*/\1/p' | sort -V | tail -n 1)
    [ -n "$wanted" ] || fail "$(basename "$package") requires no version of libc.so.6"
    # The row of the RPM, wherever the table stands.
    named=$(sed -n 's/^| .*[(]glibc \([0-9.]*\) and later[)].*\.rpm`.*/\1/p' "$readme")
    [ "$named" = "$wanted" ] ||
        fail "$(basename "$package") requires glibc $wanted, but the README's install table names: ${named:-none}"
    echo "$(basename "$package") requires glibc $wanted, as the README's install table says"
    ;;
*)
    echo "check-rpm.sh: unknown check $check" >&2
    exit 2
    ;;
esac
