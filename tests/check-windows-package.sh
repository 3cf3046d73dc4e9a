#!/bin/bash
# Checks of the Windows packages, under Wine. One check a call:
#   check-windows-package.sh make BUILD_DIR             cpack makes the zip and the installer there,
#                                                       the same bytes under the umasks 022 and 077
#   check-windows-package.sh owners                     cmake/package-headers.cmake makes root the
#                                                       owner of each member of a small zip of
#                                                       another's, and changes nothing else
#   check-windows-package.sh zip ZIP LAUNCHER MAP       the zip holds the program, the licence,
#                                                       the notices, complete for the link MAP
#                                                       describes, and the manual, side by side,
#                                                       root's where it names an owner,
#                                                       its text files' lines ended by CR LF, and
#                                                       the program in it runs and names in
#                                                       --version the libraries of
#                                                       QUILLMARK_LINKED_IN and the notices
#   check-windows-package.sh installer EXE LAUNCHER CONTACT HOMEPAGE
#                                                       the installer installs silently where it
#                                                       is told, text files ended by CR LF, with
#                                                       notices that name NSIS's stub, which it
#                                                       carries; its Start Menu folder opens the
#                                                       program; its uninstall entry shows the
#                                                       program's icon, and names CONTACT and
#                                                       HOMEPAGE, the maker's, or nothing in a
#                                                       test release (both empty); and its
#                                                       uninstaller, beside the program, leaves
#                                                       nothing behind
# LAUNCHER runs a Windows program under Wine in the build's prefix (cmake/wine.cmake).
set -euo pipefail
check=$1
shift

fail() {
    echo "check-windows-package $check: $*" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same bytes as on Linux.
# shellcheck source=tests/dialogue.sh
. "$(dirname "$0")/dialogue.sh"
# shellcheck source=tests/shipped.sh
. "$(dirname "$0")/shipped.sh"
# shellcheck source=release/notices_linked_in.sh
. "$(dirname "$0")/../release/notices_linked_in.sh"

# The registry keys and the PATH that an installation may touch, as Wine's reg prints them.
registry() {
    for key in 'HKLM\Software' 'HKCU\Software' 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' \
        'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall'; do
        "$launcher" reg query "$key" 2>/dev/null | tr -d '\r' || true
    done
    "$launcher" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' \
        /v PATH 2>/dev/null | tr -d '\r' || true
    "$launcher" reg query 'HKCU\Environment' /v PATH 2>/dev/null | tr -d '\r' || true
}

# zip_owners ZIP: each local and central header of ZIP, as "NAME UID/GID" of its Info-ZIP Unix
# field (0x7875), or "NAME none" where it has none.
zip_owners() {
    python3 - "$1" <<'END'
import struct
import sys

with open(sys.argv[1], "rb") as f:
    data = f.read()


def owner(at, length):
    end = at + length
    while at < end:
        kind, size = struct.unpack_from("<HH", data, at)
        if kind == 0x7875:
            uid_size = data[at + 5]
            gid_size = data[at + 6 + uid_size]
            uid = int.from_bytes(data[at + 6:at + 6 + uid_size], "little")
            gid = int.from_bytes(data[at + 7 + uid_size:at + 7 + uid_size + gid_size], "little")
            return f"{uid}/{gid}"
        at += 4 + size
    return "none"


end = data.rindex(b"PK\x05\x06")
count, entry = struct.unpack_from("<H", data, end + 10)[0], struct.unpack_from("<I", data, end + 16)[0]
for _ in range(count):
    name_length, extra_length, comment_length = struct.unpack_from("<HHH", data, entry + 28)
    local = struct.unpack_from("<I", data, entry + 42)[0]
    name = data[entry + 46:entry + 46 + name_length].decode("utf-8")
    local_name, local_extra = struct.unpack_from("<HH", data, local + 26)
    print(name, owner(local + 30 + local_name, local_extra))
    print(name, owner(entry + 46 + name_length, extra_length))
    entry += 46 + name_length + extra_length + comment_length
END
}

# crlf_texts FOLDER: each text file (.txt) of FOLDER ends every line, the last too, with CR LF.
crlf_texts() {
    local text
    for text in "$1"/*.txt; do
        [ -f "$text" ] || fail "$1 holds no text file"
        ! grep -qv $'\r$' "$text" || fail "$(basename "$text") has a line not ended by CR LF"
        [ "$(tail -c 2 "$text" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$(basename "$text") does not end with CR LF"
    done
}

case $check in
make)
    rm -f "$1"/quillmark-*-win64.zip "$1"/quillmark-*-win64.exe
    # makensis 3.08 aborts ("stack smashing detected") on a script whose path is some 300 bytes
    # long: cpack packs in a short folder of /tmp, the licence the installer shows linked there.
    # The C locale's letters are ASCII alone: cpack's archiver takes no other in a path.
    short=$(TMPDIR=/tmp mktemp -d)
    trap 'rm -rf "$work" "$short"' EXIT
    licence=$(sed -n 's/^set(CPACK_RESOURCE_FILE_LICENSE "\(.*\)")$/\1/p' "$1/CPackConfig.cmake")
    ln -s "$licence" "$short/LICENSE"
    # Made again under the umask 077, they must be the same bytes: their modes are the release's.
    for umask in 022 077; do
        out=$1
        [ "$umask" = 022 ] || { out=$work/$umask && mkdir -p "$out"; }
        (umask "$umask" && LC_ALL=C.UTF-8 cpack -G 'ZIP;NSIS64' --config "$1/CPackConfig.cmake" -B "$short/$umask" \
            -D "CPACK_RESOURCE_FILE_LICENSE=$short/LICENSE") >"$work/cpack.log" ||
            { cat "$work/cpack.log"; fail "cpack failed under the umask $umask"; }
        mv "$short/$umask"/quillmark-*-win64.zip "$short/$umask"/quillmark-*-win64.exe "$out"/
    done
    for package in "$1"/quillmark-*-win64.zip "$1"/quillmark-*-win64.exe; do
        cmp "$package" "$work/077/$(basename "$package")" ||
            fail "$(basename "$package") made under the umask 077 is another package"
    done
    ls "$1"/*.zip "$1"/*-win64.exe
    ;;
owners)
    # A zip of a file and two directories, all of another owner than root.
    mkdir -p "$work/top/folder"
    echo text >"$work/top/file.txt"
    if [ "$(id -u)" = 0 ]; then
        chown -R 4242:4343 "$work/top"
    fi
    (cd "$work" && cmake -E tar cf given.zip --format=zip top)
    cp "$work/given.zip" "$work/made.zip"
    [ "$(zip_owners "$work/given.zip" | cut -d ' ' -f 2 | sort -u)" != 0/0 ] ||
        fail "the fixture's members are root's already"
    cmake "-DCPACK_PACKAGE_FILES=$work/made.zip" -P "$(dirname "$0")/../cmake/package-headers.cmake"
    owners=$(zip_owners "$work/made.zip")
    [ "$(cut -d ' ' -f 2 <<<"$owners" | sort -u)" = 0/0 ] || fail "the owners are now:"$'\n'"$owners"
    [ "$(wc -l <<<"$owners")" = 6 ] || fail "the zip's headers are:"$'\n'"$owners"
    # Nothing else changed: its members are the same, and the bytes that differ are ids alone.
    mkdir "$work/given" "$work/made"
    (cd "$work/given" && cmake -E tar xf ../given.zip) && (cd "$work/made" && cmake -E tar xf ../made.zip)
    diff -r "$work/given" "$work/made" || fail "the members differ"
    changed=$(cmp -l "$work/given.zip" "$work/made.zip" | wc -l || true)
    [ "$changed" -le 48 ] || fail "$changed bytes changed, more than the 6 headers' uids and gids hold"
    echo "cmake/package-headers.cmake gives every member of a zip root as its owner, and changes nothing else"
    ;;
zip)
    zip=$1
    launcher=$2
    map=$3
    name=$(basename "$zip" .zip)
    (cd "$work" && cmake -E tar xf "$zip")
    listed=$(cd "$work" && find . -type f | LC_ALL=C sort)
    wanted=$(shipped_paths windows "./$name/")
    [ "$listed" = "$wanted" ] || fail "the zip holds:"$'\n'"$listed"$'\n'"not:"$'\n'"$wanted"
    copies=$(shipped_copies windows "$work/$name") || fail "$copies"
    owners=$(zip_owners "$zip")
    [ "$(wc -l <<<"$owners")" = $((2 * $(wc -l <<<"$listed"))) ] || fail "the zip's headers are:"$'\n'"$owners"
    ! grep -v ' \(0/0\|none\)$' <<<"$owners" || fail "these headers name an owner but root (0/0)"
    crlf_texts "$work/$name"
    grep -q $'^EXIT STATUS\r$' "$work/$name/quillmark.txt" || fail "quillmark.txt holds no manual"
    ! grep -q $'\e\|\b' "$work/$name/quillmark.txt" || fail "quillmark.txt is not plain text"
    tr -d '\r' <"$work/$name/THIRD-PARTY-NOTICES.txt" >"$work/notices.txt"
    "$(dirname "$0")/../release/notices_check.sh" "$work/notices.txt" "$map"
    runs_a_dialogue "$launcher" "$work/$name/quillmark.exe"
    shown=$("$launcher" "$work/$name/quillmark.exe" --version | tr '\n' ' ') || fail "quillmark.exe --version failed"
    linked_in "$shown" "" "$work/$name"
    echo "$(basename "$zip") holds the program, the licence, the notices and the manual, and the program runs"
    ;;
installer)
    installer=$1
    launcher=$2
    # shellcheck source=/dev/null # written by the build
    . "$(dirname "$launcher")/wine-environment.sh"
    directory='C:\quillmark-installed'
    unix_directory="$WINEPREFIX/drive_c/quillmark-installed"
    start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/quillmark"
    rm -rf "$unix_directory"
    registry >"$work/registry-before"

    # The uninstaller copies itself away and lets the copy remove the directory: wait for that.
    await_removal() {
        for _ in $(seq 1 300); do
            [ -e "$unix_directory" ] || [ -e "$start_menu" ] || break
            sleep 0.1
        done
    }
    # A check that fails leaves the prefix as it found it, or the next run's "before" would hold
    # what this one left.
    checked=
    restore_prefix() {
        if [ -z "$checked" ]; then
            if [ -e "$unix_directory/Uninstall.exe" ]; then
                "$launcher" "$unix_directory/Uninstall.exe" /S >/dev/null 2>&1 && await_removal
            fi
            rm -rf "$unix_directory" "$start_menu"
            # The installer's vendor key is the copyright holder's (cmake/packaging.cmake).
            vendor=$(sed -n 's/^Copyright (c) [-0-9, ]* //p' "$(dirname "$0")/../LICENSE")
            for root in HKLM HKCU; do
                for key in "Software\\$vendor" \
                    'Software\Microsoft\Windows\CurrentVersion\Uninstall\quillmark'; do
                    "$launcher" reg delete "$root\\$key" /f >/dev/null 2>&1 || true
                done
            done
        fi
        rm -rf "$work"
    }
    trap restore_prefix EXIT

    "$launcher" "$installer" /S "/D=$directory" || fail "the installer failed"
    for file in $(shipped_paths windows) $(shipped_paths installer); do
        [ -f "$unix_directory/$file" ] || fail "the installer put no $file in $directory"
    done
    runs_a_dialogue "$launcher" "$unix_directory/quillmark.exe"
    crlf_texts "$unix_directory"
    # The Start Menu folder holds a shortcut that runs the program, in a console that stays open
    # in its folder once the dialogue ends, beside the uninstaller's.
    shortcuts=$(cd "$start_menu" && LC_ALL=C ls)
    [ "$shortcuts" = "Uninstall.lnk"$'\n'"quillmark.lnk" ] || fail "the Start Menu folder holds:"$'\n'"$shortcuts"
    shortcut=$(tr -d '\0' <"$start_menu/quillmark.lnk")
    [[ ${shortcut,,} == *'\system32\cmd.exe'* ]] || fail "the Start Menu's quillmark.lnk does not open cmd.exe"
    [[ ${shortcut,,} == *"/k \"${directory,,}\\quillmark.exe\""* ]] ||
        fail "the Start Menu's quillmark.lnk does not have cmd.exe run $directory\\quillmark.exe"
    entry() {
        for root in HKLM HKCU; do
            "$launcher" reg query "$root\Software\Microsoft\Windows\CurrentVersion\Uninstall\quillmark" /v "$1" 2>/dev/null || true
        done | tr -d '\r' | sed -n "s/^ *$1 *REG_SZ *//p"
    }
    for wanted in "DisplayIcon:$directory\quillmark.exe" "Contact:${3:-}" "URLInfoAbout:${4:-}"; do
        [ "$(entry "${wanted%%:*}")" = "${wanted#*:}" ] ||
            fail "the uninstall entry's ${wanted%%:*} is \"$(entry "${wanted%%:*}")\", not \"${wanted#*:}\""
    done
    # The installer carries NSIS's stub, whatever the notices say of the program.
    stub=$(dpkg-query --search /usr/share/nsis/Stubs/lzma-amd64-unicode | head -n 1)
    stub=${stub%%: *}
    notices=$(tr -d '\r' <"$unix_directory/THIRD-PARTY-NOTICES.txt")
    [[ $notices == *"  Debian package $stub $(dpkg-query -W -f='${Version}' "$stub"), "* ]] ||
        fail "the notices do not name $stub, whose stub the installer carries"
    [[ $notices == *"$(cat "/usr/share/doc/$stub/copyright")"* ]] ||
        fail "the notices do not hold /usr/share/doc/$stub/copyright whole"
    registry >"$work/registry-installed"
    grep -q 'Uninstall\\quillmark$' "$work/registry-installed" ||
        fail "the installer registered no uninstaller"

    "$launcher" "$unix_directory/Uninstall.exe" /S || fail "the uninstaller failed"
    await_removal
    [ ! -e "$unix_directory" ] || fail "the uninstaller left: $(find "$unix_directory")"
    [ ! -e "$start_menu" ] || fail "the uninstaller left the start menu's $start_menu"
    registry >"$work/registry-after"
    # A trace is what is there now and was not before; Wine itself may drop an empty key meanwhile.
    left=$(grep -vxFf "$work/registry-before" "$work/registry-after" || true)
    [ -z "$left" ] || fail "the uninstaller left in the registry or the PATH:"$'\n'"$left"
    checked=yes
    echo "$(basename "$installer") installs silently into $directory and uninstalls without a trace"
    ;;
*)
    echo "check-windows-package.sh: unknown check $check" >&2
    exit 2
    ;;
esac
