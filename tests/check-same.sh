#!/bin/bash
# Proves same of tests/explain.sh, by which a rebuild is compared with a release, on small files
# made on the spot: an RPM is the same as its copy signed by a key made here, and not as one
# whose payload has a byte changed, nor as one built of another file; any other file is the same
# only byte for byte.
# Usage: tests/check-same.sh     (exits 77, skipped, without rpmbuild, rpmsign or gpg)
set -euo pipefail
# shellcheck source=tests/need.sh
. "$(dirname "$0")/need.sh"
# shellcheck source=tests/explain.sh
. "$(dirname "$0")/explain.sh"
need rpmbuild rpmsign gpg
# rpmbuild takes no folder whose path holds a space, as the temporary one's may.
case ${TMPDIR:-/tmp} in *' '*) work=$(TMPDIR=/tmp mktemp -d) ;; *) work=$(mktemp -d) ;; esac
export GNUPGHOME=$work/gnupg
trap 'gpgconf --kill all >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

# rpm_of NAME TEXT: $work/NAME.rpm, a package of one file holding TEXT.
rpm_of() {
    local top=$work/rpmbuild-$1
    mkdir -p "$top/SPECS"
    cat >"$top/SPECS/fixture.spec" <<EOF
Name: fixture
Version: 1.0
Release: 1
Summary: a fixture
License: MIT
BuildArch: noarch
%description
A fixture.
%install
mkdir -p %{buildroot}/usr/share/fixture
printf '%s\\n' '$2' >%{buildroot}/usr/share/fixture/text
%files
/usr/share/fixture/text
EOF
    rpmbuild -bb --define "_topdir $top" --define "_rpmdir $top" --define "_build_name_fmt fixture.rpm" \
        --define "source_date_epoch_from_changelog 0" --define "use_source_date_epoch_as_buildtime 1" \
        "$top/SPECS/fixture.spec" >"$top.log" 2>&1 || { cat "$top.log"; exit 1; }
    mv "$top/fixture.rpm" "$work/$1.rpm"
}
export SOURCE_DATE_EPOCH=1700000000
rpm_of plain 'the same text'
rpm_of other 'another text'

mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key 'check-same <check-same@quillmark.invalid>' default sign 1d 2>"$work/gpg.log"
key=$(gpg --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }')
cp "$work/plain.rpm" "$work/signed.rpm"
rpmsign --define "__gpg $(command -v gpg)" --define "_gpg_name $key" --addsign "$work/signed.rpm" >"$work/rpmsign.log" 2>&1
cmp -s "$work/plain.rpm" "$work/signed.rpm" && { echo "check-same: signing changed no byte" >&2; exit 1; }
# The payload is the file's end: its last byte changed, the header left as it was.
cp "$work/plain.rpm" "$work/payload.rpm"
last=$(($(stat -c %s "$work/payload.rpm") - 1))
byte=$(od -An -tu1 -j "$last" -N 1 "$work/payload.rpm" | tr -d ' ')
# shellcheck disable=SC2059 # the format is the byte, as an octal escape
printf "\\$(printf '%03o' $((byte ^ 1)))" | dd of="$work/payload.rpm" bs=1 seek="$last" conv=notrunc status=none

printf 'one text\n' >"$work/a.txt"
cp "$work/a.txt" "$work/b.txt"
printf 'one text!\n' >"$work/c.txt"
# The release's RPM is unsigned or signed: each case both ways round.
status=0
while read -r expected released rebuilt why; do
    got=different
    ! same "$work/$released" "$work/$rebuilt" || got=same
    if [ "$got" != "$expected" ]; then
        echo "check-same: $released and $rebuilt came out $got, not $expected: $why" >&2
        status=1
    fi
done <<'EOF'
same      plain.rpm   plain.rpm   an RPM is its own
same      signed.rpm  plain.rpm   a signature adds no byte to the header or the payload
same      plain.rpm   signed.rpm  nor does taking it away
different plain.rpm   payload.rpm its payload is not its digest's
different payload.rpm plain.rpm   its payload is not its digest's
different signed.rpm  other.rpm   another file in it
different other.rpm   plain.rpm   another file in it
same      a.txt       b.txt       the same bytes
different a.txt       c.txt       another byte
different a.txt       missing.txt no file
different signed.rpm  a.txt       a file that is no RPM
EOF
[ "$status" = 0 ] && echo "same holds an RPM by its digests, signed or not, and any other file by its bytes"
exit "$status"
