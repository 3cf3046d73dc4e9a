# shellcheck shell=bash
# Sourced by what compares a rebuild with a release (tests/check-reproducible.sh,
# .ci/fresh-root-rebuild.sh). explain A B says where two files differ: their members, with their
# times, the notices of an archive, and the first bytes that differ.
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
            echo "== $package"
            rpm -qp --dump "$package"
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
