#!/bin/bash
# Checks of the Debian package, each with Debian's own tools. One check a call:
#   check-package.sh changelog CHANGELOG VERSION NEWS CONTACT
#                                                  the changelog made from NEWS, as dpkg reads it,
#                                                  has as many entries, the newest VERSION,
#                                                  UNRELEASED while NEWS says not released yet,
#                                                  signed by CONTACT
#   check-package.sh tree BUILD_DIR                cmake --install lays out the installed tree,
#                                                  and lists its every file in
#                                                  install_manifest.txt
#   check-package.sh make BUILD_DIR                cpack makes BUILD_DIR/quillmark_<version>_<arch>.deb,
#                                                  the same bytes under the umasks 022 and 077,
#                                                  and staged on tmpfs (/dev/shm)
#   check-package.sh copyright COPYRIGHT LICENSE   the copyright file, as Debian's own parser
#                                                  (python3-debian) reads it, agrees with LICENSE
#   check-package.sh contents PACKAGE DEPENDS [LAUNCHER ...]
#                                                  the package holds the files of
#                                                  cmake/shipped-files.txt, of their modes, and no
#                                                  others, in directories of mode 0755, all root's;
#                                                  its Depends field is DEPENDS, and its
#                                                  program runs (under LAUNCHER, if foreign) and,
#                                                  linked with no one else's library, names none
#                                                  in --version
#   check-package.sh maker PACKAGE CONTACT HOMEPAGE TEST_RELEASE README
#                                                  its Maintainer is CONTACT and its Homepage
#                                                  HOMEPAGE, its description says "test
#                                                  release" when TEST_RELEASE is ON, as it must
#                                                  whenever it names a placeholder, and the
#                                                  command README gives for the address that
#                                                  problems go to prints CONTACT (maker.sh)
#   check-package.sh install PACKAGE               dpkg installs it into a temporary root and
#                                                  removes it again; man finds the page there
#   check-package.sh install-system PACKAGE        the same on this system itself (needs root)
#   check-package.sh lintian PACKAGE               lintian finds no error, warning or info tag
#   check-package.sh hardening PACKAGE             hardening-check finds the binary hardened
# Exits 77 (skipped) when a tool the check needs is not installed.
set -euo pipefail
check=$1
shift

fail() {
    echo "check-package $check: $*" >&2
    exit 1
}

# shellcheck source=tests/need.sh
. "$(dirname "$0")/need.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=tests/shipped.sh
. "$(dirname "$0")/shipped.sh"
# The files a package and an installed tree hold, below their root.
mapfile -t files < <(shipped_paths linux)

# shellcheck source=tests/dialogue.sh
. "$(dirname "$0")/dialogue.sh"
# shellcheck source=tests/maker.sh
. "$(dirname "$0")/maker.sh"

# Unpacks the package at $1 into $work/root.
unpack() {
    need dpkg-deb
    dpkg-deb -x "$1" "$work/root"
}

case $check in
copyright)
    # Debian's python3-debian is for Debian's own Python, which need not be first on PATH.
    python=
    for candidate in python3 /usr/bin/python3; do
        if "$candidate" -c 'import debian.copyright' 2>/dev/null; then
            python=$candidate
            break
        fi
    done
    [ -n "$python" ] || need python3-debian
    "$python" - "$1" "$2" <<'END'
import re
import sys

from debian.copyright import Copyright

copyright_path, license_path = sys.argv[1:]
with open(copyright_path, encoding="utf-8") as stream:
    copyright = Copyright(stream, strict=True)
with open(license_path, encoding="utf-8") as stream:
    license = stream.read()
holder = re.search(r"^Copyright \(c\) (.+)$", license, re.MULTILINE).group(1)
permission = license[license.index("Permission is hereby granted"):].strip()

problems = []
files = list(copyright.all_files_paragraphs())
if [paragraph.files for paragraph in files] != [("*",)]:
    problems.append("not one Files: * paragraph")
elif files[0].copyright != holder or files[0].license.synopsis != "Expat":
    problems.append(f"Files: * says {files[0].copyright!r} under {files[0].license.synopsis!r}")
texts = {p.license.synopsis: p.license.text for p in copyright.all_license_paragraphs()}
# Debian's name for the MIT licence that LICENSE holds.
if texts.get("Expat") != permission:
    problems.append("the Expat licence text is not LICENSE's")
for problem in problems:
    print(f"check-package copyright: {copyright_path}: {problem}", file=sys.stderr)
sys.exit(1 if problems else 0)
END
    echo "$1 agrees with $2"
    ;;
changelog)
    need dpkg-parsechangelog
    parsed=$(dpkg-parsechangelog -l "$1" --format rfc822 --all)
    distribution=unstable
    [[ $(grep -m 1 '^## ' "$3") != *"(not released yet)" ]] || distribution=UNRELEASED
    field() { grep -m 1 "^$1: " <<<"$parsed" | cut -d ' ' -f 2-; }
    for wanted in "Version:$2" "Distribution:$distribution" "Maintainer:$4"; do
        [ "$(field "${wanted%%:*}")" = "${wanted#*:}" ] ||
            fail "the newest entry of $1 has ${wanted%%:*} $(field "${wanted%%:*}"), not ${wanted#*:}"
    done
    entries=$(grep -c '^Version: ' <<<"$parsed")
    [ "$entries" = "$(grep -c '^## ' "$3")" ] || fail "$1 has $entries entries, $3 $(grep -c '^## ' "$3")"
    echo "the changelog's newest entry is version $2, $distribution, signed by $4, of $entries"
    ;;
tree)
    cmake --install "$1" --prefix "$work/prefix" >/dev/null
    for file in "${files[@]}"; do
        [ -f "$work/prefix/$file" ] || fail "cmake --install did not lay out $file"
    done
    runs_a_dialogue "$work/prefix/bin/quillmark"
    # BUILDING.md removes an install by the list of files it wrote.
    xargs -d '\n' rm -f <"$1/install_manifest.txt"
    left=$(find "$work/prefix" -type f)
    [ -z "$left" ] || fail "the files install_manifest.txt lists are not all it installed: $left"
    echo "cmake --install lays out ${files[*]}, and lists them in install_manifest.txt"
    ;;
make)
    need cpack dpkg-deb dpkg-shlibdeps
    rm -f "$1"/*.deb
    # The C locale's letters are ASCII alone: cpack's archiver takes no other in a path.
    # Made again under the umask 077, it must be the same bytes: its modes are the release's.
    # Made again on tmpfs, whose directories have other sizes than ext4's, too: its
    # Installed-Size is counted from its files alone.
    umasks=(022 077) outs=("$1" "$work/077") hows=("under the umask 022" "under the umask 077")
    if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] &&
        shm=$(mktemp -d /dev/shm/quillmark.XXXXXX 2>/dev/null); then
        trap 'rm -rf "$work" "$shm"' EXIT
        umasks+=(022) outs+=("$shm") hows+=("staged on tmpfs")
    else
        echo "no tmpfs at /dev/shm to write to: the package is not made again on one"
    fi
    for i in "${!outs[@]}"; do
        (umask "${umasks[i]}" && LC_ALL=C.UTF-8 cpack -G DEB --config "$1/CPackConfig.cmake" -B "${outs[i]}") \
            >"$work/cpack.log" || { cat "$work/cpack.log"; fail "cpack failed ${hows[i]}"; }
    done
    for ((i = 1; i < ${#outs[@]}; i++)); do
        for package in "$1"/*.deb; do
            cmp "$package" "${outs[i]}/$(basename "$package")" ||
                fail "$(basename "$package") made ${hows[i]} is another package"
        done
    done
    ls "$1"/*.deb
    ;;
contents)
    unpack "$1"
    listed=$(dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $1, $NF }' | LC_ALL=C sort -k 2)
    wanted=$(shipped linux ./usr/)
    [ "$listed" = "$wanted" ] || fail "the package holds:"$'\n'"$listed"$'\n'"not:"$'\n'"$wanted"
    odd=$(dpkg-deb -c "$1" | awk '$2 != "root/root" || ($1 ~ /^d/ && $1 != "drwxr-xr-x") { print $1, $2, $NF }')
    [ -z "$odd" ] || fail "these members are not root's, or are directories not of mode 0755:"$'\n'"$odd"
    # Where dpkg-shlibdeps wrote it, it must be what the others are given.
    depends=$(dpkg-deb -f "$1" Depends)
    [ "$depends" = "$2" ] || fail "Depends is $depends, not $2"
    runs_a_dialogue "${@:3}" "$work/root/usr/bin/quillmark"
    shown=$("${@:3}" "$work/root/usr/bin/quillmark" --version) || fail "quillmark --version failed"
    ! grep -q 'THIRD-PARTY-NOTICES\|^Linked in' <<<"$shown" || fail "quillmark --version names libraries:"$'\n'"$shown"
    echo "$(basename "$1") holds ${files[*]}, depends on $depends, and runs"
    ;;
maker)
    need dpkg-deb
    for wanted in "Maintainer:$2" "Homepage:$3"; do
        [ "$(dpkg-deb -f "$1" "${wanted%%:*}")" = "${wanted#*:}" ] ||
            fail "its ${wanted%%:*} is $(dpkg-deb -f "$1" "${wanted%%:*}"), not ${wanted#*:}"
    done
    maker_says "$(basename "$1")" "$(dpkg-deb -f "$1" Maintainer)" "$(dpkg-deb -f "$1" Homepage)" \
        "$(dpkg-deb -f "$1" Description)" "$4"
    shown=$(readme_address "$5" dpkg-deb "$1")
    [ "$shown" = "$2" ] || fail "the README's command for the address to write to prints $shown, not $2"
    echo "$(basename "$1") names $2, as the README's command shows, and $3; a test release: $4"
    ;;
install)
    need dpkg man
    # dpkg looks for ldconfig and start-stop-daemon on PATH, which a user's PATH may not name.
    export PATH="$PATH:/usr/sbin:/sbin"
    root="$work/root"
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    touch "$root/var/lib/dpkg/status"
    # The libraries it depends on are this system's, not the empty root's.
    dpkg=(dpkg --root="$root" --force-not-root --force-depends --log=/dev/null)
    "${dpkg[@]}" -i "$1" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
    "${dpkg[@]}" -s quillmark | grep -qx 'Status: install ok installed' || fail "dpkg -s: not installed"
    page=$(MANPATH="$root/usr/share/man" man -w quillmark)
    [ "$page" = "$root/usr/share/man/man1/quillmark.1.gz" ] || fail "man -w found $page"
    MANPATH="$root/usr/share/man" MANWIDTH=80 man quillmark 2>&1 | grep -q '^EXIT STATUS' ||
        fail "man does not render the page"
    runs_a_dialogue "$root/usr/bin/quillmark"
    "${dpkg[@]}" -r quillmark >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r failed"; }
    left=$(find "$root" -type f ! -path "$root/var/*")
    [ -z "$left" ] || fail "dpkg -r left: $left"
    echo "dpkg installs $(basename "$1") into a temporary root and removes it again"
    ;;
install-system)
    need dpkg man
    [ "$(id -u)" = 0 ] || fail "installing on the system needs root"
    ! dpkg -s quillmark >/dev/null 2>&1 || fail "quillmark is installed already; not touching it"
    trap 'dpkg -r quillmark >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
    dpkg -i "$1"
    [ "$(man -w quillmark)" = /usr/share/man/man1/quillmark.1.gz ] || fail "man -w: $(man -w quillmark)"
    runs_a_dialogue "$(command -v quillmark)"
    dpkg -r quillmark
    ! command -v quillmark >/dev/null || fail "dpkg -r left $(command -v quillmark)"
    echo "dpkg installs $(basename "$1") on this system, and removes it again"
    ;;
lintian)
    need lintian
    # --pedantic tags are shown, not failed on; every other tag fails the check.
    lintian -I --pedantic --fail-on error,warning,info "$1" >"$work/lintian.log" 2>&1 ||
        { cat "$work/lintian.log"; fail "lintian reports tags"; }
    cat "$work/lintian.log"
    echo "lintian -I --pedantic reports no error, warning or info tag on $(basename "$1")"
    ;;
hardening)
    need hardening-check
    unpack "$1"
    report=$(hardening-check "$work/root/usr/bin/quillmark" || true)
    echo "$report"
    # What cmake/hardening.cmake claims and hardening-check can see. It cannot see stack-clash
    # protection in a program with no stack frame large enough to need a probe ("unknown").
    for line in 'Position Independent Executable' 'Stack protected' 'Fortify Source functions' \
        'Read-only relocations' 'Immediate binding'; do
        grep -q "^ $line: yes" <<<"$report" || fail "$line is not \"yes\""
    done
    ;;
*)
    echo "check-package.sh: unknown check $check" >&2
    exit 2
    ;;
esac
