# shellcheck shell=sh
# Sourced by the checks. need TOOL ...: ends the check with status 77 when a tool is not
# installed, naming the Debian package that has it; CTest takes 77 for a skip, and where checks
# are required, as in CI and a release, the build has CTest take it for a failure.
need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null && continue
        case $tool in
        cpack) package=cmake ;;
        dpkg-deb | dpkg-query) package=dpkg ;;
        dpkg-parsechangelog | dpkg-shlibdeps) package=dpkg-dev ;;
        groff) package=groff-base ;;
        hardening-check) package=devscripts ;;
        man) package=man-db ;;
        rpmbuild) package=rpm ;;
        *) package=$tool ;;
        esac
        echo "$tool is not installed (apt-get install $package)"
        exit 77
    done
}
