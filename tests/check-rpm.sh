#!/bin/bash
# Checks of the RPM. One check a call:
#   check-rpm.sh make BUILD_DIR                cpack makes BUILD_DIR/quillmark-<version>-1.<arch>.rpm,
#                                              the same bytes under the umasks 022 and 077
#   check-rpm.sh lint RPM CONFIG               rpmlint, with the repository's CONFIG, reports
#                                              nothing but the missing signature
#   check-rpm.sh fields RPM GLIBC URL PACKAGER TEST_RELEASE README
#                                              the RPM installs where it was built for, names URL
#                                              and PACKAGER, holds root's files alone, needs glibc GLIBC,
#                                              no newer, as its
#                                              description says, and says "test release" there
#                                              when TEST_RELEASE is ON, as it must whenever it
#                                              names a placeholder; README's command for the
#                                              address to write to prints PACKAGER (maker.sh)
#   check-rpm.sh install RPM [LAUNCHER ...]    rpm installs it into a scratch root, where it holds
#                                              the files of cmake/shipped-files.txt, the
#                                              program runs (under LAUNCHER, if foreign), and
#                                              rpm erases it again, leaving nothing; for a user
#                                              who may make no user namespace, with its paths
#                                              moved under that root
#   check-rpm.sh glibc RPM README              the README's install table names the newest
#                                              GNU C Library version the RPM requires
#   check-rpm.sh make-source DIR VERSION BUILD_DIR
#                                              makes HEAD's source archive in DIR, and from it
#                                              and BUILD_DIR's package settings the source RPM,
#                                              as a release does
#   check-rpm.sh source SRPM ARCHIVE RPM ...   SRPM holds a spec and ARCHIVE byte for byte, and
#                                              it is the source RPM that each RPM names, with
#                                              the RPM's fields and changelog
#   check-rpm.sh rebuild SRPM                  rpmbuild --rebuild --nodeps of it makes a binary
#                                              RPM that names it and holds the files of
#                                              cmake/shipped-files.txt, whose program runs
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
# shellcheck source=tests/maker.sh
. "$(dirname "$0")/maker.sh"

# rpmbuild cannot work in a directory whose path has a space, which the build's may have: it
# works in one of its own, under /tmp where the temporary folder's path has one.
scratch_dir() {
    case ${TMPDIR:-/tmp} in *' '*) scratch=$(TMPDIR=/tmp mktemp -d) ;; *) scratch=$(mktemp -d) ;; esac
    trap 'rm -rf "$work" "$scratch"' EXIT
}

# holds_shipped_files LISTING: LISTING, "MODE PATH" lines, is the RPM's share of
# cmake/shipped-files.txt.
holds_shipped_files() {
    local listed wanted
    listed=$(LC_ALL=C sort -k 2 <<<"$1")
    wanted=$({ shipped linux /usr/; shipped rpm-dir /usr/; } | LC_ALL=C sort -k 2)
    [ "$listed" = "$wanted" ] || fail "the RPM holds:"$'\n'"$listed"$'\n'"not:"$'\n'"$wanted"
}

# The fields a source RPM shares with the binary RPMs made from the same sources.
shared_fields='%{NAME}|%{VERSION}|%{RELEASE}|%{SUMMARY}|%{LICENSE}|%{GROUP}|%{URL}|%{PACKAGER}|%{VENDOR}|%{BUILDTIME}|%{BUILDHOST}\n%{DESCRIPTION}\n[* %{CHANGELOGTIME} %{CHANGELOGNAME}\n%{CHANGELOGTEXT}\n]'

case $check in
make)
    need cpack rpmbuild
    rm -f "$1"/*.rpm
    scratch_dir
    # The C locale's letters are ASCII alone: cpack's archiver takes no other in a path.
    # Made again under the umask 077, it must be the same bytes: its modes are the release's.
    for umask in 022 077; do
        (umask "$umask" && LC_ALL=C.UTF-8 cpack -G RPM --config "$1/CPackConfig.cmake" -B "$scratch/$umask") >"$work/cpack.log" ||
            { cat "$work/cpack.log"; fail "cpack failed under the umask $umask"; }
    done
    for package in "$scratch"/022/*.rpm; do
        cmp "$package" "$scratch/077/$(basename "$package")" ||
            fail "$(basename "$package") made under the umask 077 is another package"
    done
    mv "$scratch"/022/*.rpm "$1"/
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
    owners=$(rpm -qp --queryformat '[%{FILEUSERNAME}:%{FILEGROUPNAME}\n]' "$1" | sort -u)
    [ "$owners" = root:root ] || fail "its files are owned by $owners, not root alone"
    newest=$(rpm -qpR "$1" | sed -n 's/^libc\.so\.6(GLIBC_\([0-9.]*\)).*/\1/p' | sort -V | tail -n 1)
    [ "$newest" = "$2" ] || fail "it needs glibc $newest, not $2"
    description=$(rpm -qp --queryformat '%{DESCRIPTION}' "$1")
    grep -qF "libc.so.6(GLIBC_$2)" <<<"$description" || fail "its description does not name libc.so.6(GLIBC_$2)"
    maker_says "$(basename "$1")" "$(rpm -qp --queryformat '%{PACKAGER}' "$1")" \
        "$(rpm -qp --queryformat '%{URL}' "$1")" "$description" "$5"
    shown=$(readme_address "$6" rpm "$1")
    [ "$shown" = "$4" ] || fail "the README's command for the address to write to prints $shown, not $4"
    echo "$(basename "$1") is not relocatable, names $3 and $4, holds root's files, needs glibc $2, as it says; a test release: $5"
    ;;
install)
    need rpm
    package=$1
    shift
    root="$work/root"
    # rpm --root chroots, which a user who is not root may do only in a user namespace of their
    # own; a chroot, as sbuild builds in, gives none. There rpm installs into the scratch root
    # with a database of its own, every path moved under the root, and says so.
    if [ "$(id -u)" = 0 ] || unshare --user true 2>/dev/null; then
        rpm=(rpm --root "$root" --dbpath /var/lib/rpm) moved=() under=
        way="into a scratch root"
    else
        echo "check-rpm install: no user namespace for rpm --root here: every path is moved under the scratch root"
        rpm=(rpm --dbpath "$work/rpmdb") moved=(--badreloc --relocate "/=$root") under=$root
        way="with every path moved under a scratch root"
    fi
    "${rpm[@]}" --initdb
    # The libraries it needs are this system's, not the empty root's, and may be another
    # architecture's.
    "${rpm[@]}" -i --nodeps --ignorearch "${moved[@]}" "$package" || fail "rpm -i failed"
    "${rpm[@]}" -q quillmark >/dev/null || fail "rpm -q: not installed"
    # The paths it installed, as the package names them.
    listing=$("${rpm[@]}" -q --queryformat '[%{FILEMODES:perms} %{FILENAMES}\n]' quillmark)
    holds_shipped_files "${listing//" $under/"/ /}"
    licence=$("${rpm[@]}" -qL quillmark)
    [ "$licence" = "$under/usr/share/doc/quillmark/copyright" ] || fail "its %license is: $licence"
    runs_a_dialogue "$@" "$root/usr/bin/quillmark"
    "${rpm[@]}" -e quillmark || fail "rpm -e failed"
    left=$(find "$root" -type f ! -path "$root/var/lib/rpm/*")
    [ -z "$left" ] || fail "rpm -e left: $left"
    echo "rpm installs $(basename "$package") $way and erases it again"
    ;;
glibc)
    package=$1 readme=$2
    need rpm
    # The distributions the table names are those that have this version.
    wanted=$(rpm -qp --requires "$package" | sed -n 's/^libc\.so\.6(GLIBC_\([0-9.]*\)).*/\1/p' | sort -V | tail -n 1)
    [ -n "$wanted" ] || fail "$(basename "$package") requires no version of libc.so.6"
    # The RPM's row: the one whose system, as the table's reader gives it, names a .rpm file.
    named=$(table "$readme" your-system:-the-file | sed -n 's/.*[(]glibc \([0-9.]*\) and later[)].*\.rpm`.*/\1/p')
    [ "$named" = "$wanted" ] ||
        fail "$(basename "$package") requires glibc $wanted, but the README's install table names: ${named:-none}"
    echo "$(basename "$package") requires glibc $wanted, as the README's install table says"
    ;;
make-source)
    directory=$1 version=$2 build=$3
    need git rpmbuild
    repository=$(dirname "$0")/..
    rm -rf "$directory"
    mkdir -p "$directory"
    "$repository/release/source_archive.py" "$directory" "$version"
    "$repository/release/source_rpm.py" "$directory" "$version" "$build"
    ;;
source)
    srpm=$(realpath "$1") archive=$2
    shift 2
    need rpm rpm2cpio cpio
    [ "$(rpm -qp --queryformat '%{SOURCERPM}' "$srpm")" = "(none)" ] || fail "$(basename "$srpm") is no source RPM"
    held=$(rpm -qpl "$srpm")
    [ "$held" = "$(basename "$archive")"$'\n'quillmark.spec ] ||
        fail "$(basename "$srpm") holds:"$'\n'"$held"$'\n'"not $(basename "$archive") and quillmark.spec"
    (cd "$work" && rpm2cpio "$srpm" | cpio -idm --quiet)
    cmp "$work/$(basename "$archive")" "$archive" || fail "its $(basename "$archive") is not $archive"
    ours=$(rpm -qp --queryformat "$shared_fields" "$srpm")
    for package in "$@"; do
        named=$(rpm -qp --queryformat '%{SOURCERPM}' "$package")
        [ "$named" = "$(basename "$srpm")" ] || fail "$(basename "$package") names the source RPM $named"
        theirs=$(rpm -qp --queryformat "$shared_fields" "$package")
        [ "$ours" = "$theirs" ] ||
            fail "its fields differ from $(basename "$package")'s:"$'\n'"$(diff <(echo "$theirs") <(echo "$ours"))"
    done
    echo "$(basename "$srpm") holds $(basename "$archive"), and is the source RPM of $*, with their fields"
    ;;
rebuild)
    srpm=$1
    need rpmbuild rpm2cpio cpio
    scratch_dir
    rpmbuild --rebuild --nodeps --define "_topdir $scratch" "$srpm" >"$work/rpmbuild.log" 2>&1 ||
        { cat "$work/rpmbuild.log"; fail "rpmbuild --rebuild failed"; }
    made=$(find "$scratch/RPMS" -name '*.rpm')
    [ "$(wc -l <<<"$made")" = 1 ] || fail "rpmbuild made:"$'\n'"$made"
    [ "$(rpm -qp --queryformat '%{SOURCERPM}' "$made")" = "$(basename "$srpm")" ] ||
        fail "$(basename "$made") names another source RPM"
    holds_shipped_files "$(rpm -qp --queryformat '[%{FILEMODES:perms} %{FILENAMES}\n]' "$made")"
    licence=$(rpm -qpL "$made")
    [ "$licence" = /usr/share/doc/quillmark/copyright ] || fail "its %license is: $licence"
    (cd "$work" && rpm2cpio "$made" | cpio -idm --quiet)
    runs_a_dialogue "$work/usr/bin/quillmark"
    echo "rpmbuild --rebuild of $(basename "$srpm") makes $(basename "$made") of the shipped files"
    ;;
*)
    echo "check-rpm.sh: unknown check $check" >&2
    exit 2
    ;;
esac
