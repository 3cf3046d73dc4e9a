#!/usr/bin/env bash
# Run by .ci/fresh-root in the fresh root, as root: the lines it wrote to /fresh-root, each run
# as written and checked as .ci/fresh-root says.
# Usage: bash /src/.ci/fresh-root-lines.sh SUITE
set -euo pipefail
suite=$1
user=ada home=/home/ada
cd /fresh-root
fail() {
    echo "fresh-root: $*" >&2
    exit 1
}
# Each command of FILE as written, as AS (root or the user) in the current folder, at a terminal
# as a user types it (script(1) gives it one: apt prints some notices only there), from standard
# input the line a user would type; what it prints, its line ends made plain, also goes to
# output/FILE.
mkdir -p /fresh-root/output
at_terminal() {
    printf 'Ada Lovelace\n' | SHELL=/bin/bash script -qefc "$(printf '%q ' "$@")" /dev/null
}
run() {
    local as=$1 file=$2 command
    while IFS= read -r command; do
        echo "== $command"
        if [ "$as" = root ]; then
            at_terminal env TERM=xterm bash -euo pipefail -c "$command"
        else
            at_terminal runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" \
                PATH=/usr/local/bin:/usr/bin:/bin TERM=xterm RELEASE="${RELEASE:-}" \
                DEBIAN_FRONTEND=noninteractive bash -euo pipefail -c "$command"
        fi 2>&1 | sed 's/\r$//; s/\r/\n/g' | tee -a "/fresh-root/output/${file##*/}"
        echo
    done <"$file"
}
# The files of the system, but for what is not quillmark's to leave: dpkg's and apt's records,
# caches and logs, debconf's, the kernel's and the runtime's folders, this script's own in
# /fresh-root and /root, the sources and the release it is given, and the homes, which are
# compared on their own.
system_files() {
    find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /fresh-root \
        -o -path /root -o -path /src -o -path /release -o -path /home \
        -o -path /var/lib/dpkg -o -path /var/lib/apt \
        -o -path /var/cache/apt -o -path /var/cache/debconf -o -path /var/log \) -prune -o -print |
        LC_ALL=C sort
}
home_files() {
    find "$home" | LC_ALL=C sort
}
# same_files WHAT BEFORE AFTER: fails, naming what WHAT's lines left or took, unless the lists match.
same_files() {
    [ "$2" = "$3" ] || fail "$1 changed the files:"$'\n'"$(diff <(echo "$2") <(echo "$3") || true)"
}
# An installed program, run by the user on the line the quick start's program is given.
answer() {
    printf 'Ada Lovelace\n' | runuser -u "$user" -- "$@"
}
# sudo names the host it runs on, and says so when it cannot resolve it.
echo "127.0.1.1 $(uname -n)" >>/etc/hosts
apt-get update -q >/dev/null
# git is for the clone of the quick start, not for any line.
apt-get install -q git >/dev/null
run root /fresh-root/minimal
useradd -m -s /bin/bash "$user"
chmod 700 "$home"
mkdir -p /etc/sudoers.d
printf '%s ALL=(ALL) NOPASSWD: ALL\nDefaults env_keep += "DEBIAN_FRONTEND"\n' "$user" >/etc/sudoers.d/fresh-root
chmod 440 /etc/sudoers.d/fresh-root

if [ -n "$(ls /fresh-root/downloads)" ]; then
    install -d -o "$user" -g "$user" "$home/downloads"
    install -o "$user" -g "$user" -m 644 /fresh-root/downloads/* "$home/downloads/"
    cd "$home/downloads"
    home_before=$(home_files)
    run "$user" /fresh-root/check
    same_files "the download's check, in $home," "$home_before" "$(home_files)"
    fingerprint=$(cat /fresh-root/fingerprint)
    grep -Eq "^gpgv: +using [A-Za-z0-9]+ key $fingerprint\$" /fresh-root/output/check ||
        fail "gpgv did not show the fingerprint of the key that signed SHA256SUMS, $fingerprint"
    grep -Eq "^ +$fingerprint\$" /fresh-root/output/check ||
        fail "gpg did not show the fingerprint of the key that signed SHA256SUMS, $fingerprint"
    echo "gpgv and gpg showed the fingerprint of the key that signed SHA256SUMS"

    system_before=$(system_files)
    run "$user" /fresh-root/deb-install
    answer /usr/bin/quillmark >/root/from-deb.out
    run "$user" /fresh-root/deb-remove
    if [ -e /usr/bin/quillmark ] || dpkg-query -W -f='${Status}' quillmark 2>/dev/null | grep -q ' installed$'; then
        fail "the .deb's removal left quillmark installed"
    fi
    same_files "the .deb's install and removal" "$system_before" "$(system_files)"

    system_before=$(system_files)
    RELEASE=file:/release run "$user" /fresh-root/repository-install
    answer /usr/bin/quillmark >/root/from-repository.out
    echo "== apt refuses the repository once one byte of its Packages has changed"
    cp -a /release/apt /root/apt-changed
    packages=/root/apt-changed/dists/$suite/main/binary-$(dpkg --print-architecture)/Packages
    printf X | dd of="$packages" bs=1 seek=20 conv=notrunc status=none
    gzip -9nc "$packages" >"$packages.gz"
    sed -i s,file:/release/apt,file:/root/apt-changed, /etc/apt/sources.list.d/quillmark.list
    if apt-get update -q >/root/update.log 2>&1; then
        cat /root/update.log
        fail "apt took a repository whose Packages had changed"
    fi
    sed -i s,file:/root/apt-changed,file:/release/apt, /etc/apt/sources.list.d/quillmark.list
    echo
    run "$user" /fresh-root/deb-remove
    RELEASE=file:/release run "$user" /fresh-root/repository-remove
    left=$(find /etc/apt -name '*quillmark*'; grep -rl quillmark /etc/apt || true)
    [ -z "$left" ] || fail "the repository's removal left: $left"
    ! apt-cache show quillmark >/dev/null 2>&1 || fail "apt still knows quillmark once its repository is removed"
    same_files "the apt repository's install and removal" "$system_before" "$(system_files)"

    system_before=$(system_files)
    run "$user" /fresh-root/static-install
    program=$home/.local/bin/quillmark
    answer "$program" >/root/from-static.out
    # The notices are in the folder of the program itself, which the link on PATH leads to, and
    # which --version names as the README installs it.
    shown=$(runuser -u "$user" -- "$program" --version | tr '\n' ' ')
    if ! [[ $shown =~ Their\ notices\ and\ licences:\ ([^ ]+),\ in\ the\ folder\ that\ holds\ the\ program ]] ||
        [ ! -f "$(dirname "$(readlink -f "$program")")/${BASH_REMATCH[1]}" ]; then
        fail "$program --version names no notices in the folder of $(readlink -f "$program"): $shown"
    fi
    # shellcheck source=release/notices_linked_in.sh
    . /src/release/notices_linked_in.sh
    folder=$(notices_installed "$shown") || fail "$program --version names no folder that it is installed in: $shown"
    notices=$home/${folder#\~/}/THIRD-PARTY-NOTICES.txt
    [ -f "$notices" ] || fail "$program --version names $folder as where its notices are, which $notices is not"
    found=$(runuser -l "$user" -c 'command -v quillmark') ||
        fail "a login shell of $user does not find quillmark on PATH"
    [ "$found" = "$program" ] || fail "a login shell of $user finds quillmark as $found, not $program"
    manual=$(runuser -l "$user" -c 'man -w quillmark') || fail "man does not find quillmark's manual for $user"
    case $manual in "$home"/.local/*) ;; *) fail "man finds quillmark's manual as $manual, not in $home/.local" ;; esac
    shown=$(runuser -l "$user" -c 'man quillmark') || fail "man does not show quillmark's manual"
    grep -q '^NAME' <<<"$shown" || fail "man quillmark shows:"$'\n'"$shown"
    echo "the static program names $folder, which holds its notices; a login shell runs it, and man finds its manual"
    run "$user" /fresh-root/static-remove
    same_files "the static archive's install and removal" "$system_before" "$(system_files)"
    same_files "the lines, in $home," "$home_before" "$(home_files)"
    echo "each removal left the home and the system holding the files they held before its install"

    # Each notice of apt's that a line printed (N:, W:, E:) is one the documents quote, up to
    # the file it names.
    while IFS= read -r notice; do
        grep -qF -- "${notice%%\'*}" /src/README.md /src/doc/install.md ||
            fail "a line printed a notice that neither the README nor doc/install.md explains: $notice"
    done < <(cat /fresh-root/output/* | grep -E '^[NWE]: ' | sort -u)
fi
cd /
run root /fresh-root/requirements
git config --global --add safe.directory /src
git clone -q /src /home/quillmark
cd /home/quillmark
run root /fresh-root/quick-start
printf 'Ada Lovelace\n' | build/release/quillmark >built.out
if [ -n "$(ls /fresh-root/downloads)" ]; then
    for installed in deb repository static; do
        cmp "/root/from-$installed.out" built.out
    done
    echo "quillmark from the .deb, the repository and the static archive answered as build/release/quillmark"
fi
