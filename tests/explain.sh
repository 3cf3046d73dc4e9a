# shellcheck shell=bash
# Sourced by what compares a rebuild with a release (tests/check-reproducible.sh,
# .ci/fresh-root-rebuild.sh). same A B holds when B is the release's file A: an RPM by the
# digests of its header and its payload, which a signature leaves alone, so that an unsigned
# rebuild is the signed RPM's; any other file byte for byte. explain A B says where two files
# differ: their members, with their times, the notices of an archive, and the first bytes that
# differ.

# rpm_digests RPM: the SHA-256 of its header and of its payload, as it records them, once rpm has
# found that they are its bytes'; it fails on an RPM that records none.
rpm_digests() {
    local database status=0 digests
    # A database of its own: rpm would make one in the home otherwise.
    database=$(mktemp -d)
    LC_ALL=C rpm --dbpath "$database" -K --nosignature "$1" >/dev/null 2>&1 &&
        digests=$(LC_ALL=C rpm --dbpath "$database" -qp --nosignature \
            --queryformat '%{SHA256HEADER} %{PAYLOADDIGEST}' "$1" 2>/dev/null) || status=1
    rm -rf "$database"
    [ "$status" = 0 ] && [[ $digests =~ ^[0-9a-f]{64}\ [0-9a-f]{64}$ ]] && echo "$digests"
}

same() {
    case $1 in
    *.rpm)
        local released rebuilt
        released=$(rpm_digests "$1") && rebuilt=$(rpm_digests "$2") && [ "$released" = "$rebuilt" ]
        ;;
    *) cmp -s "$1" "$2" ;;
    esac
}

explain() {
    case $1 in
    *.deb)
        for package in "$1" "$2"; do
            echo "== $package"
            ar tv "$package"
            dpkg-deb --fsys-tarfile "$package" | tar -tv --full-time
        done
        ;;
    *.rpm)
        for package in "$1" "$2"; do
            echo "== $package: $(rpm_digests "$package" || echo "digests that are not its bytes', or none")"
            rpm -qp --nosignature --dump "$package"
        done
        ;;
    *.tar.gz)
        for archive in "$1" "$2"; do
            echo "== $archive"
            tar -tzv --full-time -f "$archive"
        done
        diff <(tar -xzOf "$1" --wildcards '*/THIRD-PARTY-NOTICES.txt') \
            <(tar -xzOf "$2" --wildcards '*/THIRD-PARTY-NOTICES.txt') | head -n 40
        ;;
    esac
    # cmp stops at the pipe's end once head has its lines: that is no failure here.
    { cmp -l "$1" "$2" || true; } | head -n 20
}
