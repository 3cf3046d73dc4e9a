# shellcheck shell=sh
# Sourced by the checks. need TOOL ...: ends the check with status 77 when a tool is not
# installed, which CTest takes for a skip; where checks are required, as in CI, the build has
# CTest take it for a failure.
need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null && continue
        echo "$tool is not installed"
        exit 77
    done
}
