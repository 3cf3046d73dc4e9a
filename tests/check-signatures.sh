#!/bin/bash
# Checks a signed release as its users would, with nothing but the public key it ships:
#   gpgv accepts SHA256SUMS.asc and each apt suite's InRelease and Release.gpg, and refuses
#   SHA256SUMS.asc once one byte of SHA256SUMS has changed; every file is the one SHA256SUMS
#   names; rpm, with the key imported into a database of its own, accepts every RPM's signature;
#   and dnf, with the repository written as doc/install.md says, reads it, checking its metadata's
#   signature and listing every RPM, and refuses it once one byte of repomd.xml has changed.
# Usage: tests/check-signatures.sh DIST        (DIST: build/dist, signed)
set -euo pipefail
# shellcheck source=tests/need.sh
. "$(dirname "$0")/need.sh"
need gpg gpgv rpmkeys dnf sha256sum

fail() {
    echo "check-signatures: $*" >&2
    exit 1
}

[ $# = 1 ] || fail "usage: tests/check-signatures.sh DIST"
dist=$(realpath "$1")
key=$dist/quillmark-signing-key.asc
[ -f "$key" ] || fail "$dist holds no quillmark-signing-key.asc: the release is not signed"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# gpgv with the keyring the release ships, as doc/install.md has a user run it, and nothing of any
# user's own; the armoured key must be the same key.
keyring=$dist/quillmark-signing-key.gpg
[ -f "$keyring" ] || fail "$dist holds no quillmark-signing-key.gpg"
gpg --homedir "$work" --batch --dearmor <"$key" | cmp -s - "$keyring" ||
    fail "quillmark-signing-key.asc and quillmark-signing-key.gpg are not the same key"
verify() {
    gpgv --keyring "$keyring" "$@" 2>"$work/gpgv.log"
}
verify "$dist/SHA256SUMS.asc" "$dist/SHA256SUMS" || fail "gpgv refuses SHA256SUMS.asc:$(cat "$work/gpgv.log")"
cp "$dist/SHA256SUMS" "$work/SHA256SUMS"
printf '%s' "$(head -c 1 "$work/SHA256SUMS" | tr 0-9a-f 1-9a-f0)" |
    dd of="$work/SHA256SUMS" bs=1 count=1 conv=notrunc status=none
! cmp -s "$dist/SHA256SUMS" "$work/SHA256SUMS" || fail "the changed copy of SHA256SUMS is the same"
if verify "$dist/SHA256SUMS.asc" "$work/SHA256SUMS"; then
    fail "gpgv accepts SHA256SUMS.asc for a SHA256SUMS with one byte changed"
fi
(cd "$dist" && sha256sum -c --quiet SHA256SUMS) || fail "the files are not the ones SHA256SUMS names"
echo "gpgv accepts SHA256SUMS.asc, and refuses it for a SHA256SUMS with one byte changed"

suites=0
for release in "$dist"/apt/dists/*/Release; do
    suite=$(dirname "$release")
    verify "$suite/InRelease" || fail "gpgv refuses $suite/InRelease:$(cat "$work/gpgv.log")"
    verify "$suite/Release.gpg" "$release" || fail "gpgv refuses $suite/Release.gpg:$(cat "$work/gpgv.log")"
    suites=$((suites + 1))
done
[ "$suites" -gt 0 ] || fail "$dist/apt holds no suite"
echo "gpgv accepts the InRelease and Release.gpg of $suites apt suites"

rpmkeys --dbpath "$work/rpmdb" --import "$key"
rpms=("$dist"/*.rpm "$dist"/rpm/*.rpm)
[ -f "${rpms[0]}" ] || fail "$dist holds no RPM"
for rpm in "${rpms[@]}"; do
    report=$(rpmkeys --dbpath "$work/rpmdb" -K "$rpm") || fail "rpm refuses $rpm: $report"
done
echo "rpm accepts the signature of each RPM, in the release and in its repository: ${#rpms[@]} files"

# dnf, as a user of an RPM distribution would have it, with a root, a cache and a configuration
# of its own, and the repository as doc/install.md says to write it, RELEASE its address.
page=$(dirname "$0")/../doc/install.md
repository=$(awk '/^```ini$/ { inside = 1; next } /^```/ { inside = 0 } inside' "$page")
[ -n "$repository" ] || fail "$page has no ini block for the RPM repository"
query() {
    mkdir -p "$work/dnf/repos"
    printf '[main]\n' >"$work/dnf/dnf.conf"
    rm -rf "$work/dnf/root" "$work/dnf/cache"
    printf '%s\n' "${repository//RELEASE/file://$1}" >"$work/dnf/repos/quillmark.repo"
    dnf --assumeyes --quiet --config "$work/dnf/dnf.conf" --installroot "$work/dnf/root" \
        --releasever 1 --setopt "reposdir=$work/dnf/repos" --setopt "cachedir=$work/dnf/cache" \
        repoquery --repo quillmark --queryformat '%{name}-%{version}-%{release}.%{arch}.rpm\n' \
        2>"$work/dnf.log"
}
listed=$(query "$dist" | sed "/^$/d" | sort) || fail "dnf refuses the RPM repository:$(cat "$work/dnf.log")"
wanted=$(cd "$dist/rpm" && printf '%s\n' *.rpm | sort)
[ "$listed" = "$wanted" ] || fail "dnf lists:"$'\n'"$listed"$'\n'"not:"$'\n'"$wanted"
mkdir "$work/changed"
cp -a "$dist/rpm" "$key" "$work/changed/"
sed -i 's|<revision>|<revision>1|' "$work/changed/rpm/repodata/repomd.xml"
if query "$work/changed" >/dev/null; then
    fail "dnf reads an RPM repository whose repomd.xml has changed"
fi
echo "dnf reads the RPM repository as doc/install.md sets it up, checking its signed metadata, and"
echo "refuses it once repomd.xml has changed"
